#pragma once
// Breaking a text into lines that fit a width, for messages longer than one line of the screen.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines of `text` broken at spaces so that each is at most `maxWidth` wide as `width` measures
// it, in order, with the spaces at the breaks dropped. A word wider than maxWidth on its own
// stands alone on its line (the caller shrinks that line). An empty text gives no line.
std::vector<std::string> wrapText(std::string_view text, float maxWidth,
                                  const std::function<float(const std::string&)>& width);

}  // namespace platform
