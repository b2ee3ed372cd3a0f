// Default scaled triangular solves and products on vector objects of the value-typed sparse
// storage classes. Included by kvl_base_mat_impl.cpp, which instantiates them.
// Until built they report a missing override under their own routine names.
#pragma once

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl {

template <sparse_value V>
void base_mat_width<V, int32_t>::cssv(V, std::span<const V>, V, std::span<V>, int32_t& info, std::optional<char>,
                                      std::optional<char>, std::optional<std::span<const V>>) const {
  info = this->missing(mat_names<V, int32_t>::cssv);
}

template <sparse_value V>
void base_mat_width<V, int32_t>::cssm(V, MatView<const V>, V, MatView<V>, int32_t& info, std::optional<char>,
                                      std::optional<char>, std::optional<std::span<const V>>) const {
  info = this->missing(mat_names<V, int32_t>::cssm);
}

template <sparse_value V>
void base_mat_width<V, int32_t>::in_vect_sv(V, base_vect<V>&, V, base_vect<V>&, int32_t& info,
                                            std::optional<char>) const {
  info = this->missing(mat_names<V, int32_t>::in_vect_sv);
}

template <sparse_value V>
void base_mat_width<V, int32_t>::vect_mv(V, base_vect<V>&, V, base_vect<V>&, int32_t& info,
                                         std::optional<char>) const {
  info = this->missing("vect_mv");
}

template <sparse_value V>
void base_mat_width<V, int32_t>::vect_cssv(V, base_vect<V>&, V, base_vect<V>&, int32_t& info, std::optional<char>,
                                           std::optional<char>, base_vect<V>*) const {
  info = this->missing("vect_cssv");
}

}  // namespace kvl
