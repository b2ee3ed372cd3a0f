// Plain-argument entry points for callers that do not use the error module's interfaces.
#include "korvel/base/modules/kvl_error.hpp"

// Forwards each call to the error module's matching function, keeping no state here; the getters
// hand their result back through a reference, except the status, which is returned, and the push
// passes its five integers as the i_err option.
void fckvl_errpush(int32_t err_c, std::string_view r_name, const int32_t (&i_err)[5]) {
  kvl_errpush(err_c, r_name, {.i_err = i_err});
}
void fckvl_serror() { kvl_serror(); }
int32_t fckvl_get_errstatus() { return kvl_get_errstatus(); }
void fckvl_get_errverbosity(int32_t& v) { v = kvl_get_errverbosity(); }
void fckvl_set_errverbosity(int32_t v) { kvl_set_errverbosity(v); }
void fckvl_erractionsave(int32_t& err_act) { kvl_erractionsave(err_act); }
void fckvl_get_erraction(int32_t& err_act) { kvl_get_erraction(err_act); }
void fckvl_erractionrestore(int32_t err_act) { kvl_erractionrestore(err_act); }
