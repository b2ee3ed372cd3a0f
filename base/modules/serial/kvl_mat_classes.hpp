// The catalogue of storage classes that the sparse matrix containers create by name, per
// member (V, I): COO, CSR and CSC. New objects come from each class's make_empty, so they ask
// kvl::alloc_fault first and are null when memory is short.
//
// Two ways of reading a format name:
//   mat_class_as_given  the name as the caller wrote it (case counts, trailing blanks do not):
//                       "CSR" and "CSC" select those classes, any other text COO (csall);
//   mat_class_named     the name upper-cased (trailing blanks ignored, leading ones count):
//                       "COO", "CSR", "CSC", anything else none (the conversions).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

namespace kvl {

// The CSR storage class of (V, I).
template <class V, sparse_index I>
using csr_class = csr_sparse_mat<V, I>;

// The CSC storage class of (V, I).
template <class V, sparse_index I>
using csc_class = csc_sparse_mat<V, I>;

enum class mat_class { coo, csr, csc };

inline mat_class mat_class_as_given(std::string_view name) {
  const std::string_view t = trim_right(name);
  if (t == "CSR") return mat_class::csr;
  if (t == "CSC") return mat_class::csc;
  return mat_class::coo;
}

inline std::optional<mat_class> mat_class_named(std::string_view name) {
  const std::string_view t = trim_right(name);
  if (t.size() != 3) return std::nullopt;
  char u[3];
  for (std::size_t k = 0; k < 3; ++k) u[k] = t[k] >= 'a' && t[k] <= 'z' ? static_cast<char>(t[k] - 'a' + 'A') : t[k];
  const std::string_view up(u, 3);
  if (up == "COO") return mat_class::coo;
  if (up == "CSR") return mat_class::csr;
  if (up == "CSC") return mat_class::csc;
  return std::nullopt;
}

template <class V, sparse_index I>
struct mat_classes {
  using holder = std::unique_ptr<base_mat<V, I>>;
  using coo = coo_sparse_mat<V, I>;
  using csr = csr_class<V, I>;
  using csc = csc_class<V, I>;

  // A new empty object of class k; null when memory is short.
  static holder make(mat_class k) {
    switch (k) {
      case mat_class::csr:
        return csr().make_empty();
      case mat_class::csc:
        return csc().make_empty();
      case mat_class::coo:
        break;
    }
    return coo().make_empty();
  }
};

}  // namespace kvl
