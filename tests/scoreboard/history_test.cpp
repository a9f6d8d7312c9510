// The match history: matches kept across visits and starts, the hub's resume lines, the clock that
// runs on while the board is away, finished matches and their captures, the files' bounds and
// faults, two instances on one data directory, and the notice while storing fails.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/select.h"
#include "platform/io/json.h"
#include "scoreboard/match_history.h"
#include "scoreboard_fixture.h"

using app::GlobalStatus;
using app::Main;
using app::MatchHistory;
using app::MatchRecord;
using scoreboard_test::Board;
namespace fs = std::filesystem;

namespace {

struct TempData {
  fs::path path = fs::temp_directory_path() / ("netball-history-" + std::to_string(std::random_device{}()));
  TempData() { fs::create_directories(path); }
  ~TempData() {
    MatchHistory::closeAll();
    MatchHistory::wallOffsetMsForTests = 0;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  testing_support::TestAppOptions options() const {
    testing_support::TestAppOptions o;
    o.dataDir = path;
    return o;
  }
  std::vector<fs::path> files(const std::string& ending = ".json") const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path / "matches", ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() >= ending.size() && n.compare(n.size() - ending.size(), ending.size(), ending) == 0 && n[0] == 'm')
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One app on one data directory, moving between the hub and the scoreboard as a scorer does.
struct Session {
  testing_support::TestApp app;
  explicit Session(const TempData& data) : app(data.options()) {}
  Main* main() { return dynamic_cast<Main*>(app.engine().findBehaviour("Main")); }
  app::Select* hub() { return dynamic_cast<app::Select*>(app.engine().findBehaviour("Select")); }
  // The mode's button on the hub (the hub first when elsewhere), and the fade to the board.
  void open(GlobalStatus::SCORE_MODE mode) {
    if (!hub()) toHub();
    const char* names[] = {"ModeNormal", "ModeSimple", "ModeFast5"};
    tap(names[mode]);
    app.run(0.8f);
    ASSERT_NE(main(), nullptr);
  }
  // MENU on the board and the fade to the hub (or the hub loaded at the start).
  void toHub() {
    if (main()) {
      tap("ButtonMenu");
      app.run(0.8f);
    } else {
      ASSERT_TRUE(app.load("select"));
      app.frame();
    }
    ASSERT_NE(hub(), nullptr);
  }
  // A scorer's tap and the pause after it (a second press of one button within 250 ms is a
  // double tap, ignored).
  void tap(const std::string& path) {
    auto* o = app.object(path);
    ASSERT_NE(o, nullptr) << path;
    app.tap(o);
    app.run(0.3f);
  }
  void resume(const std::string& line) {
    auto* o = app.object(line);
    ASSERT_NE(o, nullptr) << line;
    ASSERT_TRUE(o->activeInHierarchy()) << line << " is hidden";
    app.tap(o);
    app.run(0.8f);  // the fade into the scoreboard
    ASSERT_NE(main(), nullptr);
  }
  std::string resumeText(const std::string& line) {
    auto* o = app.object(line);
    if (!o || !o->activeInHierarchy()) return "<hidden>";
    return o->getComponentInChildren<platform::Text>()->text();
  }
  std::string score() {
    Main* m = main();
    return m->txtPointL->text() + "-" + m->txtPointR->text() + " Q" + m->txtQ->text();
  }
};

void scoreFiveAll(Session& s) {
  for (int i = 0; i < 5; ++i) {
    s.tap("Teams/PointL");
    s.tap("Teams/PointR");
  }
  s.tap("ButtonQ");
}

MatchRecord recordWith(int changes, int mode = 1) {
  MatchRecord r;
  r.id = MatchHistory::newId();
  r.mode = mode;
  r.startedWallMs = 1'700'000'000'000;
  r.savedWallMs = r.startedWallMs + 1000;
  r.match.state.timerTimeS = r.match.state.timerTime = 90000;
  for (int i = 0; i < changes; ++i) {
    app::Change c;
    c.kind = app::ChangeKind::Point;
    c.label = "+1";
    c.before = r.match.state;
    c.wallMs = r.startedWallMs + i;
    c.clock = r.match.state.timerTime;
    r.match.history.push_back(c);
    r.match.state.scoreSL[std::size_t(i % 4)] += 1;
  }
  return r;
}

void writeRecordFile(const TempData& data, const MatchRecord& r, const std::string& text) {
  fs::create_directories(data.path / "matches");
  MatchHistory h(data.path / "unused");
  std::ofstream(data.path / "matches" / h.fileOf(r).filename(), std::ios::binary) << text;
}

}  // namespace

// The fault: SIMPLE at 5-5 in Q2, MENU, SIMPLE again, one tap, MENU, SIMPLE again: the 5-5 match
// was gone from the file, because each mode kept one earlier match. Now both matches are kept and
// UNDO walks back to each in turn.
TEST(MatchHistoryFaults, TwoTripsAwayWithATapBetweenKeepTheFiveAllMatch) {
  TempData data;
  Session s(data);
  s.open(GlobalStatus::SIMPLE);
  scoreFiveAll(s);
  s.toHub();
  s.open(GlobalStatus::SIMPLE);
  EXPECT_EQ(s.main()->UndoLabel(), "UNDO: back to 5-5 Q2");
  s.tap("ButtonStart");
  s.toHub();
  s.open(GlobalStatus::SIMPLE);
  MatchHistory::of(data.path).flush();
  EXPECT_EQ(data.files().size(), 2u) << "both matches are in the history";
  EXPECT_EQ(s.main()->UndoLabel(), "UNDO: back to 0-0 Q1");
  s.tap("ButtonUndo");  // the one-tap match
  EXPECT_EQ(s.main()->UndoLabel(), "UNDO START");
  s.tap("ButtonUndo");
  EXPECT_EQ(s.main()->UndoLabel(), "UNDO: back to 5-5 Q2");
  s.tap("ButtonUndo");
  EXPECT_EQ(s.score(), "5-5 Q2");
  // The same after a new start of the app (the files alone).
  MatchHistory::closeAll();
  Session again(data);
  again.open(GlobalStatus::SIMPLE);
  EXPECT_EQ(again.main()->UndoLabel(), "UNDO: back to 5-5 Q2") << "the empty board left behind is not kept";
}

// Nothing done on a fresh board pushes out an earlier match: 30 visits of one tap each keep 30
// matches; past the cap only the oldest goes.
TEST(MatchHistory, EveryMatchWithAChangeIsKeptUpToTheCap) {
  TempData data;
  {
    MatchHistory h(data.path);
    for (std::size_t i = 0; i < MatchHistory::kMaxKept + 3; ++i) {
      MatchRecord r = recordWith(1, int(i % 3));
      r.startedWallMs += std::int64_t(i) * 1000;
      h.put(r);
    }
    h.flush();
    EXPECT_EQ(h.newestFirst().size(), MatchHistory::kMaxKept);
    EXPECT_EQ(h.newestFirst().back()->startedWallMs, 1'700'000'000'000 + 3000) << "the three oldest went";
  }
  EXPECT_EQ(data.files().size(), MatchHistory::kMaxKept);
  Session s(data);
  for (int visit = 0; visit < 30; ++visit) {
    s.open(GlobalStatus::NORMAL);
    s.app.run(0.05f);
    s.tap("PointGSL");
    s.toHub();
  }
  MatchHistory::of(data.path).flush();
  EXPECT_EQ(MatchHistory::of(data.path).newestFirst().size(), MatchHistory::kMaxKept);
  int normalsWithOneGoal = 0;
  for (const MatchRecord* r : MatchHistory::of(data.path).newestFirst())
    normalsWithOneGoal += r->mode == 0 && r->match.history.size() == 1 && r->match.history[0].label == "+1 GS";
  EXPECT_EQ(normalsWithOneGoal, 30) << "each visit's match is kept; the oldest files made room";
}

// The hub's resume lines: the score, quarter and clock of each mode's latest unfinished match, as a
// control that opens it; a tap on the mode itself still opens a fresh board.
TEST(MatchHistory, TheHubOffersTheMatchInProgressOfEachMode) {
  TempData data;
  Session s(data);
  s.toHub();
  EXPECT_EQ(s.resumeText("ResumeNormal"), "<hidden>");
  EXPECT_EQ(s.resumeText("ResumeSimple"), "<hidden>");
  EXPECT_EQ(s.resumeText("ResumeFast5"), "<hidden>");
  s.open(GlobalStatus::SIMPLE);
  scoreFiveAll(s);
  s.toHub();
  EXPECT_EQ(s.resumeText("ResumeSimple"), "5-5 Q2 15:00");
  EXPECT_EQ(s.resumeText("ResumeNormal"), "<hidden>");
  s.tap("ModeSimple");
  s.app.run(0.5f);
  EXPECT_EQ(s.score(), "0-0 Q1") << "the mode's own button opens a fresh board";
  s.toHub();
  s.resume("ResumeSimple");
  EXPECT_EQ(s.score(), "5-5 Q2");
  EXPECT_EQ(s.main()->UndoLabel(), "UNDO Q2") << "its changes come back with it";
}

// A clock that ran when the board was left runs on: through a MENU trip (the hub's resume line and
// UNDO's restore), through a new start of the app (the wall clock of the last save), and a paused
// clock comes back paused. "clock ran on M:SS" says once how long it ran.
TEST(MatchHistory, TheClockRunsOnWhileTheBoardIsAway) {
  TempData data;
  Session s(data);
  s.open(GlobalStatus::SIMPLE);
  s.tap("Teams/PointL");
  s.tap("ButtonStart");
  const std::int64_t started = s.app.engine().clock().nowMicros() - 300000;  // the tap's 0.3 s after START
  // What the clock shows when it has run all the time since START.
  auto left = [&] { return 90000 - std::int32_t((s.app.engine().clock().nowMicros() - started) / 10000); };
  s.app.run(2.0f);
  s.toHub();
  s.app.run(10.0f);  // on the hub
  std::string shown = Main::FormatTime(left() + 99, false);
  shown.erase(0, shown.find_first_not_of(' '));
  EXPECT_EQ(s.resumeText("ResumeSimple"), "1-0 Q1 " + shown) << "the line's clock runs on the hub";
  s.resume("ResumeSimple");
  EXPECT_TRUE(s.main()->flgStart) << "it keeps running";
  EXPECT_NEAR(s.main()->timerTime, left(), 4);
  EXPECT_EQ(s.app.engine().notice(), "clock ran on 0:11") << "from MENU to its return";
  s.app.run(3.2f);
  EXPECT_EQ(s.app.engine().notice(), "") << "said once, for 3 s";

  // UNDO's restore from a fresh board runs it on too.
  s.toHub();
  s.app.run(4.0f);
  s.open(GlobalStatus::SIMPLE);
  EXPECT_FALSE(s.main()->flgStart) << "a fresh board";
  s.tap("ButtonUndo");
  EXPECT_TRUE(s.main()->flgStart);
  EXPECT_NEAR(s.main()->timerTime, left(), 4);
  s.app.run(1.5f);

  // A new start of the app 30 s later (by the wall clock): the clock as last stored, 30 s on.
  MatchHistory::closeAll();
  std::int32_t stored = 0;
  {
    MatchHistory peek(data.path);
    ASSERT_NE(peek.latest(1), nullptr);
    stored = peek.latest(1)->match.state.timerTime;
    EXPECT_TRUE(peek.latest(1)->match.state.flgStart);
  }
  MatchHistory::wallOffsetMsForTests += 30000;
  Session later(data);
  later.toHub();
  EXPECT_EQ(later.resumeText("ResumeSimple").substr(0, 7), "1-0 Q1 ");
  later.resume("ResumeSimple");
  EXPECT_TRUE(later.main()->flgStart);
  EXPECT_LE(later.main()->timerTime, stored - 3000);
  EXPECT_GE(later.main()->timerTime, stored - 3000 - 100) << "at most the resume's fade after it";
  EXPECT_EQ(later.app.engine().notice(), "clock ran on 0:30");

  // Paused, it stays paused however long the board is away.
  later.tap("ButtonStart");
  const std::int32_t paused = later.main()->timerTime;
  later.toHub();
  later.app.run(5.0f);
  later.resume("ResumeSimple");
  EXPECT_FALSE(later.main()->flgStart);
  EXPECT_EQ(later.main()->timerTime, paused);
  EXPECT_EQ(later.app.engine().notice(), "");
}

// A wall clock set back while the app was away counts as no time away.
TEST(MatchHistory, AWallClockSetBackCountsAsNoTimeAway) {
  TempData data;
  std::int32_t left = 0;
  {
    Session s(data);
    s.open(GlobalStatus::FAST5);
    s.tap("ButtonStart");
    s.app.run(1.0f);
    s.toHub();
    left = dynamic_cast<app::Select*>(s.hub()) ? 0 : 0;
    MatchHistory::of(data.path).flush();
    left = MatchHistory::of(data.path).latest(2)->match.state.timerTime;
  }
  MatchHistory::wallOffsetMsForTests -= 3'600'000;
  Session s(data);
  s.toHub();
  s.resume("ResumeFast5");
  EXPECT_TRUE(s.main()->flgStart);
  EXPECT_NEAR(s.main()->timerTime, left - 50, 40) << "only the fade's time since the resume";
}

// A quarter that ran out while away shows its time-up on return, with the capture; the fourth
// quarter's time-up finishes the match: no resume line, its capture kept beside it and not replaced
// by the next match's time-up.
TEST(MatchHistory, AQuarterThatRanOutAwayShowsItsTimeUpAndTheLastFinishesTheMatch) {
  TempData data;
  Session s(data);
  s.open(GlobalStatus::SIMPLE);
  for (int q = 0; q < 3; ++q) s.tap("ButtonQ");  // Q4
  s.tap("Teams/PointR");
  s.main()->timerTime = s.main()->timerTimeS = 300;  // a 3 s quarter
  s.tap("ButtonStart");
  s.toHub();
  s.app.run(5.0f);
  EXPECT_EQ(s.resumeText("ResumeSimple"), "0-1 Q4 0:00") << "run out while away";
  s.resume("ResumeSimple");
  s.app.run(0.2f);
  Main* m = s.main();
  EXPECT_EQ(m->txtButtonStart->text(), "TIME UP");
  EXPECT_TRUE(m->objWindowTimeup->activeSelf()) << "the time-up window with its capture";
  EXPECT_TRUE(m->matchFinished());
  EXPECT_EQ(s.app.engine().notice(), "clock ran on 0:02") << "as far as the clock could run: 3 s less the fade out";
  MatchHistory& h = MatchHistory::of(data.path);
  h.flush();
  ASSERT_NE(h.find(m->matchId()), nullptr);
  const MatchRecord finished = *h.find(m->matchId());
  const MatchRecord* r = &finished;
  EXPECT_TRUE(r->finished);
  ASSERT_EQ(r->capture, r->id + ".png");
  const std::string picture = readAll(h.folder() / r->capture);
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  EXPECT_TRUE(picture == readAll(m->pngPath)) << "the time-up's own picture";
  // Still editable: a goal on the buzzer.
  s.tap("ButtonClose");
  s.app.run(0.3f);
  s.tap("Teams/PointL");
  EXPECT_EQ(s.score(), "1-1 Q4");
  s.toHub();
  EXPECT_EQ(s.resumeText("ResumeSimple"), "<hidden>") << "a finished match has no resume line";
  // The next match's time-up (a first quarter) leaves the finished match's picture alone.
  s.open(GlobalStatus::SIMPLE);
  s.tap("Teams/PointL");
  s.main()->timerTime = s.main()->timerTimeS = 100;
  s.tap("ButtonStart");
  s.app.run(1.5f);
  ASSERT_EQ(s.main()->txtButtonStart->text(), "TIME UP");
  s.tap("ButtonClose");
  s.app.run(0.3f);
  h.flush();
  EXPECT_TRUE(readAll(h.folder() / r->capture) == picture) << "not replaced by the next time-up";
  EXPECT_FALSE(s.main()->matchFinished());
}

// A change's wall time and game-clock time, the match's id, start and colours, all in its file.
TEST(MatchHistory, AMatchRecordCarriesWhatAReportNeeds) {
  TempData data;
  GlobalStatus::colorL = 4;
  Session s(data);
  s.open(GlobalStatus::NORMAL);
  GlobalStatus::colorL = 4;
  GlobalStatus::colorR = 2;
  const std::int64_t before = MatchHistory::wallNowMs();
  s.tap("ButtonStart");
  s.app.run(2.0f);
  s.tap("PointGSL");
  s.toHub();
  MatchHistory::closeAll();
  MatchHistory h(data.path);
  ASSERT_EQ(h.newestFirst().size(), 1u);
  const MatchRecord& r = *h.newestFirst().front();
  EXPECT_EQ(r.id.size(), 22u);
  EXPECT_EQ(r.id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_NE(r.id, MatchHistory::newId());
  EXPECT_EQ(r.mode, 0);
  EXPECT_GE(r.startedWallMs, before);
  EXPECT_LE(r.startedWallMs, MatchHistory::wallNowMs());
  EXPECT_EQ(r.colorL, 4);
  EXPECT_EQ(r.colorR, 2);
  ASSERT_EQ(r.match.history.size(), 2u);
  EXPECT_EQ(r.match.history[1].label, "+1 GS");
  EXPECT_NEAR(r.match.history[1].clock, 90000 - 230, 10) << "the game clock when the goal was booked (2.3 s run)";
  EXPECT_GE(r.match.history[1].wallMs, r.match.history[0].wallMs);
  EXPECT_EQ(r.match.history[1].before.gameQ, 0);
  GlobalStatus::colorL = 0;
  GlobalStatus::colorR = 1;
}

// Deleting a kept match removes its file; restoring puts it back as it was.
TEST(MatchHistory, AKeptMatchCanBeDeletedAndRestored) {
  TempData data;
  MatchHistory h(data.path);
  const MatchRecord r = recordWith(3);
  h.put(r);
  h.flush();
  ASSERT_EQ(data.files().size(), 1u);
  auto gone = h.remove(r.id);
  ASSERT_TRUE(gone.has_value());
  h.flush();
  EXPECT_TRUE(data.files().empty());
  EXPECT_EQ(h.find(r.id), nullptr);
  h.restore(*gone);
  h.flush();
  ASSERT_EQ(data.files().size(), 1u);
  MatchRecord back;
  std::string problem;
  ASSERT_TRUE(MatchHistory::parse(readAll(data.files()[0]), back, problem)) << problem;
  EXPECT_EQ(back.match.history.size(), 3u);
  EXPECT_EQ(back.totalL(), 3);
}

// A damaged match file never stops the board: it is moved aside with a warning (never written
// over), the other matches stay, and the board starts with the rest of the history.
TEST(MatchHistoryFiles, ADamagedFileIsMovedAsideAndTheRestStays) {
  const MatchRecord good = recordWith(2);
  const std::string text = MatchHistory::format(good);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"garbage", "\x01\x02 not json at all"},
      {"cut short", text.substr(0, text.size() / 2)},
      {"too deep", std::string(100000, '[') + std::string(100000, ']')},
      {"empty", ""},
      {"the whole match, a NUL byte and garbage", text + std::string("\0\x01garbage\xff", 10)},
      {"top level array", "[1,2,3]"},
      {"another version", replaced("\"version\":1", "\"version\":7")},
      {"a quarter out of range", replaced(",0,3,0,90000,90000]", ",9,3,0,90000,90000]")},
      {"a score that is text", replaced("[0,0,0,0,", "[\"0\",0,0,0,")},
      {"another match's id", replaced(good.id, MatchHistory::newId())},
      {"more time left than its length", replaced("90000,90000]", "90000,90001]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempData data;
    writeRecordFile(data, good, c.content);
    MatchRecord other = recordWith(4);
    other.startedWallMs += 5000;
    writeRecordFile(data, other, MatchHistory::format(other));
    testing_support::TestApp app(data.options());
    GlobalStatus::scoreMode = GlobalStatus::SIMPLE;
    ASSERT_TRUE(app.load("main"));
    app.frame();
    auto* main = dynamic_cast<Main*>(app.engine().findBehaviour("Main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->UndoLabel(), "UNDO: back to 4-0 Q1") << "the good match is there";
    EXPECT_TRUE(app.logged(".json.corrupt-1")) << testing::PrintToString(app.logs());
    MatchHistory h(data.path / "unused");
    const fs::path aside = data.path / "matches" / (h.fileOf(good).filename().string() + ".corrupt-1");
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(readAll(aside), c.content) << "the damaged file is kept as it was";
    for (const std::string& line : app.logs()) EXPECT_LE(line.size(), 700u) << line.substr(0, 300);
  }
}

// A file that could not be opened for a passing reason (here: too many open files) is not damaged:
// it stays where it is, the log says so, and the next look reads it.
TEST(MatchHistoryFiles, APassingOpenFailureKeepsTheFileAndTriesAgain) {
  TempData data;
  const MatchRecord r = recordWith(3);
  writeRecordFile(data, r, MatchHistory::format(r));
  testing_support::TestApp app(data.options());
  MatchHistory h(data.path);  // made before the limit: the legacy file check and the first listing
  EXPECT_NE(h.find(r.id), nullptr);
  MatchHistory second(data.path / "second");
  fs::create_directories(data.path / "second" / "matches");
  fs::copy_file(data.files()[0], data.path / "second" / "matches" / data.files()[0].filename());

  // Every descriptor but one taken: the folder opens, its file does not (EMFILE).
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  ASSERT_FALSE(taken.empty());
  ::close(taken.back());
  taken.pop_back();
  second.refresh();
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);

  EXPECT_EQ(second.find(r.id), nullptr);
  EXPECT_TRUE(fs::exists(data.path / "second" / "matches" / data.files()[0].filename())) << "not moved aside";
  EXPECT_FALSE(fs::exists(data.path / "second" / "matches" / (data.files()[0].filename().string() + ".corrupt-1")));
  EXPECT_TRUE(app.logged("keeping it and trying again later")) << testing::PrintToString(app.logs());
  second.refresh();
  ASSERT_NE(second.find(r.id), nullptr) << "read once the failure passed";
  EXPECT_EQ(second.find(r.id)->match.history.size(), 3u);
}

// The writer caps where the reader refuses: whatever the board can reach (here random states with
// scores and lengths far beyond a match) reads back, and one more goal past the bound still does.
TEST(MatchHistoryFiles, WhatTheWriterWritesTheReaderReads) {
  std::mt19937 rng(20261225);
  auto any = [&](std::int32_t max) { return std::int32_t(std::uniform_int_distribution<std::int64_t>(0, max)(rng)); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    MatchRecord r = recordWith(any(40), any(2));
    r.finished = any(1);
    r.colorL = any(7);
    r.colorR = any(7);
    const std::int32_t big = round % 3 == 0 ? INT32_MAX : MatchHistory::kMaxScore + 1;
    for (auto* row : {&r.match.state.scoreSL, &r.match.state.scoreSR, &r.match.state.scoreAL, &r.match.state.scoreAR})
      for (auto& v : *row) v = any(big);
    r.match.state.gameQ = any(3);
    r.match.state.timerTimeS = any(round % 2 ? INT32_MAX : MatchHistory::kMaxLength);
    r.match.state.timerTime = any(r.match.state.timerTimeS);
    r.match.state.flgStart = any(1);
    r.match.state.powerplayL = any(1);
    std::string label;
    for (int i = any(80); i > 0; --i) label += char(any(255));
    if (!r.match.history.empty()) r.match.history.back().label = label;
    MatchRecord back;
    std::string problem;
    ASSERT_TRUE(MatchHistory::parse(MatchHistory::format(r), back, problem)) << problem;
    EXPECT_EQ(MatchHistory::format(back), MatchHistory::format(r)) << "read back, it writes the same";
    EXPECT_EQ(back.match.history.size(), r.match.history.size());
    EXPECT_LE(back.match.state.scoreSL[0], MatchHistory::kMaxScore);
  }
  // One more goal at the bound, through the board itself.
  TempData data;
  {
    Session s(data);
    s.open(GlobalStatus::SIMPLE);
    s.tap("Teams/PointL");
    s.main()->scoreSL[0] = MatchHistory::kMaxScore;
    s.tap("Teams/PointL");
    s.toHub();
  }
  MatchHistory::closeAll();
  MatchHistory h(data.path);
  ASSERT_EQ(h.newestFirst().size(), 1u) << "the match with one goal too many still reads";
  EXPECT_EQ(h.newestFirst()[0]->match.state.scoreSL[0], MatchHistory::kMaxScore);
  EXPECT_TRUE(fs::exists(data.files()[0]));
}

// A restored change log is capped at the board's 2,000 changes (the newest kept), and what the
// reader builds is bounded: a file of millions of empty values is refused before it is built.
TEST(MatchHistoryFiles, RestoredHistoriesAreCappedAndHostileFilesCostLittle) {
  TempData data;
  MatchRecord r = recordWith(2500);
  writeRecordFile(data, r, [&] {
    // Written as an older version that kept everything would have written it.
    std::string text = MatchHistory::format(recordWith(0));
    std::string changes;
    for (std::size_t i = 0; i < r.match.history.size(); ++i) {
      MatchRecord one = r;
      one.match.history = {r.match.history[i]};
      std::string t = MatchHistory::format(one);
      const std::size_t at = t.find("\"changes\":[") + 11;
      changes += (i ? "," : "") + t.substr(at, t.size() - at - 3);
    }
    text = MatchHistory::format(r);
    const std::size_t at = text.find("\"changes\":[") + 11;
    return text.substr(0, at) + changes + "]}\n";
  }());
  {
    MatchHistory h(data.path);
    const MatchRecord* got = h.find(r.id);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->match.history.size(), MatchHistory::kMaxChanges);
    EXPECT_EQ(got->match.history.front().wallMs, r.match.history[500].wallMs) << "the newest are kept";
  }
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  std::string hostile = "[";
  while (hostile.size() < MatchHistory::kMaxFileBytes - 4) hostile += "{},";
  hostile += "{}]";
  MatchRecord out;
  std::string problem;
  EXPECT_FALSE(MatchHistory::parse(hostile, out, problem));
  EXPECT_NE(problem.find("more than"), std::string::npos) << problem;
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kB more at the peak";
  EXPECT_LE(problem.size(), 300u);
}

// A foreign value in a damaged file reaches the log short and escaped.
TEST(MatchHistoryFiles, LogLinesCarryAShortEscapedPieceOfAForeignValue) {
  MatchRecord r = recordWith(1);
  std::string text = MatchHistory::format(r);
  const std::string huge = "\"" + std::string(1'500'000, 'x') + "\x1b[31m\"";
  text.replace(text.find("\"point\""), 7, huge);
  MatchRecord out;
  std::string problem;
  ASSERT_FALSE(MatchHistory::parse(text, out, problem));
  EXPECT_LE(problem.size(), 300u) << problem.substr(0, 400);
  EXPECT_EQ(problem.find('\x1b'), std::string::npos);
  // The earlier file's reader too (it once logged a whole value).
  std::string legacy = R"({"version":1,"SIMPLE":{"current":{"state":{"scoreSL":[)" + std::string("\"") +
                       std::string(1'000'000, 'y') + R"(",0,0,0]}, "history":[]}}})";
  app::MatchFile::parse(legacy, problem);
  EXPECT_FALSE(problem.empty());
  EXPECT_LE(problem.size(), 300u) << problem.substr(0, 400);
}

// Two instances on one data directory: A scores NORMAL, B scores SIMPLE; after B quits, A's next
// save keeps B's match, and each reads the other's in.
TEST(MatchHistoryFiles, TwoInstancesKeepEachOthersMatches) {
  TempData data;
  MatchHistory a(data.path), b(data.path);
  MatchRecord normal = recordWith(3, 0), simple = recordWith(5, 1);
  simple.startedWallMs += 10;
  a.put(normal);
  b.put(simple);
  b.flush();
  normal.match.state.scoreSR[0] = 7;
  a.put(normal);
  a.flush();
  a.refresh();
  ASSERT_NE(a.find(simple.id), nullptr) << "B's match read in";
  EXPECT_EQ(a.find(simple.id)->totalL(), 5);
  MatchHistory fresh(data.path);
  ASSERT_EQ(fresh.newestFirst().size(), 2u);
  EXPECT_EQ(fresh.find(normal.id)->totalR(), 7);
  EXPECT_EQ(fresh.find(simple.id)->totalL(), 5);
}

// The kept matches read ahead in parts (a fade's frames before the hub) and then taken by the hub
// are the matches a full read finds, whatever another instance changed between the parts and
// after them: a match changed, one added, one deleted, one damaged before it was read. (One
// damaged after it was read keeps its last good reading, as in any history that had read it.)
TEST(MatchHistoryFiles, MatchesReadAheadAreThoseOfAFullReadWhateverChangesMeanwhile) {
  struct Case {
    const char* name;
    bool betweenParts;  // the change comes between the two read-ahead parts, else after them
    int change;         // 0 changed, 1 added, 2 deleted, 3 damaged
  };
  const Case cases[] = {
      {"changed between", true, 0}, {"changed after", false, 0}, {"added between", true, 1},
      {"added after", false, 1},    {"deleted between", true, 2}, {"deleted after", false, 2},
      {"damaged between", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempData data;
    std::vector<MatchRecord> kept;
    for (int i = 0; i < 5; ++i) {
      kept.push_back(recordWith(3 + i, i % 3));
      kept.back().startedWallMs += i * 1000;
      writeRecordFile(data, kept.back(), MatchHistory::format(kept.back()));
    }
    MatchHistory::readAhead(data.path, 0);
    auto change = [&] {
      MatchRecord r = kept[2];
      if (c.change == 0) {
        r.match.state.scoreSR[1] = 17;
        writeRecordFile(data, r, MatchHistory::format(r));
      } else if (c.change == 1) {
        r = recordWith(9, 2);
        r.startedWallMs += 9000;
        writeRecordFile(data, r, MatchHistory::format(r));
      } else if (c.change == 2) {
        MatchHistory h(data.path / "unused");
        fs::remove(data.path / "matches" / h.fileOf(r).filename());
      } else {
        writeRecordFile(data, r, "{\"version\":1, cut");
      }
    };
    if (c.betweenParts) change();
    MatchHistory::readAhead(data.path, 10000);
    if (!c.betweenParts) change();
    // As the screens take it: of(), then a refresh as they open.
    MatchHistory& taken = MatchHistory::of(data.path);
    taken.refresh();
    MatchHistory full(data.path);
    const auto got = taken.newestFirst(), want = full.newestFirst();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got.size(), c.change == 1 ? 6u : c.change >= 2 ? 4u : 5u);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i]->id, want[i]->id);
      EXPECT_EQ(got[i]->totalL(), want[i]->totalL());
      EXPECT_EQ(got[i]->totalR(), want[i]->totalR());
    }
  }
}

// While storing fails (a full data directory), the scorer sees a lasting "Not saving: ..." and the
// board in memory wins over the stale file through a MENU trip; once a write works the notice goes.
TEST(MatchHistoryFiles, AFullDataDirectoryIsSaidOnScreenAndTheBoardSurvivesAMenuTrip) {
  TempData data;
  Session s(data);
  s.open(GlobalStatus::SIMPLE);
  s.tap("Teams/PointL");
  MatchHistory::of(data.path).flush();
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit was{};
  ::getrlimit(RLIMIT_FSIZE, &was);
  rlimit tiny = was;
  tiny.rlim_cur = 64;  // every match file is larger: writes fail with "File too large"
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  s.tap("Teams/PointL");
  s.tap("Teams/PointR");
  MatchHistory::of(data.path).flush();
  s.app.frame();
  EXPECT_EQ(s.app.engine().notice(), "Not saving: the data directory is full");
  s.toHub();
  EXPECT_EQ(s.app.engine().notice(), "Not saving: the data directory is full") << "it lasts";
  EXPECT_EQ(s.resumeText("ResumeSimple"), "2-1 Q1 15:00") << "the board in memory, not the file's 1-0";
  s.resume("ResumeSimple");
  EXPECT_EQ(s.score(), "2-1 Q1");
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::sigaction(SIGXFSZ, &old, nullptr);
  s.tap("Teams/PointR");
  MatchHistory::of(data.path).flush();
  s.app.frame();
  EXPECT_EQ(s.app.engine().notice(), "") << "gone once a write succeeds";
  EXPECT_TRUE(s.app.logged("works again"));
  MatchRecord back;
  std::string problem;
  ASSERT_TRUE(MatchHistory::parse(readAll(data.files()[0]), back, problem)) << problem;
  EXPECT_EQ(back.totalL(), 2);
  EXPECT_EQ(back.totalR(), 2);
}
