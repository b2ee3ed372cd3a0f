// Matrix Market array files of dense real vectors and column blocks.
//
// The file: the header "%%MatrixMarket matrix array real general", comment lines beginning
// with '%', a size line (rows, columns), then the values in column order, one per line in the
// writers' ES26.18 layout; the readers take them in free form (kvl_mm_text.hpp).
//
// Units: a file name "-" is standard input (readers) or output (writers) and is not opened;
// another name is opened on the unit given, or on unit 99; without a name the unit given is
// used as the caller connected it, and without either the standard unit. A routine closes its
// unit at the end of a successful call unless it is standard input or output; a unit it opened
// itself is closed on every return.
//
// Status (info): 0 done; -1 the file cannot be opened (or the caller's unit not read);
// -2 the file ends early (before the size line or among the values) or a value is not a
// number; -3 the object is not "matrix", the format not "array", the size line does not begin
// with two non-negative integers, or the array cannot be allocated. A writer whose writing or
// closing fails returns the system's error number. Messages go to kvl_err_unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {
template <class T>
class vect;
}

namespace kvl::mm {

struct unit_args {
  std::optional<int32_t> iunit{};
  std::optional<std::string_view> filename{};
};

// Readers: b is released on entry, then allocated to the file's rows (by columns) and filled.
// A header whose value type or symmetry (any case) is not real and general is read no
// further: b stays absent and info 0.
template <class T>
void vet_read(Array1<T>& b, int32_t& info, const unit_args& u);
template <class T>
void vet2_read(Array2<T>& b, int32_t& info, const unit_args& u);

// Writers: the header, "% " and the header text without trailing blanks, "% ", the size line,
// then each value on its own line.
template <class T>
void vet1_write(StridedView<const T> b, std::string_view header, int32_t& info, const unit_args& u);
template <class T>
void vet2_write(MatView<const T> b, std::string_view header, int32_t& info, const unit_args& u);

// Containers. The reader builds b (registered default storage) from the values it read; after
// any failure, or a header it accepts but does not read, b is untouched. A build that fails
// gives 4010 naming the container's build. The writer writes b's entries as vet1_write does,
// and nothing when b holds no storage.
template <class T>
void vect_read(vect<T>& b, int32_t& info, const unit_args& u);
template <class T>
void vect_write(vect<T>& b, std::string_view header, int32_t& info, const unit_args& u);

}  // namespace kvl::mm

// clang-format off
#define KVL_MM_VET_NAMES(T, l)                                                                                    \
  inline void mm_##l##vet_read(kvl::Array1<T>& b, int32_t& info, const kvl::mm::unit_args& u = {}) {             \
    kvl::mm::vet_read<T>(b, info, u);                                                                            \
  }                                                                                                              \
  inline void mm_##l##vet2_read(kvl::Array2<T>& b, int32_t& info, const kvl::mm::unit_args& u = {}) {            \
    kvl::mm::vet2_read<T>(b, info, u);                                                                           \
  }                                                                                                              \
  inline void mm_##l##vet1_write(kvl::StridedView<const T> b, std::string_view header, int32_t& info,            \
                                 const kvl::mm::unit_args& u = {}) {                                             \
    kvl::mm::vet1_write<T>(b, header, info, u);                                                                  \
  }                                                                                                              \
  inline void mm_##l##vet1_write(const kvl::Array1<T>& b, std::string_view header, int32_t& info,                \
                                 const kvl::mm::unit_args& u = {}) {                                             \
    kvl::mm::vet1_write<T>({b.data(), b.size()}, header, info, u);                                               \
  }                                                                                                              \
  inline void mm_##l##vet2_write(kvl::MatView<const T> b, std::string_view header, int32_t& info,                \
                                 const kvl::mm::unit_args& u = {}) {                                             \
    kvl::mm::vet2_write<T>(b, header, info, u);                                                                  \
  }                                                                                                              \
  inline void mm_##l##vet2_write(const kvl::Array2<T>& b, std::string_view header, int32_t& info,                \
                                 const kvl::mm::unit_args& u = {}) {                                             \
    kvl::mm::vet2_write<T>({b.data(), b.extent(1), b.extent(2)}, header, info, u);                               \
  }                                                                                                              \
  inline void mm_##l##vect_read(kvl::vect<T>& b, int32_t& info, const kvl::mm::unit_args& u = {}) {             \
    kvl::mm::vect_read<T>(b, info, u);                                                                           \
  }                                                                                                              \
  inline void mm_##l##vect_write(kvl::vect<T>& b, std::string_view header, int32_t& info,                        \
                                 const kvl::mm::unit_args& u = {}) {                                             \
    kvl::mm::vect_write<T>(b, header, info, u);                                                                  \
  }
// clang-format on

KVL_MM_VET_NAMES(float, s)
KVL_MM_VET_NAMES(double, d)
#undef KVL_MM_VET_NAMES
