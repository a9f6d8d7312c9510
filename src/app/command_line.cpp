/*
 * Turns the words given for screen size, seed and frame time into checked numbers. Each parser
 * returns a value only when syntax and range both pass; otherwise it returns nullopt and fills
 * error, which stays untouched on success. Whole numbers share one strict reader, while the frame
 * time goes through the platform's decimal reader.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/log.h"
#include "platform/base/numbers.h"

namespace app::cli {

namespace {

// The whole of `text` as a decimal whole number (no sign, no spaces).
template <class T>
bool wholeNumber(std::string_view text, T& out) {
  // from_chars would take a leading minus for a signed T, so the first character must be a digit.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // "12a" stops before its end and 4294967296 overflows a 32-bit T; both are refused.
  return ec == std::errc() && end == text.data() + text.size();
}

std::string quoted(std::string_view text) { return "\"" + platform::log::printable(text) + "\""; }

}  // namespace

std::optional<std::pair<int, int>> parseScreenSize(std::string_view text, std::string& error) {
  auto x = text.find('x');
  long long w = 0, h = 0;
  // The split is at the first x: "10x20x30" leaves "20x30" as the height, which wholeNumber
  // refuses.
  if (x == std::string_view::npos || !wholeNumber(text.substr(0, x), w) || !wholeNumber(text.substr(x + 1), h) ||
      w < kMinScreenSide || h < kMinScreenSide || w > kMaxScreenSide || h > kMaxScreenSide) {
    error = "bad screen size " + quoted(text) + ": WIDTHxHEIGHT in pixels, each " + std::to_string(kMinScreenSide) +
            " to " + std::to_string(kMaxScreenSide) + " (e.g. 1080x2340)";
    return std::nullopt;
  }
  return std::pair<int, int>{int(w), int(h)};
}

std::optional<unsigned> parseSeed(std::string_view text, std::string& error) {
  std::uint32_t v = 0;
  if (!wholeNumber(text, v)) {
    error = "bad seed " + quoted(text) + ": a whole number from 0 to " +
            std::to_string(std::numeric_limits<std::uint32_t>::max());
    return std::nullopt;
  }
  return unsigned(v);
}

std::optional<float> parseFixedDt(std::string_view text, std::string& error) {
  double v = 0;
  bool read = !text.empty() && (text.front() == '.' || (text.front() >= '0' && text.front() <= '9'));
  if (read) {
    read = platform::readDecimal(text, v) == platform::DecimalRead::Ok;
  }
  // Written as a negated range so that a NaN would fail too.
  if (!read || !(v >= kMinFixedDt && v <= kMaxFixedDt)) {
    error = "bad frame time " + quoted(text) + " for --fixed-dt: seconds from 0.001 to 1";
    return std::nullopt;
  }
  return float(v);
}

}  // namespace app::cli
