/*
 * Converts ASCII case with one loop that serves both directions: the callers pass the first letter
 * of the source case and a signed distance.
 */
#include "korvel/base/modules/auxil/kvl_string.hpp"

#include <algorithm>
#include <cstddef>

namespace {

// Shifts the letters first..first+25 by `shift` (the distance between the two cases).
void shift_letters(const char* in, char* out, std::size_t n, unsigned char first, int shift) {
  for (std::size_t k = 0; k < n; ++k) {
    const auto c = static_cast<unsigned char>(in[k]);
    // The difference wraps modulo 256, so one comparison checks both ends of the range: with first
    // = 'a', 'z' gives 25 and is shifted, while 'A' gives 224 and passes through.
    out[k] = static_cast<char>(static_cast<unsigned char>(c - first) < 26 ? c + shift : c);
  }
}

constexpr int kCaseDistance = 'a' - 'A';

}  // namespace

std::string kvl_toupperc(std::string_view string) {
  std::string out(string.size(), ' ');
  shift_letters(string.data(), out.data(), string.size(), 'a', -kCaseDistance);
  return out;
}

std::string kvl_tolowerc(std::string_view string) {
  std::string out(string.size(), ' ');
  shift_letters(string.data(), out.data(), string.size(), 'A', kCaseDistance);
  return out;
}

void kvl_sub_toupperc(std::string_view string, std::span<char> strout) {
  shift_letters(string.data(), strout.data(), std::min(string.size(), strout.size()), 'a', -kCaseDistance);
}
