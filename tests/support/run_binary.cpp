/*
 * Writes the script to disk, builds one shell command and reads its output to the end before
 * collecting the status.
 */
#include "support/run_binary.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace testing_support {

namespace {
std::string quote(const std::string& s) {
  // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}
}  // namespace

BinaryResult runBinary(const std::filesystem::path& dir, const std::string& script, const std::vector<std::string>& args) {
  std::filesystem::create_directories(dir);
  auto file = dir / "script.txt";
  // The temporary stream closes with this statement, so the script is flushed before the binary
  // starts.
  std::ofstream(file) << script;
  // Test-side only: the arguments are the test's own, quoted for the shell.
  std::string cmd = quote(NETBALL_BINARY) + " --headless --script " + quote(file.string());
  for (auto& a : args) cmd += " " + quote(a);
  cmd += " 2>&1";
  BinaryResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace testing_support
