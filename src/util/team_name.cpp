#include "util/team_name.h"

#include <utility>
#include <vector>

namespace app {

namespace {

constexpr const char* kColourNames[] = {"RED", "BLUE", "GREEN", "MAGENTA", "CYAN", "YELLOW", "ORANGE", "BLACK"};

// The length of the UTF-8 sequence that starts with `lead`, 0 when no sequence starts with it.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the code point at `i`; false when the bytes there are not well-formed UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
bool decodeAt(std::string_view s, std::size_t i, char32_t& cp, int& len) {
  len = sequenceLength(static_cast<unsigned char>(s[i]));
  if (len == 0 || i + std::size_t(len) > s.size()) return false;
  cp = len == 1 ? char32_t(s[i]) : char32_t(static_cast<unsigned char>(s[i]) & (0x7F >> len));
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + std::size_t(k)]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  return true;
}

bool isSpace(char32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000 || cp == 0xFEFF;
}
bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string colourName(int colour) {
  if (colour < 0 || colour >= int(std::size(kColourNames))) return "TEAM";
  return kColourNames[colour];
}

int utf8Length(std::string_view text) {
  int n = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    int len;
    if (!decodeAt(text, i, cp, len)) return -1;
    i += std::size_t(len);
    ++n;
  }
  return n;
}

std::string utf8Prefix(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) {
    char32_t cp;
    int len;
    if (!decodeAt(text, i, cp, len)) break;
    i += std::size_t(len);
  }
  return std::string(text.substr(0, i));
}

std::string cleanTeamName(std::string_view typed) {
  // Control characters (a pasted newline or tab) go; what is left is trimmed and cut.
  std::vector<std::pair<char32_t, std::string_view>> cps;
  for (std::size_t i = 0; i < typed.size();) {
    char32_t cp;
    int len;
    if (!decodeAt(typed, i, cp, len)) return {};
    if (!isControl(cp) || isSpace(cp)) cps.emplace_back(isControl(cp) ? U' ' : cp, typed.substr(i, std::size_t(len)));
    i += std::size_t(len);
  }
  std::size_t first = 0, last = cps.size();
  while (first < last && isSpace(cps[first].first)) ++first;
  while (last > first && isSpace(cps[last - 1].first)) --last;
  std::string out;
  std::size_t kept = 0;
  for (std::size_t k = first; k < last && kept < kMaxTeamNameChars; ++k, ++kept)
    out += cps[k].first == U' ' ? std::string_view(" ") : cps[k].second;
  // A cut may leave white space at the end.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace app
