// The parts of the Matrix Market frame that do not depend on the format.
#include "korvel/base/serial/impl/kvl_mm_print.hpp"

namespace kvl::mm_print {

void head_lines(std::string& buf, bool complex, std::optional<std::string_view> head) {
  buf.append(complex ? "%%MatrixMarket matrix coordinate complex general\n"
                     : "%%MatrixMarket matrix coordinate real general\n");
  if (head) {
    buf.append("% ");
    // Reading bytes as unsigned keeps those from 0x80 up, such as UTF-8 text, out of the
    // below-0x20 test.
    for (const unsigned char ch : *head) buf.push_back(ch < 0x20 || ch == 0x7f ? ' ' : static_cast<char>(ch));
    buf.push_back('\n');
  }
  buf.append("%\n% COO\n");
}

int descriptor_width(const std::string& frmt) {
  // Needs exactly three digits after "(2(i": "012" gives 0 + 10 + 2 = 12.
  return (frmt[4] - '0') * 100 + (frmt[5] - '0') * 10 + (frmt[6] - '0');
}

entry_lines::renumbering renumbering_of(const opt_index_span<int64_t>& v) {
  // Absent gives false; a present but empty span still gives true, with length 0.
  if (!v) return {false, nullptr, 0};
  return {true, v->data(), static_cast<int64_t>(v->size())};
}

}  // namespace kvl::mm_print
