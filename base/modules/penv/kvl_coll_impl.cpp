// Checked counts and the table of started collective operations.
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"

#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {
namespace {

// A started operation that holds something: its MPI request and what it owns.
struct Entry {
  MPI_Request operation = MPI_REQUEST_NULL;
  std::unique_ptr<Pending> held;
};

// Keyed by the generalized request handed to the caller; an entry lives from the start to
// the completing call.
std::unordered_map<MPI_Request, Entry>& pending_table() {
  static std::unordered_map<MPI_Request, Entry> table;
  return table;
}

// The generalized request carries no data: it completes with an empty status.
int query_empty(void*, MPI_Status* status) {
  MPI_Status_set_elements(status, MPI_BYTE, 0);
  MPI_Status_set_cancelled(status, 0);
  status->MPI_SOURCE = MPI_UNDEFINED;
  status->MPI_TAG = MPI_UNDEFINED;
  return MPI_SUCCESS;
}
int free_nothing(void*) { return MPI_SUCCESS; }
int cancel_nothing(void*, int) { return MPI_SUCCESS; }

void write_stderr(kvl::fmt::FreeLine& line) {
  kvl::io::write_line(kvl::io::stderr_unit, line.str());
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

void keep_pending(MPI_Request& request, std::unique_ptr<Pending> held) {
  if (!held) return;
  MPI_Request operation = request;
  if (MPI_Grequest_start(query_empty, free_nothing, cancel_nothing, nullptr, &request) == MPI_SUCCESS) {
    try {
      // The slot is made first, so a failed allocation leaves `held` in our hands.
      pending_table().try_emplace(request).first->second = Entry{operation, std::move(held)};
      return;
    } catch (const std::bad_alloc&) {
      MPI_Grequest_complete(request);
      MPI_Wait(&request, MPI_STATUS_IGNORE);
    }
  }
  // Nothing could be filed: the operation is completed here, and the completing call finds
  // the null request.
  MPI_Wait(&operation, MPI_STATUS_IGNORE);
  held->finish();
  request = MPI_REQUEST_NULL;
}

void complete_pending(MPI_Request& request) {
  auto& table = pending_table();
  const auto it = table.find(request);
  if (it == table.end()) {
    MPI_Wait(&request, MPI_STATUS_IGNORE);
    return;
  }
  Entry entry = std::move(it->second);
  table.erase(it);
  MPI_Wait(&entry.operation, MPI_STATUS_IGNORE);
  entry.held->finish();
  // Our own request is complete now; the wait frees it and sets `request` to null.
  MPI_Grequest_complete(request);
  MPI_Wait(&request, MPI_STATUS_IGNORE);
}

}  // namespace kvl::penv
