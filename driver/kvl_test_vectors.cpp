// The input vector files of the dot-product test.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"
#include "korvel/driver/kvl_test_utils.hpp"
#include "korvel/util/kvl_mmio.hpp"

namespace {

// A fixed engine with the standard's default seed and a conversion of its own to [0, 1):
// the same numbers in every run and with every standard library.
class Uniform {
 public:
  double operator()() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

 private:
  std::mt19937_64 engine_{};
};

void write_pair(const kvl::Array1<double>& x, const kvl::Array1<double>& y, int k, const char* header) {
  const std::string xfile = "vectors/x" + std::to_string(k) + ".mtx";
  const std::string yfile = "vectors/y" + std::to_string(k) + ".mtx";
  int32_t info = 0;
  // A file that cannot be written has its message from the writer; the others are written.
  mm_dvet1_write(x, header, info, {.filename = xfile});
  mm_dvet1_write(y, header, info, {.filename = yfile});
}

}  // namespace

void kvl_test_generate_input_vectors(int32_t n) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing folder is reused; when it cannot be made, every writer reports its file.
  if (!fs::is_directory("vectors", ec)) fs::create_directory("vectors", ec);

  const int64_t len = std::max<int32_t>(n, 0);
  kvl::Array1<double> x, y;
  for (kvl::Array1<double>* a : {&x, &y}) {
    if (kvl::alloc_fault::take_failure() || !a->allocate(len)) {
      kvl::vect_alloc_stop(static_cast<std::size_t>(len) * sizeof(double));
    }
  }
  Uniform uniform;
  for (int64_t i = 0; i < len; ++i) x[i] = uniform();
  for (int64_t i = 0; i < len; ++i) y[i] = uniform();
  write_pair(x, y, 1, "Positive vector");

  for (int64_t i = 0; i < len; ++i) {
    x[i] = -x[i];
    y[i] = -y[i];
  }
  write_pair(x, y, 2, "Negative vector");

  for (int64_t i = 0; i < len; ++i) {
    x[i] = -x[i] - 0.5;
    y[i] = -y[i] - 0.5;
  }
  write_pair(x, y, 3, "Random vector");

  std::fill_n(x.data(), len, 0.0);
  std::fill_n(y.data(), len, 0.0);
  write_pair(x, y, 4, "Null vector");
}
