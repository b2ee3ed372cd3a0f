// The parallel environment: start-up and shut-down of MPI and of contexts, rank and
// process-count queries, abort, barrier and clock, and the library's reduction operators.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <optional>
#include <span>

#include "korvel/base/modules/kvl_const.hpp"

// Optional inputs of kvl_init_mpik. `ids` (ranks in the base communicator, in their new
// order) is read only with `np`; `extcomm` only without `basectxt`.
//   kvl_init_mpik(ctxt);                                   // duplicate of MPI_COMM_WORLD
//   kvl_init_mpik(sub, {.np = 2, .basectxt = &ctxt});
struct kvl_init_args {
  std::optional<int32_t> np{};
  const kvl_ctxt_type* basectxt = nullptr;
  std::optional<std::span<const int32_t>> ids{};
  std::optional<MPI_Comm> extcomm{};
};

// Builds `ctxt`; the first call on a process starts MPI. Collective over the base
// communicator. The outcome is read back with kvl_info_mpik.
void kvl_init_mpik(kvl_ctxt_type& ctxt, const kvl_init_args& args = {});
// Ends `ctxt` (waiting for its pending sends); with `close` the whole environment ends too
// and no MPI operation may follow.
void kvl_exit_mpik(kvl_ctxt_type& ctxt, bool close = true);

// Rank and process count of the calling process in `ctxt`; -1 where not available.
void kvl_info_mpik(const kvl_ctxt_type& ctxt, int32_t& iam, int32_t& np);
void kvl_info_epk(const kvl_ctxt_type& ctxt, int64_t& iam, int64_t& np);

// Ends the whole job (MPI_Abort on MPI_COMM_WORLD) with `errc`, whatever `ctxt` holds; without
// MPI running, only this process (status 1).
void kvl_abort_mpik(const kvl_ctxt_type& ctxt, int32_t errc = -1);
void kvl_barrier_mpik(const kvl_ctxt_type& ctxt);
double kvl_wtime();

// The communicator of a context (MPI_COMM_NULL when it holds none).
void kvl_get_mpicomm(const kvl_ctxt_type& ctxt, MPI_Comm& comm);
MPI_Comm kvl_m_get_mpi_comm(const kvl_ctxt_type& ctxt);
// A process number of a context is its MPI rank in the context's communicator.
void kvl_get_rank(int32_t& rank, const kvl_ctxt_type& ctxt, int32_t id);
int32_t kvl_m_get_mpi_rank(const kvl_ctxt_type& ctxt, int32_t id);

// Reduction operators (commutative), created once by the first kvl_init_mpik that reaches
// them and freed by kvl_exit_mpik with `close`; 0 while not created.
inline MPI_Op mpi_i2amx_op = 0;
inline MPI_Op mpi_i2amn_op = 0;
inline MPI_Op mpi_mamx_op = 0;
inline MPI_Op mpi_mamn_op = 0;
inline MPI_Op mpi_eamx_op = 0;
inline MPI_Op mpi_eamn_op = 0;
inline MPI_Op mpi_samx_op = 0;
inline MPI_Op mpi_samn_op = 0;
inline MPI_Op mpi_damx_op = 0;
inline MPI_Op mpi_damn_op = 0;
inline MPI_Op mpi_camx_op = 0;
inline MPI_Op mpi_camn_op = 0;
inline MPI_Op mpi_zamx_op = 0;
inline MPI_Op mpi_zamn_op = 0;
inline MPI_Op mpi_snrm2_op = 0;
inline MPI_Op mpi_dnrm2_op = 0;
// Declared for the index-integer kind; never created.
inline MPI_Op mpi_iamx_op = 0;
inline MPI_Op mpi_iamn_op = 0;
