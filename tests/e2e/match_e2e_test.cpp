// The real binary, headless, and the match history on disk: a MENU trip with the clock running
// comes back running through the hub's resume line; a run killed with SIGKILL while the clock runs
// and started again 30 s later (real time) shows the clock 30 s on; a quarter that ran out while
// away shows its time-up; two trips away with a tap between keep the 5-5 match reachable.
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

#include "scoreboard/match_history.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using app::MatchHistory;
using app::MatchRecord;

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Dir {
  fs::path path = fs::temp_directory_path() / ("netball-e2e-history-" + std::to_string(std::random_device{}()));
  fs::path data = path / "data";
  Dir() { fs::create_directories(data); }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The kept matches of `mode` as the files hold them, newest first.
std::vector<MatchRecord> stored(const fs::path& data, int mode) {
  std::vector<MatchRecord> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data / "matches", ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    MatchRecord r;
    std::string problem;
    if (MatchHistory::parse(readAll(e.path()), r, problem) && r.mode == mode) out.push_back(r);
  }
  std::sort(out.begin(), out.end(), [](const MatchRecord& a, const MatchRecord& b) { return a.startedWallMs > b.startedWallMs; });
  return out;
}

// Starts the binary headless in real time with a script; its output goes to `log`.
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

testing_support::BinaryResult run(const Dir& d, const std::string& script) {
  return testing_support::runBinary(d.path, script,
                                    {"--fixed-dt", "0.02", "--scene", "select", "--data-dir", d.data.string()});
}

}  // namespace

// MENU with the clock running, 10 s on the hub, back through the resume line: the clock ran all the
// time (frames of 0.02 s: 2 + 0.04 + 10 + 0.04 + 1 s after START), and is paused to be read.
TEST(HistoryBinary, AMenuTripWithTheClockRunningComesBackRunningThroughTheResumeLine) {
  Dir d;
  auto r = run(d, R"(frames 3
tap ModeSimple
wait 1.0
tap Teams/PointL
tap ButtonStart
wait 2
tap ButtonMenu
wait 10
expect-active ResumeSimple true
expect-text ResumeSimple "1-0 Q1 14:48"
tap ResumeSimple
wait 1
expect-text Main.txtButtonStart "PAUSE"
expect-text Main.txtPointL "1"
expect-log "clock ran on 0:10"
tap ButtonStart
quit
)");
  ASSERT_EQ(r.status, 0) << r.output;
  auto kept = stored(d.data, 1);
  ASSERT_EQ(kept.size(), 1u);
  const int ran = 90000 - kept[0].match.state.timerTime;
  EXPECT_FALSE(kept[0].match.state.flgStart);
  EXPECT_NEAR(ran, 200 + 4 + 1000 + 4 + 100 + 4, 4) << "hundredths run since START";
}

// SIGKILL with the clock running; 30 s later (real time) the app starts again: its resume line
// brings the clock back 30 s on, within a second, still running.
TEST(HistoryBinary, KilledWithTheClockRunningAndStartedThirtySecondsLaterShowsItThirtySecondsOn) {
  Dir d;
  pid_t pid = spawn(d.path, R"(frames 3
tap ModeFast5
wait 1.0
tap PointF53L
tap ButtonStart
wait 600
)", d.data, d.path / "first.log");
  ASSERT_GT(pid, 0);
  std::optional<MatchRecord> before;
  for (int i = 0; i < 400 && !before; ++i) {  // up to 20 s
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto kept = stored(d.data, 2);
    if (!kept.empty() && kept[0].match.state.flgStart) before = kept[0];
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the clock runs on; nothing more is written
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(before.has_value()) << readAll(d.path / "first.log");
  ASSERT_TRUE(WIFSIGNALED(status));
  const MatchRecord atKill = stored(d.data, 2).at(0);  // what the file holds after the kill
  std::this_thread::sleep_for(std::chrono::seconds(30));

  pid = spawn(d.path, R"(frames 3
expect-active ResumeFast5 true
tap ResumeFast5
wait 1.0
expect-text Main.txtButtonStart "PAUSE"
expect-text Main.txtPointL "3"
tap ButtonStart
wait 0.5
quit
)", d.data, d.path / "second.log");
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(d.path / "second.log");
  const MatchRecord after = stored(d.data, 2).at(0);
  ASSERT_EQ(after.id, atKill.id);
  ASSERT_FALSE(after.match.state.flgStart);
  const app::Change& pause = after.match.history.back();
  ASSERT_EQ(pause.label, "PAUSE");
  // Running all the time since the last save before the kill, the clock would show this at the pause.
  const std::int64_t expected = atKill.match.state.timerTime - (pause.wallMs - atKill.savedWallMs) / 10;
  EXPECT_GE(pause.wallMs - atKill.savedWallMs, 30000);
  EXPECT_NEAR(after.match.state.timerTime, expected, 100) << "within a second";
  EXPECT_NE(readAll(d.path / "second.log").find("clock ran on 0:3"), std::string::npos) << readAll(d.path / "second.log");
}

// A quarter of 5 s started, MENU, 8 s on the hub: back on the board the quarter is over, with its
// time-up window and capture.
TEST(HistoryBinary, AQuarterThatRanOutWhileAwayShowsItsTimeUp) {
  Dir d;
  std::ofstream(d.data / "prefs.json") << R"({"timeSet1": 5})";
  auto r = run(d, R"(frames 3
tap ModeSimple
wait 1.0
expect-text Main.txtTime " 5.00"
tap ButtonStart
wait 1
tap ButtonMenu
wait 8
expect-text ResumeSimple "0-0 Q1 0:00"
tap ResumeSimple
wait 1
expect-text Main.txtButtonStart "TIME UP"
expect-active WindowTimeup true
expect-log "clock ran on 0:03"
quit
)");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(d.data / "ss.png"));
}

// SIMPLE at 5-5 in Q2; MENU; SIMPLE; START; MENU; SIMPLE: UNDO reaches the one-tap match and then
// the 5-5 match; a new start of the app still offers it.
TEST(HistoryBinary, TwoTripsAwayWithATapBetweenKeepTheFiveAllMatchReachable) {
  Dir d;
  std::string goals;
  for (int i = 0; i < 5; ++i) goals += "tap Teams/PointL\nwait 0.3\ntap Teams/PointR\nwait 0.3\n";
  auto r = run(d, "frames 3\ntap ModeSimple\nwait 1.0\n" + goals + R"(tap ButtonQ
tap ButtonMenu
wait 1.0
tap ModeSimple
wait 1.0
expect-text Main.txtUndo "back to 5-5 Q2"
tap ButtonStart
tap ButtonMenu
wait 1.0
tap ModeSimple
wait 1.0
expect-text Main.txtUndo "back to 0-0 Q1"
tap ButtonUndo
expect-text Main.txtUndo "START"
tap ButtonUndo
expect-text Main.txtUndo "back to 5-5 Q2"
tap ButtonUndo
expect-text Main.txtPointL "5"
expect-text Main.txtPointR "5"
expect-text Main.txtQ "2"
quit
)");
  ASSERT_EQ(r.status, 0) << r.output;
  auto again = run(d, R"(frames 3
expect-text ResumeSimple "5-5 Q2 15:00"
tap ModeSimple
wait 1.0
expect-text Main.txtUndo "back to 5-5 Q2"
quit
)");
  EXPECT_EQ(again.status, 0) << again.output;
}
