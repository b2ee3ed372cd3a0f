/*
 * Exports the inline djb2 kernels under C linkage, with results identical to the C++ forms.
 */
#include "korvel/base/modules/desc/kvl_hashval.hpp"

extern "C" {
int32_t kvl_c_hashval_32(int32_t inkey) { return kvl::hashval::h32(inkey); }
int64_t kvl_c_hashval_64(int64_t inkey) { return kvl::hashval::h64(inkey); }
int32_t kvl_c_hashval_64_32(int64_t inkey) { return kvl::hashval::h64_32(inkey); }
}
