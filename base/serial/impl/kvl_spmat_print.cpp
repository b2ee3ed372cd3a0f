// The sparse matrix containers' printing: print_i and print_n hand everything on to the
// storage's print; print_n also finds the unit and opens and closes the file.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/serial/impl/kvl_spmat_frame.hpp"

namespace kvl {

namespace {

// Prints a sparse matrix container either to a unit the caller has already connected or to a file
// named by the caller. Both paths first test that the container holds a storage object, then pass
// the index arguments and the heading unchanged to that object's print. The named-file path
// reports its own failures as lines on the error unit, flushed at once, since it has no status
// argument to return them in.
void say(const fmt::FreeLine& line) {
  io::write_line(kvl_err_unit, line.str());
  io::flush(kvl_err_unit);
}

}  // namespace

// The unit iout stays the caller's: it is neither opened nor closed here. Without storage nothing
// is printed.
template <sparse_value V, sparse_index I>
void spmat_common<V, I>::print_i(int32_t iout, opt_index_span<int64_t> iv, std::optional<std::string_view> head,
                                 opt_index_span<int64_t> ivr, opt_index_span<int64_t> ivc) const {
  spmat_frame::frame f(spmat_frame::mode::read, "sparse_print");
  if (f.check<spmat_frame::state::present>(*this)) a->print(iout, iv, head, ivr, ivc);
}

template <sparse_value V, sparse_index I>
void spmat_common<V, I>::print_n(std::string_view fname, opt_index_span<int64_t> iv,
                                 std::optional<std::string_view> head, opt_index_span<int64_t> ivr,
                                 opt_index_span<int64_t> ivc) const {
  spmat_frame::frame f(spmat_frame::mode::read, "sparse_print");
  // Tested before the unit search, so a container without storage never opens the named file.
  if (!f.check<spmat_frame::state::present>(*this)) return;
  // The first unit not connected from just above the three unit numbers; none above 99.
  int64_t u = int64_t{std::max({kvl_err_unit, kvl_inp_unit, kvl_out_unit})} + 1;
  while (u <= io::max_unit && io::is_open(static_cast<int32_t>(u))) ++u;
  if (u > io::max_unit) {
    say(fmt::FreeLine() << "Error: could not find a free unit for I/O");
    return;
  }
  // The narrowing loses nothing, as u is at most io::max_unit here.
  const auto unit = static_cast<int32_t>(u);
  if (io::open_unit(unit, fname, io::OpenStatus::unknown, io::Access::write) != 0) {
    say(fmt::FreeLine() << "Error: could not open" << fname << "for output");
    return;
  }
  a->print(unit, iv, head, ivr, ivc);
  // Frees the unit number, so a later call's search can find it again.
  io::close_unit(unit);
}

// The member templates are defined in this source file, so other sources can link to them only
// through these explicit instantiations.
#define KVL_SPMAT_PRINT_MEMBERS(V, I)                                                                          \
  template void spmat_common<V, I>::print_i(int32_t, opt_index_span<int64_t>, std::optional<std::string_view>, \
                                            opt_index_span<int64_t>, opt_index_span<int64_t>) const;           \
  template void spmat_common<V, I>::print_n(std::string_view, opt_index_span<int64_t>,                         \
                                            std::optional<std::string_view>, opt_index_span<int64_t>,          \
                                            opt_index_span<int64_t>) const;
// L is required by the value type list but not used; each V is instantiated for both index widths.
#define KVL_SPMAT_PRINT_INSTANTIATE(L, V) \
  KVL_SPMAT_PRINT_MEMBERS(V, int32_t)     \
  KVL_SPMAT_PRINT_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_SPMAT_PRINT_INSTANTIATE)
#undef KVL_SPMAT_PRINT_INSTANTIATE
#undef KVL_SPMAT_PRINT_MEMBERS

}  // namespace kvl
