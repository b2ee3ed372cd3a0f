// Start-up and shut-down of the parallel environment and the context queries.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_blas_threads.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_penv_ops.hpp"
#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"

namespace {

// One-entry cache of kvl_info_mpik, keyed by the handle value. Emptied whenever a
// communicator is freed, since MPI may hand the same value to a later communicator.
struct RankCache {
  std::optional<MPI_Comm> key;
  int32_t iam = 0;
  int32_t np = 0;
};
RankCache rank_cache;

void write_message(kvl::fmt::FreeLine& line) { kvl::io::write_line(kvl_err_unit, line.str()); }
void write_message(std::string_view text) {
  kvl::fmt::FreeLine line;
  line << text;
  write_message(line);
}

bool mpi_running() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  if (!initialized) return false;
  MPI_Finalized(&finalized);
  return !finalized;
}

void set_datatype_handles() {
  kvl_mpi_ipk_ = MPI_INT32_T;
  kvl_mpi_lpk_ = MPI_INT64_T;
  kvl_mpi_i2pk_ = MPI_INT16_T;
  kvl_mpi_mpk_ = MPI_INT32_T;
  kvl_mpi_epk_ = MPI_INT64_T;
  kvl_mpi_r_spk_ = MPI_FLOAT;
  kvl_mpi_r_dpk_ = MPI_DOUBLE;
  kvl_mpi_c_spk_ = MPI_C_FLOAT_COMPLEX;
  kvl_mpi_c_dpk_ = MPI_C_DOUBLE_COMPLEX;
}

template <class T>
int64_t measured_size() {
  T two[2]{};
  int64_t size = 0;
  kvi_c_diffadd(&two[0], &two[1], &size);
  return size;
}

void get_sizes() {
  kvl_sizeof_sp = measured_size<kvl_spk>();
  kvl_sizeof_dp = measured_size<kvl_dpk>();
  kvl_sizeof_i2p = measured_size<kvl_i2pk>();
  kvl_sizeof_mp = measured_size<kvl_mpk>();
  kvl_sizeof_ip = measured_size<kvl_ipk>();
  kvl_sizeof_lp = measured_size<kvl_lpk>();
  kvl_sizeof_ep = measured_size<kvl_epk>();
}

MPI_Comm base_communicator(const kvl_init_args& a) {
  if (a.basectxt) return a.basectxt->ctxt.value_or(MPI_COMM_WORLD);
  if (a.extcomm) return *a.extcomm;
  return MPI_COMM_WORLD;
}

enum class InitCheck : int32_t {
  ok = 0,
  bad_np = 1,
  too_few_ids = 2,
  invalid_rank = 3,
  repeated_rank = 4,
  no_memory = 5,
};

InitCheck check_subset(MPI_Comm base, int32_t np, const std::optional<std::span<const int32_t>>& ids) {
  if (np < 1) return InitCheck::bad_np;
  int nbase = 0;
  MPI_Comm_size(base, &nbase);
  if (np > nbase) return InitCheck::bad_np;
  if (!ids) return InitCheck::ok;
  if (static_cast<int64_t>(ids->size()) < np) return InitCheck::too_few_ids;
  // A rank named twice would make MPI refuse the group by aborting the job.
  kvl::Array1<unsigned char> seen;
  if (!seen.allocate(nbase)) return InitCheck::no_memory;
  std::fill(seen.begin(), seen.end(), 0);
  for (int32_t k = 0; k < np; ++k) {
    const int32_t id = (*ids)[k];
    if (id < 0 || id >= nbase) return InitCheck::invalid_rank;
    if (seen[id]) return InitCheck::repeated_rank;
    seen[id] = 1;
  }
  return InitCheck::ok;
}

void report(InitCheck c) {
  switch (c) {
    case InitCheck::bad_np:
      kvl_errpush(kvl_err_initerror_neugh_procs_, "kvl_init");
      kvl_serror();
      break;
    case InitCheck::too_few_ids:
      write_message("Error in init: too few ids in input");
      break;
    case InitCheck::invalid_rank:
      write_message("Error in init: invalid rank in input");
      break;
    case InitCheck::repeated_rank:
      write_message("Error in init: repeated rank in input");
      break;
    case InitCheck::no_memory:  // as a default rank list that cannot be had: no message
    case InitCheck::ok:
      break;
  }
}

// The communicator of the processes `ids` (or 0..np-1) of `base`. Returns no value when the
// call is to end without a context; otherwise the code of the communicator creation.
std::optional<int> create_subset(MPI_Comm base, int32_t np, const std::optional<std::span<const int32_t>>& ids,
                                 MPI_Comm& newcomm) {
  if (base == MPI_COMM_NULL) {
    // Not a member of the base, so not of any part of it.
    if (np < 1) {
      report(InitCheck::bad_np);
      return std::nullopt;
    }
    newcomm = MPI_COMM_NULL;
    return MPI_SUCCESS;
  }
  // The checks are local; all processes of the base agree on their outcome before any of
  // them enters the collective creation.
  const InitCheck local = check_subset(base, np, ids);
  report(local);
  // The default list 0..np-1 is made before the agreement, so that a process that cannot
  // have it leaves together with the others instead of leaving them in the creation.
  kvl::Array1<int32_t> ranks;
  const bool list_ready = local != InitCheck::ok || ids.has_value() || ranks.allocate(np);
  if (list_ready && local == InitCheck::ok && !ids) {
    for (int32_t k = 0; k < np; ++k) ranks[k] = k;
  }
  int32_t mine = list_ready ? static_cast<int32_t>(local) : 1, any = 0;
  MPI_Allreduce(&mine, &any, 1, MPI_INT32_T, MPI_MAX, base);
  if (any != 0) return std::nullopt;

  MPI_Group base_group, new_group;
  MPI_Comm_group(base, &base_group);
  int rc = MPI_Group_incl(base_group, np, ids ? ids->data() : ranks.data(), &new_group);
  MPI_Group_free(&base_group);
  if (rc != MPI_SUCCESS) return std::nullopt;
  rc = MPI_Comm_create(base, new_group, &newcomm);
  MPI_Group_free(&new_group);
  return rc;
}

// Frees the communicator a context holds, unless it is MPI_COMM_NULL or MPI_COMM_WORLD.
int free_communicator(kvl_ctxt_type& ctxt) {
  if (!ctxt.ctxt || *ctxt.ctxt == MPI_COMM_NULL || *ctxt.ctxt == MPI_COMM_WORLD) return MPI_SUCCESS;
  rank_cache.key.reset();
  return MPI_Comm_free(&*ctxt.ctxt);
}

}  // namespace

void kvl_init_mpik(kvl_ctxt_type& ctxt, const kvl_init_args& args) {
  ctxt.release();
  kvl_set_debug_unit(kvl_err_unit);

  int initialized = 0;
  int rc = MPI_Initialized(&initialized);
  if (rc == MPI_SUCCESS && !initialized) rc = MPI_Init(nullptr, nullptr);
  if (rc != MPI_SUCCESS) {
    kvl::fmt::FreeLine line;
    line << "Error in initalizing MPI, bailing out" << rc;
    write_message(line);
    kvl::io::flush(kvl_err_unit);
    std::exit(1);
  }

  const MPI_Comm base = base_communicator(args);
  kvl::penv::share_blas_threads(base);
  MPI_Comm newcomm = MPI_COMM_NULL;
  int rc_comm = MPI_SUCCESS;
  if (args.np) {
    const std::optional<int> created = create_subset(base, *args.np, args.ids, newcomm);
    if (!created) return;
    rc_comm = *created;
  } else if (base != MPI_COMM_NULL) {
    rc_comm = MPI_Comm_dup(base, &newcomm);
  }
  if (rc_comm == MPI_SUCCESS) ctxt.ctxt = newcomm;

  set_datatype_handles();
  kvl::penv::create_operators();
  get_sizes();

  if (ctxt.has_handle()) {
    kvl_init_vect_defaults();
    kvl_init_mat_defaults();
  }
}

void kvl_exit_mpik(kvl_ctxt_type& ctxt, bool close) {
  if (close) {
    kvl_close_all_context(kvl_mesg_queue);
    kvi_release_pool(kvl_mesg_queue);
  } else {
    kvl_close_context(kvl_mesg_queue, ctxt);
  }
  const int rc_free = free_communicator(ctxt);
  if (!close) return;
  if (rc_free == MPI_SUCCESS) kvl::penv::free_operators();
  if (mpi_running()) MPI_Finalize();
  rank_cache.key.reset();
  kvl_clear_vect_defaults();
  kvl_clear_mat_defaults();
}

void kvl_info_mpik(const kvl_ctxt_type& ctxt, int32_t& iam, int32_t& np) {
  iam = -1;
  np = -1;
  if (!ctxt.ctxt) return;
  const MPI_Comm h = *ctxt.ctxt;
  if (rank_cache.key && *rank_cache.key == h) {
    iam = rank_cache.iam;
    np = rank_cache.np;
    return;
  }
  if (h != MPI_COMM_NULL) {
    int n = 0, r = 0;
    if (MPI_Comm_size(h, &n) == MPI_SUCCESS) {
      np = n;
      if (MPI_Comm_rank(h, &r) == MPI_SUCCESS) iam = r;
    }
  }
  rank_cache = {h, iam, np};
}

void kvl_info_epk(const kvl_ctxt_type& ctxt, int64_t& iam, int64_t& np) {
  int32_t i = -1, n = -1;
  kvl_info_mpik(ctxt, i, n);
  iam = i;
  np = n;
}

// The abort goes to MPI_COMM_WORLD whatever the context holds: some MPIs end only the
// processes of a derived communicator (MPICH ends just the caller), and the others would sit
// in finalisation for ever. The short pause lets the launcher pass on what the process has
// just written (the reason for the abort) before it ends the job, which can drop it.
void kvl_abort_mpik([[maybe_unused]] const kvl_ctxt_type& ctxt, int32_t errc) {
  kvl::io::flush(kvl_err_unit);
  kvl::io::flush(kvl::io::stderr_unit);
  if (mpi_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    MPI_Abort(MPI_COMM_WORLD, errc);
  }
  // MPI is not running: there is nothing to abort but this process.
  std::exit(1);
}

void kvl_barrier_mpik(const kvl_ctxt_type& ctxt) {
  if (ctxt.ctxt && *ctxt.ctxt != MPI_COMM_NULL) MPI_Barrier(*ctxt.ctxt);
}

double kvl_wtime() { return MPI_Wtime(); }

void kvl_get_mpicomm(const kvl_ctxt_type& ctxt, MPI_Comm& comm) { comm = ctxt.ctxt.value_or(MPI_COMM_NULL); }
MPI_Comm kvl_m_get_mpi_comm(const kvl_ctxt_type& ctxt) { return ctxt.ctxt.value_or(MPI_COMM_NULL); }

void kvl_get_rank(int32_t& rank, const kvl_ctxt_type& ctxt, int32_t id) { rank = id; }
int32_t kvl_m_get_mpi_rank(const kvl_ctxt_type& ctxt, int32_t id) { return id; }
