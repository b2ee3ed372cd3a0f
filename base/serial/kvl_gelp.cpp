// Row permutation of dense arrays for the six element types and both list widths.
#include "korvel/base/serial/kvl_gelp.hpp"

#include <algorithm>
#include <string>

#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/kvl_kernel_util.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"

namespace kvl {
namespace {

// The list test of the core services, by list width.
inline bool is_perm(int32_t n, const int32_t* p) { return kvl_misaperm(n, p); }
inline bool is_perm(int64_t n, const int64_t* p) { return kvl_eisaperm(n, p); }

// Code pushed when the work arrays cannot be had (no entry of its own in the message table).
constexpr int32_t err_work_alloc = 2040;

// The steps shared by all forms, after the pending-error test. col(j) gives column j (0-based)
// of the ncols columns as a strided view of at least nrows entries; list_short is the length
// of a list that cannot cover the rows (-1 when the length is fine).
template <class T, class I, class Col>
void permute_rows(std::string_view name, char trans, StridedView<const I> iperm, I nrows, I ncols, bool two_d,
                  int64_t list_short, Col col, int32_t& info) {
  info = 0;
  kvl_err_scope es(name);
  if (kvl_get_debug_level() >= kvl_debug_serial_) {
    fmt::FreeLine line;
    line << std::string(name) + ": size" << nrows;
    if (two_d) line << ncols;
    io::write_line(kvl_get_debug_unit(), line.str());
  }
  if (list_short >= 0) {
    info = es.fail(kvl_err_input_asize_small_i_, {.e_err = {2, list_short, int64_t{nrows}}});
    return;
  }
  Array<T, 1> temp;
  Array<I, 1> itemp;
  if (!temp.allocate(nrows) || !itemp.allocate(iperm.size())) {
    info = es.fail(err_work_alloc);
    return;
  }
  for (int64_t i = 0; i < iperm.size(); ++i) itemp[i] = iperm[i];

  if (!is_perm(nrows, itemp.data())) {
    info = es.fail(kvl_err_iarg_invalid_value_, {.e_err = {2, 0, 0, 0, 0}});
    return;
  }

  const char letter = kvl_toupperc(std::string_view(&trans, 1))[0];
  if (letter != 'N' && letter != 'T') {
    static constexpr lettered_name<T> text("?gelp");
    info = es.fail(kvl_err_from_subroutine_, {.a_err = text});
    return;
  }
  const I* ip = itemp.data();
  T* t = temp.data();
  for (I j = 0; j < ncols; ++j) {
    with_access(
        [n = nrows, letter, ip, t](auto xv) {
          if (letter == 'N') {
            for (I i = 0; i < n; ++i) t[i] = xv[ip[i] - 1];
          } else {
            for (I i = 0; i < n; ++i) t[ip[i] - 1] = xv[i];
          }
          for (I i = 0; i < n; ++i) xv[i] = t[i];
        },
        col(j));
  }
}

}  // namespace

template <class T, class I>
void gelp(char trans, StridedView<const I> iperm, MatView<T> x, int32_t& info) {
  if (kvl_get_errstatus() != 0) {
    info = kvl_err_internal_error_;
    return;
  }
  static constexpr lettered_name<T> name("kvl_?gelp");
  const I rows = static_cast<I>(x.rows), cols = static_cast<I>(x.cols);
  const int64_t list_short = iperm.size() < x.rows ? iperm.size() : -1;
  permute_rows<T, I>(name, trans, iperm, rows, cols, true, list_short,
                     [&](I j) { return StridedView<T>(x.col(j), x.rows, 1); }, info);
}

template <class T, class I>
void gelpv(char trans, StridedView<const I> iperm, StridedView<T> x, int32_t& info) {
  if (kvl_get_errstatus() != 0) {
    info = kvl_err_internal_error_;
    return;
  }
  // The one-dimensional form with an 8-byte list reports under the two-dimensional name.
  static constexpr lettered_name<T> name(sizeof(I) == 4 ? "kvl_?gelpv" : "kvl_?gelp");
  const I n = static_cast<I>(std::min(x.size(), iperm.size()));
  permute_rows<T, I>(name, trans, iperm, n, I{1}, false, -1, [&](I) { return x; }, info);
}

#define KVL_GELP_INSTANTIATE(T, I)                                              \
  template void gelp<T, I>(char, StridedView<const I>, MatView<T>, int32_t&); \
  template void gelpv<T, I>(char, StridedView<const I>, StridedView<T>, int32_t&);
#define KVL_GELP_INSTANTIATE_BOTH(T) KVL_GELP_INSTANTIATE(T, int32_t) KVL_GELP_INSTANTIATE(T, int64_t)
KVL_GELP_INSTANTIATE_BOTH(int32_t)
KVL_GELP_INSTANTIATE_BOTH(int64_t)
KVL_GELP_INSTANTIATE_BOTH(float)
KVL_GELP_INSTANTIATE_BOTH(double)
KVL_GELP_INSTANTIATE_BOTH(std::complex<float>)
KVL_GELP_INSTANTIATE_BOTH(std::complex<double>)
#undef KVL_GELP_INSTANTIATE_BOTH
#undef KVL_GELP_INSTANTIATE

}  // namespace kvl
