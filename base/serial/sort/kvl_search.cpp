// Binary and sequential search for 4-byte and 8-byte keys.
#include "korvel/base/serial/sort/kvl_search.hpp"

#include <cstdio>
#include <string>

#include "korvel/base/modules/infra/kvl_format.hpp"

namespace kvl {

namespace {

// The searches write their diagnostics to standard error itself.
void to_stderr(const fmt::FreeLine& line) {
  const std::string& s = line.str();
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Positions are 1-based: v(m) is v[(m - 1) * stride], the stride a run-time value or
// UnitStride. They are held in 64 bits, so that m + 1 past n = 2^31-1 does not wrap.
//
// The position of an element equal to key (-1 if none): for n <= 5 the first one, else the
// first one the bisection probes.
template <class T, class S>
int32_t locate(T key, int32_t n, const T* v, S stride) {
  if (n <= 5) {
    for (int64_t m = 1; m <= n; ++m)
      if (v[(m - 1) * stride] == key) return static_cast<int32_t>(m);
    return -1;
  }
  int64_t lb = 1;
  int64_t ub = n;
  while (lb <= ub) {
    const int64_t m = lb + (ub - lb) / 2;
    const T vm = v[(m - 1) * stride];
    if (vm == key) return static_cast<int32_t>(m);
    if (key < vm) {
      ub = m - 1;
    } else {
      lb = m + 1;
    }
  }
  return -1;
}

template <class T, class S>
int32_t bsearch_in(T key, int32_t n, const T* v, S stride, int32_t find) {
  switch (find) {
    case kvl_find_first_ge_:
      return n <= 0 ? 1 : static_cast<int32_t>(count_leading<false>(key, n, v, stride) + 1);
    case kvl_find_last_le_:
      return n <= 0 ? n : static_cast<int32_t>(count_leading<true>(key, n, v, stride));
    case kvl_find_any_:
      return locate(key, n, v, stride);
    default: {
      const int32_t ipos = locate(key, n, v, stride);
      to_stderr(fmt::FreeLine() << "Wrong FIND");
      return ipos;
    }
  }
}

}  // namespace

template <class T>
int32_t binary_search(T key, int32_t n, const T* v, int64_t stride, int32_t dir, int32_t find) {
  if (dir == kvl_sort_down_) {
    to_stderr(fmt::FreeLine() << "bsrch on sort down not implemented");
    return -1;
  }
  if (dir != kvl_sort_up_) {
    to_stderr(fmt::FreeLine() << "bsrch wrong DIR " << dir << kvl_sort_up_ << kvl_sort_down_);
    return -1;
  }
  if (stride == 1) return bsearch_in(key, n, v, UnitStride{}, find);
  return bsearch_in(key, n, v, stride, find);
}

template <class T>
int32_t sequential_search(T key, int32_t n, StridedView<const T> v) {
  for (int64_t i = 1; i <= n; ++i)
    if (v[i - 1] == key) return static_cast<int32_t>(i);
  return -1;
}

template int32_t binary_search<int32_t>(int32_t, int32_t, const int32_t*, int64_t, int32_t, int32_t);
template int32_t binary_search<int64_t>(int64_t, int32_t, const int64_t*, int64_t, int32_t, int32_t);
template int32_t sequential_search<int32_t>(int32_t, int32_t, StridedView<const int32_t>);
template int32_t sequential_search<int64_t>(int64_t, int32_t, StridedView<const int64_t>);

}  // namespace kvl
