#pragma once
// Team names: the colour's name a team has until one is typed, a typed name made fit to keep, and
// the UTF-8 counting both need.
#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// The longest team name, in characters (code points), after trimming.
constexpr std::size_t kMaxTeamNameChars = 20;

// The name a team has before the scorer types one: its colour's name ("RED", "BLUE", ...).
std::string colourName(int colour);
// A typed name made fit to keep: surrounding white space trimmed, at most kMaxTeamNameChars code
// points, control characters dropped. Empty when nothing is left or the text is not UTF-8.
std::string cleanTeamName(std::string_view typed);
// The number of code points of valid UTF-8 text; -1 when it is not valid UTF-8.
int utf8Length(std::string_view text);
// The first `chars` code points of valid UTF-8 text.
std::string utf8Prefix(std::string_view text, std::size_t chars);

}  // namespace app
