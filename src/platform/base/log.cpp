#include "platform/base/log.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace platform::log {
namespace {
std::map<int, Sink>& sinks() {
  static std::map<int, Sink> s;
  return s;
}
// Lines may come from another thread (a background write): one at a time, sinks included.
std::recursive_mutex& logMutex() {
  static std::recursive_mutex m;
  return m;
}
int nextHandle = 1;
bool quietOutput = false;
}  // namespace

const char* levelName(Level level) {
  switch (level) {
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
  }
  return "?";
}

namespace {
// The length of the well-formed UTF-8 sequence of two or more bytes at s[i] that is not a C1
// control (U+0080 to U+009F); 0 when there is none.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0u; };
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
  unsigned b = at(0);
  if (b >= 0xC2 && b <= 0xDF) return cont(1) && !(b == 0xC2 && at(1) <= 0x9F) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    bool second = b == 0xE0 ? cont(1, 0xA0) : b == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
    return second && cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    bool second = b == 0xF0 ? cont(1, 0x90) : b == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
    return second && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}
}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    if (std::size_t n = c >= 0x80 ? utf8Sequence(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    ++i;
  }
  return out;
}

void write(Level level, std::string_view message) {
  std::lock_guard lock(logMutex());
  std::string line(message);
  if (!quietOutput) {
    std::fprintf(stderr, "[%s] %s\n", levelName(level), printable(line).c_str());
  }
  // Copy so a sink may remove itself while it runs.
  auto copy = sinks();
  for (auto& [handle, sink] : copy) sink(level, line);
}

void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }

int addSink(Sink sink) {
  std::lock_guard lock(logMutex());
  int h = nextHandle++;
  sinks()[h] = std::move(sink);
  return h;
}
void removeSink(int handle) {
  std::lock_guard lock(logMutex());
  sinks().erase(handle);
}
void setQuiet(bool quiet) { quietOutput = quiet; }

}  // namespace platform::log
