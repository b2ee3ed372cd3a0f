// Matrix Market printing of a storage object, the frame every format prints through: the banner,
// "% " and head when given, "%", "% COO", the size line nr nc nz, then the entry lines of the
// format's source (kvl_entry_lines.hpp), the whole text handed to the unit in blocks. W comes
// from kvl::get_print_frmt and widens by the same rule only where a printed index would not fit;
// iv renumbers rows and columns (ivr and ivc then ignored), and all three count for W.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/serial/kvl_entry_lines.hpp"

namespace kvl::mm_print {

// The lines before the size line; control characters of head print as blanks, so the text
// stays one comment line.
void head_lines(std::string& buf, bool complex, std::optional<std::string_view> head);
// The index width W of the print-format descriptor "(2(iWWW,...".
int descriptor_width(const std::string& frmt);
entry_lines::renumbering renumbering_of(const opt_index_span<int64_t>& v);

// What a format prints: the size line's count, its entries and their values.
template <class I, class Source, class V>
struct entries {
  I nz;
  Source src;
  const V* val;
};

// The whole text on unit iout. take() gives the entries; it runs after a's sync, which comes
// after the comment lines.
template <class V, class I, class Take>
void print(const base_sparse_mat<I>& a, int32_t iout, opt_index_span<int64_t> iv,
           std::optional<std::string_view> head, opt_index_span<int64_t> ivr, opt_index_span<int64_t> ivc,
           Take take) {
  std::string buf;
  buf.reserve(entry_lines::block + 512);
  head_lines(buf, type_traits<V>::is_complex, head);
  if (a.is_dev()) const_cast<base_sparse_mat<I>&>(a).sync();
  const I nr = a.get_nrows(), nc = a.get_ncols();
  const auto e = take();
  int w = descriptor_width(get_print_frmt<V, I>(nr, nc, e.nz, iv, ivr, ivc));
  buf.append((fmt::FreeLine() << nr << nc << e.nz).str()).push_back('\n');
  const entry_lines::renumbering rows = renumbering_of(iv ? iv : ivr), cols = renumbering_of(iv ? iv : ivc);
  w = entry_lines::index_width(e.src, rows, cols, w);
  entry_lines::write_entries(iout, e.src, e.val, rows, cols, w, buf);
}

}  // namespace kvl::mm_print
