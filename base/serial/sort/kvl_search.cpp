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

// Positions are 1-based; V reads v(m) as v[m - 1]. They are held in 64 bits, so that m + 1
// past n = 2^31-1 does not wrap.
template <class T, class V>
int32_t bsearch_in(T key, int32_t n, V v, int32_t find) {
  int32_t ipos = -1;
  int64_t m = 1;
  int64_t lb = 1;  // bisection bounds: v(1..lb-1) < key < v(ub+1..n)
  int64_t ub = n;
  if (n <= 5) {
    for (m = 1; m <= n; ++m) {
      if (v[m - 1] == key) {
        ipos = static_cast<int32_t>(m);
        break;
      }
    }
  } else {
    while (lb <= ub) {
      m = lb + (ub - lb) / 2;
      const T vm = v[m - 1];
      if (vm == key) {
        ipos = static_cast<int32_t>(m);
        break;
      }
      if (key < vm) {
        ub = m - 1;
      } else {
        lb = m + 1;
      }
    }
  }

  switch (find) {
    case kvl_find_any_:
      return ipos;
    case kvl_find_first_ge_:
      if (n <= 0) return 1;
      if (ipos > 0) {
        while (m > 1 && v[m - 2] >= key) --m;
        return static_cast<int32_t>(m);
      }
      if (n <= 5) {
        int32_t i = 1;
        while (i <= n && v[i - 1] < key) ++i;
        return i;
      }
      return static_cast<int32_t>(lb);
    case kvl_find_last_le_:
      if (n <= 0) return n;
      if (ipos > 0) {
        while (m < n && v[m] <= key) ++m;
        return static_cast<int32_t>(m);
      }
      if (n <= 5) {
        int32_t i = 0;
        while (i < n && v[i] < key) ++i;
        return i;
      }
      return static_cast<int32_t>(ub);
    default:
      to_stderr(fmt::FreeLine() << "Wrong FIND");
      return ipos;
  }
}

}  // namespace

template <class T>
int32_t binary_search(T key, int32_t n, StridedView<const T> v, int32_t dir, int32_t find) {
  if (dir == kvl_sort_down_) {
    to_stderr(fmt::FreeLine() << "bsrch on sort down not implemented");
    return -1;
  }
  if (dir != kvl_sort_up_) {
    to_stderr(fmt::FreeLine() << "bsrch wrong DIR " << dir << kvl_sort_up_ << kvl_sort_down_);
    return -1;
  }
  if (v.stride == 1) return bsearch_in(key, n, v.ptr, find);
  return bsearch_in(key, n, v, find);
}

template <class T>
int32_t sequential_search(T key, int32_t n, StridedView<const T> v) {
  for (int64_t i = 1; i <= n; ++i)
    if (v[i - 1] == key) return static_cast<int32_t>(i);
  return -1;
}

template int32_t binary_search<int32_t>(int32_t, int32_t, StridedView<const int32_t>, int32_t, int32_t);
template int32_t binary_search<int64_t>(int64_t, int32_t, StridedView<const int64_t>, int32_t, int32_t);
template int32_t sequential_search<int32_t>(int32_t, int32_t, StridedView<const int32_t>);
template int32_t sequential_search<int64_t>(int64_t, int32_t, StridedView<const int64_t>);

}  // namespace kvl
