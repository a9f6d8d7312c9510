#pragma once
// The numbers of the command line, read strictly: the whole word is the number, or it is refused
// with a message that gives the accepted range.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app::cli {

constexpr int kMinScreenSide = 16, kMaxScreenSide = 8192;
// A frame of app time: at least a millisecond (a "wait 4" runs 4000 frames at most), at most a
// second (it still runs 4).
constexpr double kMinFixedDt = 0.001, kMaxFixedDt = 1.0;
// The seed used when none is given and frames have a fixed length, so those runs repeat.
constexpr unsigned kDefaultSeed = 12345;

// "WIDTHxHEIGHT", each side kMinScreenSide to kMaxScreenSide pixels.
std::optional<std::pair<int, int>> parseScreenSize(std::string_view text, std::string& error);
// A whole number from 0 to 4294967295.
std::optional<unsigned> parseSeed(std::string_view text, std::string& error);
// Seconds from kMinFixedDt to kMaxFixedDt.
std::optional<float> parseFixedDt(std::string_view text, std::string& error);

}  // namespace app::cli
