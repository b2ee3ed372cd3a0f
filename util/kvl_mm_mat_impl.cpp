// Readers and writers of Matrix Market coordinate files, one template over the real value
// types and the index widths.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/util/kvl_mm_mat.hpp"
#include "korvel/util/kvl_mm_text.hpp"
#include "korvel/util/kvl_mm_units.hpp"

namespace kvl::mm {
namespace {

using fmt::FreeLine;
using units::say;
using units::Unit;

// mat_read also tests type_not_taken: it counts like a success when deciding whether the unit is
// closed.
constexpr int32_t not_opened = 901, ended = 902, type_not_taken = 904, bad_record = 905, not_coordinate = 909,
                  no_memory = 993;

// A longer line is cut here, so the three sizes must stand within its first 1024 characters.
constexpr std::size_t size_line_width = 1024;
// The room a stream of unknown length (a pipe) gives the entries before they arrive.
constexpr int64_t stream_room = int64_t{1} << 16;
// Entries checked at once for a position outside the matrix.
constexpr int64_t check_block = 4096;

int32_t ended_early() {
  say(FreeLine() << "READ_MATRIX: Unexpected end of file");
  return ended;
}
// k counts entries from 1, with 0 for the size line, so header and comment lines do not shift it.
int32_t bad_entry(int64_t k) {
  say(FreeLine() << "READ_MATRIX: Error at line" << k);
  return bad_record;
}
int32_t out_of_memory() {
  say(FreeLine() << "READ_MATRIX: Memory allocation failure");
  return no_memory;
}
// A read that stopped short: the end of the data, an I/O error, or a text block not had.
int32_t stopped(const TextIn& in) { return in.error_code() == ENOMEM ? out_of_memory() : ended_early(); }

// The size line: three non-negative integers of I (nrow, ncol, nnzero); the rest is ignored.
template <class I>
bool parse_sizes(const std::string& line, I (&v)[3]) {
  const char* p = line.data();
  const char* const e = p + line.size();
  for (int k = 0; k < 3; ++k) {
    int commas = 0;
    p = skip_separators(p, e, commas);
    // The end test comes first because parse_int reads *p. One comma may stand between two numbers
    // and none before the first: "3,4,5" passes, "3,,5" does not.
    if (p == e || commas > (k == 0 ? 0 : 1) || !(p = parse_int(p, e, v[k])) || v[k] < 0) return false;
  }
  return true;
}

// The first of the entries from..to-1 whose position lies outside nrow x ncol (symmetric: or
// whose mirror does); -1 when none.
template <class I>
int64_t first_outside(const I* ia, const I* ja, int64_t from, int64_t to, I nrow, I ncol, bool symmetric) {
  using U = std::make_unsigned_t<I>;
  // Both sizes are non-negative (parse_sizes), so the unsigned copies keep their values.
  const U nr = static_cast<U>(nrow), nc = static_cast<U>(ncol);
  const auto outside = [&](int64_t k) {
    const U i = static_cast<U>(ia[k]) - 1, j = static_cast<U>(ja[k]) - 1;  // below 1 wraps beyond
    const bool out = (i >= nr) | (j >= nc);
    // The mirror swaps row and column. In a 3 x 2 symmetric matrix entry (3,1) gives i = 2, j = 0:
    // it lies inside, but its mirror (1,3) does not.
    return symmetric ? out | ((i != j) & ((j >= nr) | (i >= nc))) : out;
  };
  // Each block is first scanned without an early exit and searched again only when it holds an
  // outside entry. With the first one at index 5000 and from = 0, block 0..4095 passes and block
  // 4096..8191 is searched.
  for (int64_t b = from; b < to; b += check_block) {
    const int64_t e = std::min(to, b + check_block);
    bool any = false;
    for (int64_t k = b; k < e; ++k) any |= outside(k);
    if (any)
      for (int64_t k = b; k < e; ++k)
        if (outside(k)) return k;
  }
  return -1;
}

// The entries' arrays of c hold at least `room` slots (and one).
template <class V, class I>
bool has_room(const coo_sparse_mat<V, I>& c, int64_t room) {
  // The allocating calls give no status here, so a failure shows as arrays that are too short. At
  // least one slot is asked for, even for a matrix without entries.
  const int64_t need = std::max<int64_t>(room, 1);
  return c.ia.size() >= need && c.ja.size() >= need && c.val.size() >= need;
}

// Reads the header, the size line and the entries into a COO object, then normalises it and
// moves it into a. Returns the status; a stays empty unless it is 0.
template <class V, class I>
int32_t read_matrix(TextIn& in, spmat<V, I>& a) {
  using coo = coo_sparse_mat<V, I>;
  std::string w[5];
  // Each word compared below is shorter than its width, so a longer word that was cut cannot match
  // by accident.
  static constexpr std::size_t widths[5] = {15, 10, 15, 10, 15};
  if (in.read_words(w, widths, 5) != TextIn::Status::ok) return stopped(in);
  if (kvl_tolowerc(w[1]) != "matrix" || kvl_tolowerc(w[2]) != "coordinate") {
    say(FreeLine() << "READ_MATRIX: input file type not yet supported");
    return not_coordinate;
  }
  std::string line;
  // Only a '%' in the first column marks a comment. An empty line ends the loop and is then
  // refused as a size line.
  do {
    if (in.read_line(line, size_line_width) != TextIn::Status::ok) return stopped(in);
  } while (!line.empty() && line[0] == '%');
  I size[3];
  if (!parse_sizes(line, size)) return bad_entry(0);
  const I nrow = size[0], ncol = size[1], nnzero = size[2];

  std::unique_ptr<coo> acoo(alloc_fault::take_failure() ? nullptr : new (std::nothrow) coo());
  if (!acoo) return out_of_memory();
  const std::string type = kvl_tolowerc(w[3]), sym = kvl_tolowerc(w[4]);
  const bool pattern = std::is_same_v<V, double> && type == "pattern";
  if ((type != "real" && !pattern) || (sym != "general" && sym != "symmetric")) {
    say(FreeLine() << "read_matrix: matrix type not yet supported");
    return type_not_taken;
  }
  const bool symmetric = sym == "symmetric";
  // Mirroring can double the count, which must still fit I: for int32_t, 1073741823 entries pass
  // and 1073741824 do not, even if many are diagonal.
  if (symmetric && nnzero > std::numeric_limits<I>::max() / 2) return out_of_memory();

  // Room for what the rest of the input can hold, grown as the entries arrive.
  const int64_t left = in.remaining();
  // An entry line takes at least four characters ("1 1" and its end), so a size line claiming
  // 4000000 entries with 400 characters left gets room for 100, not for the claim.
  int64_t room = std::min<int64_t>(nnzero, left >= 0 ? left / 4 : stream_room);
  acoo->allocate_mnnz(nrow, ncol, static_cast<I>(room));
  if (!has_room(*acoo, room)) return out_of_memory();
  int64_t done = 0;
  for (;;) {
    int64_t got = 0;
    const TextIn::Status st = in.read_entries(acoo->ia.data() + done, acoo->ja.data() + done,
                                              pattern ? nullptr : acoo->val.data() + done, room - done, got);
    // Positions are checked before the read's status, so an outside entry stored ahead of a
    // malformed one or of the end of the data is the one reported.
    if (const int64_t k = first_outside(acoo->ia.data(), acoo->ja.data(), done, done + got, nrow, ncol, symmetric);
        k >= 0)
      return bad_entry(k + 1);
    done += got;
    if (st == TextIn::Status::bad) return bad_entry(done + 1);
    if (st != TextIn::Status::ok) return stopped(in);
    if (done == nnzero) break;
    room = std::min<int64_t>(nnzero, std::max(2 * room, stream_room));
    acoo->reallocate_nz(static_cast<I>(room));
    if (!has_room(*acoo, room)) return out_of_memory();
  }

  int64_t nzr = nnzero;
  if (symmetric) {
    const I* const ia = acoo->ia.data();
    const I* const ja = acoo->ja.data();
    // Counts one extra slot for each entry off the diagonal.
    for (int64_t k = 0; k < nnzero; ++k) nzr += ia[k] != ja[k];
    if (nzr > room) {
      acoo->reallocate_nz(static_cast<I>(nzr));
      if (!has_room(*acoo, nzr)) return out_of_memory();
    }
  }
  // Taken afresh, since reallocate_nz may have moved the arrays.
  I* const ia = acoo->ia.data();
  I* const ja = acoo->ja.data();
  V* const val = acoo->val.data();
  // read_entries was given no value array for a pattern, so the ones are set here, before the
  // mirrors copy them.
  if (pattern) std::fill_n(val, acoo->val.size(), V(1));
  // Mirrors go behind the entries read, and the loop stops once m reaches nzr, before k passes
  // nnzero. For (1,1), (2,1), (3,2), nzr is 5: slot 3 gets (1,2) and slot 4 gets (2,3).
  for (int64_t k = 0, m = nnzero; m < nzr; ++k) {
    if (ia[k] == ja[k]) continue;
    ia[m] = ja[k];
    ja[m] = ia[k];
    val[m] = val[k];
    ++m;
  }
  acoo->set_count(static_cast<I>(nzr));
  int32_t info = 0;
  acoo->fix(info);
  if (info != 0) return info;
  a.mv_from_b(*acoo);
  return a.a ? 0 : out_of_memory();
}

}  // namespace

template <class V, class I>
void mat_read(spmat<V, I>& a, int32_t& info, const unit_args& u) {
  // Emptied before anything can fail, so every early return leaves an empty container.
  a = spmat<V, I>();
  info = 0;
  const Unit unit = units::choose(u, true);
  if (unit.open_here && io::open_unit(unit.number, unit.name, io::OpenStatus::old, io::Access::read) != 0) {
    say(FreeLine() << "read_matrix: could not open file" << unit.name << "for input");
    info = not_opened;
    return;
  }
  std::FILE* const fp = io::in_stream(unit.number);
  if (!fp) {
    say(FreeLine() << "read_matrix: could not open file" << unit.number << "for input");
    info = not_opened;
    return;
  }
  TextIn in(fp);
  info = read_matrix(in, a);
  if (unit.closes(info == 0 || info == type_not_taken)) {
    io::close_unit(unit.number);
  } else {
    // The unit stays open, so text read ahead is returned to the stream and the next read goes on
    // just after the last line consumed.
    in.give_back();
  }
}

template <class V, class I>
void mat_write(const spmat<V, I>& a, std::string_view mtitle, int32_t& info, const unit_args& u) {
  info = 0;
  // Tested before the unit is opened, so an existing file is not touched for a matrix that cannot
  // be written.
  if (!a.a) {
    say(FreeLine() << "mm_mat_write: the matrix has no storage");
    info = kvl_err_invalid_mat_state_;
    return;
  }
  const Unit unit = units::choose(u, false);
  if (unit.open_here && io::open_unit(unit.number, unit.name, io::OpenStatus::unknown, io::Access::write) != 0) {
    say(FreeLine() << "Error while opening" << unit.name);
    info = not_opened;
    return;
  }
  // Falls back to EIO so that a failure with errno at 0 is not reported as success.
  const auto system_error = [] { return errno != 0 ? errno : EIO; };
  std::FILE* const fp = io::out_stream(unit.number);
  // An error flag left by earlier output on the unit would otherwise be blamed on this write.
  std::clearerr(fp);
  errno = 0;
  a.print_i(unit.number, {}, mtitle);
  int32_t rc = std::ferror(fp) ? system_error() : 0;
  errno = 0;
  // The flush is made even after a print error, but the first error is the one kept; the same
  // holds for the close below.
  if (std::fflush(fp) != 0 && rc == 0) rc = system_error();
  if (unit.closes(true)) {
    const int32_t closed = io::close_unit(unit.number);
    if (rc == 0) rc = closed;
  }
  if (rc != 0) {
    say(FreeLine() << "mm_mat_write: write error on file" << unit.number << "during output");
    info = rc;
  }
}

#define KVL_MM_MAT_INSTANTIATE(V, I)                                      \
  template void mat_read<V, I>(spmat<V, I>&, int32_t&, const unit_args&); \
  template void mat_write<V, I>(const spmat<V, I>&, std::string_view, int32_t&, const unit_args&);
// The header only declares the templates, so each type pair named there needs its instantiation
// here, or its callers fail to link.
KVL_MM_MAT_INSTANTIATE(float, int32_t)
KVL_MM_MAT_INSTANTIATE(double, int32_t)
KVL_MM_MAT_INSTANTIATE(float, int64_t)
KVL_MM_MAT_INSTANTIATE(double, int64_t)
#undef KVL_MM_MAT_INSTANTIATE

}  // namespace kvl::mm
