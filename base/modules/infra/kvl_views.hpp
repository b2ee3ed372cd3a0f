// Non-owning views: a strided one-dimensional section and a column-major block.
// Both index from 0; callers holding 1-based positions subtract 1 when they touch memory.
#pragma once

#include <cstdint>

namespace kvl {

template <class T>
struct StridedView {
  T* ptr = nullptr;
  int64_t n = 0;
  int64_t stride = 1;

  StridedView() = default;
  StridedView(T* p, int64_t len, int64_t s = 1) : ptr(p), n(len), stride(s) {}
  template <class U>
  StridedView(const StridedView<U>& o) : ptr(o.ptr), n(o.n), stride(o.stride) {}

  T& operator[](int64_t k) const { return ptr[k * stride]; }
  int64_t size() const { return n; }
  bool contiguous() const { return stride == 1; }
  // The section starting at position k (0-based) with len elements.
  StridedView sub(int64_t k, int64_t len) const { return {ptr + k * stride, len, stride}; }
};

template <class T>
struct MatView {
  T* ptr = nullptr;
  int64_t rows = 0;
  int64_t cols = 0;
  int64_t ld = 0;  // leading dimension, at least rows

  MatView() = default;
  MatView(T* p, int64_t m, int64_t n, int64_t l) : ptr(p), rows(m), cols(n), ld(l) {}
  MatView(T* p, int64_t m, int64_t n) : ptr(p), rows(m), cols(n), ld(m) {}
  template <class U>
  MatView(const MatView<U>& o) : ptr(o.ptr), rows(o.rows), cols(o.cols), ld(o.ld) {}

  T& operator()(int64_t i, int64_t j) const { return ptr[i + j * ld]; }
  T* col(int64_t j) const { return ptr + j * ld; }
  bool contiguous() const { return ld == rows || cols <= 1; }
};

}  // namespace kvl
