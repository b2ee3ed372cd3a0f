// Registration and clearing of the default storage classes of the vector and sparse
// matrix containers, called by the start-up and shut-down of the parallel environment.
#pragma once

void kvl_init_vect_defaults();
void kvl_init_mat_defaults();
void kvl_clear_vect_defaults();
void kvl_clear_mat_defaults();
