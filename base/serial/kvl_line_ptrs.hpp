// Line pointers of coordinate entries grouped by lines (the rows of CSR, the columns of CSC):
// the step that builds compressed storage from a COO object sorted by its lines, and the
// inverse step that gives every stored entry its line again.
//
// Entry k (0-based) has the line line[k] and the index idx[k], both 1-based; it is inside when
// 1 <= line[k] <= nlines and 1 <= idx[k] <= nidx. The pointers ptr[0..nlines] (nlines + 1
// slots) of entries in line order are ptr[0] = 1 and ptr[l] = ptr[l-1] + the entries of line l,
// so line l holds the 1-based positions ptr[l-1] .. ptr[l] - 1 (kvl::csr_view reads them).
// Every pass writes only ptr[0..nlines], the first nz slots of its arrays, nothing outside.
#pragma once

#include <complex>
#include <cstdint>

namespace kvl::line_ptrs {

enum class order : uint8_t {
  in_order,      // every entry inside, lines non-decreasing: ptr holds the pointers
  outside,       // the inside entries' lines non-decreasing, some entries outside: compact()
  out_of_order,  // an inside entry's line below an earlier inside entry's: ptr is undefined
};

// One pass over line[0..nz) and idx[0..nz): the order of the entries and, when they are all
// inside and in order, their pointers in ptr (nlines >= 0). Entries of a line keep their
// positions: nothing is moved.
template <class I>
order scan(int64_t nz, const I* line, const I* idx, I nlines, I nidx, I* ptr);

// For entries whose inside ones are in line order (scan gave in_order or outside): moves the
// inside entries to the front of idx and val, keeping their order, builds their pointers in
// ptr and returns their number. line is only read.
template <class V, class I>
int64_t compact(int64_t nz, const I* line, I* idx, V* val, I nlines, I nidx, I* ptr);

// line[0..nz) gets the line of each position from ptr[0..nlines], for ptr[nlines] - 1 = nz;
// the pointers are clipped to the positions already filled and to nz, so whatever ptr holds
// in between, each position is written once and none beyond nz.
template <class I>
void fill_lines(I nlines, const I* ptr, int64_t nz, I* line);

// The lines holding a position (ptr[l] > ptr[l-1]), increasing, into list[0..); returns their
// number. list needs room for nlines; no slot after list[count] is written.
template <class I>
I nonempty(I nlines, const I* ptr, I* list);

#define KVL_LINE_PTRS_EXTERN_I(I)                                                \
  extern template order scan<I>(int64_t, const I*, const I*, I, I, I*);          \
  extern template void fill_lines<I>(I, const I*, int64_t, I*);                  \
  extern template I nonempty<I>(I, const I*, I*);
#define KVL_LINE_PTRS_EXTERN_V(V)                                                                   \
  extern template int64_t compact<V, int32_t>(int64_t, const int32_t*, int32_t*, V*, int32_t, int32_t, int32_t*); \
  extern template int64_t compact<V, int64_t>(int64_t, const int64_t*, int64_t*, V*, int64_t, int64_t, int64_t*);
KVL_LINE_PTRS_EXTERN_I(int32_t)
KVL_LINE_PTRS_EXTERN_I(int64_t)
KVL_LINE_PTRS_EXTERN_V(float)
KVL_LINE_PTRS_EXTERN_V(double)
KVL_LINE_PTRS_EXTERN_V(std::complex<float>)
KVL_LINE_PTRS_EXTERN_V(std::complex<double>)
#undef KVL_LINE_PTRS_EXTERN_V
#undef KVL_LINE_PTRS_EXTERN_I

}  // namespace kvl::line_ptrs
