// The message table: the lines that follow the header of one error report.
#include <algorithm>
#include <string>
#include <vector>

#include "base/modules/infra/kvl_io.hpp"
#include "base/modules/kvl_error.hpp"

namespace {

// One entry: the codes lo..hi and up to three line templates. In a template, {e1} to {e5}
// stand for the record's integers, {text} for its text without trailing blanks, {t3} for the
// first three characters of the text as they stand, {routine} and {code} for the routine
// name and the code. Values are inserted as data, never interpreted.
struct Entry {
  int32_t lo;
  int32_t hi;
  const char* lines[3];
};

constexpr Entry kTable[] = {
    {400, 400, {"MPI error:{e1}"}},
    {4000, 4000, {"Allocation/deallocation error"}},
    {4001, 4001, {"Internal error: {text}"}},
    {4010, 4010, {"Error from call to subroutine {text}"}},
    {4025, 4025, {"Error on allocation request for {e1} items of type {text}"}},
};

constexpr Entry kNonPositive = {0, 0, {"error on calling perror. err_c must be greater than 0"}};
constexpr Entry kDefault = {0, 0, {"unknown error ({code}) in subroutine {routine}", "{e1}  {e2}  {e3}  {e4}  {e5}  ", "{text}"}};

const Entry& find_entry(int32_t code) {
  if (code <= 0) return kNonPositive;
  for (const Entry& e : kTable)
    if (code >= e.lo && code <= e.hi) return e;
  return kDefault;
}

std::string expand(std::string_view tmpl, int32_t code, std::string_view routine, const std::array<int64_t, 5>& ints,
                   std::string_view text_full) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  for (std::size_t k = 0; k < tmpl.size();) {
    if (tmpl[k] == '{') {
      const std::size_t close = tmpl.find('}', k);
      const std::string_view key = tmpl.substr(k + 1, close - k - 1);
      if (key.size() == 2 && key[0] == 'e' && key[1] >= '1' && key[1] <= '5') {
        out += std::to_string(ints[static_cast<std::size_t>(key[1] - '1')]);
      } else if (key == "text") {
        out += kvl::trim_right(text_full);
      } else if (key == "t3") {
        std::string t3(text_full.substr(0, 3));
        t3.resize(3, ' ');
        out += t3;
      } else if (key == "routine") {
        out += kvl::trim_right(routine);
      } else if (key == "code") {
        out += std::to_string(code);
      }
      k = close + 1;
    } else {
      out += tmpl[k++];
    }
  }
  return out;
}

}  // namespace

void kvl_ach_errmsg(kvl::Array1<kvl::MessageLine>& achmsg, int32_t err_c, std::string_view r_name,
                    const std::array<int64_t, 5>& e_e_d, std::string_view a_e_d, const int32_t* me) {
  std::string header;
  if (me) header = "Process: " + std::to_string(*me) + ".  ";
  header += "KORVEL Error (" + std::to_string(err_c) + ") in subroutine: ";
  header += kvl::trim_right(r_name);

  const Entry& entry = find_entry(err_c);
  int64_t k = 0;
  while (k < 3 && entry.lines[k] != nullptr) ++k;
  if (!achmsg.allocate(1 + k)) throw std::bad_alloc();
  achmsg(1) = header;
  for (int64_t i = 0; i < k; ++i) achmsg(2 + i) = expand(entry.lines[i], err_c, r_name, e_e_d, a_e_d);
}

void kvl_errmsg(int32_t iunit, int32_t err_c, std::string_view r_name, const std::array<int64_t, 5>& e_e_d,
                std::string_view a_e_d, const int32_t* me) {
  kvl::Array1<kvl::MessageLine> lines;
  kvl_ach_errmsg(lines, err_c, r_name, e_e_d, a_e_d, me);
  for (const kvl::MessageLine& line : lines) kvl::io::write_line(iunit, line.trimmed());
}
