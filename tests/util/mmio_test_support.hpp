// Fixture of the Matrix Market file tests: a fresh folder per test, file helpers, and the
// units a test may have left open closed at its end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/util/kvl_mmio.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace mmio_test {

namespace fs = std::filesystem;

class MmFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "kvl_mmio_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    for (int32_t u = 1; u <= kvl::io::max_unit; ++u)
      if (u != kvl::io::stdin_unit && u != kvl::io::stdout_unit) kvl::io::close_unit(u);
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> lines_of(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Writes `text` to a file of the folder and gives its path.
  std::string put(const std::string& name, const std::string& text) const {
    const std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir_;
};

inline const std::string header_line = "%%MatrixMarket matrix array real general\n";

// A vector file: the standard header, one comment, the size line and the value texts.
inline std::string vector_file(const std::vector<std::string>& values, const std::string& size = "") {
  std::string s = header_line + "% a vector\n";
  s += size.empty() ? std::to_string(values.size()) + " 1\n" : size + "\n";
  for (const auto& v : values) s += v + "\n";
  return s;
}

}  // namespace mmio_test
