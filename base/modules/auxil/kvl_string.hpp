// Case conversion of short option strings. Only the letters a-z and A-Z change; every other
// byte (digits, blanks, punctuation, bytes of code 128 and above) passes through. No locale.
#pragma once

#include <span>
#include <string>
#include <string_view>

// A new string of the same length (trailing blanks kept), in upper or lower case.
std::string kvl_toupperc(std::string_view string);
std::string kvl_tolowerc(std::string_view string);

// Writes the upper-case form of `string` into the first len(string) positions of `strout`;
// positions past that keep what they held. A `strout` shorter than `string` receives only
// as many characters as it holds.
void kvl_sub_toupperc(std::string_view string, std::span<char> strout);
