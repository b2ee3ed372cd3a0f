// The message table: the lines that follow the header of one error report.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <new>
#include <string>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"

namespace {

// One entry: the codes lo..hi and one to three line templates. In a template, {e1} to {e5}
// stand for the record's integers, {text} for its text without trailing blanks, {t3} for the
// first three characters of the text as they stand (blanks included), {routine} for the
// routine name without trailing blanks and {code} for the code. Values are inserted as
// data; nothing from the record is ever read as a template.
struct Entry {
  // Both ends are inclusive; an entry for a single code repeats it, as in {30, 30}.
  int32_t lo;
  int32_t hi;
  // Unused slots are null because aggregate initialization zeroes them, and kvl_ach_errmsg counts
  // lines up to the first null. A template must therefore never follow an empty slot.
  const char* lines[3];
};

// Sorted by code, ranges disjoint (checked below). Blanks inside the texts are significant.
constexpr Entry kTable[] = {
    {2, 2, {"pivot too small: {e1} {text}"}},
    {3, 3, {"Invalid number of ovr:{e1}"}},
    {5, 5, {"Invalid input"}},
    {10, 10, {"input argument n. {e1} cannot be less than 0", "current value is {e2}"}},
    {20, 20, {"input argument n. {e1} cannot be greater than 0", "current value is {e2}"}},
    {30, 30, {"input argument n. {e1} has an invalid value", "current value is {e2}"}},
    {35, 35, {"Size of input array argument n. {e1} is invalid.", "Current value is {e2}"}},
    {36, 36, {"Size of input array argument n. {e1} is too small.", "Current value is {e2} Should be at least {e3}"}},
    {40, 40, {"input argument n. {e1} has an invalid value", "current value is {e3} in entry # {e2}"}},
    {50, 50, {"input argument n. {e1} must be equal or greater than input argument n. {e3}", "current values are {e2} < {e5}"}},
    {60, 60, {"input argument n. {e1} must be greater than or equal to {e2}", "current value is {e3} < {e2}"}},
    {70, 70, {"input argument n. {e1} in entry # {e2} has an invalid value", "current value is {text}"}},
    {71, 71, {"Impossible error in ASB: nrow>ncol,", "Actual values are {e1} > {e2}"}},
    {80, 80, {"input argument ia2(1) is less than 0", "current value is {e1}"}},
    {90, 90, {"indices in ia2 array are not in  increasing order"}},
    {91, 91, {"indices in ia1 array are not in increasing order"}},
    {100, 100, {"indices in ia1 array are not within problem dimension", "problem dimension is {e1}"}},
    {110, 110, {"invalid combination of input arguments"}},
    {115, 115, {"Invalid process identifier in input array argument n. {e1}.", "Current value is {e2}"}},
    {120, 120, {"input argument n. {e1} must be greater than input argument n. {e2}", "current values are {e3} < {e4}"}},
    {123, 123, {"there are duplicated entries in vl (input to cdall)"}},
    {130, 130, {"there are duplicated elements in coo format", "and you have chosen kvl_dupl_err_ "}},
    {134, 134, {"Invalid input format {t3}"}},
    {135, 135, {"Format {t3} not yet supported here"}},
    {136, 136, {"Format {t3} is unknown"}},
    {140, 140, {"indices in input array are not within problem dimension {e1}  {e2}  "}},
    {150, 150, {"indices in input array are not belonging to the calling process {e1}"}},
    {290, 290, {"To call this routine you must first call kvl_geall on the same matrix"}},
    {295, 295, {"To call this routine you must first call kvl_spall on the same matrix"}},
    {298, 298, {"Something went wrong before this call to {routine}, probably in cdins/spins"}},
    {300, 300, {"Input argument n. {e1} must be equal to entry n. {e4} in array input argument n.{e3}", "Current values are {e2} != {e5}"}},
    {301, 301, {"Bad integer conversion from {e1}to {e2}"}},
    {302, 302, {"Size argument to MPI overflow."}},
    {400, 400, {"MPI error:{e1}"}},
    {550, 550, {"Parameter n. {e1} must be equal on all processes. "}},
    {551, 551, {"Entry n. {e1} out of {e3} should be between 1 and {e4} but is {e2}"}},
    {552, 552, {"Index lists are inconsistent: some indices are orphans"}},
    {570, 570, {"partition function passed as input argument n. {e1} returns number of processes", "greater than No of grid s processes on global point {e4}. Actual number of grid s ", "processes is {e2}, number returned is {e3}"}},
    {575, 575, {"partition function passed as input argument n. {e1} returns number of processes", "less or equal to 0 on global point {e3}. Number returned is {e2}"}},
    {580, 580, {"partition function passed as input argument n. {e1} returns wrong processes identifier", "on global point {e3}. Current value returned is : {e2}"}},
    {581, 581, {"One of the optional arguments  {text} must be present"}},
    {582, 582, {"Argument M is required when argument PARTS is specified"}},
    {584, 584, {"The optional arguments  {text} must be present together"}},
    {700, 700, {"Base class method {routine} called: the class for {text} is missing an overriding implementation"}},
    {701, 701, {"input argument n. {e1} has a dynamic type not allowed here."}},
    {1119, 1119, {"Invalid combination of matrix sizes"}},
    {1120, 1120, {"This routine does not support rectangular matrices: {e1} /= {e2}"}},
    {1121, 1121, {"Invalid state for sparse matrix"}},
    {1122, 1122, {"Invalid state for communication descriptor"}},
    {1123, 1123, {"Invalid combined state for A and DESC_A"}},
    {1124, 1124, {"Invalid state for vector"}},
    {1125, 1999, {"computational error. code: {code}"}},
    {2010, 2010, {"Parallel context error. Number of processes=-1"}},
    {2011, 2011, {"Initialization error: not enough processes available in the parallel environment"}},
    {2231, 2231, {"Invalid input state for matrix."}},
    {2232, 2232, {"Input state for matrix is not adequate for regeneration."}},
    {2233, 2999, {"resource error. code: {code}"}},
    {3000, 3009, {"sparse matrix representation {t3} not yet implemented"}},
    {3010, 3010, {"Case lld not equal matrix_data[N_COL_] is not yet implemented."}},
    {3015, 3015, {"transpose option for sparse matrix representation {t3} not implemented"}},
    {3020, 3020, {"Case trans = C is not yet implemented."}},
    {3021, 3021, {"Case trans /= N is not yet implemented."}},
    {3022, 3022, {"Only unit diagonal so far for triangular matrices. "}},
    {3023, 3023, {"Cases DESCRA(1:1)=S  DESCRA(1:1)=T not yet implemented. "}},
    {3024, 3024, {"Cases DESCRA(1:1)=G not yet implemented. "}},
    {3030, 3030, {"Case ja /= ix or ia/=iy is not yet implemented."}},
    {3040, 3040, {"Case ix /= 1 or iy /= 1 is not yet implemented."}},
    {3050, 3050, {"Case ix /= iy is not yet implemented."}},
    {3060, 3060, {"Case ix /= 1 is not yet implemented."}},
    {3070, 3070, {"This operation is only implemented with no overlap."}},
    {3080, 3080, {"Decompostion type {e1} not yet supported."}},
    {3090, 3090, {"Insert matrix mode not yet implemented."}},
    {3100, 3100, {"Error on index. Element has not been inserted", "local index is: {e1} and global index is:{e2}"}},
    {3110, 3110, {"Before you call this routine, you must assembly sparse matrix"}},
    {3111, 3111, {"Before you call this routine, you must initialize the preconditioner"}},
    {3112, 3112, {"Before you call this routine, you must build the preconditioner"}},
    {3113, 3998, {"miscellaneus error. code: {code}"}},
    {3999, 3999, {"This method requires an external support library.", "Fix configure and rebuild the software."}},
    {4000, 4000, {"Allocation/deallocation error"}},
    {4001, 4001, {"Internal error: {text}"}},
    {4010, 4010, {"Error from call to subroutine {text}"}},
    {4011, 4011, {"Error from call to a subroutine "}},
    {4012, 4012, {"Error {e1} from call to a subroutine "}},
    {4013, 4013, {"Error from call to subroutine {text} {e1}"}},
    {4025, 4025, {"Error on allocation request for {e1} items of type {text}"}},
    {4110, 4110, {"Error {e1} from call to an external package in subroutine {text}"}},
    {5001, 5001, {"Invalid ISTOP: {e1}"}},
    {5002, 5002, {"Invalid IRST: {e1}"}},
    {5003, 5003, {"Invalid PREC: {e1}"}},
    {5004, 5004, {"Invalid PREC: {t3}"}},
};

// Checks, entry by entry, the order that the binary search in find_entry depends on. Being
// constexpr, it runs in the compiler and costs nothing at run time.
constexpr bool sorted_and_disjoint() {
  for (std::size_t k = 0; k < std::size(kTable); ++k) {
    // Rejects reversed ranges, and codes of 0 or less, which find_entry diverts before it searches
    // and so could never match here.
    if (kTable[k].lo > kTable[k].hi || kTable[k].lo <= 0) return false;
    // The >= also rejects a shared endpoint: after {1125, 1999} the next range may start at 2000
    // at the earliest. Gaps are allowed, and codes in them get kDefault.
    if (k > 0 && kTable[k - 1].hi >= kTable[k].lo) return false;
  }
  return true;
}
// A misplaced entry stops the build instead of making some codes silently resolve to the wrong
// message.
static_assert(sorted_and_disjoint(), "message table must be sorted by code, ranges disjoint");

// Kept out of kTable, whose codes must be positive. Its range is not consulted: find_entry returns
// it directly, and only its line is used.
constexpr Entry kNonPositive = {0, 0, {"error on calling perror. err_c must be greater than 0"}};
// The reversed range 1..0 contains no code. With no specific text to offer, the lines print all
// five integers and the text, so nothing stored in the record is lost.
constexpr Entry kDefault = {
    1, 0, {"unknown error ({code}) in subroutine {routine}", "{e1}  {e2}  {e3}  {e4}  {e5}  ", "{text}"}};

// Gives the entry for any code, never a null: the result refers to a constant of static duration,
// so callers may keep the reference. For 1500 the search stops at 2010, and the entry before it,
// 1125 to 1999, contains the code. For 45 it stops at 50, the entry before it ends at 40, and
// kDefault results.
const Entry& find_entry(int32_t code) {
  if (code <= 0) return kNonPositive;
  // The last entry whose range starts at or below the code.
  const Entry* it = std::upper_bound(std::begin(kTable), std::end(kTable), code,
                                     [](int32_t c, const Entry& e) { return c < e.lo; });
  // The begin test must come first, since std::prev of the first entry is undefined; code 1 takes
  // that path. A code past the table, such as 6000, makes the search return the end, and the last
  // entry's hi then rules it out.
  if (it != std::begin(kTable) && code <= std::prev(it)->hi) return *std::prev(it);
  return kDefault;
}

void append_int(std::string& out, int64_t v) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot run
  // out of room and its error code needs no test. No terminator is written; res.ptr marks the end.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Holds views and a reference, not copies, so it must not outlive the strings and array it was
// built from.
struct Values {
  int32_t code;
  std::string_view routine;  // 20 characters
  const std::array<int64_t, 5>& ints;
  std::string_view text;  // 40 characters
};

// Makes one pass over the template, copying plain text and replacing each {key}. The scan moves
// through tmpl alone, so a brace inside an inserted value is output as it stands. "MPI error:{e1}"
// with a first integer of 13 becomes "MPI error:13".
std::string expand(std::string_view tmpl, const Values& v) {
  std::string out;
  // The extra 48 is only a guess at the inserted length that saves regrowth; longer output still
  // fits, as the string expands.
  out.reserve(tmpl.size() + 48);
  std::size_t k = 0;
  while (k < tmpl.size()) {
    const std::size_t open = tmpl.find('{', k);
    // With no brace left, open is npos and open - k is a huge count, which substr clamps to the
    // end: the remaining text is copied before the loop stops.
    out.append(tmpl.substr(k, open - k));
    if (open == std::string_view::npos) break;
    const std::size_t close = tmpl.find('}', open);
    const std::string_view key = tmpl.substr(open + 1, close - open - 1);
    // The digit test keeps the index within the five integers: '1' maps to 0 and '5' to 4. A key
    // that matches no branch, such as {e6}, adds nothing to the output.
    if (key.size() == 2 && key[0] == 'e' && key[1] >= '1' && key[1] <= '5') {
      append_int(out, v.ints[static_cast<std::size_t>(key[1] - '1')]);
    } else if (key == "text") {
      out.append(kvl::trim_right(v.text));
    } else if (key == "t3") {
      // Starting at position 0 cannot throw, even on an empty view, and the count is clamped to
      // what is there.
      out.append(v.text.substr(0, 3));
    } else if (key == "routine") {
      out.append(kvl::trim_right(v.routine));
    } else if (key == "code") {
      append_int(out, v.code);
    }
    // Resumes after the closing brace; if there is none, the key took the rest of the template,
    // and this ends the loop.
    k = close == std::string_view::npos ? tmpl.size() : close + 1;
  }
  return out;
}

}  // namespace

// Fills achmsg with a header and one line per template of the code's entry. Code 30 from
// kvl_mmsort with integers 3 and 7 gives "KORVEL Error (30) in subroutine: kvl_mmsort", "input
// argument n. 3 has an invalid value" and "current value is 7". Callers hand over an array without
// storage: kvl_ach_errpop deallocates it first, and kvl_errmsg uses a new one.
void kvl_ach_errmsg(kvl::Array1<kvl::MessageLine>& achmsg, int32_t err_c, std::string_view r_name,
                    const std::array<int64_t, 5>& e_e_d, std::string_view a_e_d, const int32_t* me) {
  // The record's fixed lengths: a longer name or text is cut, a shorter one padded.
  const kvl::RoutineName routine(r_name);
  const kvl::ErrorText text(a_e_d);
  // The views point into routine and text above, which must stay alive until the last expand call.
  const Values values{err_c, routine.full(), e_e_d, text.full()};

  std::string header;
  // A pointer, not a reserved number, marks the absent case, so process 0 is still printed:
  // "Process: 0.  " goes before the header.
  if (me != nullptr) {
    header = "Process: ";
    append_int(header, *me);
    header += ".  ";
  }
  header += "KORVEL Error (";
  append_int(header, err_c);
  header += ") in subroutine: ";
  header += routine.trimmed();

  const Entry& entry = find_entry(err_c);
  // Counts the templates in use, 1 to 3 for the entries here. The bound is tested before the slot
  // is read, so a full entry does not run past the array.
  int64_t k = 0;
  while (k < 3 && entry.lines[k] != nullptr) ++k;
  // A report's lines have no status: failing to hold them ends the run.
  if (!achmsg.allocate(1 + k)) throw std::bad_alloc();
  achmsg(1) = header;
  // A line longer than a message line (only code 700 can make one) is cut to its length.
  for (int64_t i = 0; i < k; ++i) achmsg(2 + i) = expand(entry.lines[i], values);
}

// Formats the same report as kvl_ach_errmsg into a temporary array and writes it to the unit,
// header first. It does not flush; kvl_print_error_stack does that once, after its last record.
void kvl_errmsg(int32_t iunit, int32_t err_c, std::string_view r_name, const std::array<int64_t, 5>& e_e_d,
                std::string_view a_e_d, const int32_t* me) {
  kvl::Array1<kvl::MessageLine> lines;
  kvl_ach_errmsg(lines, err_c, r_name, e_e_d, a_e_d, me);
  // Trimming drops the padding of the fixed-length lines, along with trailing blanks that a
  // template itself ends with.
  for (const kvl::MessageLine& line : lines) kvl::io::write_line(iunit, line.trimmed());
}
