#pragma once
// Runs the real binary (headless) with a script and collects its exit status and output.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct BinaryResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Writes `script` to a file in `dir` and runs the binary with --headless --script <file> plus `args`.
BinaryResult runBinary(const std::filesystem::path& dir, const std::string& script, const std::vector<std::string>& args);

}  // namespace testing_support
