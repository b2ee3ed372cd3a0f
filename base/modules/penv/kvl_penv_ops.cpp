// Creation and release of the reduction operators.
#include "korvel/base/modules/penv/kvl_penv_ops.hpp"

#include <array>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {
namespace {

// The handle is held by address, so creation and release write straight to the globals that
// reductions read when called.
struct OpEntry {
  MPI_Op* handle;
  MPI_User_function* fn;
};

// Order of creation and of release.
const std::array<OpEntry, 16> kOperators{{
    {&mpi_i2amx_op, kvi_i2amx_op}, {&mpi_i2amn_op, kvi_i2amn_op}, {&mpi_mamx_op, kvi_mamx_op},
    {&mpi_mamn_op, kvi_mamn_op},   {&mpi_eamx_op, kvi_eamx_op},   {&mpi_eamn_op, kvi_eamn_op},
    {&mpi_samx_op, kvi_samx_op},   {&mpi_samn_op, kvi_samn_op},   {&mpi_damx_op, kvi_damx_op},
    {&mpi_damn_op, kvi_damn_op},   {&mpi_camx_op, kvi_camx_op},   {&mpi_camn_op, kvi_camn_op},
    {&mpi_zamx_op, kvi_zamx_op},   {&mpi_zamn_op, kvi_zamn_op},   {&mpi_snrm2_op, kvi_snrm2_op},
    {&mpi_dnrm2_op, kvi_dnrm2_op},
}};

}  // namespace

void create_operators() {
  for (const OpEntry& e : kOperators) {
    if (*e.handle != 0) continue;  // created once
    MPI_Op op;
    // Commutative operators let MPI swap operands, so a rule must not depend on their order. On an
    // error this handle stays 0 and a later call retries it.
    if (MPI_Op_create(e.fn, /*commute=*/1, &op) != MPI_SUCCESS) return;
    *e.handle = op;
  }
}

// Has to run before MPI_Finalize, as kvl_exit_mpik does.
void free_operators() {
  for (const OpEntry& e : kOperators) {
    if (*e.handle == 0) continue;
    // MPI_Op_free sets its argument to MPI_OP_NULL, which need not be 0, the mark for not created;
    // hence the copy.
    MPI_Op op = *e.handle;
    if (MPI_Op_free(&op) != MPI_SUCCESS) return;
    *e.handle = 0;
  }
}

}  // namespace kvl::penv
