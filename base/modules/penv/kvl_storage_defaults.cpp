#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"

// The storage registries are filled in when vectors and matrices exist.
void kvl_init_vect_defaults() {}
void kvl_init_mat_defaults() {}
void kvl_clear_vect_defaults() {}
void kvl_clear_mat_defaults() {}
