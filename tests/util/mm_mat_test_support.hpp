// Shared pieces of the Matrix Market coordinate file tests: the four readers and writers by
// their member, and what a read left in the container.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/util/kvl_mm_mat.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/util/mmio_test_support.hpp"

namespace mm_mat_test {

// The members: 4-byte or 8-byte values, 4-byte or 8-byte indices.
enum class Member { s, d, ls, ld };
inline constexpr Member members[] = {Member::s, Member::d, Member::ls, Member::ld};
inline const char* name_of(Member m) {
  constexpr const char* names[] = {"s", "d", "ls", "ld"};
  return names[static_cast<int>(m)];
}
inline bool single(Member m) { return m == Member::s || m == Member::ls; }
inline bool narrow(Member m) { return m == Member::s || m == Member::d; }

// Runs f with a default container of the member's type.
template <class F>
decltype(auto) with_container(Member m, F&& f) {
  switch (m) {
    case Member::s: {
      kvl_sspmat_type a;
      return f(a);
    }
    case Member::d: {
      kvl_dspmat_type a;
      return f(a);
    }
    case Member::ls: {
      kvl_lsspmat_type a;
      return f(a);
    }
    default: {
      kvl_ldspmat_type a;
      return f(a);
    }
  }
}

struct Entry {
  int64_t i, j;
  double v;
  bool operator==(const Entry&) const = default;
};
using Entries = std::vector<Entry>;

inline std::string show(const Entries& e) {
  std::string s;
  for (const Entry& x : e) s += "(" + std::to_string(x.i) + "," + std::to_string(x.j) + "," + std::to_string(x.v) + ")";
  return s;
}

// A read's outcome: the status, standard error, and what the container holds.
struct Outcome {
  int32_t info = -1;
  std::string err;
  bool empty = true;  // no storage, no blocks, no remote-build buffer
  std::string fmt;
  int64_t nrows = 0, ncols = 0;
  bool assembled = false, by_rows = false;
  Entries entries;
};

template <class V, class I>
Outcome outcome_of(const kvl::spmat<V, I>& a, int32_t info, std::string err) {
  Outcome o;
  o.info = info;
  o.err = std::move(err);
  o.empty = !a.a;
  if constexpr (std::is_same_v<I, int32_t>) o.empty = o.empty && !a.ad && !a.and_ && !a.rmta;
  if (!a.a) return o;
  o.fmt = std::string(a.get_fmt());
  o.nrows = a.get_nrows();
  o.ncols = a.get_ncols();
  o.assembled = a.is_asb();
  o.by_rows = a.is_by_rows();
  if (const auto* c = dynamic_cast<const kvl::coo_sparse_mat<V, I>*>(a.a.get()))
    for (I k = 1; k <= c->nnz; ++k) o.entries.push_back({c->ia(k), c->ja(k), static_cast<double>(c->val(k))});
  return o;
}

template <class V, class I>
void read_into(kvl::spmat<V, I>& a, int32_t& info, const kvl::mm::unit_args& u) {
  kvl::mm::mat_read<V, I>(a, info, u);
}

// Reads with the member's reader (its public name) into a container that held a matrix;
// standard error is captured unless `capture` is false.
inline Outcome read(Member m, const kvl::mm::unit_args& u, bool capture = true) {
  return with_container(m, [&](auto& a) {
    using C = std::remove_reference_t<decltype(a)>;
    int32_t info = -7;
    a.csall(2, 2, info);  // something the reset must release
    const auto run = [&] {
      if constexpr (std::is_same_v<C, kvl_sspmat_type>) smm_mat_read(a, info, u);
      if constexpr (std::is_same_v<C, kvl_dspmat_type>) dmm_mat_read(a, info, u);
      if constexpr (std::is_same_v<C, kvl_lsspmat_type>) lsmm_mat_read(a, info, u);
      if constexpr (std::is_same_v<C, kvl_ldspmat_type>) ldmm_mat_read(a, info, u);
    };
    std::string err;
    if (capture) {
      err = kvl_test::stderr_of(run);
    } else {
      run();
    }
    return outcome_of(a, info, std::move(err));
  });
}

// The file tests' folder and units, with the error state reset around each test.
class MatFiles : public mmio_test::MmFiles {
 protected:
  void SetUp() override {
    MmFiles::SetUp();
    kvl_test::reset_error_state();
  }
  void TearDown() override {
    kvl_test::reset_error_state();
    MmFiles::TearDown();
  }
};

// A value as the member holds it.
inline double held(Member m, double v) { return single(m) ? static_cast<double>(static_cast<float>(v)) : v; }

}  // namespace mm_mat_test
