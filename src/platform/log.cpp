/*
 * Formats log messages for stderr and passes them to the registered sinks. The info, warning and
 * error calls go through write, which visits sinks in ascending handle order, so the oldest comes
 * first; setQuiet silences stderr only.
 */
#include "platform/log.h"

#include <cstdio>
#include <map>

namespace platform::log {
namespace {
// Built on first use, so a sink can be added even while other files' globals are still being
// initialised.
std::map<int, Sink>& sinks() {
  static std::map<int, Sink> s;
  return s;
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

void write(Level level, std::string_view message) {
  // A string_view need not end in a zero byte, which %s relies on.
  std::string line(message);
  if (!quietOutput) {
    std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
  }
  // Copy so a sink may remove itself while it runs.
  auto copy = sinks();
  for (auto& [handle, sink] : copy) sink(level, line);
}

void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }

int addSink(Sink sink) {
  int h = nextHandle++;
  sinks()[h] = std::move(sink);
  return h;
}
void removeSink(int handle) { sinks().erase(handle); }
void setQuiet(bool quiet) { quietOutput = quiet; }

}  // namespace platform::log
