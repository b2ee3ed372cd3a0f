// What the tests of the CSC solves, norms, sums and scalings add to the CSR ones'
// (csr_pass_test_support.hpp, whose load sets a CSC column by column): the per-member
// procedures.
#pragma once

#include <cstdint>

#include "korvel/base/modules/serial/kvl_csc_norms.hpp"
#include "korvel/base/modules/serial/kvl_csc_solve.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/base/modules/serial/csr_pass_test_support.hpp"

namespace csc_pass_test {

// The per-member solve procedures (4-byte members).
template <class V>
struct solve_procs;
#define KVL_TEST_CSC_SOLVE_PROCS(L, V)                \
  template <>                                         \
  struct solve_procs<V> {                             \
    static constexpr auto cssv = &kvl_##L##_csc_cssv; \
    static constexpr auto cssm = &kvl_##L##_csc_cssm; \
  };
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_CSC_SOLVE_PROCS)
#undef KVL_TEST_CSC_SOLVE_PROCS

// The per-member procedures of the norms, sums, diagonal and scalings of one class.
template <class V, class I>
struct procs;
#define KVL_TEST_CSC_PROCS_W(P, V, I)                         \
  template <>                                                 \
  struct procs<V, I> {                                        \
    static constexpr auto maxval = &kvl_##P##_csc_maxval;     \
    static constexpr auto csnm1 = &kvl_##P##_csc_csnm1;       \
    static constexpr auto rowsum = &kvl_##P##_csc_rowsum;     \
    static constexpr auto arwsum = &kvl_##P##_csc_arwsum;     \
    static constexpr auto colsum = &kvl_##P##_csc_colsum;     \
    static constexpr auto aclsum = &kvl_##P##_csc_aclsum;     \
    static constexpr auto get_diag = &kvl_##P##_csc_get_diag; \
    static constexpr auto scal = &kvl_##P##_csc_scal;         \
    static constexpr auto scals = &kvl_##P##_csc_scals;       \
  };
#define KVL_TEST_CSC_PROCS(L, V) KVL_TEST_CSC_PROCS_W(L, V, int32_t) KVL_TEST_CSC_PROCS_W(l##L, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_TEST_CSC_PROCS)
#undef KVL_TEST_CSC_PROCS
#undef KVL_TEST_CSC_PROCS_W

}  // namespace csc_pass_test
