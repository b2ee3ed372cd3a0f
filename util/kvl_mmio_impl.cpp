// Readers and writers of Matrix Market array files, one template over float and double.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/util/kvl_mm_text.hpp"
#include "korvel/util/kvl_mmio.hpp"
#include "korvel/util/kvl_mm_units.hpp"

namespace kvl::mm {
namespace {

using units::say;
using units::Unit;

constexpr std::size_t size_line_width = 1024;
constexpr std::size_t write_block = std::size_t{1} << 18;

void open_failed(int32_t unit, bool reader) {
  if (reader) {
    say(fmt::FreeLine() << "mm_vet_read: could not open file" << unit << "for input");
  } else {
    say(fmt::FreeLine() << "mm_vet_write: could not open file" << unit << "for output");
  }
}
void ended_early(int32_t unit) {
  say(fmt::FreeLine() << "mmv_vet_read: unexpected end of file" << unit << "during input");
}
void not_supported() { say(fmt::FreeLine() << "read_rhs: input file type not yet supported"); }
void no_memory() { say(fmt::FreeLine() << "mm_vet_read: memory allocation failure"); }
void write_failed(int32_t unit) {
  say(fmt::FreeLine() << "mm_vet_write: write error on file" << unit << "during output");
}

// Chooses the unit and opens a named file on it (a reader's as an existing file, read-only; a
// writer's created or replaced). False, after the message, when the file cannot be opened.
bool take_unit(const unit_args& u, bool reader, Unit& unit) {
  unit = units::choose(u, reader);
  if (!unit.open_here) return true;
  const int32_t st = reader ? io::open_unit(unit.number, unit.name, io::OpenStatus::old, io::Access::read)
                            : io::open_unit(unit.number, unit.name, io::OpenStatus::replace, io::Access::write);
  if (st == 0) return true;
  open_failed(unit.number, reader);
  return false;
}

// Runs `body(in, unit)` on the reader's unit and closes the unit as the call's outcome
// asks; body returns the status.
template <class Body>
void with_reader(const unit_args& u, int32_t& info, Body&& body) {
  info = 0;
  Unit unit;
  if (!take_unit(u, true, unit)) {
    info = -1;
    return;
  }
  std::FILE* fp = io::in_stream(unit.number);
  if (!fp) {
    open_failed(unit.number, true);
    info = -1;
    return;
  }
  TextIn in(fp);
  info = body(in, unit.number);
  if (unit.closes(info == 0)) {
    io::close_unit(unit.number);
  } else {
    in.give_back();
  }
}

struct Header {
  int64_t rows = 0, cols = 0;
  bool real_general = false;
};

// A size line begins with two non-negative 4-byte integers.
bool parse_size(const std::string& line, Header& h) {
  const char* p = line.data();
  const char* const e = p + line.size();
  int32_t v[2];
  for (int32_t& x : v) {
    while (p < e && is_separator(*p)) ++p;
    if (p == e || !(p = parse_int(p, e, x)) || x < 0) return false;
  }
  h.rows = v[0];
  h.cols = v[1];
  return true;
}

// The header line, the comment lines and the size line. Returns the status.
int32_t read_prologue(TextIn& in, int32_t unit, Header& h) {
  std::string w[5];
  static constexpr std::size_t widths[5] = {15, 10, 15, 10, 15};
  if (in.read_words(w, widths, 5) != TextIn::Status::ok) {
    ended_early(unit);
    return -2;
  }
  if (w[1] != "matrix" || w[2] != "array") {
    not_supported();
    return -3;
  }
  std::string line;
  do {
    if (in.read_line(line, size_line_width) != TextIn::Status::ok) {
      ended_early(unit);
      return -2;
    }
  } while (!line.empty() && line[0] == '%');
  if (!parse_size(line, h)) {
    not_supported();
    return -3;
  }
  h.real_general = kvl_tolowerc(w[3]) == "real" && kvl_tolowerc(w[4]) == "general";
  return 0;
}

template <class T, int R>
bool allocate(Array<T, R>& b, const Header& h) {
  if (alloc_fault::take_failure()) return false;
  if constexpr (R == 1) {
    return b.allocate(h.rows);
  } else {
    return b.allocate(h.rows, h.cols);
  }
}

// Values a stream of unknown length (a pipe) gives before its array grows: the array holds what
// was read and room for as much again, not the size line's count up front.
constexpr int64_t growth_start = int64_t{1} << 16;

// The values of a stream of unknown length: read in parts into a growing vector, which becomes
// b (a block takes a copy once every value is in). Returns the status.
template <class T, int R>
int32_t read_growing(TextIn& in, int32_t unit, const Header& h, int64_t n, Array<T, R>& b) {
  Array1<T> v;
  int64_t have = 0;
  while (have < n) {
    const int64_t room = std::min(n, std::max(growth_start, 2 * have));
    if (alloc_fault::take_failure() || !v.resize_storage({1}, {room})) {
      no_memory();
      return -3;
    }
    int64_t got = 0;
    if (in.read_reals(v.data() + have, room - have, R == 1, got, room == n) != TextIn::Status::ok) {
      ended_early(unit);
      return -2;
    }
    have = room;
  }
  if constexpr (R == 1) {
    b = std::move(v);
  } else {
    if (!allocate(b, h)) {
      no_memory();
      return -3;
    }
    std::copy(v.begin(), v.end(), b.data());
  }
  return 0;
}

// Reads the file into b: one value per line for a vector, the values across lines for a
// block. A failure leaves b released: no partial data. A size line beyond what a file can
// still hold (every value but the last takes a separator after it) fails before b is had.
template <class T, int R>
void read_array(Array<T, R>& b, int32_t& info, const unit_args& u) {
  b.deallocate();
  with_reader(u, info, [&b](TextIn& in, int32_t unit) -> int32_t {
    Header h;
    if (const int32_t s = read_prologue(in, unit, h); s != 0) return s;
    if (!h.real_general) return 0;
    const int64_t n = R == 1 ? h.rows : h.rows * h.cols;
    const int64_t left = in.remaining();
    if (left >= 0 && n > 0 && left < 2 * n - 1) {
      ended_early(unit);
      return -2;
    }
    if (left < 0 && n > growth_start) {
      const int32_t st = read_growing(in, unit, h, n, b);
      if (st != 0) b.deallocate();
      return st;
    }
    if (!allocate(b, h)) {
      no_memory();
      return -3;
    }
    int64_t done = 0;
    if (in.read_reals(b.data(), b.size(), R == 1, done) != TextIn::Status::ok) {
      b.deallocate();
      ended_early(unit);
      return -2;
    }
    return 0;
  });
}

// Lines into a block written to the stream when full; the first failure is kept.
class LineSink {
 public:
  explicit LineSink(std::FILE* fp) : fp_(fp) { buf_.reserve(write_block + 64); }
  void line(std::string_view s) {
    buf_.append(s);
    end_line();
  }
  void value(double v) {
    fmt::append_ES(buf_, v, 26, 18);
    end_line();
  }
  // Writes what is left and flushes; returns 0 or the system's error number.
  int32_t finish() {
    put();
    if (err_ == 0 && std::fflush(fp_) != 0) err_ = errno != 0 ? errno : EIO;
    return err_;
  }

 private:
  void end_line() {
    buf_.push_back('\n');
    if (buf_.size() >= write_block) put();
  }
  void put() {
    if (err_ == 0 && !buf_.empty()) {
      errno = 0;
      if (std::fwrite(buf_.data(), 1, buf_.size(), fp_) != buf_.size()) err_ = errno != 0 ? errno : EIO;
    }
    buf_.clear();
  }
  std::FILE* fp_;
  std::string buf_;
  int32_t err_ = 0;
};

// Writes the header, the comments, the size line and, through `values(sink)`, the values.
template <class Values>
void write_array(int64_t rows, int64_t cols, std::string_view header, int32_t& info, const unit_args& u,
                 Values&& values) {
  info = 0;
  Unit unit;
  if (!take_unit(u, false, unit)) {
    info = -1;
    return;
  }
  LineSink sink(io::out_stream(unit.number));
  sink.line("%%MatrixMarket matrix array real general");
  std::string comment = "% ";
  comment.append(units::trim_right(header));
  sink.line(comment);
  sink.line("% ");
  sink.line((fmt::FreeLine() << rows << cols).str());
  values(sink);
  int32_t rc = sink.finish();
  if (unit.closes(rc == 0)) {
    const int32_t closed = io::close_unit(unit.number);
    if (rc == 0) rc = closed;
  }
  if (rc != 0) {
    write_failed(unit.number);
    info = rc;
  }
}

}  // namespace

template <class T>
void vet_read(Array1<T>& b, int32_t& info, const unit_args& u) {
  read_array(b, info, u);
}

template <class T>
void vet2_read(Array2<T>& b, int32_t& info, const unit_args& u) {
  read_array(b, info, u);
}

template <class T>
void vet1_write(StridedView<const T> b, std::string_view header, int32_t& info, const unit_args& u) {
  write_array(b.size(), 1, header, info, u, [b](LineSink& sink) {
    for (int64_t i = 0; i < b.size(); ++i) sink.value(static_cast<double>(b[i]));
  });
}

template <class T>
void vet2_write(MatView<const T> b, std::string_view header, int32_t& info, const unit_args& u) {
  write_array(b.rows, b.cols, header, info, u, [b](LineSink& sink) {
    for (int64_t j = 0; j < b.cols; ++j)
      for (int64_t i = 0; i < b.rows; ++i) sink.value(static_cast<double>(b(i, j)));
  });
}

template <class T>
void vect_read(vect<T>& b, int32_t& info, const unit_args& u) {
  kvl_err_scope es(lettered_name<T>("mm_?vect_read"));
  Array1<T> tmp;
  vet_read(tmp, info, u);
  if (info != 0 || !tmp.allocated()) return;
  b.bld_x(cview(tmp));
  if (!built_whole(b, tmp.size())) info = es.fail_from(lettered_name<T>("?_vect_bld_x"));
}

template <class T>
void vect_write(vect<T>& b, std::string_view header, int32_t& info, const unit_args& u) {
  info = 0;
  if (!b.v) return;
  b.sync();
  vet1_write(cview(b.v->v), header, info, u);
}

#define KVL_MM_INSTANTIATE(T)                                                                       \
  template void vet_read<T>(Array1<T>&, int32_t&, const unit_args&);                               \
  template void vet2_read<T>(Array2<T>&, int32_t&, const unit_args&);                              \
  template void vet1_write<T>(StridedView<const T>, std::string_view, int32_t&, const unit_args&); \
  template void vet2_write<T>(MatView<const T>, std::string_view, int32_t&, const unit_args&);     \
  template void vect_read<T>(vect<T>&, int32_t&, const unit_args&);                                \
  template void vect_write<T>(vect<T>&, std::string_view, int32_t&, const unit_args&);
KVL_MM_INSTANTIATE(float)
KVL_MM_INSTANTIATE(double)
#undef KVL_MM_INSTANTIATE

}  // namespace kvl::mm
