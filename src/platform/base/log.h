#pragma once
// The platform log: one line per message, with a level, to stderr.
// Tests and the script runner attach a sink to see every line.
#include <functional>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Info, Warning, Error };

void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void write(Level level, std::string_view message);

// A sink receives every line after it is written to stderr. Returns a handle to remove it.
using Sink = std::function<void(Level, const std::string&)>;
int addSink(Sink sink);
void removeSink(int handle);

// Silences stderr output (the sinks still receive every line); used by the unit tests.
void setQuiet(bool quiet);

const char* levelName(Level level);

// The text with its control bytes written out (\n, \t, \x1b, ...), and bytes that are not UTF-8
// too, so that text from outside (a script, the command line) cannot drive the terminal it is
// printed on. Every line written to stderr passes through it.
std::string printable(std::string_view text);

}  // namespace platform::log
