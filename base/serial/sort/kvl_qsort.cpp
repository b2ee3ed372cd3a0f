// Quicksort: kernels and drivers for 4-byte and 8-byte keys.
#include "korvel/base/serial/sort/kvl_qsort.hpp"

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/sort/kvl_isq_driver.hpp"
#include "korvel/base/serial/sort/kvl_qsort_kernel.hpp"

namespace kvl {

namespace isq {
// Not a template, so it is defined once here, and each instantiation of qsort_run reaches it
// through the declaration in the kernel header.
void report_pivot_error(std::string_view name) {
  kvl_errpush(kvl_err_internal_error_, name, {.a_err = "impossible pivot condition"});
  kvl_serror();
}
}  // namespace isq

namespace {
// The routine name in a kernel's error record ("kvi_mqsr", "kvi_mqsrx", "kvi_mqasr", "kvi_maqsrx").
template <class T>
constexpr lettered_name<T> kernel_names[4] = {lettered_name<T>("kvi_?qsr"), lettered_name<T>("kvi_?qsrx"),
                                             lettered_name<T>("kvi_?qasr"), lettered_name<T>("kvi_?aqsrx")};
template <class T>
std::string_view kernel_name(bool by_magnitude, bool with_idx) {
  // The sum must match the order of kernel_names: by magnitude with an index array gives 2 + 1 =
  // 3, the "kvi_?aqsrx" entry.
  return kernel_names<T>[(by_magnitude ? 2 : 0) + (with_idx ? 1 : 0)];
}
}  // namespace

template <class T, KeyOrder O>
void quick_sort<T, O>::run(int64_t n, StridedView<T> x, StridedView<T> idx) {
  using R = isq::Rel<T, O>;
  // The kernel forms without idx pass an empty view, whose null pointer selects the name without
  // the x.
  const std::string_view name = kernel_name<T>(R::by_magnitude, idx.ptr != nullptr);
  // The lambda is generic, so qsort_run is compiled for each pair of accessor types it is called
  // with, and has_idx drops the index swaps at compile time.
  isq::with_access(x, idx, [n, name](auto xa, auto ia) { isq::qsort_run<R>(n, xa, ia, name); });
}

template <class T>
void quick_sort_driver(StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag) {
  static constexpr lettered_name<T> name("kvl_?qsort");
  // The picker is passed, not a chosen kernel, so dir is still unresolved when sort_driver starts.
  isq::sort_driver<T>(name, x, ix, dir, flag, &isq::pick_kernel<T, quick_sort>);
}

// The bodies of run and quick_sort_driver are visible only in this source, so a key type without a
// line below would fail to link.
#define KVL_QSORT_MEMBER(T)                          \
  template struct quick_sort<T, KeyOrder::up>;       \
  template struct quick_sort<T, KeyOrder::down>;     \
  template struct quick_sort<T, KeyOrder::abs_up>;   \
  template struct quick_sort<T, KeyOrder::abs_down>; \
  template void quick_sort_driver<T>(StridedView<T>, const StridedView<T>*, int32_t, int32_t);
KVL_QSORT_MEMBER(int32_t)
KVL_QSORT_MEMBER(int64_t)
#undef KVL_QSORT_MEMBER

}  // namespace kvl
