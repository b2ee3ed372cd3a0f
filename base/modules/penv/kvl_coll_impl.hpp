// Machinery shared by the collective wrappers (not part of the public interface): the
// choice of path, checked counts, packing of sections, and what a started operation keeps
// with its handle until the completing call.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/penv/kvl_coll_args.hpp"
#include "korvel/base/modules/penv/kvl_mpi_types.hpp"

namespace kvl::penv {

enum class Path { blocking, start, complete, nothing };

inline Path path_of(const std::optional<int32_t>& mode, const kvl_request* request) {
  if (!mode || !request) return Path::blocking;
  if (*mode & 1) return Path::start;
  if (*mode & 2) return Path::complete;
  return Path::nothing;
}


// Writes `text` (free form) to standard error and aborts every process of `ctxt`: a size
// that would make MPI read or write outside the caller's arrays.
[[noreturn]] void abort_on_size(const kvl_ctxt_type& ctxt, std::string_view text, int64_t value);

// The element count as MPI takes it; a count beyond 2^31-1 aborts.
[[noreturn]] void count_overflow(const kvl_ctxt_type& ctxt, int64_t n);
inline int checked_count(const kvl_ctxt_type& ctxt, int64_t n) {
  if (n > std::numeric_limits<int32_t>::max()) [[unlikely]]
    count_overflow(ctxt, n);
  return static_cast<int>(n);
}

template <class T>
void pack(const Section<T>& s, std::remove_const_t<T>* out) {
  int64_t k = 0;
  for (int64_t j = 0; j < s.cols; ++j)
    for (int64_t i = 0; i < s.rows; ++i) out[k++] = s.at(i, j);
}

template <class T>
void unpack(const T* in, const Section<T>& s) {
  int64_t k = 0;
  for (int64_t j = 0; j < s.cols; ++j)
    for (int64_t i = 0; i < s.rows; ++i) s.at(i, j) = in[k++];
}

template <class T>
void fill(const Section<T>& s, T v) {
  for (int64_t j = 0; j < s.cols; ++j)
    for (int64_t i = 0; i < s.rows; ++i) s.at(i, j) = v;
}

// What a started operation owns besides the caller's data, and what it does to the
// caller's data once MPI has completed it.
class Pending {
 public:
  virtual ~Pending() = default;
  virtual void finish() {}
};

template <class T>
class HeldArrays : public Pending {
 public:
  kvl::Array1<T> send;     // private send copy
  kvl::Array1<T> work;     // contiguous stand-in for a strided `target`
  Section<T> target{};     // written from `work` when done (when `work` is allocated)
  bool zero_target = false;  // exclusive prefix sum on process 0
  kvl::Array1<int32_t> counts;
  kvl::Array1<int32_t> displs;

  void finish() override {
    if (work.allocated()) unpack(work.data(), target);
    if (zero_target) fill(target, T(0));
  }
};

// Hands the operation just started (`op`) and what it keeps (`held`, may be null) to the
// caller's handle; an operation the handle still held is completed first.
void keep_pending(kvl_request& request, MPI_Request op, std::unique_ptr<Pending> held);
// The completing call: waits on the handle's operation, finishes and releases what was kept
// with it, and leaves the handle null. A null handle completes at once.
void complete_pending(kvl_request& request);

// Carries out the paths that start no exchange (nothing to do, or the completing call);
// true when the call is over.
inline bool finished_without_start(Path path, kvl_request* request) {
  if (path == Path::nothing) return true;
  if (path == Path::complete) {
    complete_pending(*request);
    return true;
  }
  return false;
}

// A contiguous buffer for `dat`: its own storage, or `work` filled from it.
template <class T>
std::remove_const_t<T>* contiguous_buffer(const Section<T>& dat, kvl::Array1<std::remove_const_t<T>>& work) {
  if (dat.contiguous()) return const_cast<std::remove_const_t<T>*>(dat.ptr);
  if (!work.allocate(dat.count())) return nullptr;
  pack(dat, work.data());
  return work.data();
}

// Allocation failure of a private array: the run ends, as the runtime's allocation failure does.
[[noreturn]] void out_of_memory(const kvl_ctxt_type& ctxt);

}  // namespace kvl::penv
