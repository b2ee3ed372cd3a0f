// Arguments shared by the collective wrappers: the optional root, mode and request, and the
// data references that accept owned arrays and sections alike.
//
//   kvl_dsums(ctxt, x);                                  // blocking all-reduce in place
//   kvl_dsums(ctxt, x, {.root = 0});                     // to process 0
//   kvl_request req;
//   kvl_dsumv(ctxt, v, {.mode = 1, .request = &req});    // start
//   kvl_dsumv(ctxt, v, {.mode = 2, .request = &req});    // complete
//
// Mode bits count only with a request: bit value 1 starts (and wins over bit value 2), bit
// value 2 completes, neither does nothing. Without mode or without request the call blocks.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl::penv {
class Pending;
struct request_access;
}  // namespace kvl::penv

// The handle of a started collective: the operation's own MPI request and whatever the
// operation keeps until it is complete (private copies, counts and displacements, the
// write-back of strided data). Only the collective's completing call (mode bit 2) completes
// it. It is not an MPI request, so MPI_Wait or MPI_Test on it does not compile: MPI could not
// finish what the library keeps. A handle destroyed or assigned to while its operation is in
// flight waits for the operation and finishes it first; a start on such a handle does the same.
class kvl_request {
 public:
  kvl_request() noexcept;
  kvl_request(kvl_request&& other) noexcept;
  kvl_request& operator=(kvl_request&& other) noexcept;
  kvl_request(const kvl_request&) = delete;
  kvl_request& operator=(const kvl_request&) = delete;
  ~kvl_request();

  // True before a start and after its completing call.
  bool is_null() const noexcept { return op_ == MPI_REQUEST_NULL && !held_; }

 private:
  friend struct kvl::penv::request_access;
  MPI_Request op_;
  std::unique_ptr<kvl::penv::Pending> held_;
};

struct kvl_coll_args {
  std::optional<int32_t> root{};
  std::optional<int32_t> mode{};
  kvl_request* request = nullptr;
};

// The prefix sums take no root.
struct kvl_scan_args {
  std::optional<int32_t> mode{};
  kvl_request* request = nullptr;
};

namespace kvl::penv {

// A run of elements as MPI sees it: rows x cols elements, element (i, j) at
// ptr[i*step + j*ld], taken in column-major order.
template <class T>
struct Section {
  T* ptr = nullptr;
  int64_t rows = 0;
  int64_t cols = 1;
  int64_t step = 1;
  int64_t ld = 0;

  int64_t count() const { return rows * cols; }
  bool contiguous() const { return count() == 0 || ((rows <= 1 || step == 1) && (cols <= 1 || ld == rows)); }
  T& at(int64_t i, int64_t j) const { return ptr[i * step + j * ld]; }
};

// A single value, for the scalar forms.
template <class T>
Section<T> one(T& x) {
  return {&x, 1};
}

// One-dimensional data: an owned array (all its elements) or a strided section.
template <class T>
class VecRef {
  using Plain = std::remove_const_t<T>;

 public:
  VecRef(kvl::Array1<Plain>& a) : sec_{a.data(), a.size()} {}  // NOLINT: implicit by design
  VecRef(const kvl::Array1<Plain>& a)                             // NOLINT
    requires std::is_const_v<T>
      : sec_{a.data(), a.size()} {}
  VecRef(kvl::StridedView<T> v) : sec_{v.ptr, v.n, 1, v.stride} {}  // NOLINT
  VecRef(kvl::StridedView<Plain> v)                                  // NOLINT
    requires std::is_const_v<T>
      : sec_{v.ptr, v.n, 1, v.stride} {}
  const Section<T>& section() const { return sec_; }

 private:
  Section<T> sec_;
};

// Two-dimensional data: an owned array or a column-major block; rows x columns elements.
template <class T>
class MatRef {
 public:
  MatRef(kvl::Array2<T>& a) : sec_{a.data(), a.extent(1), a.extent(2), 1, a.extent(1)} {}  // NOLINT
  MatRef(kvl::MatView<T> v) : sec_{v.ptr, v.rows, v.cols, 1, v.ld} {}                       // NOLINT

  const Section<T>& section() const { return sec_; }

 private:
  Section<T> sec_;
};

}  // namespace kvl::penv
