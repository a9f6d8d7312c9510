/*
 * Packs words greedily into lines, measuring each joined candidate whole so the space between
 * words counts too.
 */
#include "platform/rendering/text_wrap.h"

namespace platform {

std::vector<std::string> wrapText(std::string_view text, float maxWidth,
                                  const std::function<float(const std::string&)>& width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    i = end;
    if (line.empty()) {
      line = word;
      continue;
    }
    std::string longer = line;
    longer += ' ';
    longer += word;
    // With maxWidth 5 and one unit per character, "aa bb" fits at 5; adding "cc" makes 8, so "cc"
    // starts the next line.
    if (width(longer) <= maxWidth) {
      line = std::move(longer);
    } else {
      lines.push_back(std::move(line));
      // The move left line unspecified, so it is assigned before its next use.
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace platform
