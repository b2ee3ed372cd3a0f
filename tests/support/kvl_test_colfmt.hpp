// A test storage format whose entries are held in column order, so that its row access scans
// them all and returns each row's entries out of column order: kvl_test::col_fmt<V, I> "SCOL",
// for the eight members. It counts its fetches, records their options, can be told to fail
// them or to undercount its entries, and logs its device hooks. Its conversions are the two
// primitives and free (the moves are the base class's), copying entries as they stand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace kvl_test {

// The process-wide control of the scan formats; reset() by each test.
struct scan_control {
  int fetches = 0;            // csgetrow calls
  int32_t fail_fetch = 0;     // a non-zero code: csgetrow pushes it under "scan_csgetrow" and returns it
  int64_t undercount = 0;     // get_nzeros answers this many entries fewer
  std::vector<std::string> log;  // "a.is_dev", "a.sync" of the formats, in call order
  std::string last_opts;         // the options of the last fetch, absent ones as "-"
  bool report_dev = false;    // is_dev answers true
  void reset() { *this = scan_control(); }
};
inline scan_control& scan() {
  static scan_control c;
  return c;
}

template <class V, class I>
struct scan_triplet {
  I i, j;
  V v;
};

// "jmin=1 jmax=- iren=- append=1 nzin=0 rscale=- cscale=- chksz=-" (chksz only in 4 bytes).
template <class I>
std::string describe(const kvl::row_opts<I>& o) {
  const auto one = [](const char* k, const auto& x) {
    std::string s = std::string(" ") + k + "=";
    if (!x) return s + "-";
    return s + std::to_string(static_cast<int64_t>(*x));
  };
  std::string s = one("jmin", o.jmin) + one("jmax", o.jmax) + (o.iren ? " iren=given" : " iren=-") +
                  one("append", o.append) + one("nzin", o.nzin) + one("rscale", o.rscale) + one("cscale", o.cscale);
  if constexpr (std::is_same_v<I, int32_t>) s += one("chksz", o.chksz);
  return s.substr(1);
}

template <class V, class I>
class col_fmt : public kvl::sparse_format<col_fmt<V, I>, kvl::base_mat<V, I>> {
 public:
  std::vector<I> ia, ja;  // by columns, as loaded within a column
  std::vector<V> val;

  std::string_view get_fmt() const override { return "SCOL "; }
  I get_nzeros() const override { return static_cast<I>(static_cast<int64_t>(val.size()) - scan().undercount); }
  bool is_dev() const override {
    scan().log.push_back("a.is_dev");
    return scan().report_dev;
  }
  void sync() override { scan().log.push_back("a.sync"); }

  // b: the header and the entries in storage order, unsorted; 4000 with b freed without room.
  void cp_to_coo(kvl::coo_sparse_mat<V, I>& b, int32_t& info) const override {
    using coo = kvl::coo_sparse_mat<V, I>;
    info = 0;
    const auto n = static_cast<I>(val.size());
    if (!coo_room(b, n, info)) return;
    std::copy(ia.begin(), ia.end(), b.ia.data());
    std::copy(ja.begin(), ja.end(), b.ja.data());
    std::copy(val.begin(), val.end(), b.val.data());
    static_cast<kvl::base_sparse_mat<I>&>(b) = static_cast<const kvl::base_sparse_mat<I>&>(*this);
    b.nnz = n;
    b.coo::set_sort_status(kvl_unsorted_);
  }
  // The header and entries 1..nnz of b, grouped by columns (in b's order within a column).
  void cp_from_coo(const kvl::coo_sparse_mat<V, I>& b, int32_t& info) override {
    info = 0;
    const int64_t n = std::max<int64_t>(0, std::min({static_cast<int64_t>(b.nnz), b.ia.size(), b.ja.size(),
                                                      b.val.size()}));
    std::vector<scan_triplet<V, I>> t;
    for (int64_t k = 0; k < n; ++k) t.push_back({b.ia[k], b.ja[k], b.val[k]});
    std::stable_sort(t.begin(), t.end(), [](const auto& x, const auto& y) { return x.j < y.j; });
    ia.clear(), ja.clear(), val.clear();
    for (const auto& e : t) ia.push_back(e.i), ja.push_back(e.j), val.push_back(e.v);
    static_cast<kvl::base_sparse_mat<I>&>(*this) = static_cast<const kvl::base_sparse_mat<I>&>(b);
  }
  void free() override {
    ia.clear(), ja.clear(), val.clear();
    this->m = 0, this->n = 0;
    this->set_null();
  }

  // The entries of rows imin..imax, columns jmin..jmax, in storage order.
  void csgetrow(I imin, I imax, I& nz, kvl::Array1<I>& oia, kvl::Array1<I>& oja, kvl::Array1<V>& oval,
                int32_t& info, const kvl::row_opts<I>& o = {}) const override {
    ++scan().fetches;
    scan().last_opts = describe(o);
    info = 0;
    if (scan().fail_fetch != 0 || (o.iren && (o.rscale.value_or(false) || o.cscale.value_or(false)))) {
      kvl_err_scope es("scan_csgetrow");
      info = scan().fail_fetch != 0 ? es.fail(scan().fail_fetch)
                                    : es.fail(kvl_err_many_optional_arg_, {.a_err = "iren (rscale.or.cscale)"});
      return;
    }
    const I jmin = o.jmin.value_or(1), jmax = o.jmax ? *o.jmax : this->get_ncols();
    const bool append = o.append.value_or(false);
    const I nzin = append ? o.nzin.value_or(0) : I(0);
    bool grow = true;
    if constexpr (std::is_same_v<I, int32_t>) grow = o.chksz.value_or(true);
    const auto in = [&](int64_t k) { return ia[k] >= imin && ia[k] <= imax && ja[k] >= jmin && ja[k] <= jmax; };
    const auto all = static_cast<int64_t>(val.size());
    I cnt = 0;
    for (int64_t k = 0; k < all; ++k) cnt += I(in(k));
    const I need = nzin + cnt;
    if (grow) {
      kvl_ensure_size(need, oia, info);
      if (info == 0) kvl_ensure_size(need, oja, info);
      if (info == 0) kvl_ensure_size(need, oval, info);
      if (info != 0) return;
    }
    const auto map = [&](I x, bool shift, I first) {
      if (o.iren) return (*o.iren)[x - 1];
      return shift ? I(x - first + 1) : x;
    };
    const bool rs = o.rscale.value_or(false), cs = o.cscale.value_or(false);
    I q = nzin;
    for (int64_t k = 0; k < all; ++k) {
      if (!in(k)) continue;
      oia[q] = map(ia[k], rs, imin);
      oja[q] = map(ja[k], cs, jmin);
      oval[q] = val[k];
      ++q;
    }
    nz = cnt;
  }
};

// Loads an m x n matrix, the triplets grouped by columns, as given within a column (repeated
// entries keep their input order).
template <class V, class I, class Triplets>
void load(col_fmt<V, I>& a, std::type_identity_t<I> m, std::type_identity_t<I> n, const Triplets& triplets) {
  std::vector<scan_triplet<V, I>> t;
  for (const auto& e : triplets) t.push_back({static_cast<I>(e.i), static_cast<I>(e.j), static_cast<V>(e.v)});
  std::stable_sort(t.begin(), t.end(), [](const auto& x, const auto& y) { return x.j < y.j; });
  a.ia.clear(), a.ja.clear(), a.val.clear();
  for (const auto& e : t) a.ia.push_back(e.i), a.ja.push_back(e.j), a.val.push_back(e.v);
  a.m = m, a.n = n;
  a.state = kvl_spmat_asb_;
}

}  // namespace kvl_test
