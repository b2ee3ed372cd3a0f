// COO Matrix Market printing: the header lines, the size line, then one line per stored entry
// in stored order (kvl_coo_print.hpp), the whole text handed to the unit in blocks.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/kvl_coo_print.hpp"

namespace kvl {

namespace {

coo_print::renumbering renumbering_of(const opt_index_span<int64_t>& v) {
  if (!v) return {false, nullptr, 0};
  return {true, v->data(), static_cast<int64_t>(v->size())};
}

// The index width W of the print-format descriptor "(2(iWWW,...".
int descriptor_width(const std::string& f) { return (f[4] - '0') * 100 + (f[5] - '0') * 10 + (f[6] - '0'); }

}  // namespace

template <class V, sparse_index I>
void coo_sparse_mat<V, I>::print(int32_t iout, opt_index_span<int64_t> iv, std::optional<std::string_view> head,
                                 opt_index_span<int64_t> ivr, opt_index_span<int64_t> ivc) const {
  std::string buf;
  buf.reserve(coo_print::block + 512);
  buf.append(type_traits<V>::is_complex ? "%%MatrixMarket matrix coordinate complex general\n"
                                        : "%%MatrixMarket matrix coordinate real general\n");
  if (head) {
    // Control characters print as blanks, so the text stays one comment line.
    buf.append("% ");
    for (const unsigned char ch : *head) buf.push_back(ch < 0x20 || ch == 0x7f ? ' ' : static_cast<char>(ch));
    buf.push_back('\n');
  }
  buf.append("%\n% COO\n");
  if (this->is_dev()) const_cast<coo_sparse_mat*>(this)->sync();
  const I nr = this->get_nrows(), nc = this->get_ncols(), nz = this->get_nzeros();
  int w = descriptor_width(get_print_frmt<V, I>(nr, nc, nz, iv, ivr, ivc));
  buf.append((fmt::FreeLine() << nr << nc << nz).str()).push_back('\n');

  const int64_t n = std::clamp<int64_t>(this->get_nzeros(), 0, coo_slots(*this));
  const coo_print::renumbering rows = renumbering_of(iv ? iv : ivr), cols = renumbering_of(iv ? iv : ivc);
  w = coo_print::index_width(ia.data(), ja.data(), n, rows, cols, w);
  coo_print::write_entries(iout, ia.data(), ja.data(), val.data(), n, rows, cols, w, buf);
}

#define KVL_COO_PRINT_INSTANTIATE(L, V)                                                                       \
  template void coo_sparse_mat<V, int32_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;                            \
  template void coo_sparse_mat<V, int64_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_PRINT_INSTANTIATE)
#undef KVL_COO_PRINT_INSTANTIATE

}  // namespace kvl
