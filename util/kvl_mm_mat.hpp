// Matrix Market coordinate files of sparse matrices: readers into a sparse matrix container
// and writers of one, for 4-byte and 8-byte real values and both index widths.
//
// Readers take "%%MatrixMarket matrix coordinate real|pattern general|symmetric" (words in any
// case, the first unchecked; "pattern" with 8-byte values only), comment lines beginning with
// '%', a size line (rows, columns, entries) and one entry record per entry, in free form
// (kvl_mm_text.hpp). The container is reset on entry and receives, on success only, a COO
// matrix: assembled, sorted by rows, entries at one position added, pattern values 1.0, a
// symmetric file's entries off the diagonal mirrored (both triangles given: both kept). Lines
// after the last entry are not read.
//
// Writers print the container through print_i with the title as its header comment.
//
// Units (kvl::mm::unit_args): a file name "-" is standard input or output; another name is
// opened on the unit given, or on 99, and closed on every return; without a name the caller's
// unit (or the standard one) is read or written as it stands, and closed at the end unless it
// is the standard unit (a reader closes it after a success or a type it does not take).
//
// Status (info), each with one line on kvl_err_unit, the error stack left alone:
//   901  the file cannot be opened, or the caller's unit is not open for reading;
//   902  the file ends (or cannot be read) before five header words, the size line or the last
//        entry;
//   904  a type and symmetry the reader does not take (complex, integer, skew-symmetric, ...);
//   905  a size line not beginning with three non-negative integers of the index width (entry
//        number 0), or an entry whose index is not such an integer, whose value is not a real,
//        or whose position (or, symmetric, its mirror) lies outside the matrix (its number);
//   909  the object is not "matrix" or the format not "coordinate";
//   993  memory: the object, the room for the entries (twice the count beyond the width too);
//   1121 (writer) the container holds no storage: nothing is opened;
//   the system's error number (writer) when writing, flushing or closing fails.
// A failing normalisation leaves its own code and records. After any failure the reader's
// container is empty.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/util/kvl_mmio.hpp"

namespace kvl::mm {

template <class V, class I>
void mat_read(spmat<V, I>& a, int32_t& info, const unit_args& u);
template <class V, class I>
void mat_write(const spmat<V, I>& a, std::string_view mtitle, int32_t& info, const unit_args& u);

}  // namespace kvl::mm

// clang-format off
#define KVL_MM_MAT_NAMES(l, V, I)                                                                             \
  inline void l##mm_mat_read(kvl::spmat<V, I>& a, int32_t& info, const kvl::mm::unit_args& u = {}) {         \
    kvl::mm::mat_read<V, I>(a, info, u);                                                                     \
  }                                                                                                          \
  inline void l##mm_mat_write(const kvl::spmat<V, I>& a, std::string_view mtitle, int32_t& info,             \
                              const kvl::mm::unit_args& u = {}) {                                            \
    kvl::mm::mat_write<V, I>(a, mtitle, info, u);                                                            \
  }
// clang-format on

KVL_MM_MAT_NAMES(s, float, int32_t)
KVL_MM_MAT_NAMES(d, double, int32_t)
KVL_MM_MAT_NAMES(ls, float, int64_t)
KVL_MM_MAT_NAMES(ld, double, int64_t)
#undef KVL_MM_MAT_NAMES
