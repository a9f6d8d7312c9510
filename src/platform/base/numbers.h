#pragma once
// Reading a decimal number written whole ("12", "-0.5", "1e-3"), the same on every platform (the
// browser build's C++ library has no floating-point std::from_chars).
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

enum class DecimalRead { Ok, Invalid, OutOfRange };

// Only digits, one optional leading '-', '.', and an exponent are taken: no spaces, signs before
// the exponent's, "inf", "nan" or hexadecimal, which strtod alone would accept. Out of range covers
// both a magnitude too large for a double and one too small to tell from zero.
inline DecimalRead readDecimal(std::string_view text, double& out) {
  if (text.empty()) return DecimalRead::Invalid;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return DecimalRead::Invalid;
  if (text.front() == '+') return DecimalRead::Invalid;
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return DecimalRead::Invalid;
  if (errno == ERANGE) return DecimalRead::OutOfRange;
  out = v;
  return DecimalRead::Ok;
}

}  // namespace platform
