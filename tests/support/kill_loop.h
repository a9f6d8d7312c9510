#pragma once
// The kill loops of the durability tests: a writer in a child process, killed with SIGKILL at a
// random moment among its writes, and what it had acknowledged by then.
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
struct ScratchDir {
  std::filesystem::path path;
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// A positive whole number from the environment, or `def` when it is unset or not one.
int envInt(const char* name, int def);

// Runs `writer(ackFd)` in a child process (it must never return; it writes one byte on ackFd after
// each write that returned), waits for its first acknowledged write, so that the kill lands among
// writes and not in start-up, then kills it with SIGKILL after a random 0 to `maxMicros`
// microseconds. Returns the number of acknowledged writes (at least 1), or 0 with `error` set when
// the writer died early, stopped by itself or the process calls failed.
int killWriterAtRandom(const std::function<void(int ackFd)>& writer, std::mt19937& rng, int maxMicros,
                       std::string& error);

}  // namespace testing_support
