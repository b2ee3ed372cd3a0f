// Descriptor tools: local and owned queries over the conversion fronts.
#include "korvel/base/modules/tools/kvl_cd_tools.hpp"

#include <algorithm>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"

namespace {

// Answers whether global indices have a local number on this process, by running the
// global-to-local conversion with action 'I' and testing for a result above 0. Lists go through
// index_v and its work list, single indices through index_s, and the public functions choose
// between local and owned with one flag. is_index also folds the status into the answer, so a
// failed conversion reads as false.
void index_v(std::span<bool> res, std::span<const int64_t> idx, const kvl_desc_type& desc, int32_t& info,
             bool owned) {
  const std::size_t n = std::min(res.size(), idx.size());
  // Cleared before the allocation, so the 5014 return leaves every answer false.
  std::fill(res.begin(), res.end(), false);
  kvl::Array1<int32_t> work;
  if (kvl::alloc_fault::take_failure() || !work.allocate(static_cast<int64_t>(n))) {
    info = 5014;
    return;
  }
  std::fill(work.begin(), work.end(), 0);
  kvl_glob_to_loc2v(idx.first(n), std::span<int32_t>(work.data(), n), desc, info, 'I', owned);
  for (std::size_t i = 0; i < n; ++i) res[i] = work[static_cast<int64_t>(i)] > 0;
}

bool index_s(int64_t idx, const kvl_desc_type& desc, int32_t& info, bool owned) {
  // Starting from 0 makes an index the conversion leaves untouched count as not local.
  int32_t y = 0;
  kvl_glob_to_loc2s(idx, y, desc, info, 'I', owned);
  return y > 0;
}

bool is_index(int64_t idx, const kvl_desc_type& desc, bool owned) {
  int32_t info = 0;
  const bool local = index_s(idx, desc, info, owned);
  return info == 0 && local;
}

}  // namespace

void kvl_local_index_v(std::span<bool> res, std::span<const int64_t> idx, const kvl_desc_type& desc, int32_t& info) {
  index_v(res, idx, desc, info, false);
}
bool kvl_local_index(int64_t idx, const kvl_desc_type& desc, int32_t& info) { return index_s(idx, desc, info, false); }
void kvl_owned_index_v(std::span<bool> res, std::span<const int64_t> idx, const kvl_desc_type& desc, int32_t& info) {
  index_v(res, idx, desc, info, true);
}
bool kvl_owned_index(int64_t idx, const kvl_desc_type& desc, int32_t& info) { return index_s(idx, desc, info, true); }
bool kvl_is_local(int64_t idx, const kvl_desc_type& desc) { return is_index(idx, desc, false); }
bool kvl_is_owned(int64_t idx, const kvl_desc_type& desc) { return is_index(idx, desc, true); }
