// The library's side of the interchange check with SciPy:
//   mm_interchange generate         writes the test program's eight vector files in vectors/
//   mm_interchange read FILE OUT    reads FILE with mm_dvet_read and writes its values to OUT
//                                   as raw doubles; exit status 1 when the reader fails
#include <cstdio>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/driver/kvl_test_utils.hpp"
#include "korvel/util/kvl_mmio.hpp"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "generate" && argc == 2) {
    kvl_test_generate_input_vectors(100000);
    return 0;
  }
  if (what == "read" && argc == 4) {
    kvl::Array1<double> b;
    int32_t info = -9;
    mm_dvet_read(b, info, {.filename = argv[2]});
    if (info != 0 || !b.allocated()) {
      std::fprintf(stderr, "mm_dvet_read of %s: status %d\n", argv[2], info);
      return 1;
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    const auto n = static_cast<std::size_t>(b.size());
    const bool ok = std::fwrite(b.data(), sizeof(double), n, out) == n;
    return std::fclose(out) == 0 && ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: mm_interchange generate | read FILE OUT\n");
  return 2;
}
