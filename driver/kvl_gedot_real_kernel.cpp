// The test kernel of the dot-product program.
#include "korvel/driver/kvl_gedot_real_kernel.hpp"

#include <span>
#include <string_view>

#include "korvel/base/comm/kvl_scatter.hpp"
#include "korvel/base/korvel/kvl_gedot.hpp"
#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "korvel/base/tools/kvl_geall.hpp"
#include "korvel/util/kvl_mmio.hpp"

namespace {

// One line on the output unit (the log on process 0), flushed so that an abort loses nothing.
void say(std::string_view msg) {
  kvl::io::write_line(kvl_out_unit, msg);
  kvl::io::flush(kvl_out_unit);
}

template <class T>
std::span<const T> all_of(const kvl::Array1<T>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The vectors of one operand in both precisions.
struct Operand {
  const char* name;
  const kvl::Array1<float>& s_glob;
  const kvl::Array1<double>& d_glob;
  kvl_s_vect_type& s;
  kvl_d_vect_type& d;
};

// Allocation and scatter of one operand; false after the failing step's message.
bool distribute(const Operand& op, const kvl_desc_type& desc_a, int32_t& info) {
  const std::string_view v = op.name;
  kvl_salloc_vect(op.s, desc_a, info);
  if (info != 0) {
    say(std::string("Error allocating single precision ").append(v).append(" data structure"));
    return false;
  }
  kvl_dalloc_vect(op.d, desc_a, info);
  if (info != 0) {
    say(std::string("Error allocating double precision ").append(v).append(" data structure"));
    return false;
  }
  kvl_sscatter_vect(all_of(op.s_glob), op.s, desc_a, info, kvl_root_);
  if (info != 0) {
    say(std::string("Error in kvl_scatter to populate single precision ").append(v).append(" data structure"));
    return false;
  }
  kvl_dscatter_vect(all_of(op.d_glob), op.d, desc_a, info, kvl_root_);
  if (info != 0) {
    say(std::string("Error in kvl_scatter to populate double precision ").append(v).append(" data structure"));
    return false;
  }
  return true;
}

}  // namespace

void kvl_gedot_real_kernel(const kvl::FixedText<64>& x_file, const kvl::FixedText<64>& y_file, int32_t n,
                           const kvl_ctxt_type& ctxt, bool global, float& s_res, double& d_res) {
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (iam < 0) kvl_perror(ctxt);

  // Only process 0 holds the global arrays; elsewhere they stay empty. The kernel goes on
  // whatever the readers report: an array that was not read is empty, and the scatter says so.
  kvl::Array1<float> x_single_global, y_single_global;
  kvl::Array1<double> x_double_global, y_double_global;
  int32_t info = 0;
  if (iam == 0) {
    mm_svet_read(x_single_global, info, {.filename = x_file.trimmed()});
    mm_svet_read(y_single_global, info, {.filename = y_file.trimmed()});
    mm_dvet_read(x_double_global, info, {.filename = x_file.trimmed()});
    mm_dvet_read(y_double_global, info, {.filename = y_file.trimmed()});
  }
  const int32_t nl = np > 0 ? n / np : 0;

  kvl_desc_type desc_a;
  kvl_s_vect_type x_single, y_single;
  kvl_d_vect_type x_double, y_double;
  // Steps up to the products; a failure leaves the results as they were.
  [&] {
    kvl_cdall(ctxt, desc_a, info, {.nl = nl});
    if (info != 0) return say("Error allocating desc_a data structure");
    kvl_cdasb(desc_a, info);
    if (info != 0) return say("Error assembling desc_a data structure");
    if (!distribute({"x", x_single_global, x_double_global, x_single, x_double}, desc_a, info)) return;
    if (!distribute({"y", y_single_global, y_double_global, y_single, y_double}, desc_a, info)) return;

    s_res = kvl_sdot_vect(x_single, y_single, desc_a, info, global);
    if (info != 0) return say("Error in kvl_gedot routine in single precision");
    d_res = kvl_ddot_vect(x_double, y_double, desc_a, info, global);
    if (info != 0) return say("Error in kvl_gedot routine in double precision");
    if (!global) {
      kvl_ssums(ctxt, s_res);
      kvl_dsums(ctxt, d_res);
    }
  }();

  // Each release is tried once; a failure is reported and the next one goes on.
  kvl_sfree_vect(x_single, desc_a, info);
  if (info != 0) say("Error in single precision vector x free routine");
  kvl_sfree_vect(y_single, desc_a, info);
  if (info != 0) say("Error in single precision vector y free routine");
  kvl_dfree_vect(x_double, desc_a, info);
  if (info != 0) say("Error in double precision vector x free routine");
  kvl_dfree_vect(y_double, desc_a, info);
  if (info != 0) say("Error in double precision vector y free routine");
  kvl_cdfree(desc_a, info);
  if (info != 0) say("Error in matrix descriptor free routine");
}
