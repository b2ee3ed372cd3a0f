// Parallel error reporting: the error stack printed with process numbers, the handler of
// routines that hold a context, and agreement on an error code.
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

void kvl_perror(const kvl_ctxt_type& ctxt, std::optional<bool> abrt) {
  const bool abort_after = abrt.value_or(true);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (!kvl_errstatus_fatal()) return;
  kvl_print_error_stack(&iam);
  if (abort_after) kvl_abort_mpik(ctxt, -1);
}

void kvl_par_error_handler(const kvl_ctxt_type& ctxt, int32_t err_act) {
  kvl_erractionrestore(err_act);
  if (err_act == kvl_act_ret_) return;
  kvl_perror(ctxt, err_act != kvl_act_print_);
}

void kvl_par_error_print_stack(const kvl_ctxt_type& ctxt) { kvl_perror(ctxt, false); }

void kvl_check_error(const kvl_ctxt_type& ctxt, std::optional<bool> abrt) {
  if (kvl_errstatus_fatal()) kvl_perror(ctxt, abrt);
}

// Every process ends with the code of largest magnitude, sign kept. A process outside the
// context (no communicator) keeps its code rather than handing MPI a null communicator.
void kvl_errcomm_i(const kvl_ctxt_type& ctxt, int32_t& err) {
  if (!kvl_get_global_checks()) return;
  if (kvl_m_get_mpi_comm(ctxt) == MPI_COMM_NULL) return;
  kvl_mamxs(ctxt, err);
}

void fckvl_perror(const kvl_ctxt_type& ctxt) { kvl_perror(ctxt); }
void fckvl_errcomm(const kvl_ctxt_type& ctxt, int32_t& err) { kvl_errcomm_i(ctxt, err); }

void kvl_err_scope::on_context(const kvl_ctxt_type& ctxt) {
  ctxt_ = &ctxt;
  par_handler_ = &kvl_par_error_handler;
}
