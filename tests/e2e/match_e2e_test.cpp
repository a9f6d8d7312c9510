// The real binary, headless and in real time: a FAST5 match is scored and its clock started, the
// process is killed from outside with SIGKILL, and a new start of the app enters FAST5 to a fresh
// board whose first UNDO brings the match back, its clock paused at the time it showed last.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scoreboard/main.h"
#include "scoreboard/match.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the binary headless with a script; its output goes to `log`.
pid_t spawn(const fs::path& dir, const std::string& script, const fs::path& data, const fs::path& log) {
  const fs::path file = dir / "session.txt";
  std::ofstream(file) << script;
  std::vector<std::string> args = {NETBALL_BINARY, "--headless", "--scene", "select", "--screen", "720x1280",
                                   "--data-dir", data.string(), "--script", file.string()};
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The FAST5 match in the file, once it has `changes` changes and its clock has run `ran` hundredths.
std::optional<app::Match> fast5(const fs::path& file, std::size_t changes, int ran) {
  std::string problem;
  app::StoredMatches m = app::MatchFile::parse(readAll(file), problem);
  if (!problem.empty() || !m[2].current) return std::nullopt;
  const app::Match& c = *m[2].current;
  if (c.history.size() < changes || c.state.timerTimeS - c.state.timerTime < ran) return std::nullopt;
  return c;
}

}  // namespace

TEST(MatchE2E, KilledMidMatchComesBackWithOneUndo) {
  const fs::path dir = fs::temp_directory_path() / ("netball-e2e-match-" + std::to_string(std::random_device{}()));
  const fs::path data = dir / "data";
  fs::create_directories(data);

  // A match: 3 + 2 for the left team, 1 for the right, quarter 2, the clock started. Then the app
  // sits there until it is killed.
  const std::string first = R"(frames 3
tap ModeFast5
wait 1.0
tap PointF53L
tap PointF51R
tap ButtonQ
tap PointF52L
expect-text Main.txtPointL "5"
expect-text Main.txtPointR "1"
tap ButtonStart
expect-text Main.txtButtonStart "PAUSE"
wait 600
)";
  pid_t pid = spawn(dir, first, data, dir / "first.log");
  ASSERT_GT(pid, 0);
  std::optional<app::Match> stored;
  for (int i = 0; i < 400 && !stored; ++i) {  // up to 20 s
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Five changes, and the clock has run over two seconds (it is stored once a second).
    stored = fast5(data / "match.json", 5, 200);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(stored.has_value()) << readAll(dir / "first.log");
  ASSERT_TRUE(WIFSIGNALED(status)) << "the first run ended by itself:\n" << readAll(dir / "first.log");
  // What the file holds after the kill is what comes back.
  stored = fast5(data / "match.json", 5, 200);
  ASSERT_TRUE(stored.has_value());
  const std::string shownTime = app::Main::FormatTime(stored->state.timerTime, false);

  const std::string second = std::string(R"(frames 3
tap ModeFast5
wait 1.0
expect-text Main.txtPointL "0"
expect-text Main.txtPointR "0"
expect-text Main.txtQ "1"
expect-text Main.txtTime "15:00"
expect-text Main.txtUndo "back to 5-1 Q2"
tap ButtonUndo
wait 0.3
expect-text Main.txtPointL "5"
expect-text Main.txtPointR "1"
expect-text Main.txtQ "2"
expect-text Main.txtPointQL[1] "2"
expect-text Main.txtButtonStart "START"
expect-text Main.txtTime ")") + shownTime + R"("
expect-text Main.txtUndo "START"
tap ButtonUndo
tap ButtonUndo
expect-text Main.txtPointL "3"
quit
)";
  auto r = testing_support::runBinary(dir, second,
                                      {"--fixed-dt", "0.0333", "--scene", "select", "--data-dir", data.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
