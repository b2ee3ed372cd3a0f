// The test kernel on every process count, against dot products formed here from the texts of
// the vector files (the entries a block distribution of n / np rows covers: 99999 on three
// processes), and the steps it skips when a vector cannot be distributed.
#include "korvel/driver/kvl_gedot_real_kernel.hpp"

#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/driver/kvl_test_utils.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/driver/driver_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

namespace fs = kvl_drv_test::fs;
constexpr int32_t n = 100000;

// The vector files of this process count, written once by process 0 in a folder of their own
// (the names are relative, so that they fit the kernel's 64 characters).
std::string vectors_dir() {
  static const std::string dir = [] {
    const std::string rel = "scratch/gedot_kernel_np" + std::to_string(coll_np());
    if (coll_rank() == 0) {
      const fs::path abs = kvl_drv_test::fresh_dir("gedot_kernel_np" + std::to_string(coll_np()));
      const fs::path back = fs::current_path();
      fs::current_path(abs);
      kvl_test_generate_input_vectors(n);
      fs::current_path(back);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    return rel;
  }();
  return dir;
}

std::string file_of(char v, int k) { return vectors_dir() + "/vectors/" + v + std::to_string(k) + ".mtx"; }
kvl::FixedText<64> name64(const std::string& s) { return kvl::FixedText<64>(s); }

// The values of a file, converted from their texts in the precision T.
template <class T>
std::vector<T> values_of(const std::string& file) {
  std::vector<T> v;
  const std::vector<std::string> lines = kvl_drv_test::lines_of(kvl_drv_test::read_file(file));
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if constexpr (std::is_same_v<T, float>) {
      v.push_back(std::strtof(lines[i].c_str(), nullptr));
    } else {
      v.push_back(std::strtod(lines[i].c_str(), nullptr));
    }
  }
  return v;
}

// The product of the first m entries, and the bound of the rounding errors of any order of
// summation in T's precision: gamma(m + np) * sum |x y|.
struct Reference {
  long double dot = 0, bound = 0;
};
template <class T>
Reference reference(const std::vector<T>& x, const std::vector<T>& y, int64_t m, int np) {
  Reference r;
  long double abs_sum = 0;
  for (int64_t i = 0; i < m; ++i) {
    const long double p = static_cast<long double>(x[i]) * static_cast<long double>(y[i]);
    r.dot += p;
    abs_sum += std::fabs(p);
  }
  const long double u = std::numeric_limits<T>::epsilon() / 2;
  const long double k = static_cast<long double>(m + np);
  r.bound = k * u / (1 - k * u) * abs_sum;
  return r;
}

// True when every process holds the same bits.
template <class T>
bool same_everywhere(T v) {
  double lo = static_cast<double>(v), hi = lo;
  MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return lo == hi || (std::isnan(lo) && std::isnan(hi));
}

struct GedotKernel : kvl_test::ErrorStateTest {};

TEST_F(GedotKernel, AgreesWithProductsFormedFromTheFiles) {
  const int np = coll_np();
  const int64_t used = static_cast<int64_t>(n / np) * np;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      SCOPED_TRACE("x" + std::to_string(i) + " y" + std::to_string(j));
      float s[2];
      double d[2];
      for (int m = 0; m < 2; ++m) {
        s[m] = std::numeric_limits<float>::quiet_NaN();
        d[m] = std::numeric_limits<double>::quiet_NaN();
        kvl_gedot_real_kernel(name64(file_of('x', i)), name64(file_of('y', j)), n, coll_ctxt(), m == 0, s[m], d[m]);
        EXPECT_TRUE(same_everywhere(s[m])) << m;
        EXPECT_TRUE(same_everywhere(d[m])) << m;
      }
      // Both modes sum the same local parts with one all-reduce.
      EXPECT_EQ(s[0], s[1]);
      EXPECT_EQ(d[0], d[1]);
      if (coll_rank() != 0) continue;
      const Reference rs = reference(values_of<float>(file_of('x', i)), values_of<float>(file_of('y', j)), used, np);
      const Reference rd =
          reference(values_of<double>(file_of('x', i)), values_of<double>(file_of('y', j)), used, np);
      EXPECT_LE(std::fabs(static_cast<long double>(s[0]) - rs.dot), rs.bound) << s[0] << " " << double(rs.dot);
      EXPECT_LE(std::fabs(static_cast<long double>(d[0]) - rd.dot), rd.bound) << d[0] << " " << double(rd.dot);
      if (i == 4 || j == 4) {
        EXPECT_EQ(s[0], 0.0f);
        EXPECT_EQ(d[0], 0.0);
      }
    }
  }
}

// A vector file that cannot be read leaves process 0's array empty: the scatter of that
// operand fails, its message goes to the output unit, the products are skipped and the
// results keep their values. One process, error action "return".
TEST_F(GedotKernel, ScatterFailureSkipsToTheRelease) {
  if (coll_np() != 1) GTEST_SKIP() << "one process";
  const std::string missing = vectors_dir() + "/vectors/none.mtx";
  struct Case {
    std::string x, y, message;
  };
  const Case cases[] = {
      {missing, file_of('y', 1), "Error in kvl_scatter to populate single precision x data structure\n"},
      {file_of('x', 1), missing, "Error in kvl_scatter to populate single precision y data structure\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    float s = 7.0f;
    double d = 7.0;
    std::string out;
    kvl_test::stderr_of([&] {
      out = kvl_drv_test::stdout_of([&] { kvl_gedot_real_kernel(name64(c.x), name64(c.y), n, coll_ctxt(), true, s, d); });
    });
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(s, 7.0f);
    EXPECT_EQ(d, 7.0);
    EXPECT_GT(kvl_get_numerr(), 0);
    kvl_clean_errstack();
  }
}

}  // namespace
