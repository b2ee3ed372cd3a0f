#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"

#include "korvel/base/modules/serial/kvl_base_vect.hpp"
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

// The matrix registry is filled in when the sparse matrix containers exist.
void kvl_init_mat_defaults() {}

void kvl_clear_vect_defaults() {
  kvl_i_clear_vect_default();
  kvl_l_clear_vect_default();
  kvl_s_clear_vect_default();
  kvl_d_clear_vect_default();
  kvl_c_clear_vect_default();
  kvl_z_clear_vect_default();
}

void kvl_clear_mat_defaults() {}
