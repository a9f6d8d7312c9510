// The real binary against a careless or hostile caller: SIGTERM and SIGINT end every loop at once
// (a script in real time or on fixed frames, the wait for a FIFO's writer, the window's loop) and
// leave the preference file as it was; a script that is a directory or never ends is an error; runs
// without --seed are seeded from the system unless their frames have a fixed length.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

fs::path tempDir(const std::string& tag) {
  std::random_device rd;
  fs::path d = fs::temp_directory_path() / ("netball-e2e-" + tag + "-" + std::to_string(rd()));
  fs::create_directories(d);
  return d;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts the binary with `args` (output to `log`), without a shell, so the test holds its pid.
pid_t start(const std::vector<std::string>& args, const fs::path& log) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> argv;
  std::string bin = NETBALL_BINARY;
  argv.push_back(bin.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::FILE* out = std::freopen(log.c_str(), "w", stdout);
  if (out) dup2(fileno(stdout), STDERR_FILENO);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits up to `seconds` for the child; -1 when it is still running (it is then killed).
int waitFor(pid_t pid, double seconds, bool& signalled) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      signalled = WIFSIGNALED(st);
      return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1;
}

TEST(SignalsBinary, StopSignalsEndEveryLoopAndLeaveThePreferencesAsTheyWere) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // besides --data-dir and --script
    const char* script;             // nullptr: the script is a FIFO nobody writes to
    int signal;
    int status;                     // 128 + the signal: a script cut short
  };
  const Case cases[] = {
      {"the wait for a FIFO's writer", {"--headless", "--scene", "demo"}, nullptr, SIGTERM, 128 + SIGTERM},
      {"a script in real time", {"--headless", "--scene", "main"}, "wait 600\n", SIGINT, 128 + SIGINT},
      {"a script on fixed frames", {"--headless", "--scene", "main", "--fixed-dt", "0.001"}, "wait 100000\n", SIGTERM,
       128 + SIGTERM},
      {"a script in the window", {"--scene", "main"}, "wait 600\n", SIGTERM, 128 + SIGTERM},
      {"the window's own loop: a quit like closing it", {"--scene", "main"}, "", SIGINT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path dir = tempDir("signal");
    fs::create_directories(dir / "data");
    const std::string prefs = "{\"colorL\": 3, \"timeSet2\": 450}";
    std::ofstream(dir / "data" / "prefs.json") << prefs;
    fs::path script = dir / "script.txt";
    if (c.script) std::ofstream(script) << c.script;
    else ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", (dir / "data").string()});
    if (!c.script || *c.script) args.insert(args.end(), {"--script", script.string()});
    pid_t pid = start(args, dir / "out.txt");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(kill(pid, c.signal), 0);
    bool signalled = false;
    int status = waitFor(pid, 5.0, signalled);
    std::string out = readAll(dir / "out.txt");
    EXPECT_FALSE(signalled) << "ended by the signal's default action, not by the app: " << out;
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(readAll(dir / "data" / "prefs.json"), prefs);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

TEST(SignalsBinary, ADirectoryOrAnEndlessScriptIsAnErrorNamingIt) {
  fs::path dir = tempDir("badscript");
  struct Case {
    std::string script;
    const char* message;
  };
  const Case cases[] = {{dir.string(), "it is a directory"}, {"/dev/zero", "is larger than 1 MiB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    pid_t pid = start({"--headless", "--scene", "demo", "--data-dir", (dir / "data").string(), "--script", c.script},
                      dir / "out.txt");
    bool signalled = false;
    int status = waitFor(pid, 20.0, signalled);
    std::string out = readAll(dir / "out.txt");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find(c.script), std::string::npos) << out;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Real-time runs draw a seed of their own each (logged, so a run can be repeated with --seed); runs
// on fixed frames keep the fixed one, as the coin toss tests that compare runs need.
TEST(SignalsBinary, RunsWithoutASeedTakeOneFromTheSystemUnlessFramesAreFixed) {
  fs::path dir = tempDir("seed");
  auto seedOf = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--scene", "demo", "--data-dir", (dir / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testing_support::runBinary(dir, "frames 1\n", args);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string key = "seeded from the system: ";
    auto at = r.output.find(key);
    if (at == std::string::npos) return std::string();
    return r.output.substr(at + key.size(), r.output.find(' ', at + key.size()) - at - key.size());
  };
  std::string a = seedOf({}), b = seedOf({});
  EXPECT_NE(a, "");
  EXPECT_NE(a, b) << "two launches, two seeds";
  EXPECT_EQ(seedOf({"--fixed-dt", "0.02"}), "") << "fixed frames: the fixed seed";
  EXPECT_EQ(seedOf({"--seed", "7"}), "") << "a given seed is used";
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
