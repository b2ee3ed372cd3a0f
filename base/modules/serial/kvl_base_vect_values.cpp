// The value layers of the base vector classes (s d c z, and the real-only operations of s d),
// instantiated once here.
#include "korvel/base/modules/serial/kvl_base_vect_arith_impl.hpp"
#include "korvel/base/modules/serial/kvl_base_vect_reduce_impl.hpp"

namespace kvl {

KVL_FOR_EACH_VALUE_TYPE(KVL_INSTANTIATE_CLASS, base_vect_values)
KVL_FOR_EACH_REAL_TYPE(KVL_INSTANTIATE_CLASS, base_vect_real)

}  // namespace kvl
