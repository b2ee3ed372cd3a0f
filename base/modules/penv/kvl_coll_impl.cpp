// Checked counts and the table of started collective operations.
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"

#include <limits>
#include <unordered_map>
#include <utility>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvl::penv {
namespace {

// Keyed by the request handle value; an entry lives from the start to the completing call.
std::unordered_map<MPI_Request, std::unique_ptr<Pending>>& pending_table() {
  static std::unordered_map<MPI_Request, std::unique_ptr<Pending>> table;
  return table;
}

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

void keep_pending(MPI_Request request, std::unique_ptr<Pending> held) {
  auto& table = pending_table();
  table.erase(request);
  if (held) table.emplace(request, std::move(held));
}

void complete_pending(MPI_Request& request) {
  auto& table = pending_table();
  // Looked up before the wait, which resets the handle to the null request.
  std::unique_ptr<Pending> held;
  if (auto it = table.find(request); it != table.end()) {
    held = std::move(it->second);
    table.erase(it);
  }
  MPI_Wait(&request, MPI_STATUS_IGNORE);
  if (held) held->finish();
}

}  // namespace kvl::penv
