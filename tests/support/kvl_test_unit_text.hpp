// The text a print operation writes on a unit: the unit opened on a new file, the operation
// run, the file read back whole and removed. The file is named by the process, so that test
// programs run at once (ctest -j, other checkouts) do not write over each other's text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "korvel/base/modules/infra/kvl_io.hpp"

namespace kvl_test {

template <class F>
std::string unit_text(F&& print) {
  const std::string path = ::testing::TempDir() + "kvl_test_unit_text." + std::to_string(::getpid()) + ".out";
  const int32_t unit = kvl::io::free_unit();
  EXPECT_EQ(kvl::io::open_unit(unit, path, kvl::io::OpenStatus::replace, kvl::io::Access::write), 0);
  print(unit);
  EXPECT_EQ(kvl::io::close_unit(unit), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(path.c_str());
  return s.str();
}

// The Matrix Market banner of a real or complex matrix, with its line end.
inline std::string mm_banner(bool complex) {
  return complex ? "%%MatrixMarket matrix coordinate complex general\n"
                 : "%%MatrixMarket matrix coordinate real general\n";
}

}  // namespace kvl_test
