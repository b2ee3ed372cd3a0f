/*
 * Exits 0 if one pushed error is counted and the version matches.
 */
#include <korvel/korvel.hpp>

int main() {
  kvl_set_erraction(kvl_act_ret_);
  kvl_errpush(kvl_err_from_subroutine_, "consumer", {.a_err = "kvl_cdalv"});
  const bool ok = kvl_get_numerr() == 1 && kvl_version_string_ == "3.9.0";
  // Cleaned only after the count is read.
  kvl_clean_errstack();
  return ok ? 0 : 1;
}
