#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"

#include <complex>
#include <cstdint>

#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"

// The plain base class of every element type, in the order i, l, s, d, c, z.
void kvl_init_vect_defaults() {
  kvl_i_set_vect_default(kvl_i_base_vect_type());
  kvl_l_set_vect_default(kvl_l_base_vect_type());
  kvl_s_set_vect_default(kvl_s_base_vect_type());
  kvl_d_set_vect_default(kvl_d_base_vect_type());
  kvl_c_set_vect_default(kvl_c_base_vect_type());
  kvl_z_set_vect_default(kvl_z_base_vect_type());
}

// The CSR class of the 4-byte members, in the order s, d, c, z; the 8-byte slots are left alone.
void kvl_init_mat_defaults() {
  kvl_s_set_mat_default(kvl::csr_class<float, int32_t>());
  kvl_d_set_mat_default(kvl::csr_class<double, int32_t>());
  kvl_c_set_mat_default(kvl::csr_class<std::complex<float>, int32_t>());
  kvl_z_set_mat_default(kvl::csr_class<std::complex<double>, int32_t>());
}

void kvl_clear_vect_defaults() {
  kvl_i_clear_vect_default();
  kvl_l_clear_vect_default();
  kvl_s_clear_vect_default();
  kvl_d_clear_vect_default();
  kvl_c_clear_vect_default();
  kvl_z_clear_vect_default();
}

void kvl_clear_mat_defaults() {
  kvl_s_clear_mat_default();
  kvl_d_clear_mat_default();
  kvl_c_clear_mat_default();
  kvl_z_clear_mat_default();
}
