// COO scale-plus-identity, scaled sum and comparisons. Until built they report a missing
// override under their own names, the text "COO".
#include "korvel/base/modules/serial/kvl_coo_combine.hpp"

#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"

namespace kvl {

template <class V, sparse_index I>
void coo_scalplusidentity(V, coo_sparse_mat<V, I>&, int32_t& info) {
  info = report_missing_override(mat_name<V, I>("?_coo_scalplusidentity"), "COO");
}
template <class V, sparse_index I>
void coo_spaxpby(V, coo_sparse_mat<V, I>&, V, const base_mat<V, I>&, int32_t& info) {
  info = report_missing_override(mat_name<V, I>("?_coo_spaxpby"), "COO");
}
template <class V, sparse_index I>
bool coo_cmpval(const coo_sparse_mat<V, I>&, V, typename type_traits<V>::real_type, int32_t& info) {
  info = report_missing_override(mat_name<V, I>("?_coo_cmpval"), "COO");
  return false;
}
template <class V, sparse_index I>
bool coo_cmpmat(const coo_sparse_mat<V, I>&, const base_mat<V, I>&, typename type_traits<V>::real_type,
                int32_t& info) {
  info = report_missing_override(mat_name<V, I>("?_coo_cmpmat"), "COO");
  return false;
}

#define KVL_COO_COMBINE_INST_W(V, I)                                                                         \
  template void coo_scalplusidentity<V, I>(V, coo_sparse_mat<V, I>&, int32_t&);                              \
  template void coo_spaxpby<V, I>(V, coo_sparse_mat<V, I>&, V, const base_mat<V, I>&, int32_t&);             \
  template bool coo_cmpval<V, I>(const coo_sparse_mat<V, I>&, V, typename type_traits<V>::real_type, int32_t&); \
  template bool coo_cmpmat<V, I>(const coo_sparse_mat<V, I>&, const base_mat<V, I>&,                         \
                                 typename type_traits<V>::real_type, int32_t&);
#define KVL_COO_COMBINE_INST(L, V) KVL_COO_COMBINE_INST_W(V, int32_t) KVL_COO_COMBINE_INST_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_COMBINE_INST)

}  // namespace kvl
