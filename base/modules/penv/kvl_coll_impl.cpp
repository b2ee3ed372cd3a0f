// Checked counts and the handles of started collective operations.
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"

#include <limits>
#include <new>
#include <utility>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {

// Keeps started collectives alive until they complete, and ends the job when a size or an
// allocation fails. keep_pending stores the MPI request and the held buffers in the caller's
// handle; complete_pending waits, then finishes the buffers. Move assignment and the destructor go
// through the same completion, so a running operation does not lose its buffers. This struct is
// the friend through which the free functions reach the handle's private fields.
struct request_access {
  static MPI_Request& op(kvl_request& r) { return r.op_; }
  static std::unique_ptr<Pending>& held(kvl_request& r) { return r.held_; }
};

namespace {

// MPI permits both queries before MPI_Init and after MPI_Finalize, so a handle destroyed very late
// can still ask.
bool mpi_running() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  if (initialized) MPI_Finalized(&finalized);
  return initialized && !finalized;
}

void write_stderr(kvl::fmt::FreeLine& line) {
  kvl::io::write_line(kvl::io::stderr_unit, line.str());
  // Flushed at once, because the callers abort next and buffered text could be lost.
  kvl::io::flush(kvl::io::stderr_unit);
}

}  // namespace

void abort_on_size(const kvl_ctxt_type& ctxt, std::string_view text, int64_t value) {
  kvl::fmt::FreeLine line;
  line << text << value;
  write_stderr(line);
  kvl_abort_mpik(ctxt);
  std::abort();  // not reached: kvl_abort_mpik ends the process
}

void out_of_memory(const kvl_ctxt_type& ctxt) {
  kvl::fmt::FreeLine line;
  line << "Fatal memory error inside communication subsystem";
  write_stderr(line);
  kvl_abort_mpik(ctxt);
  std::abort();
}

void count_overflow(const kvl_ctxt_type& ctxt, int64_t n) {
  abort_on_size(ctxt, "Error: element count beyond 2147483647:", n);
}

void keep_pending(kvl_request& request, MPI_Request op, std::unique_ptr<Pending> held) {
  // Overwriting a busy handle would lose its request and free buffers that MPI is still using.
  if (!request.is_null()) complete_pending(request);
  request_access::op(request) = op;
  request_access::held(request) = std::move(held);
}

void complete_pending(kvl_request& request) {
  MPI_Request& op = request_access::op(request);
  // The wait comes first, since finish may only touch the buffers once MPI is done with them.
  if (op != MPI_REQUEST_NULL) MPI_Wait(&op, MPI_STATUS_IGNORE);
  op = MPI_REQUEST_NULL;
  // Moved out first, so the handle is already null while finish runs, and the buffers are released
  // right after. A null handle passes through with no effect.
  if (std::unique_ptr<Pending> held = std::move(request_access::held(request))) held->finish();
}

}  // namespace kvl::penv

kvl_request::kvl_request() noexcept : op_(MPI_REQUEST_NULL) {}

kvl_request::kvl_request(kvl_request&& other) noexcept : op_(other.op_), held_(std::move(other.held_)) {
  // Leaves one owner of the request, so that it is not waited for twice.
  other.op_ = MPI_REQUEST_NULL;
}

kvl_request& kvl_request::operator=(kvl_request&& other) noexcept {
  if (this != &other) {
    // The old operation is completed before its fields are replaced.
    if (!is_null()) kvl::penv::complete_pending(*this);
    op_ = other.op_;
    held_ = std::move(other.held_);
    other.op_ = MPI_REQUEST_NULL;
  }
  return *this;
}

// Once MPI has ended there is nothing left to wait for: what was kept is only released.
kvl_request::~kvl_request() {
  if (!is_null() && kvl::penv::mpi_running()) kvl::penv::complete_pending(*this);
}
