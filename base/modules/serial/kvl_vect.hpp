// Vector containers: the handle through which the library holds the local part of a dense
// vector of one element type (i, l, s, d, c, z). A container owns one storage object of the
// type's storage tree (kvl::base_vect<T> or a class derived from it), or none, and forwards
// nearly every operation to it; it keeps the settings of the distributed vector (duplicate
// policy, remote build, remote buffers) and composes the life cycle: allocation, building,
// conversion to another storage class, cloning, release, reallocation and the weighted norms.
//
// One class template in layers, chosen by T as the storage classes are:
//   vect_core<T>    life cycle, insertion, access, gathers, scatters, hooks, settings (34 ops);
//   vect_values<T>  arithmetic, reductions, weighted norms (s d c z: 71 ops);
//   vect_real<T>    minreal, minquotient_*, mask_* (s d: 76 ops).
// Every operation is virtual, and the container's calls of its own operations (free in all
// and the builds, all and asb in reall, get_vect, free and bld_x in clone, get_dupl in the
// insertions) go through the virtual table, so a derived container takes part.
//
// Without storage, queries give neutral answers (0, zero, "NULL ", host-resident) and the
// operations that would touch values do nothing; those with a status report what the class
// notes below say. Containers push no error records.
//
// New storage objects are empty objects of a class: the mold's dynamic class when a mold is
// given (never its values); otherwise `all` and `reall` take the plain class, the builds,
// `cnv`, `absval2` and the construction functions the type's registered default
// (kvl_vect_defaults.hpp).
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"

namespace kvl {

template <class T>
class vect;

// ---- Operations of every container ----
template <class T>
class vect_core {
 public:
  using value_type = T;
  using storage = base_vect<T>;
  using holder = std::unique_ptr<base_vect<T>>;

  holder v;                                // the storage object; may be absent
  int32_t nrmv = 0;                        // entries held in the remote buffers
  int32_t remote_build = kvl_matbld_noremote_;
  int32_t dupl = kvl_dupl_def_;            // policy handed to the insertions
  Array1<T> rmtv;                          // values of remote entries
  Array1<int64_t> rmidx;                   // global indices of remote entries

  virtual ~vect_core() = default;

  // Life cycle. mold lends only its dynamic class.
  virtual void all(int32_t n, int32_t& info, const storage* mold = nullptr);
  virtual void bld_x(StridedView<const T> invect, const storage* mold = nullptr);
  virtual void bld_mn(int32_t n, const storage* mold = nullptr);
  virtual void bld_en(int64_t n, const storage* mold = nullptr);
  virtual void cnv(const storage* mold = nullptr);
  // y becomes a copy of this container's values, in storage of its class.
  virtual void clone(vect<T>& y, int32_t& info);
  virtual void free(int32_t& info);
  virtual void reall(int32_t n, int32_t& info);
  virtual void asb(int32_t n, int32_t& info);

  // Insertion with the container's duplicate policy.
  virtual void ins_a(int32_t n, index_view irl, StridedView<const T> val, int32_t& info);
  virtual void ins_v(int32_t n, vect<int32_t>& irl, vect<T>& val, int32_t& info);

  // Whole-vector access.
  virtual void set_vect(StridedView<const T> val, std::optional<int32_t> first = {},
                        std::optional<int32_t> last = {});
  virtual void set_scal(T val, std::optional<int32_t> first = {}, std::optional<int32_t> last = {});
  virtual void zero();
  virtual Array1<T> get_vect(std::optional<int32_t> n = {});
  virtual int32_t get_nrows() const;
  virtual int64_t sizeof_() const;
  virtual std::string_view get_fmt() const;

  // Gathers from and scatters into this container's entries.
  virtual void gthzv(int32_t n, index_view idx, StridedView<T> y);
  virtual void gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y);
  virtual void sctb(int32_t n, index_view idx, StridedView<const T> x, T beta);

  // Host/device hooks.
  virtual bool is_dev() const;
  virtual bool is_host() const;
  virtual bool is_sync() const;
  virtual void sync();
  virtual void set_host();
  virtual void set_dev();
  virtual void set_sync();

  // Settings of the container itself.
  virtual int32_t get_dupl() const;
  virtual void set_dupl(int32_t val = kvl_dupl_def_);
  virtual int32_t get_nrmv() const;
  virtual void set_nrmv(int32_t val);
  virtual bool is_remote_build() const;
  virtual void set_remote_build(int32_t val = kvl_matbld_remote_);

 protected:
  vect_core() = default;
  // Copies are deep: the storage through its own class's clone, the buffers element by element.
  vect_core(const vect_core& o);
  vect_core& operator=(const vect_core& o);
  vect_core(vect_core&&) noexcept = default;
  vect_core& operator=(vect_core&&) noexcept = default;

  vect<T>& self() { return static_cast<vect<T>&>(*this); }
  // A new empty object of mold's class, else of the registered default (null when memory is short).
  static holder from_mold_or_default(const storage* mold);
  // The common steps of the three builds: the old object released, the new one handed to build.
  template <class Build>
  void rebuild(const storage* mold, Build&& build);
};

// ---- Operations of the value containers s d c z ----
template <class T>
class vect_values : public vect_core<T> {
 public:
  using real_type = typename type_traits<T>::real_type;

  virtual T get_entry(int32_t index) const;

  // Reductions over the leading n entries.
  virtual T dot_v(int32_t n, vect<T>& y);
  virtual T dot_a(int32_t n, StridedView<const T> y);
  virtual real_type nrm2std(int32_t n);
  virtual real_type asum(int32_t n);
  virtual real_type amax(int32_t n);
  // 2-norm of the first n entries of w·x (this is x); aux, when given, is the work vector and
  // keeps the products. -1 without w.
  virtual real_type nrm2weight(int32_t n, vect<T>& w, vect<T>* aux = nullptr);
  // The same with the entries masked out where id is zero; info -1 without w.
  virtual real_type nrm2weightmask(int32_t n, vect<T>& w, vect<T>& id, int32_t& info, vect<T>* aux = nullptr);

  // Linear combinations and fused updates (this is y, z or w).
  virtual void axpby_v(int32_t m, T alpha, vect<T>& x, T beta, int32_t& info);
  virtual void axpby_a(int32_t m, T alpha, StridedView<const T> x, T beta, int32_t& info);
  virtual void axpby_v2(int32_t m, T alpha, vect<T>& x, T beta, vect<T>& y, int32_t& info);
  virtual void axpby_a2(int32_t m, T alpha, StridedView<const T> x, T beta, StridedView<const T> y,
                        int32_t& info);
  virtual void upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, vect<T>& x, vect<T>& y, int32_t& info);
  virtual void xyzw(int32_t m, T a, T b, T c, T d, T e, T f, vect<T>& x, vect<T>& y, vect<T>& z, int32_t& info);

  // Element-wise products (this is the result).
  virtual void mlt_v(vect<T>& x, int32_t& info);
  virtual void mlt_a(StridedView<const T> x, int32_t& info);
  virtual void mlt_va(T alpha, vect<T>& x, StridedView<const T> y, T beta, int32_t& info);
  virtual void mlt_av(T alpha, StridedView<const T> x, vect<T>& y, T beta, int32_t& info);
  virtual void mlt_v_2(T alpha, vect<T>& x, vect<T>& y, T beta, int32_t& info,
                       std::optional<std::string_view> conjgx = {}, std::optional<std::string_view> conjgy = {});
  virtual void mlt_a_2(T alpha, StridedView<const T> x, StridedView<const T> y, T beta, int32_t& info);

  // Quotients and reciprocals.
  virtual void div_v(vect<T>& y, int32_t& info);
  virtual void div_v_check(vect<T>& y, int32_t& info, bool flag);
  virtual void div_v2(vect<T>& x, vect<T>& y, int32_t& info);
  virtual void div_v2_check(vect<T>& x, vect<T>& y, int32_t& info, bool flag);
  virtual void div_a2(StridedView<const T> x, StridedView<const T> y, int32_t& info);
  virtual void div_a2_check(StridedView<const T> x, StridedView<const T> y, int32_t& info, bool flag);
  virtual void inv_v(vect<T>& x, int32_t& info);
  virtual void inv_v_check(vect<T>& x, int32_t& info, bool flag);
  virtual void inv_a2(StridedView<const T> x, int32_t& info);
  virtual void inv_a2_check(StridedView<const T> x, int32_t& info, bool flag);

  // Threshold comparison, absolute values, constant shift, scaling.
  virtual void acmp_v2(vect<T>& x, real_type c, int32_t& info);
  virtual void acmp_a2(StridedView<const T> x, real_type c, int32_t& info);
  virtual void absval1();
  // y = |x| entry by entry (this is x); y without storage gets it first.
  virtual void absval2(vect<T>& y);
  virtual void addconst_v2(vect<T>& x, real_type b, int32_t& info);
  virtual void addconst_a2(StridedView<const T> x, real_type b, int32_t& info);
  virtual void scal(T alpha);

 protected:
  vect_values() = default;
  vect_values(const vect_values&) = default;
  vect_values& operator=(const vect_values&) = default;
  vect_values(vect_values&&) noexcept = default;
  vect_values& operator=(vect_values&&) noexcept = default;

 private:
  real_type weighted_norm(int32_t n, vect<T>& w, vect<T>* id, int32_t& info, vect<T>* aux);
};

// ---- Operations of the real value containers s d ----
template <class T>
class vect_real : public vect_values<T> {
 public:
  virtual T minreal(int32_t n);
  virtual T minquotient_v(vect<T>& y, int32_t& info);
  virtual T minquotient_a2(StridedView<const T> y, int32_t& info);
  // this(i) = 1 where x(i) violates the sign constraint coded by c(i), else 0; t false if any.
  virtual void mask_v(vect<T>& c, vect<T>& x, bool& t, int32_t& info);
  virtual void mask_a(StridedView<const T> c, StridedView<const T> x, bool& t, int32_t& info);

 protected:
  vect_real() = default;
  vect_real(const vect_real&) = default;
  vect_real& operator=(const vect_real&) = default;
  vect_real(vect_real&&) noexcept = default;
  vect_real& operator=(vect_real&&) noexcept = default;
};

template <class T>
using vect_layer =
    std::conditional_t<type_traits<T>::is_integer, vect_core<T>,
                       std::conditional_t<type_traits<T>::is_complex, vect_values<T>, vect_real<T>>>;

// ---- The container of a family ----
template <class T>
class vect : public vect_layer<T> {
 public:
  vect() = default;
  vect(const vect&) = default;
  vect& operator=(const vect&) = default;
  vect(vect&&) noexcept = default;
  vect& operator=(vect&&) noexcept = default;

  // A new container whose storage (of the registered default class) is built for n entries,
  // or from a copy of x; without storage when it cannot be created.
  static vect size_const(int32_t n);
  static vect constructor(StridedView<const T> x);
};

// bld_x has no status: true when x came out of it holding exactly the n values given.
template <class T>
bool built_whole(const vect<T>& x, int64_t n) {
  return x.v && x.v->v.allocated() && x.v->v.size() == n;
}

KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, vect_core)
KVL_FOR_EACH_TYPE(KVL_EXTERN_CLASS, vect)
KVL_FOR_EACH_VALUE_TYPE(KVL_EXTERN_CLASS, vect_values)
KVL_FOR_EACH_REAL_TYPE(KVL_EXTERN_CLASS, vect_real)

}  // namespace kvl

// The per-letter container names and the module functions size_const and constructor.
KVL_FOR_EACH_TYPE(KVL_VECT_FAMILY_NAMES, vect)
