// The value layers of the base vector classes (s d c z, and the real-only operations of s d),
// instantiated once here.
#include "korvel/base/modules/serial/kvl_base_vect_arith_impl.hpp"
#include "korvel/base/modules/serial/kvl_base_vect_reduce_impl.hpp"

namespace kvl {

template class base_vect_values<float>;
template class base_vect_values<double>;
template class base_vect_values<std::complex<float>>;
template class base_vect_values<std::complex<double>>;
template class base_vect_real<float>;
template class base_vect_real<double>;

}  // namespace kvl
