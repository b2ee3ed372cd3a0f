// Storage formats for the tests of the sparse defaults, templates on (V, I) for the eight members:
//   tfmt<V, I>  "TFMT": CSR-like (irp, ja, val) with conversions, rows, patterns, sums,
//               diagonal and the 4-byte product of its own;
//   bare<V, I>  "BARE": only cp_to_coo, cp_from_coo and free, over a COO object inside;
//   dcoo<V, I>  a class derived from COO: make_empty and the conversions (the COO ones).
// Every override appends "<TAG>.<op>" to fmt_control().calls on entry. An op named in `fail`
// ("<op>", or "<TAG>.<op>" for one format) sets info to the code and returns at once after
// pushing one record under "<tag>_<op>" ("tfmt_cp_to_coo"); one named in `defaulted` makes
// the TFMT and BARE overrides run the base class's body instead of their own.
// TFMT's cp_from_coo/mv_from_coo normalise the COO by rows (fix, on a copy for cp_from_coo)
// unless it is sorted by rows already, then compress it (a failing fix still hands the entries
// over, unmerged, with its code); mv_to_coo hands ja and val over.
// Conversions work on the COO object's public fields, reallocate_nz, fix and free, each called
// by qualified name.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"

namespace kvl_test {

// The process-wide record of the formats' calls and the hooks that steer them.
struct fmt_control {
  std::vector<std::string> calls;
  std::set<std::string> defaulted;
  std::map<std::string, int32_t> fail;

  int count(std::string_view call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
  void reset() {
    calls.clear();
    defaulted.clear();
    fail.clear();
  }
};

inline struct fmt_control& fmt_control() {
  static struct fmt_control c;
  return c;
}

// What an override does after its entry: its own body, the base class's, or nothing (failed).
enum class route { own, base, failed };

inline route enter(std::string_view tag, std::string_view op, int32_t* info) {
  auto& c = fmt_control();
  const std::string one = std::string(tag) + "." + std::string(op), any(op);
  c.calls.push_back(one);
  auto f = c.fail.find(one);
  if (f == c.fail.end()) f = c.fail.find(any);
  if (f != c.fail.end()) {
    if (info) *info = f->second;
    std::string name;
    for (char ch : tag) name += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    kvl_errpush(f->second, name + "_" + any);
    return route::failed;
  }
  return c.defaulted.count(one) || c.defaulted.count(any) ? route::base : route::own;
}

// The entry of an override: counter, failure hook (returning `failed`), fall-back (returning
// what `base_call` returns); `fail_ret` is the failed call's result.
#define KVL_TEST_FMT_ENTER(tag, op, info, base_call, fail_ret)    \
  switch (::kvl_test::enter(tag, op, info)) {                     \
    case ::kvl_test::route::failed:                               \
      return fail_ret;                                            \
    case ::kvl_test::route::base:                                 \
      return base_call;                                           \
    case ::kvl_test::route::own:                                  \
      break;                                                      \
  }

template <class V, class I>
struct triplet {
  I i, j;
  V v;
  bool operator==(const triplet&) const = default;
};

// The ten header fields of `from`, copied.
template <class I>
void copy_header(kvl::header_core<I>& to, const kvl::header_core<I>& from) {
  to.m = from.m, to.n = from.n, to.state = from.state, to.duplicate = from.duplicate;
  to.symmetric = from.symmetric, to.triangle = from.triangle, to.upper = from.upper, to.unitd = from.unitd;
  to.sorted = from.sorted, to.repeatable_updates = from.repeatable_updates;
}

// The entries 1..nnz of a COO object (no further than its arrays).
template <class V, class I>
std::vector<triplet<V, I>> entries(const kvl::coo_sparse_mat<V, I>& a) {
  std::vector<triplet<V, I>> t;
  const int64_t n = std::min({static_cast<int64_t>(a.nnz), a.ia.size(), a.ja.size(), a.val.size()});
  for (int64_t k = 0; k < n; ++k) t.push_back({a.ia[k], a.ja[k], a.val[k]});
  return t;
}

// b's three arrays reallocated to exactly max(n, 1) elements (the COO class's own
// reallocate_nz); false, with b freed and info 4000, when they could not be had.
template <class V, class I>
bool coo_room(kvl::coo_sparse_mat<V, I>& b, I n, int32_t& info) {
  using coo = kvl::coo_sparse_mat<V, I>;
  b.coo::reallocate_nz(n);
  const int64_t need = std::max<int64_t>(n, 1);
  if (b.ia.size() >= need && b.ja.size() >= need && b.val.size() >= need) return true;
  b.coo::free();
  info = kvl_err_alloc_dealloc_;
  return false;
}

// A copy of src's header, entries and order into dst, whose arrays get exactly max(nnz, 1)
// elements. A refused reallocation gives 4000 with dst freed.
template <class V, class I>
void copy_coo(kvl::coo_sparse_mat<V, I>& dst, const kvl::coo_sparse_mat<V, I>& src, int32_t& info) {
  info = 0;
  if (&dst == &src) return;
  const auto t = std::min({static_cast<int64_t>(src.nnz), src.ia.size(), src.ja.size(), src.val.size()});
  const I nz = static_cast<I>(std::max<int64_t>(t, 0));
  if (!coo_room(dst, nz, info)) return;
  std::copy_n(src.ia.data(), nz, dst.ia.data());
  std::copy_n(src.ja.data(), nz, dst.ja.data());
  std::copy_n(src.val.data(), nz, dst.val.data());
  copy_header(dst, src);
  dst.nnz = nz;
  dst.sort_status = src.sort_status;
}

// ---- TFMT ----
template <class V, class I>
class tfmt : public kvl::sparse_format<tfmt<V, I>, kvl::base_mat<V, I>> {
 public:
  using base = kvl::base_mat<V, I>;
  using coo = kvl::coo_sparse_mat<V, I>;
  using object = base;
  using real_type = typename kvl::type_traits<V>::real_type;
  using row_options = kvl::row_opts<I>;

  // irp(1..m+1) row pointers, ja and val the entries row by row (columns ascending).
  kvl::Array1<I> irp, ja;
  kvl::Array1<V> val;

  std::string_view get_fmt() const override { return "TFMT "; }

  void free() override {
    KVL_TEST_FMT_ENTER("TFMT", "free", nullptr, this->base::free(), )
    release();
  }
  I get_nzeros() const override {
    KVL_TEST_FMT_ENTER("TFMT", "get_nzeros", nullptr, this->base::get_nzeros(), -1)
    return stored();
  }
  // The smallest length of ja and val among those present; -1 when both are absent.
  I get_size() const override {
    KVL_TEST_FMT_ENTER("TFMT", "get_size", nullptr, this->base::get_size(), -1)
    if (!ja.allocated() && !val.allocated()) return -1;
    if (!ja.allocated()) return static_cast<I>(val.size());
    if (!val.allocated()) return static_cast<I>(ja.size());
    return static_cast<I>(std::min(ja.size(), val.size()));
  }

  void cp_to_coo(coo& b, int32_t& info) const override {
    KVL_TEST_FMT_ENTER("TFMT", "cp_to_coo", &info, this->base::cp_to_coo(b, info), )
    info = 0;
    const I nz = stored();
    if (!coo_room(b, nz, info)) return;
    fill_rows(b.ia.data());
    std::copy_n(ja.data(), nz, b.ja.data());
    std::copy_n(val.data(), nz, b.val.data());
    copy_header(b, *this);
    b.nnz = nz;
    b.coo::set_sort_status(kvl_row_major_);
  }
  void cp_from_coo(const coo& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("TFMT", "cp_from_coo", &info, this->base::cp_from_coo(b, info), )
    coo tmp;
    copy_coo(tmp, b, info);
    if (info == 0) compress(tmp, info);
  }
  void mv_to_coo(coo& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("TFMT", "mv_to_coo", &info, this->base::mv_to_coo(b, info), )
    info = 0;
    const I nz = stored();
    kvl::Array1<I> ia;
    if (!ia.allocate(std::max<I>(nz, 1)) || (!ja.allocated() && !ja.allocate(1)) ||
        (!val.allocated() && !val.allocate(1))) {
      info = kvl_err_alloc_dealloc_;
      return;
    }
    fill_rows(ia.data());
    copy_header(b, *this);
    b.ia = std::move(ia);
    b.ja = std::move(ja);
    b.val = std::move(val);  // handed over: no value is copied
    b.nnz = nz;
    b.coo::set_sort_status(kvl_row_major_);
    release();
  }
  void mv_from_coo(coo& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("TFMT", "mv_from_coo", &info, this->base::mv_from_coo(b, info), )
    compress(b, info);
  }

  // Another TFMT object is copied or moved array by array; other classes take the default.
  void cp_to_fmt(object& b, int32_t& info) const override {
    KVL_TEST_FMT_ENTER("TFMT", "cp_to_fmt", &info, this->base::cp_to_fmt(b, info), )
    if (typeid(b) != typeid(tfmt)) return this->base::cp_to_fmt(b, info);
    static_cast<tfmt&>(b).copy_of(*this, info);
  }
  void cp_from_fmt(const object& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("TFMT", "cp_from_fmt", &info, this->base::cp_from_fmt(b, info), )
    if (typeid(b) != typeid(tfmt)) return this->base::cp_from_fmt(b, info);
    copy_of(static_cast<const tfmt&>(b), info);
  }
  void mv_to_fmt(object& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("TFMT", "mv_to_fmt", &info, this->base::mv_to_fmt(b, info), )
    if (typeid(b) != typeid(tfmt)) return this->base::mv_to_fmt(b, info);
    static_cast<tfmt&>(b).take(*this, info);
  }
  void mv_from_fmt(object& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("TFMT", "mv_from_fmt", &info, this->base::mv_from_fmt(b, info), )
    if (typeid(b) != typeid(tfmt)) return this->base::mv_from_fmt(b, info);
    take(static_cast<tfmt&>(b), info);
  }

  // Rows imin..imax in order, columns ascending, inside jmin..jmax; iren maps the indices,
  // rscale/cscale shift them; the arrays grow unless chksz is false (csgetptn: always).
  void csgetrow(I imin, I imax, I& nz, kvl::Array1<I>& ia, kvl::Array1<I>& oja, kvl::Array1<V>& oval,
                int32_t& info, const row_options& opts = {}) const override {
    KVL_TEST_FMT_ENTER("TFMT", "csgetrow", &info,
                       this->base::csgetrow(imin, imax, nz, ia, oja, oval, info, opts), )
    bool grow = true;
    if constexpr (std::is_same_v<I, int32_t>) grow = opts.chksz.value_or(true);
    rows(imin, imax, nz, ia, oja, &oval, info, opts, grow);
  }
  void csgetptn(I imin, I imax, I& nz, kvl::Array1<I>& ia, kvl::Array1<I>& oja, int32_t& info,
                const kvl::pattern_opts<I>& opts = {}) override {
    KVL_TEST_FMT_ENTER("TFMT", "csgetptn", &info, this->base::csgetptn(imin, imax, nz, ia, oja, info, opts), )
    rows(imin, imax, nz, ia, oja, nullptr, info, opts, true);
  }

 private:
  template <class Opts>
  void rows(I imin, I imax, I& nz, kvl::Array1<I>& ia, kvl::Array1<I>& oja, kvl::Array1<V>* oval, int32_t& info,
            const Opts& opts, bool grow) const {
    nz = 0;
    info = 0;
    const I jmin = opts.jmin.value_or(1), jmax = opts.jmax.value_or(this->n);
    if (imax < imin || jmax < jmin) return;
    const bool append = opts.append.value_or(false);
    const I nzin = append ? opts.nzin.value_or(0) : 0;
    const bool rscale = opts.rscale.value_or(false), cscale = opts.cscale.value_or(false);
    if (opts.iren && (rscale || cscale)) {
      info = kvl_err_many_optional_arg_;
      kvl_errpush(info, "csget", {.a_err = "iren (rscale.or.cscale)"});
      return;
    }
    const I lo = std::max<I>(imin, 1), hi = std::min<I>(imax, this->m);
    const bool any = irp.allocated() && lo <= hi;
    const I* cols = ja.data();
    const auto inside = [&](I j) { return j >= jmin && j <= jmax; };
    // Two passes over the rows: count, then copy.
    I cnt = 0;
    for (I i = lo; any && i <= hi; ++i)
      for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k) cnt += inside(cols[k]) ? 1 : 0;
    if (grow) {
      kvl_ensure_size(static_cast<I>(nzin + cnt), ia, info);
      if (info == 0) kvl_ensure_size(static_cast<I>(nzin + cnt), oja, info);
      if (info == 0 && oval) kvl_ensure_size(static_cast<I>(nzin + cnt), *oval, info);
      if (info != 0) return;
    }
    const auto map = [&](I x) { return opts.iren ? (*opts.iren)[x - 1] : x; };
    I p = nzin;
    for (I i = lo; any && i <= hi; ++i) {
      const I row = rscale ? map(i) - imin + 1 : map(i);
      for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k) {
        const I j = cols[k];
        if (!inside(j)) continue;
        ia[p] = row;
        oja[p] = cscale ? map(j) - jmin + 1 : map(j);
        if (oval) (*oval)[p] = val[k];
        ++p;
      }
    }
    nz = cnt;
  }

 public:

  // Sums: d(1..m) or d(1..n); an implicit unit diagonal counts 1. A short d is 36, d untouched.
  void arwsum(std::span<real_type> d) const override {
    KVL_TEST_FMT_ENTER("TFMT", "arwsum", nullptr, this->base::arwsum(d), )
    sums(d, true, [](V v) { return static_cast<real_type>(std::abs(v)); }, "tfmt_arwsum");
  }
  void aclsum(std::span<real_type> d) const override {
    KVL_TEST_FMT_ENTER("TFMT", "aclsum", nullptr, this->base::aclsum(d), )
    sums(d, false, [](V v) { return static_cast<real_type>(std::abs(v)); }, "tfmt_aclsum");
  }
  void rowsum(std::span<V> d) const override {
    KVL_TEST_FMT_ENTER("TFMT", "rowsum", nullptr, this->base::rowsum(d), )
    sums(d, true, [](V v) { return v; }, "tfmt_rowsum");
  }
  void colsum(std::span<V> d) const override {
    KVL_TEST_FMT_ENTER("TFMT", "colsum", nullptr, this->base::colsum(d), )
    sums(d, false, [](V v) { return v; }, "tfmt_colsum");
  }
  real_type maxval() const override {
    KVL_TEST_FMT_ENTER("TFMT", "maxval", nullptr, this->base::maxval(), real_type(0))
    real_type r = this->is_unit() ? real_type(1) : real_type(0);
    for (I k = 0; k < stored(); ++k) r = std::max(r, static_cast<real_type>(std::abs(val[k])));
    return r;
  }
  // d(i) = a(i, i), i = 1..min(m, n) (repeated entries added); 1 with an implicit unit diagonal.
  void get_diag(std::span<V> d, int32_t& info) const override {
    KVL_TEST_FMT_ENTER("TFMT", "get_diag", &info, this->base::get_diag(d, info), )
    info = 0;
    const I mn = std::max<I>(std::min(this->m, this->n), 0);
    if (static_cast<int64_t>(d.size()) < mn) {
      info = kvl_err_input_asize_small_i_;
      kvl_errpush(info, "tfmt_get_diag", {.i_err = {2, static_cast<int32_t>(d.size()), static_cast<int32_t>(mn)}});
      return;
    }
    for (I i = 1; i <= mn; ++i) {
      V s(0);
      if (this->is_unit()) {
        s = V(1);
      } else if (irp.allocated()) {
        for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k)
          if (ja[k] == i) s += val[k];
      }
      d[i - 1] = s;
    }
  }

  // y = alpha op(A) x + beta y ("N", "T", "C"); beta zero does not read y; an implicit unit
  // diagonal adds alpha x. The 4-byte product override (a plain member of the 8-byte class).
  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans = {}) const {
    if constexpr (std::is_same_v<I, int32_t>) {
      KVL_TEST_FMT_ENTER("TFMT", "csmv", &info, this->base::csmv(alpha, x, beta, y, info, trans), )
    }
    info = 0;
    const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(trans.value_or('N'))));
    const bool plain = t != 'T' && t != 'C';
    const int64_t nx = plain ? this->n : this->m, ny = plain ? this->m : this->n;
    if (static_cast<int64_t>(x.size()) < nx || static_cast<int64_t>(y.size()) < ny) {
      info = kvl_err_input_asize_small_i_;
      const bool short_x = static_cast<int64_t>(x.size()) < nx;
      kvl_errpush(info, "tfmt_csmv",
                  {.i_err = {short_x ? 3 : 5, static_cast<int32_t>(short_x ? x.size() : y.size()),
                             static_cast<int32_t>(short_x ? nx : ny)}});
      return;
    }
    std::vector<V> acc(static_cast<std::size_t>(ny), V(0));
    for (I i = 1; i <= this->m && irp.allocated(); ++i)
      for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k) {
        const I j = ja[k];
        if (j < 1 || j > this->n) continue;
        if (plain)
          acc[i - 1] += val[k] * x[j - 1];
        else
          acc[j - 1] += (t == 'C' ? conj_of(val[k]) : val[k]) * x[i - 1];
      }
    if (this->is_unit())
      for (I i = 0; i < std::min(this->m, this->n); ++i) acc[i] += x[i];
    for (int64_t i = 0; i < ny; ++i) y[i] = (beta == V(0) ? V(0) : beta * y[i]) + alpha * acc[i];
  }

  // Test helpers: the entries row by row.
  std::vector<triplet<V, I>> entries() const {
    std::vector<triplet<V, I>> t;
    for (I i = 1; i <= this->m && irp.allocated(); ++i)
      for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k) t.push_back({i, ja[k], val[k]});
    return t;
  }

 private:
  static V conj_of(V v) {
    if constexpr (kvl::type_traits<V>::is_complex)
      return std::conj(v);
    else
      return v;
  }
  I stored() const {
    return irp.allocated() && this->m >= 0 && irp.size() > this->m ? static_cast<I>(irp[this->m] - 1) : I(0);
  }
  // ia(1..nnz) from irp.
  void fill_rows(I* ia) const {
    for (I i = 1; i <= this->m && irp.allocated(); ++i)
      for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k) ia[k] = i;
  }
  void release() {
    irp.deallocate(), ja.deallocate(), val.deallocate();
    this->m = 0, this->n = 0;
    this->set_null();
  }
  // b normalised by rows in place (its duplicate policy) unless it is sorted by rows already,
  // then its ja and val taken and irp built from its rows; b ends freed. When the
  // normalisation fails the entries are still taken, grouped by rows and columns unmerged,
  // and its code is returned.
  void compress(coo& b, int32_t& info) {
    info = 0;
    const I nz = static_cast<I>(std::max<int64_t>(
        std::min({static_cast<int64_t>(b.nnz), b.ia.size(), b.ja.size(), b.val.size()}), 0));
    int32_t code = 0;
    if (b.sort_status != kvl_row_major_) {
      b.coo::fix(code);
      if (code != 0) group_by_rows(b, nz);
    }
    const I m = std::max<I>(b.m, 0), kept = std::min<I>(std::max<I>(b.nnz, 0), nz);
    kvl::Array1<I> p;
    if (!p.allocate(static_cast<int64_t>(m) + 1)) {
      info = kvl_err_alloc_dealloc_;
      return;
    }
    std::fill(p.begin(), p.end(), I(0));
    for (I k = 0; k < kept; ++k) {
      if (b.ia[k] < 1 || b.ia[k] > m) {
        info = kvl_err_internal_error_;
        kvl_errpush(info, "tfmt_from_coo", {.a_err = "row index outside the matrix"});
        return;
      }
      ++p[b.ia[k]];
    }
    p[0] = 1;
    for (I i = 1; i <= m; ++i) p[i] += p[i - 1];
    copy_header(*this, b);
    irp = std::move(p);
    ja = std::move(b.ja);
    val = std::move(b.val);
    b.coo::free();
    info = code;
  }
  static void group_by_rows(coo& b, I nz) {
    std::vector<triplet<V, I>> t;
    for (I k = 0; k < nz; ++k) t.push_back({b.ia[k], b.ja[k], b.val[k]});
    std::stable_sort(t.begin(), t.end(), [](const auto& x, const auto& y) { return x.i != y.i ? x.i < y.i : x.j < y.j; });
    for (I k = 0; k < nz; ++k) b.ia[k] = t[k].i, b.ja[k] = t[k].j, b.val[k] = t[k].v;
  }
  void copy_of(const tfmt& b, int32_t& info) {
    info = 0;
    if (&b == this) return;
    if ((b.irp.allocated() && !irp.allocate(b.irp.size())) || (b.ja.allocated() && !ja.allocate(b.ja.size())) ||
        (b.val.allocated() && !val.allocate(b.val.size()))) {
      release();
      info = kvl_err_alloc_dealloc_;
      return;
    }
    if (!b.irp.allocated()) irp.deallocate();
    if (!b.ja.allocated()) ja.deallocate();
    if (!b.val.allocated()) val.deallocate();
    std::copy(b.irp.begin(), b.irp.end(), irp.begin());
    std::copy(b.ja.begin(), b.ja.end(), ja.begin());
    std::copy(b.val.begin(), b.val.end(), val.begin());
    copy_header(*this, b);
  }
  void take(tfmt& b, int32_t& info) {
    info = 0;
    if (&b == this) return;
    copy_header(*this, b);
    irp = std::move(b.irp), ja = std::move(b.ja), val = std::move(b.val);
    b.release();
  }
  template <class R, class F>
  void sums(std::span<R> d, bool by_rows, F f, std::string_view name) const {
    const I len = by_rows ? this->m : this->n;
    if (static_cast<int64_t>(d.size()) < len) {
      kvl_errpush(kvl_err_input_asize_small_i_, name,
                  {.i_err = {1, static_cast<int32_t>(d.size()), static_cast<int32_t>(len)}});
      return;
    }
    for (I i = 0; i < len; ++i) d[i] = R(0);
    for (I i = 1; i <= this->m && irp.allocated(); ++i)
      for (int64_t k = irp(i) - 1; k < irp(i + 1) - 1; ++k) {
        const I at = by_rows ? i : ja[k];
        if (at >= 1 && at <= len) d[at - 1] += f(val[k]);
      }
    if (this->is_unit())
      for (I i = 0; i < std::min(this->m, this->n); ++i) d[i] += R(1);
  }
};

// a becomes m x n, assembled and sorted, with the triplets grouped by rows and columns
// ascending inside a row; repeated positions are kept as given. Rows outside 1..m are dropped.
template <class V, class I, class Triplets>
void load(tfmt<V, I>& a, std::type_identity_t<I> m, std::type_identity_t<I> n, const Triplets& triplets) {
  std::vector<triplet<V, I>> t;
  for (const auto& e : triplets)
    if (e.i >= 1 && e.i <= m) t.push_back({static_cast<I>(e.i), static_cast<I>(e.j), static_cast<V>(e.v)});
  std::stable_sort(t.begin(), t.end(), [](const auto& x, const auto& y) { return x.i != y.i ? x.i < y.i : x.j < y.j; });
  const auto nz = static_cast<int64_t>(t.size());
  a.irp.allocate(static_cast<int64_t>(m) + 1);
  a.ja.allocate(std::max<int64_t>(nz, 1));
  a.val.allocate(std::max<int64_t>(nz, 1));
  std::fill(a.irp.begin(), a.irp.end(), I(0));
  for (int64_t k = 0; k < nz; ++k) {
    ++a.irp[t[k].i];
    a.ja[k] = t[k].j;
    a.val[k] = t[k].v;
  }
  a.irp[0] = 1;
  for (I i = 1; i <= m; ++i) a.irp[i] += a.irp[i - 1];
  a.m = m, a.n = n;
  a.set_asb();
  a.set_sorted(true);
  a.set_host();
}
template <class V, class I>
void load(tfmt<V, I>& a, std::type_identity_t<I> m, std::type_identity_t<I> n,
          const std::vector<triplet<V, I>>& triplets) {
  load<V, I, std::vector<triplet<V, I>>>(a, m, n, triplets);
}

// ---- BARE ----
template <class V, class I>
class bare : public kvl::sparse_format<bare<V, I>, kvl::base_mat<V, I>> {
 public:
  using base = kvl::base_mat<V, I>;
  using coo = kvl::coo_sparse_mat<V, I>;

  coo inner;  // the entries; the header is this object's own

  std::string_view get_fmt() const override { return "BARE "; }
  void free() override {
    KVL_TEST_FMT_ENTER("BARE", "free", nullptr, this->base::free(), )
    inner.coo::free();
    this->m = 0, this->n = 0;
    this->set_null();
  }
  void cp_to_coo(coo& b, int32_t& info) const override {
    KVL_TEST_FMT_ENTER("BARE", "cp_to_coo", &info, this->base::cp_to_coo(b, info), )
    copy_coo(b, inner, info);
    if (info == 0) copy_header(b, *this);
  }
  void cp_from_coo(const coo& b, int32_t& info) override {
    KVL_TEST_FMT_ENTER("BARE", "cp_from_coo", &info, this->base::cp_from_coo(b, info), )
    copy_coo(inner, b, info);
    if (info == 0) copy_header(*this, b);
  }
};

// ---- DCOO ----
template <class V, class I>
class dcoo;

template <class V, class I>
class dcoo_common : public kvl::coo_sparse_mat<V, I> {
 public:
  using coo = kvl::coo_sparse_mat<V, I>;
  using object = kvl::base_mat<V, I>;

// A counted conversion calling the COO class's own.
#define KVL_TEST_DCOO_OP(op, arg, cst)                                 \
  void op(arg b, int32_t& info) cst override {                         \
    KVL_TEST_FMT_ENTER("DCOO", #op, &info, this->coo::op(b, info), )   \
    this->coo::op(b, info);                                            \
  }
  KVL_TEST_DCOO_OP(cp_to_coo, coo&, const)
  KVL_TEST_DCOO_OP(cp_from_coo, const coo&, )
  KVL_TEST_DCOO_OP(mv_to_coo, coo&, )
  KVL_TEST_DCOO_OP(mv_from_coo, coo&, )
  KVL_TEST_DCOO_OP(cp_to_fmt, object&, const)
  KVL_TEST_DCOO_OP(cp_from_fmt, const object&, )
  KVL_TEST_DCOO_OP(mv_to_fmt, object&, )
  KVL_TEST_DCOO_OP(mv_from_fmt, object&, )
};

template <class V, class I>
class dcoo_width;

template <class V>
class dcoo_width<V, int32_t> : public dcoo_common<V, int32_t> {
 public:
  using coo = kvl::coo_sparse_mat<V, int32_t>;
  using other = kvl::base_mat<V, int64_t>;
  using other_coo = kvl::coo_sparse_mat<V, int64_t>;
  KVL_TEST_DCOO_OP(cp_to_lcoo, other_coo&, const)
  KVL_TEST_DCOO_OP(cp_from_lcoo, const other_coo&, )
  KVL_TEST_DCOO_OP(mv_to_lcoo, other_coo&, )
  KVL_TEST_DCOO_OP(mv_from_lcoo, other_coo&, )
  KVL_TEST_DCOO_OP(cp_to_lfmt, other&, const)
  KVL_TEST_DCOO_OP(cp_from_lfmt, const other&, )
  KVL_TEST_DCOO_OP(mv_to_lfmt, other&, )
  KVL_TEST_DCOO_OP(mv_from_lfmt, other&, )
};

template <class V>
class dcoo_width<V, int64_t> : public dcoo_common<V, int64_t> {
 public:
  using coo = kvl::coo_sparse_mat<V, int64_t>;
  using other = kvl::base_mat<V, int32_t>;
  using other_coo = kvl::coo_sparse_mat<V, int32_t>;
  KVL_TEST_DCOO_OP(cp_to_icoo, other_coo&, const)
  KVL_TEST_DCOO_OP(cp_from_icoo, const other_coo&, )
  KVL_TEST_DCOO_OP(mv_to_icoo, other_coo&, )
  KVL_TEST_DCOO_OP(mv_from_icoo, other_coo&, )
  KVL_TEST_DCOO_OP(cp_to_ifmt, other&, const)
  KVL_TEST_DCOO_OP(cp_from_ifmt, const other&, )
  KVL_TEST_DCOO_OP(mv_to_ifmt, other&, )
  KVL_TEST_DCOO_OP(mv_from_ifmt, other&, )
};
#undef KVL_TEST_DCOO_OP

template <class V, class I>
class dcoo : public kvl::sparse_format<dcoo<V, I>, dcoo_width<V, I>> {};

}  // namespace kvl_test
