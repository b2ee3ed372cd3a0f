// Products and triangular solves of the 4-byte sparse matrix containers over s d c z: the
// refusals (1121 before 1124), optional arguments reaching the storage as given, the storage's
// records left newest, and results that are the storage's own bit for bit, from COO and TFMT
// (CSR once it has its own products and solves). The 8-byte containers have none.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "tests/base/modules/serial/spmat_ops_test_support.hpp"

namespace {

using namespace spmat_test;

// Runs products and triangular solves through the container and again on the storage it holds,
// from equal inputs, and requires equal results and equal info. What equality cannot show is left
// to probe, a storage class that notes each call reaching it: which optional arguments arrived,
// and that refused calls never got there. The failure tests use the recorded name to tell the
// container's refusals, which begin with kvl_, from those of the storage.
template <class M>
struct SpmatProduct : SpmatTest {};
TYPED_TEST_SUITE(SpmatProduct, NarrowMembers);

// The 8-byte containers offer no product or solve.
template <class V>
constexpr bool has_products =
    requires(const kvl::spmat<V, int64_t>& a, std::span<const V> x, std::span<V> y, int32_t& info) {
      // Only csmv is asked for; it stands for the whole group.
      a.csmv(V(1), x, V(0), y, info);
    };
static_assert(!has_products<float> && !has_products<double> && !has_products<std::complex<float>> &&
              !has_products<std::complex<double>>);
// The same expression must compile with 4-byte indices. Otherwise a mistake in it would make
// has_products false everywhere and the assertion above would hold for the wrong reason.
static_assert(requires(const kvl::spmat<double, int32_t>& a, std::span<const double> x, std::span<double> y,
                       int32_t& info) { a.csmv(1.0, x, 0.0, y, info); });

// A COO class that notes which optional arguments reach it, then runs COO's own operation.
template <class V>
class probe : public kvl::sparse_format<probe<V>, kvl::coo_sparse_mat<V, int32_t>> {
  using coo = kvl::coo_sparse_mat<V, int32_t>;
  using base = kvl::base_mat_width<V, int32_t>;

 public:
  // One noted call. For the scaling vector only its presence is kept, not its values; the
  // defaulted comparison lets a whole list be checked at once.
  struct call {
    std::string op;
    std::optional<char> trans, scale;
    bool d = false;
    bool operator==(const call&) const = default;
  };
  // Static, so one list is shared by all probes of a value type and outlives the objects; probed()
  // must empty it before a test counts on it.
  static inline std::vector<call> calls;

  void csmv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info,
            std::optional<char> trans = {}) const override {
    // Noted before the work is done, so a call that then fails is in the list too.
    calls.push_back({"csmv", trans, {}, false});
    coo::csmv(alpha, x, beta, y, info, trans);
  }
  void csmm(V alpha, kvl::MatView<const V> x, V beta, kvl::MatView<V> y, int32_t& info,
            std::optional<char> trans = {}) const override {
    calls.push_back({"csmm", trans, {}, false});
    coo::csmm(alpha, x, beta, y, info, trans);
  }
  // The base version does its work through the virtual csmv, which lands in this class again: one
  // vect_mv leaves two notes, its own and then a csmv with the same letter.
  void vect_mv(V alpha, kvl::base_vect<V>& x, V beta, kvl::base_vect<V>& y, int32_t& info,
               std::optional<char> trans = {}) const override {
    calls.push_back({"vect_mv", trans, {}, false});
    base::vect_mv(alpha, x, beta, y, info, trans);
  }
  void cssv(V alpha, std::span<const V> x, V beta, std::span<V> y, int32_t& info, std::optional<char> trans = {},
            std::optional<char> scale = {}, std::optional<std::span<const V>> d = {}) const override {
    calls.push_back({"cssv", trans, scale, d.has_value()});
    base::cssv(alpha, x, beta, y, info, trans, scale, d);
  }
  void cssm(V alpha, kvl::MatView<const V> x, V beta, kvl::MatView<V> y, int32_t& info,
            std::optional<char> trans = {}, std::optional<char> scale = {},
            std::optional<std::span<const V>> d = {}) const override {
    calls.push_back({"cssm", trans, scale, d.has_value()});
    base::cssm(alpha, x, beta, y, info, trans, scale, d);
  }
  // Unlike vect_mv, this leaves a single note, as the base version does not come back through the
  // overridden cssv.
  void vect_cssv(V alpha, kvl::base_vect<V>& x, V beta, kvl::base_vect<V>& y, int32_t& info,
                 std::optional<char> trans = {}, std::optional<char> scale = {},
                 kvl::base_vect<V>* d = nullptr) const override {
    calls.push_back({"vect_cssv", trans, scale, d != nullptr});
    base::vect_cssv(alpha, x, beta, y, info, trans, scale, d);
  }
};

// A 4 x 4 matrix with its diagonal stored.
template <class I>
Entries<I> four() {
  // Entries (1,3) and (2,4) lie above the diagonal, so the matrix counts as general until tril
  // drops them, leaving seven entries. The diagonal 2, 4, 8, 16 has no zero to stop a solve, and
  // dividing by powers of two is exact.
  return {{1, 1, 2}, {1, 3, 1}, {2, 1, -1}, {2, 2, 4}, {2, 4, 3}, {3, 2, 5}, {3, 3, 8}, {4, 1, 1}, {4, 4, 16}};
}

// a holds the lower triangle of four() in a probe, its record of calls empty.
template <class M>
void probed(typename M::mat& a) {
  using V = typename M::value;
  build(a, 4, 4, four<typename M::index>());
  int32_t info = -1;
  // The container is source and destination at once; the triangle replaces the full matrix.
  a.tril(a, info);
  ASSERT_EQ(info, 0);
  auto p = std::make_unique<probe<V>>();
  // Both sides are seen as plain COO, so the assignment copies the matrix and its state while the
  // object stays a probe. The cast is unchecked: it relies on the storage being COO at this point.
  static_cast<typename M::coo&>(*p) = static_cast<const typename M::coo&>(*a.a);
  a.a = std::move(p);
  // Clears what earlier tests of the same value type noted.
  probe<V>::calls.clear();
}

// In complex members each value gets an imaginary part of im times its real part, so 2 becomes 2 +
// 1i by default and 7 with im = -1 becomes 7 - 7i. Real members ignore im.
template <class V>
std::vector<V> values(std::initializer_list<double> re, double im = 0.5) {
  std::vector<V> v;
  for (double x : re) {
    if constexpr (kvl::type_traits<V>::is_complex)
      v.push_back(V(static_cast<typename V::value_type>(x), static_cast<typename V::value_type>(x * im)));
    else
      v.push_back(static_cast<V>(x));
  }
  return v;
}

template <class V>
kvl::vect<V> vect_of(const std::vector<V>& v) {
  kvl::vect<V> x;
  x.bld_x(kvl::StridedView<const V>(v.data(), static_cast<int64_t>(v.size())));
  return x;
}

// Needs a vector with a base vector, as x.v is dereferenced without a test.
template <class V>
std::vector<V> values_of(const kvl::vect<V>& x) {
  return std::vector<V>(x.v->v.data(), x.v->v.data() + x.v->v.size());
}

// Every form on the container and on its storage directly, from the same y: the same y and info.
template <class M>
void same_as_storage(const typename M::mat& a, bool solves) {
  using V = typename M::value;
  const auto x = values<V>({1, -2, 3, 0.25}), y0 = values<V>({7, 8, 9, 10}, -1), d = values<V>({2, 0.5, -1, 4});
  const auto& s = *a.a;
  // alpha is 1.5 + 0.75i in complex members. A nonzero beta makes the result depend on the old y,
  // so both sides must start from y0 each time.
  const V alpha = values<V>({1.5})[0], beta = V(0.5);
  // An absent letter, and letters in upper and lower case, all have to be treated alike by
  // container and storage.
  for (std::optional<char> t : {std::optional<char>(), std::optional<char>('N'), std::optional<char>('t'),
                                std::optional<char>('C')}) {
    SCOPED_TRACE(std::string("trans ") + (t ? std::string(1, *t) : "absent"));
    auto y = y0, ys = y0;
    int32_t info = -1, sinfo = -1;
    a.csmv(alpha, x, beta, y, info, t);
    s.csmv(alpha, x, beta, ys, sinfo, t);
    EXPECT_EQ(info, sinfo);
    EXPECT_EQ(y, ys);
    // Two columns, the second twice the first.
    std::vector<V> xx = x, yy = y0;
    for (const V& v : x) xx.push_back(V(2) * v);
    for (const V& v : y0) yy.push_back(V(2) * v);
    auto yys = yy;
    // The view is 4 rows by 2 columns over one run of eight values, so the second column starts at
    // the fifth.
    a.csmm(alpha, kvl::MatView<const V>(xx.data(), 4, 2), beta, kvl::MatView<V>(yy.data(), 4, 2), info, t);
    s.csmm(alpha, kvl::MatView<const V>(xx.data(), 4, 2), beta, kvl::MatView<V>(yys.data(), 4, 2), sinfo, t);
    EXPECT_EQ(info, sinfo);
    EXPECT_EQ(yy, yys);
    // Vectors are passed as non-const references, so container and storage each get their own set
    // and neither can disturb the other's input.
    auto xv = vect_of(x), yv = vect_of(y0), xs = vect_of(x), ysv = vect_of(y0);
    a.csmv_v(alpha, xv, beta, yv, info, t);
    s.vect_mv(alpha, *xs.v, beta, *ysv.v, sinfo, t);
    EXPECT_EQ(info, sinfo);
    EXPECT_EQ(values_of(yv), values_of(ysv));
    // A solve needs a triangular matrix, so callers with a general one pass false and stop here.
    if (!solves) continue;
    for (std::optional<char> side : {std::optional<char>(), std::optional<char>('R')}) {
      SCOPED_TRACE(std::string("scale ") + (side ? "R" : "absent"));
      for (bool with_d : {false, true}) {
        const std::optional<std::span<const V>> dd = with_d ? std::optional<std::span<const V>>(d) : std::nullopt;
        y = y0, ys = y0;
        a.cssv(alpha, x, beta, y, info, t, side, dd);
        s.cssv(alpha, x, beta, ys, sinfo, t, side, dd);
        // Equal failures would also compare equal, so success is required outright before the
        // results are compared.
        EXPECT_EQ(info, 0);
        EXPECT_EQ(sinfo, 0);
        EXPECT_EQ(y, ys);
        // Assigning y0 also shrinks both arrays from the eight values of the two-column product to
        // the four of a single column.
        yy = y0, yys = y0;
        a.cssm(alpha, kvl::MatView<const V>(x.data(), 4, 1), beta, kvl::MatView<V>(yy.data(), 4, 1), info, t, side,
               dd);
        s.cssm(alpha, kvl::MatView<const V>(x.data(), 4, 1), beta, kvl::MatView<V>(yys.data(), 4, 1), sinfo, t,
               side, dd);
        EXPECT_EQ(info, sinfo);
        EXPECT_EQ(yy, yys);
        auto dv = vect_of(d), dsv = vect_of(d);
        xv = vect_of(x), yv = vect_of(y0), xs = vect_of(x), ysv = vect_of(y0);
        a.cssv_v(alpha, xv, beta, yv, info, t, side, with_d ? &dv : nullptr);
        // The container takes a pointer to a vector and the storage a pointer to its base vector;
        // null means no scaling in both.
        s.vect_cssv(alpha, *xs.v, beta, *ysv.v, sinfo, t, side, with_d ? dsv.v.get() : nullptr);
        EXPECT_EQ(info, sinfo);
        EXPECT_EQ(values_of(yv), values_of(ysv));
      }
    }
  }
  // No form may have left a record, which also rules out products that failed alike on both sides.
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatProduct, WithoutAMatrixEachFormIs1121AndYKeepsItsValues) {
  using M = TypeParam;
  using V = typename M::value;
  using mat = typename M::mat;
  struct row {
    std::string name;
    std::function<void(const mat&, std::vector<V>& y, int32_t&)> op;
  };
  const auto x = values<V>({1, 2});
  // The vector forms record the same names as the array forms, kvl_csmv and kvl_cssv, so the names
  // repeat in this table.
  const std::vector<row> rows = {
      {"kvl_csmv", [&](const mat& c, auto& y, int32_t& info) { c.csmv(V(1), x, V(0), y, info); }},
      {"kvl_csmm",
       [&](const mat& c, auto& y, int32_t& info) {
         c.csmm(V(1), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(y.data(), 2, 1), info);
       }},
      {"kvl_csmv",
       [&](const mat& c, auto& y, int32_t& info) {
         kvl::vect<V> xv, yv;  // no base vectors either: the matrix is tested first
         c.csmv_v(V(1), xv, V(0), yv, info);
         // A second call with real vectors gives something to read back: y can only be checked for
         // change if it had values to lose. It also means this row leaves two records.
         auto xf = vect_of(x), yf = vect_of(y);
         c.csmv_v(V(1), xf, V(0), yf, info, 'T');
         y = values_of(yf);
       }},
      {"kvl_cssv", [&](const mat& c, auto& y, int32_t& info) { c.cssv(V(1), x, V(0), y, info, 'N', 'L', x); }},
      {"kvl_cssm",
       [&](const mat& c, auto& y, int32_t& info) {
         c.cssm(V(1), kvl::MatView<const V>(x.data(), 2, 1), V(0), kvl::MatView<V>(y.data(), 2, 1), info);
       }},
      {"kvl_cssv",
       [&](const mat& c, auto& y, int32_t& info) {
         kvl::vect<V> xv, yv, dv;
         c.cssv_v(V(1), xv, V(0), yv, info, {}, {}, &dv);
         auto xf = vect_of(x), yf = vect_of(y);
         c.cssv_v(V(1), xf, V(0), yf, info);
         y = values_of(yf);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const mat c;
    auto y = values<V>({5, 6});
    int32_t info = -1;
    r.op(c, y, info);
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    const auto got = records();
    ASSERT_FALSE(got.empty());
    // Some rows make two calls, so every record is checked instead of expecting exactly one.
    for (const auto& g : got) EXPECT_EQ(g, (std::pair<int32_t, std::string>{kvl_err_invalid_mat_state_, r.name}));
    EXPECT_EQ(y, values<V>({5, 6}));
  }
}

TYPED_TEST(SpmatProduct, AVectorWithoutBaseVectorIs1124AndNothingIsCalled) {
  using M = TypeParam;
  using V = typename M::value;
  typename M::mat a;
  // The matrix itself is valid here, so the refusal must come from the vectors, and the probe can
  // show that the storage was not reached.
  probed<M>(a);
  int32_t info = -1;
  const auto x = values<V>({1, 2, 3, 4}), y0 = values<V>({5, 6, 7, 8});
  struct row {
    std::string what, name;
    std::function<void(int32_t&)> op;
  };
  const std::vector<row> rows = {
      {"csmv_v, y without", "kvl_csmv",
       [&](int32_t& info) {
         auto xv = vect_of(x);
         kvl::vect<V> yv;
         a.csmv_v(V(1), xv, V(0), yv, info);
       }},
      {"csmv_v, x without", "kvl_csmv",
       [&](int32_t& info) {
         kvl::vect<V> xv;
         auto yv = vect_of(y0);
         a.csmv_v(V(1), xv, V(0), yv, info);
         // The vector that is present must keep its values, even though beta is 0 and a product
         // that ran would overwrite them.
         EXPECT_EQ(values_of(yv), y0);
       }},
      {"cssv_v, d without", "kvl_cssv",
       [&](int32_t& info) {
         auto xv = vect_of(x), yv = vect_of(y0);
         // A pointer to a vector without a base vector is an error, unlike a null pointer, which
         // means that d was not given.
         kvl::vect<V> dv;
         a.cssv_v(V(1), xv, V(0), yv, info, {}, {}, &dv);
         EXPECT_EQ(values_of(yv), y0);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    info = -1;
    r.op(info);
    EXPECT_EQ(info, kvl_err_invalid_vect_state_);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_vect_state_, r.name}}));
  }
  EXPECT_TRUE(probe<V>::calls.empty());
}

TYPED_TEST(SpmatProduct, OptionalArgumentsReachTheStorageAsGiven) {
  using M = TypeParam;
  using V = typename M::value;
  using call = typename probe<V>::call;
  typename M::mat a;
  probed<M>(a);
  int32_t info = -1;
  const auto x = values<V>({1, 2, 3, 4}), d = values<V>({1, 1, 2, 2});
  auto y = values<V>({0, 0, 0, 0});
  auto xv = vect_of(x), yv = vect_of(y), dv = vect_of(d);
  const kvl::MatView<const V> xm(x.data(), 4, 1);
  // This view writes into y itself, so y must keep its size while ym is in use.
  const kvl::MatView<V> ym(y.data(), 4, 1);
  // The calls mix absent and given letters, in both cases, so a default filled in or a letter
  // changed by the container would show. In cssm the trans letter is absent but the scale letter
  // is given, which catches arguments moved by one place.
  a.csmv(V(1), x, V(0), y, info);
  a.csmv(V(1), x, V(0), y, info, 'c');
  a.csmm(V(1), xm, V(0), ym, info);
  a.csmv_v(V(1), xv, V(0), yv, info, 't');
  a.cssv(V(1), x, V(0), y, info);
  a.cssv(V(1), x, V(0), y, info, 'n', 'r', d);
  a.cssm(V(1), xm, V(0), ym, info, {}, 'l', d);
  a.cssv_v(V(1), xv, V(0), yv, info);
  a.cssv_v(V(1), xv, V(0), yv, info, 'T', {}, &dv);
  EXPECT_EQ(info, 0);
  // vect_mv hands its letter on to csmv.
  const std::vector<call> want = {{"csmv", {}, {}, false},    {"csmv", 'c', {}, false},   {"csmm", {}, {}, false},
                                  {"vect_mv", 't', {}, false}, {"csmv", 't', {}, false},   {"cssv", {}, {}, false},
                                  {"cssv", 'n', 'r', true},    {"cssm", {}, 'l', true},    {"vect_cssv", {}, {}, false},
                                  {"vect_cssv", 'T', {}, true}};
  // Nine calls give ten notes, because csmv_v appears as vect_mv and again as csmv.
  EXPECT_EQ(probe<V>::calls, want);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatProduct, ResultsAreTheStoragesOwnFromCooAndTfmt) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat a, l;
  hold<M>(a, kind::coo, 4, 4, four<I>());
  int32_t info = -1;
  // The triangle goes into l and a stays general, so products are tried on both and solves on l
  // alone.
  a.tril(l, info);
  ASSERT_EQ(info, 0);
  {
    SCOPED_TRACE("COO");
    same_as_storage<M>(a, false);
    same_as_storage<M>(l, true);
  }
  {
    SCOPED_TRACE("TFMT: its own product");
    hold<M>(a, kind::tfmt, 4, 4, four<I>());
    using V = typename M::value;
    const auto x = values<V>({1, -2, 3, 0.25});
    for (std::optional<char> t : {std::optional<char>(), std::optional<char>('T')}) {
      auto y = values<V>({1, 1, 1, 1}), ys = y;
      int32_t sinfo = -1;
      // Both start from ones with beta 3, so a lost or doubled beta term would show as a
      // difference.
      a.csmv(V(2), x, V(3), y, info, t);
      a.a->csmv(V(2), x, V(3), ys, sinfo, t);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(y, ys);
    }
  }
}

TYPED_TEST(SpmatProduct, ProductsFromCsr) {
  SPMAT_NEEDS_CSR_OWN(TypeParam, csmv);
  SPMAT_NEEDS_CSR_OWN(TypeParam, csmm);
  using M = TypeParam;
  typename M::mat a;
  hold<M>(a, kind::csr, 4, 4, four<typename M::index>());
  // The full matrix is not triangular, so the solves are left out.
  same_as_storage<M>(a, false);
}

TYPED_TEST(SpmatProduct, SolvesFromCsr) {
  SPMAT_NEEDS_CSR_OWN(TypeParam, csmv);
  SPMAT_NEEDS_CSR_OWN(TypeParam, csmm);
  SPMAT_NEEDS_CSR_OWN(TypeParam, inner_cssv);
  // The solves are guarded by the inner routines, while same_as_storage also runs the products
  // first, hence the guards on csmv and csmm.
  SPMAT_NEEDS_CSR_OWN(TypeParam, inner_cssm);
  using M = TypeParam;
  typename M::mat a, l;
  hold<M>(a, kind::coo, 4, 4, four<typename M::index>());
  int32_t info = -1;
  a.tril(l, info);  // the lower triangle in COO, then in CSR
  l.cscnv_ip(info, "CSR");
  ASSERT_EQ(info, 0);
  same_as_storage<M>(l, true);
}

TYPED_TEST(SpmatProduct, ConjugateTransposeIsTheTransposeInRealMembers) {
  using M = TypeParam;
  using V = typename M::value;
  // The skip returns at run time; the lines below are still compiled for complex members and must
  // stay valid for them.
  if constexpr (kvl::type_traits<V>::is_complex) GTEST_SKIP() << "complex: \"C\" conjugates";
  typename M::mat a;
  hold<M>(a, kind::coo, 4, 4, four<typename M::index>());
  const auto x = values<V>({1, -2, 3, 0.25});
  auto yc = values<V>({1, 2, 3, 4}), yt = yc;
  int32_t info = -1;
  // For the first component, column 1 gives 2*1 + (-1)*(-2) + 1*0.25 = 4.25, then 1.5*4.25 + 0.5*1
  // = 6.875. The untransposed product would give 1.5*5 + 0.5 = 8, so the two cannot be confused.
  a.csmv(V(1.5), x, V(0.5), yc, info, 'C');
  a.csmv(V(1.5), x, V(0.5), yt, info, 'T');
  EXPECT_EQ(yc, yt);
  EXPECT_EQ(info, 0);
}

TYPED_TEST(SpmatProduct, TheStoragesRecordsAreNewest) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat a;
  build(a, 4, 4, four<I>());  // build state: not assembled
  const auto x = values<V>({1, 2, 3, 4});
  auto y = values<V>({5, 6, 7, 8});
  int32_t info = -1;
  a.csmv(V(1), x, V(0), y, info);
  // A missing matrix gives this same code, so only the recorded name shows that the storage
  // refused, not the container.
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  // A single record under another name means the container added none of its own on top.
  EXPECT_NE(r[0].second, "kvl_csmv");
  EXPECT_EQ(y, values<V>({5, 6, 7, 8}));
  a.cscnv_ip(info, "COO");
  ASSERT_EQ(info, 0);
  // Two places for four rows: the storage finds y too short, and the container passes its code on.
  a.csmv(V(1), x, V(0), std::span<V>(y.data(), 2), info);
  EXPECT_EQ(info, kvl_err_input_asize_small_i_);
  r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].second, "kvl_csmv");
  a.cssv(V(1), x, V(0), y, info);  // not triangular
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  r = records();
  ASSERT_FALSE(r.empty());
  // The storage may leave several records on the way out of a solve, so each one is checked and
  // their number is left open.
  for (const auto& g : r) EXPECT_NE(g.second, "kvl_cssv");
}

}  // namespace
