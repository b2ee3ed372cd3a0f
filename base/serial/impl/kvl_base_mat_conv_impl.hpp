// Default conversions of the value-typed sparse storage classes: through a temporary COO,
// and between the index widths. Included by kvl_base_mat_impl.cpp, which instantiates them.
// Until built they report a missing override under their own routine names.
#pragma once

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_to_coo(coo&, int32_t& info) {
  info = missing("to_coo");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_from_coo(coo&, int32_t& info) {
  info = missing("from_coo");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_to_fmt(object&, int32_t& info) const {
  info = missing("to_fmt");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::cp_from_fmt(const object&, int32_t& info) {
  info = missing("from_fmt");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_to_fmt(object&, int32_t& info) {
  info = missing("to_fmt");
}

template <sparse_value V, sparse_index I>
void base_mat_common<V, I>::mv_from_fmt(object&, int32_t& info) {
  info = missing("from_fmt");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::cp_to_lcoo(other_coo&, int32_t& info) const {
  info = this->missing("to_lcoo");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::cp_from_lcoo(const other_coo&, int32_t& info) {
  info = this->missing("from_coo");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::mv_to_lcoo(other_coo&, int32_t& info) {
  info = this->missing("to_lcoo");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::mv_from_lcoo(other_coo&, int32_t& info) {
  info = this->missing("from_lcoo");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::cp_to_lfmt(other&, int32_t& info) const {
  info = this->missing("to_lfmt");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::cp_from_lfmt(const other&, int32_t& info) {
  info = this->missing("from_lfmt");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::mv_to_lfmt(other&, int32_t& info) {
  info = this->missing("to_lfmt");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::mv_from_lfmt(other&, int32_t& info) {
  info = this->missing("from_lfmt");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::cp_to_icoo(other_coo&, int32_t& info) const {
  info = this->missing("to_coo");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::cp_from_icoo(const other_coo&, int32_t& info) {
  info = this->missing("from_icoo");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::mv_to_icoo(other_coo&, int32_t& info) {
  info = this->missing("to_icoo");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::mv_from_icoo(other_coo&, int32_t& info) {
  info = this->missing("from_icoo");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::cp_to_ifmt(other&, int32_t& info) const {
  info = this->missing("to_ifmt");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::cp_from_ifmt(const other&, int32_t& info) {
  info = this->missing("from_ifmt");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::mv_to_ifmt(other&, int32_t& info) {
  info = this->missing("to_ifmt");
}

template <sparse_value V>
void base_mat_width<V, int64_t>::mv_from_ifmt(other&, int32_t& info) {
  info = this->missing("from_ifmt");
}

}  // namespace kvl
