// Container forms of the Matrix Market vector files: what the reader builds (and leaves alone),
// a build that fails, and the writer's host copy.
#include <typeinfo>

#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "tests/util/mmio_test_support.hpp"

namespace {

using mmio_test::header_line;
using mmio_test::vector_file;

// Storage whose newer values live "on the device" until sync() brings them to the host.
template <class T>
struct device_vect : kvl::base_vect<T> {
  using holder = typename kvl::base_vect<T>::holder;
  std::vector<T> device;
  holder make_empty() const override {
    if (kvl::alloc_fault::take_failure()) return nullptr;
    return holder(new device_vect);
  }
  holder clone() const override { return holder(new device_vect(*this)); }
  bool is_dev() const override { return !device.empty(); }
  void sync() override {
    for (std::size_t i = 0; i < device.size(); ++i) this->v[static_cast<int64_t>(i)] = device[i];
    device.clear();
  }
};

template <class T>
class VectFiles : public mmio_test::MmFiles {
 protected:
  void SetUp() override {
    MmFiles::SetUp();
    kvl_test::reset_error_state();
  }
  void TearDown() override {
    kvl::vect_defaults<T>::clear();
    kvl_test::reset_error_state();
    MmFiles::TearDown();
  }
  static void read(kvl::vect<T>& b, int32_t& info, const kvl::mm::unit_args& u) {
    if constexpr (std::is_same_v<T, double>) {
      mm_dvect_read(b, info, u);
    } else {
      mm_svect_read(b, info, u);
    }
  }
  static void write(kvl::vect<T>& b, std::string_view h, int32_t& info, const kvl::mm::unit_args& u) {
    if constexpr (std::is_same_v<T, double>) {
      mm_dvect_write(b, h, info, u);
    } else {
      mm_svect_write(b, h, info, u);
    }
  }
  // A container holding the values 9, 9 in plain storage.
  static kvl::vect<T> nines() {
    kvl::vect<T> b;
    const T v[2] = {9, 9};
    b.bld_x(kvl::StridedView<const T>(v, 2));
    return b;
  }
  static std::vector<T> entries(const kvl::vect<T>& b) { return {b.v->v.begin(), b.v->v.end()}; }
};

using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VectFiles, Reals);

TYPED_TEST(VectFiles, ReadBuildsTheDefaultStorage) {
  using T = TypeParam;
  const std::string p = this->put("v.mtx", vector_file({"1.5", "-2", "0.25"}));
  kvl::vect<T> b;
  b.v.reset(new device_vect<T>);  // the old storage's class is not kept
  int32_t info = 1;
  TestFixture::read(b, info, {.filename = p});
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b.v);
  EXPECT_EQ(typeid(*b.v), typeid(kvl::base_vect<T>));
  EXPECT_EQ(TestFixture::entries(b), (std::vector<T>{1.5, -2, 0.25}));

  kvl::vect_defaults<T>::set(device_vect<T>());
  TestFixture::read(b, info, {.filename = p});
  ASSERT_EQ(info, 0);
  EXPECT_EQ(typeid(*b.v), typeid(device_vect<T>));

  // "0 1": storage with no entries.
  const std::string e = this->put("e.mtx", header_line + "0 1\n");
  TestFixture::read(b, info, {.filename = e});
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b.v);
  EXPECT_EQ(b.get_nrows(), 0);
}

// Failures and headers that are accepted but not read leave the container as it was.
TYPED_TEST(VectFiles, ReadLeavesTheContainerAlone) {
  using T = TypeParam;
  const struct {
    const char* what;
    std::string text;
    int32_t info;
  } cases[] = {
      {"symmetric", "%%MatrixMarket matrix array real symmetric\n2 1\n1\n2\n", 0},
      {"complex", "%%MatrixMarket matrix array complex general\n2 1\n1\n2\n", 0},
      {"coordinate", "%%MatrixMarket matrix coordinate real general\n2 1\n1\n2\n", -3},
      {"truncated", header_line + "3 1\n1\n", -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = this->put("v.mtx", c.text);
    kvl::vect<T> b = TestFixture::nines();
    int32_t info = 5;
    kvl_test::stderr_of([&] { TestFixture::read(b, info, {.filename = p}); });
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(TestFixture::entries(b), (std::vector<T>{9, 9}));
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  kvl::vect<T> none;
  int32_t info = 0;
  kvl_test::stderr_of([&] { TestFixture::read(none, info, {.filename = this->path("missing.mtx")}); });
  EXPECT_EQ(info, -1);
  EXPECT_FALSE(none.v);
}

// A build that cannot create the storage (second allocation) or its entries (third) is 4010
// naming the build, above the storage's own record when it has one.
TYPED_TEST(VectFiles, FailedBuildIsReported) {
  using T = TypeParam;
  const std::string p = this->put("v.mtx", vector_file({"1", "2"}));
  const std::string name = std::string("mm_") + kvl::type_traits<T>::letter + "vect_read";
  const std::string callee = std::string(1, kvl::type_traits<T>::letter) + "_vect_bld_x";
  for (int64_t ok_before : {1, 2}) {
    SCOPED_TRACE(ok_before);
    kvl_test::reset_error_state();
    kvl::vect<T> b;
    int32_t info = 0;
    kvl::vect_defaults<T>::get();  // the slot filled before allocations start to fail
    kvl::alloc_fault::arm(ok_before);
    TestFixture::read(b, info, {.filename = p});
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    if (ok_before == 1) {
      EXPECT_EQ(recs.size(), 1u);
    } else {
      EXPECT_EQ(recs.back().code, 4025);  // the storage's failed allocation
    }
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].name, name);
    EXPECT_EQ(recs[0].text, callee);
    EXPECT_FALSE(kvl::io::is_open(99));
  }
}

TYPED_TEST(VectFiles, WriteSyncsAndWritesTheEntries) {
  using T = TypeParam;
  kvl::vect<T> b;
  b.v.reset(new device_vect<T>);
  const T host[3] = {0, 0, 0};
  b.v->bld_x(kvl::StridedView<const T>(host, 3));
  static_cast<device_vect<T>&>(*b.v).device = {0.5, -1, 2};
  const std::string p = this->path("w.mtx");
  int32_t info = 1;
  TestFixture::write(b, "from a container", info, {.iunit = 20, .filename = p});
  ASSERT_EQ(info, 0);
  EXPECT_FALSE(kvl::io::is_open(20));
  EXPECT_EQ(this->contents(p), header_line +
                                   "% from a container\n% \n 3 1\n"
                                   "  5.000000000000000000E-01\n"
                                   " -1.000000000000000000E+00\n"
                                   "  2.000000000000000000E+00\n");

  // No storage: nothing written, status 0.
  kvl::vect<T> none;
  const std::string q = this->path("none.mtx");
  info = 1;
  TestFixture::write(none, "x", info, {.filename = q});
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(std::filesystem::exists(q));
}

}  // namespace
