/*
 * Validates the sizes and start indices of distributed vectors, global arrays and matrix blocks
 * against a descriptor's row and column counts. Each check returns at once if an error status is
 * already set; otherwise it zeroes info, reads the counts and runs tests joined by ||, so the
 * first failure stops the chain and is the only one recorded in the Verdict. finish then turns
 * that Verdict into an error record and a new info, or lets the check write its optional outputs.
 */
#include "korvel/base/modules/kvl_check_mod.hpp"

#include <array>
#include <initializer_list>
#include <span>

#include "korvel/base/modules/kvl_error.hpp"

namespace {

// The descriptor quantities, numbered in records 2 global rows .. 5 local columns.
struct DescCounts {
  int64_t lr, lc, gr, gc;
  explicit DescCounts(const kvl_desc_type& d)
      : lr(kvl_cd_get_local_rows(d)), lc(kvl_cd_get_local_cols(d)), gr(kvl_cd_get_global_rows(d)),
        gc(kvl_cd_get_global_cols(d)) {}
};

// The first failing test's code and integers (low 32 bits), 0 when every test passed.
struct Verdict {
  int32_t code = 0;
  std::array<int32_t, 5> ints{};
  // Returns true so that a failing test also ends the caller's || chain. The list may hold at most
  // five values, the size of ints; slots not given stay 0.
  bool set(int32_t c, std::initializer_list<int64_t> v) {
    code = c;
    std::size_t k = 0;
    for (int64_t x : v) ints[k++] = static_cast<int32_t>(static_cast<uint32_t>(x));
    return true;
  }
};

// Tests 1 to 6 shared by the three checks; d is the descriptor's argument number.
bool common_tests(Verdict& r, int64_t m, int64_t n, int64_t i, int64_t j, int64_t ai, int64_t aj, int64_t d,
                  const DescCounts& c) {
  if (m < 0) return r.set(kvl_err_iarg_neg_, {1, m});
  if (n < 0) return r.set(kvl_err_iarg_neg_, {2, n});
  // An empty operand may start below 1: with m == 0, i == 0 passes here.
  if (i < 1 && m != 0) return r.set(kvl_err_iarg_pos_, {ai, i});
  if (j < 1 && n != 0) return r.set(kvl_err_iarg_pos_, {aj, j});
  if (c.lc < 0) return r.set(kvl_err_iarg_invalid_i_, {d, 5, c.lc});
  if (c.lr < 0) return r.set(kvl_err_iarg_invalid_i_, {d, 4, c.lr});
  return false;
}

// Returns true on success; otherwise pushes the record and takes the serial exit.
template <std::size_t N>
bool finish(const char (&name)[N], const Verdict& r, int32_t& info) {
  // info keeps the 0 that the check stored before its tests.
  if (r.code == 0) return true;
  kvl_err_scope scope(name);
  info = scope.fail(r.code, {.i_err = std::span<const int32_t>(r.ints)});
  return false;
}

}  // namespace

void kvl_chkvect(int64_t m, int64_t n, int32_t lldx, int64_t ix, int64_t jx, const kvl_desc_type& desc_dec,
                 int32_t& info, int32_t* iix, int32_t* jjx, bool check_halo) {
  // On this exit info is left as the caller had it, not zeroed.
  if (kvl_get_errstatus() != 0) return;
  info = 0;
  const DescCounts c(desc_dec);
  const int64_t l = check_halo ? c.lc : c.lr;
  // The sum test catches blocks whose size and start fit separately: with 10 global columns, m = 4
  // and ix = 8 end at 11 and fail, while ix = 7 ends at 10 and passes.
  Verdict r;
  (void)(common_tests(r, m, n, ix, jx, 4, 5, 6, c) ||
         (m > c.gc && r.set(kvl_err_iarg_not_gteia_ii_, {1, m, 6, 3, c.gc})) ||
         (ix > c.gc && r.set(kvl_err_iarg_not_gteia_ii_, {4, ix, 6, 3, c.gc})) ||
         (jx > c.gr && r.set(kvl_err_iarg_not_gteia_ii_, {5, jx, 6, 2, c.gr})) ||
         (m + ix - 1 > c.gc && r.set(kvl_err_iarg2_neg_, {1, m, 4, ix})) ||
         (lldx < l && r.set(kvl_err_iarg_not_gtia_ii_, {3, lldx, 6, check_halo ? 5 : 4, l})));
  if (!finish("kvl_chkvect", r, info)) return;
  if (iix) *iix = static_cast<int32_t>(ix);
  if (jjx) *jjx = static_cast<int32_t>(jx);
}

void kvl_chkglobvect(int64_t m, int64_t n, int32_t lldx, int64_t ix, int64_t jx, const kvl_desc_type& desc_dec,
                     int32_t& info) {
  if (kvl_get_errstatus() != 0) return;
  info = 0;
  const DescCounts c(desc_dec);
  // Here lldx is tested before the sizes, against the global rows, so it is the error reported
  // when both are wrong.
  Verdict r;
  (void)(common_tests(r, m, n, ix, jx, 4, 5, 6, c) ||
         (lldx < c.gr && r.set(kvl_err_iarg_not_gtia_ii_, {3, lldx, 6, 2, c.gr})) ||
         (m > c.gc && r.set(kvl_err_iarg_not_gteia_ii_, {1, m, 6, 3, c.gc})) ||
         (ix > c.gc && r.set(kvl_err_iarg_not_gteia_ii_, {4, ix, 6, 3, c.gc})) ||
         (jx > c.gr && r.set(kvl_err_iarg_not_gteia_ii_, {5, jx, 6, 2, c.gr})) ||
         (m + ix - 1 > c.gc && r.set(kvl_err_iarg2_neg_, {1, m, 4, ix})));
  finish("kvl_chkglobvect", r, info);
}

void kvl_chkmat(int64_t m, int64_t n, int64_t ia, int64_t ja, const kvl_desc_type& desc_dec, int32_t& info,
                int32_t* iia, int32_t* jja) {
  if (kvl_get_errstatus() != 0) return;
  info = 0;
  const DescCounts c(desc_dec);
  Verdict r;
  (void)(common_tests(r, m, n, ia, ja, 3, 4, 5, c) ||
         (m > c.gr && r.set(kvl_err_iarg_not_gteia_ii_, {1, m, 5, 2, c.gr})) ||
         (ia > c.gr && r.set(kvl_err_iarg_not_gteia_ii_, {3, ia, 5, 2, c.gr})) ||
         (ja > c.gc && r.set(kvl_err_iarg_not_gteia_ii_, {4, ja, 5, 3, c.gc})) ||
         (m + ia - 1 > c.gr && r.set(kvl_err_iarg2_neg_, {1, m, 3, ia})) ||
         (n + ja - 1 > c.gc && r.set(kvl_err_iarg2_neg_, {2, n, 4, ja})));
  if (!finish("kvl_chkmat", r, info)) return;
  // The outputs are local starting positions, not ia and ja: with no local rows and 7 local
  // columns, jja becomes 8, one past the last column.
  if (iia && jja) {
    *iia = 1;
    *jja = c.lr != 0 ? 1 : static_cast<int32_t>(c.lc + 1);
  }
}
