// Undo on the scoreboard: every kind of change and its undo, the clock under undo in virtual time,
// the undo control's looks and texts, the match of an earlier visit coming back, damaged match files,
// and the visible state of a paused or running clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scoreboard/match_history.h"
#include "scoreboard_fixture.h"

using app::GlobalStatus;
using app::Main;
using scoreboard_test::Board;
namespace fs = std::filesystem;

namespace {

// What the user sees of the board: every shown text with its colour, and where each shown control stands.
// The undo control is left out (its text is the thing that changes).
std::string screen(Board& b) {
  std::ostringstream out;
  std::function<void(platform::SceneObject&)> walk = [&](platform::SceneObject& o) {
    if (o.name() == "ButtonUndo" || !o.activeInHierarchy()) return;
    if (auto* t = o.getComponent<platform::Text>())
      out << o.path() << " \"" << t->text() << "\" " << t->color().r << t->color().g << t->color().b << "\n";
    if (o.getComponent<platform::Button>())
      out << o.path() << " x " << o.localPosition().x << "\n";
    for (auto& c : o.children()) walk(*c);
  };
  for (auto& root : b.app.engine().roots()) walk(*root);
  return out.str();
}

std::string undoText(Board& b) { return b.main->UndoLabel(); }

struct TempData {
  fs::path path = fs::temp_directory_path() / ("netball-undo-" + std::to_string(std::random_device{}()));
  TempData() { fs::create_directories(path); }
  ~TempData() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  testing_support::TestAppOptions options() const {
    testing_support::TestAppOptions o;
    o.dataDir = path;
    return o;
  }
};

}  // namespace

// Each kind of change, one tap of UNDO: the board and the clock are as they were just before it, on
// screen too, and the control said what it would take back.
TEST(ScoreboardUndo, EveryChangeIsTakenBackWhole) {
  struct Case {
    const char* name;
    GlobalStatus::SCORE_MODE mode;
    std::function<void(Board&)> setup;  // the match so far
    std::function<void(Board&)> change;
    const char* label;
    // A deduction taken back leaves POINT+ instead of the POINT- it was made in.
    bool leavesPointPlus = false;
  };
  auto tap = [](const char* path) { return [path](Board& b) { b.tap(path); }; };
  auto taps = [](std::vector<const char*> paths) {
    return [paths](Board& b) {
      for (const char* p : paths) b.press(p);
    };
  };
  const Case cases[] = {
      {"goal", GlobalStatus::NORMAL, taps({"PointGSL"}), tap("PointGAR"), "UNDO +1 GA"},
      {"subtraction", GlobalStatus::NORMAL, taps({"PointGSL", "PointGSL", "ButtonPointMode"}), tap("PointGSL"),
       "UNDO -1 GS", true},
      {"simple goal", GlobalStatus::SIMPLE, taps({"Teams/PointL"}), tap("Teams/PointR"), "UNDO +1"},
      {"doubled shot", GlobalStatus::FAST5, taps({"PointF5PL"}), tap("PointF53L"), "UNDO +6"},
      {"power play", GlobalStatus::FAST5, taps({"PointF52R"}), tap("PointF5PR"), "UNDO POWER ON"},
      // The quarter change also switched power play off; undo brings it back on.
      {"quarter", GlobalStatus::FAST5, taps({"PointF51L", "PointF5PL"}), tap("ButtonQ"), "UNDO Q2"},
      {"clear", GlobalStatus::NORMAL, taps({"PointGSL", "ButtonQ", "ButtonQ", "PointGAR", "ButtonPointMode"}),
       tap("ButtonClear"), "UNDO CLEAR"},
      {"preset", GlobalStatus::SIMPLE, taps({"Teams/PointL"}), tap("TimeSet2"), "UNDO 5:00"},
      {"reset after a run", GlobalStatus::FAST5,
       [](Board& b) {
         b.tap("ButtonStart");
         b.app.run(3.0f);
         b.tap("ButtonStart");
       },
       tap("ButtonReset"), "UNDO RESET"},
      {"typed length", GlobalStatus::NORMAL, taps({"TimeSet3"}), [](Board& b) { b.typeLength(0, 1, 3, 0); },
       "UNDO 1:30"},
      {"centre pass", GlobalStatus::FAST5, taps({"PointF51R"}), tap("BarSide"), "UNDO CENTRE PASS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b(c.mode);
    c.setup(b);
    b.app.run(0.3f);
    const app::MatchState before = b.main->CaptureState();
    const std::string shown = screen(b);
    const std::size_t depth = b.main->history().size();
    c.change(b);
    b.app.run(0.3f);
    EXPECT_FALSE(b.main->CaptureState().sameAs(before)) << "the change did nothing";
    EXPECT_EQ(undoText(b), c.label);
    EXPECT_EQ(b.main->history().size(), depth + 1);
    b.app.clearRecords();
    b.tap("ButtonUndo");
    b.app.run(0.3f);
    app::MatchState want = before;
    if (c.leavesPointPlus) want.flgPointPlus = true;
    EXPECT_TRUE(b.main->CaptureState().sameAs(want));
    if (c.leavesPointPlus) EXPECT_EQ(b.text(b.main->txtPointMode), "POINT+");
    else EXPECT_EQ(screen(b), shown);
    EXPECT_EQ(b.main->history().size(), depth);
    EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se20"});
  }
}

// A press that changes nothing is not a change: no entry, UNDO still takes back the real one.
TEST(ScoreboardUndo, PressesThatChangeNothingAreNotKept) {
  Board b(GlobalStatus::NORMAL);
  b.tap("PointGSL");
  b.tap("ButtonPointMode");
  b.tap("PointGAR");  // POINT- on a score of 0: ignored
  b.tap("TimeSet1");  // the loaded preset again, clock ready
  b.tap("ButtonReset");
  EXPECT_EQ(b.main->history().size(), 1u);
  EXPECT_EQ(undoText(b), "UNDO +1 GS");
}

TEST(ScoreboardUndo, StartAndPauseAreTakenBackAtTheCurrentTime) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.tap("ButtonStart");
  b.app.run(4.0f);
  b.tap("ButtonUndo");  // takes back START: pauses where it is, does not jump back to 15:00
  EXPECT_FALSE(m.flgStart);
  EXPECT_LT(m.timerTime, 90000 - 390);
  const std::int32_t paused = m.timerTime;
  b.app.run(2.0f);
  EXPECT_EQ(m.timerTime, paused);
  EXPECT_EQ(b.text(m.txtButtonStart), "START");

  b.tap("ButtonStart");
  b.app.run(2.0f);
  b.tap("ButtonStart");  // pause
  const std::int32_t atPause = m.timerTime;
  b.app.run(5.0f);
  b.tap("ButtonUndo");  // takes back PAUSE: runs on from the time shown
  EXPECT_TRUE(m.flgStart);
  EXPECT_EQ(b.text(m.txtButtonStart), "PAUSE");
  EXPECT_TRUE(m.objWindowButtonMask->activeSelf());
  EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kNeverSleep);
  b.app.run(1.0f);
  EXPECT_NEAR(m.timerTime, atPause - 100, 8);
}

// A stray preset, reset or clear while the clock runs, taken back 10 s later: the clock shows what a
// clock never interrupted shows, frame for frame; while paused it comes back paused with its time.
TEST(ScoreboardUndo, ClockComesBackAsIfTheStrayTapHadNeverHappened) {
  for (const char* stray : {"TimeSet2", "ButtonReset", "ButtonClear"}) {
    SCOPED_TRACE(stray);
    Board b(GlobalStatus::NORMAL), plain(GlobalStatus::NORMAL);
    for (Board* x : {&b, &plain}) {
      x->tap("PointGSL");
      x->tap("ButtonStart");
      x->app.run(5.0f);
    }
    b.tap(stray);
    plain.app.frames(2);  // the tap's two frames
    EXPECT_FALSE(b.main->flgStart);
    b.app.run(10.0f);
    plain.app.run(10.0f);
    b.tap("ButtonUndo");
    plain.app.frames(2);
    EXPECT_TRUE(b.main->flgStart);
    EXPECT_EQ(b.main->timerTime, plain.main->timerTime);
    EXPECT_EQ(b.text(b.main->txtTime), plain.text(plain.main->txtTime));
    EXPECT_EQ(b.text(b.main->txtPointGSL), "GS 1");
    for (float dt : {0.0333f, 0.25f, 0.0333f}) {
      b.app.frame(dt);
      plain.app.frame(dt);
      EXPECT_EQ(b.text(b.main->txtTime), plain.text(plain.main->txtTime));
    }
  }

  Board b(GlobalStatus::NORMAL);
  b.tap("ButtonStart");
  b.app.run(3.0f);
  b.tap("ButtonStart");
  const std::int32_t paused = b.main->timerTime;
  b.tap("TimeSet3");
  b.app.run(10.0f);
  b.tap("ButtonUndo");
  EXPECT_FALSE(b.main->flgStart);
  EXPECT_EQ(b.main->timerTime, paused);
  EXPECT_EQ(b.main->selectTimeSet, 0);
  EXPECT_EQ(b.main->objTimeSet[0]->getComponent<platform::Image>()->sprite(), b.main->sprButtonOn);
  EXPECT_EQ(b.main->objTimeSet[2]->getComponent<platform::Image>()->sprite(), b.main->sprButtonOff);
  b.tap("ButtonStart");
  b.app.run(1.0f);
  EXPECT_NEAR(b.main->timerTime, paused - 100, 8);
}

// A time-up is not undone; the changes before it are.
TEST(ScoreboardUndo, TimeUpStaysButEarlierChangesGoBack) {
  Board b(GlobalStatus::SIMPLE);
  b.tap("Teams/PointL");
  b.typeLength(0, 0, 0, 2);
  b.tap("ButtonStart");
  b.app.run(2.5f);
  ASSERT_EQ(b.text(b.main->txtButtonStart), "TIME UP");
  b.tap("WindowTimeup/ButtonClose");
  b.app.run(0.3f);
  b.tap("ButtonUndo");  // the START: the clock stays run out
  EXPECT_EQ(b.text(b.main->txtButtonStart), "TIME UP");
  EXPECT_EQ(b.text(b.main->txtTime), " 0.00");
  EXPECT_EQ(undoText(b), "UNDO 0:02");
  b.tap("ButtonUndo");  // the typed length: the preset as it stood
  EXPECT_EQ(b.text(b.main->txtTime), "15:00");
  EXPECT_EQ(b.text(b.main->txtButtonStart), "START");
  b.tap("ButtonUndo");
  EXPECT_EQ(b.text(b.main->txtPointL), "0");
}

TEST(ScoreboardUndo, EmptyHistoryLooksDisabledAndOnlySaysNo) {
  Board b(GlobalStatus::FAST5);
  auto* image = b.obj("ButtonUndo")->getComponent<platform::Image>();
  EXPECT_EQ(undoText(b), "UNDO");
  const platform::Color enabled{0.255f, 0.353f, 0.467f, 1};
  EXPECT_NE(image->color(), enabled);
  EXPECT_EQ(image->color().r, image->color().b) << "grey";
  EXPECT_NE(b.main->txtUndoLabel->color(), platform::Color::white());
  const std::string shown = screen(b);
  b.app.clearRecords();
  b.tap("ButtonUndo");
  b.app.run(0.3f);
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se21"});
  EXPECT_EQ(b.obj("ButtonUndo")->localScale(), platform::Vec3(1, 1, 1));
  EXPECT_EQ(screen(b), shown);
  b.tap("PointF52L");
  EXPECT_EQ(image->color(), enabled);
  EXPECT_EQ(b.main->txtUndoLabel->color(), platform::Color::white());
  EXPECT_EQ(b.text(b.main->txtUndo), "+2");
}

// Undo walks back newest first through a whole match to the fresh board.
TEST(ScoreboardUndo, WalksBackToTheStartOfTheMatch) {
  Board b(GlobalStatus::NORMAL);
  const std::string fresh = screen(b);
  const char* taps[] = {"PointGSL", "ButtonStart", "PointGAR", "BarSide", "PointGSR", "ButtonStart",
                        "ButtonQ",  "TimeSet2",    "PointGAL", "ButtonClear", "PointGSL"};
  std::vector<std::string> labels;
  for (const char* t : taps) {
    b.tap(t);
    b.app.run(0.3f);  // the centre-pass marker slides after a goal; a finger follows it
    labels.push_back(undoText(b));
  }
  ASSERT_EQ(b.main->history().size(), std::size(taps)) << testing::PrintToString(labels);
  EXPECT_EQ(labels.back(), "UNDO +1 GS");
  for (std::size_t i = labels.size(); i-- > 0;) {
    EXPECT_EQ(undoText(b), labels[i]) << i;
    b.tap("ButtonUndo");
  }
  EXPECT_EQ(undoText(b), "UNDO");
  b.app.run(0.3f);
  // The clock ran between START and its undo, so only the board is fresh; the clock kept that time.
  EXPECT_EQ(b.text(b.main->txtPointL), "0");
  EXPECT_EQ(b.text(b.main->txtPointR), "0");
  EXPECT_EQ(b.text(b.main->txtQ), "1");
  EXPECT_TRUE(b.main->flgBarSideLeft);
  EXPECT_FALSE(b.main->flgStart);
  EXPECT_NE(screen(b), fresh);  // the time shown
}

// The match of a visit sits at the bottom of the next visit's history in the same mode: a fresh
// board, one UNDO brings it back whole (then its own changes), one earlier match per mode.
TEST(ScoreboardUndo, EarlierVisitComesBackWithOneTap) {
  TempData data;
  {
    Board b(GlobalStatus::FAST5, data.options());
    b.tap("PointF53L");
    b.tap("PointF51R");
    b.tap("ButtonQ");
    b.tap("PointF52L");
    b.tap("ButtonStart");
    b.app.run(2.0f);
    b.tap("ButtonMenu");
  }
  {
    Board other(GlobalStatus::NORMAL, data.options());  // another mode: nothing of FAST5 here
    EXPECT_EQ(undoText(other), "UNDO");
  }
  Board b(GlobalStatus::FAST5, data.options());
  EXPECT_EQ(b.text(b.main->txtPointL), "0");
  EXPECT_EQ(b.text(b.main->txtQ), "1");
  EXPECT_EQ(undoText(b), "UNDO: back to 5-1 Q2");
  // New changes come first, then the earlier match.
  b.tap("PointF51L");
  EXPECT_EQ(undoText(b), "UNDO +1");
  b.tap("ButtonUndo");
  b.tap("ButtonUndo");
  b.app.run(0.3f);
  EXPECT_EQ(b.text(b.main->txtPointL), "5");
  EXPECT_EQ(b.text(b.main->txtPointR), "1");
  EXPECT_EQ(b.text(b.main->txtQ), "2");
  // The clock that ran when the visit ended came back running, on from where it stood.
  EXPECT_TRUE(b.main->flgStart);
  EXPECT_EQ(b.text(b.main->txtButtonStart), "PAUSE");
  EXPECT_LT(b.main->timerTime, 90000 - 200);
  EXPECT_GT(b.main->timerTime, 90000 - 200 - 100);
  EXPECT_EQ(undoText(b), "UNDO START");
  b.tap("ButtonUndo");  // START taken back: the clock pauses where it is
  EXPECT_FALSE(b.main->flgStart);
  EXPECT_EQ(undoText(b), "UNDO +2");
  b.tap("ButtonUndo");
  EXPECT_EQ(b.text(b.main->txtPointL), "3");
}

TEST(ScoreboardUndo, VisitWithoutChangesKeepsTheEarlierMatch) {
  TempData data;
  {
    Board b(GlobalStatus::SIMPLE, data.options());
    b.press("Teams/PointR");
    b.press("Teams/PointR");
  }
  { Board b(GlobalStatus::SIMPLE, data.options()); }  // looked, changed nothing
  {
    Board b(GlobalStatus::SIMPLE, data.options());
    b.tap("Teams/PointL");
    b.tap("ButtonUndo");  // back to a fresh board: again nothing changed in this visit
  }
  Board b(GlobalStatus::SIMPLE, data.options());
  EXPECT_EQ(undoText(b), "UNDO: back to 0-2 Q1");
  b.tap("ButtonUndo");
  EXPECT_EQ(b.text(b.main->txtPointR), "2");
  EXPECT_EQ(undoText(b), "UNDO +1");
}

// The file of earlier versions ("match.json", per mode the last visit's match and one earlier one)
// is taken into the match history once, at the history's first start; a damaged one is left as it
// is with a warning; neither is written again.
TEST(ScoreboardUndo, TheEarlierVersionsMatchFileIsImportedOnce) {
  app::StoredMatches m;
  app::Match match;
  match.state.timerTimeS = match.state.timerTime = 90000;
  for (int i = 0; i < 3; ++i) {
    match.history.push_back({app::ChangeKind::Point, "+1", match.state, nullptr, 0, 0, {}});
    match.state.scoreSR[0] += 1;
  }
  m[GlobalStatus::SIMPLE].current = match;
  match.state.scoreSL[1] = 4;
  m[GlobalStatus::SIMPLE].earlier = match;
  const std::string legacy = app::MatchFile::format(m);
  {
    TempData data;
    std::ofstream(data.path / "match.json", std::ios::binary) << legacy;
    {
      Board b(GlobalStatus::SIMPLE, data.options());
      EXPECT_EQ(undoText(b), "UNDO: back to 0-3 Q1") << "the last visit's match is the newest";
      b.tap("ButtonUndo");
      b.tap("ButtonUndo");
      b.tap("ButtonUndo");
      b.tap("ButtonUndo");
      EXPECT_EQ(undoText(b), "UNDO: back to 4-3 Q1") << "and the earlier one below it";
    }
    Board again(GlobalStatus::SIMPLE, data.options());
    app::MatchHistory::of(data.path).flush();
    // Imported once, not again; the 0-3 match, every change of it taken back, is not kept.
    EXPECT_EQ(app::MatchHistory::of(data.path).newestFirst().size(), 1u);
    EXPECT_EQ(undoText(again), "UNDO: back to 4-3 Q1");
    std::ifstream kept(data.path / "match.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), legacy) << "never written";
  }
  {
    TempData data;
    std::ofstream(data.path / "match.json", std::ios::binary) << "damaged";
    testing_support::TestApp app(data.options());
    GlobalStatus::scoreMode = GlobalStatus::SIMPLE;
    ASSERT_TRUE(app.load("main"));
    app.frame();
    EXPECT_EQ(dynamic_cast<Main*>(app.engine().findBehaviour("Main"))->UndoLabel(), "UNDO");
    EXPECT_TRUE(app.logged("not imported")) << testing::PrintToString(app.logs());
    std::ifstream kept(data.path / "match.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "damaged");
  }
}

// A paused clock always shows its colon; the start button looks different while running; leaving
// with the clock running gives the screen back its sleep setting.
TEST(ScoreboardUndo, PausedAndRunningClockLookDifferent) {
  Board b(GlobalStatus::NORMAL);
  auto& m = *b.main;
  auto* startImage = b.obj("ButtonStart")->getComponent<platform::Image>();
  EXPECT_EQ(startImage->sprite(), m.sprStart);
  b.tap("ButtonStart");
  EXPECT_EQ(startImage->sprite(), m.sprPause);
  EXPECT_NE(m.sprStart, m.sprPause);
  b.app.run(0.3f);  // a pause, not a double tap
  // Pause in the half second that shows no colon.
  while (m.timerTime % 100 < 60) b.app.frame(0.01f);
  ASSERT_NE(b.text(m.txtTime).find(' ', 1), std::string::npos) << b.text(m.txtTime);
  b.tap("ButtonStart");
  EXPECT_EQ(b.text(m.txtTime), Main::FormatTime(m.timerTime, false));
  EXPECT_NE(b.text(m.txtTime).find(':'), std::string::npos) << b.text(m.txtTime);
  EXPECT_EQ(startImage->sprite(), m.sprStart);

  b.app.run(0.3f);
  b.tap("ButtonStart");
  ASSERT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kNeverSleep);
  b.tap("ButtonMenu");
  EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kSystemSetting);
}

// The file's text reads back as the same matches: every kind of change, odd labels, a clock that
// ran (it comes back paused at the time it showed).
TEST(ScoreboardUndo, MatchFileTextReadsBackTheSame) {
  app::StoredMatches m;
  app::Match match;
  match.state.timerTimeS = 90000;
  match.state.timerTime = 61234;
  match.state.flgStart = true;
  match.state.scoreAR = {1, 2, 3, 40000};
  match.state.gameQ = 3;
  match.state.flgPointPlus = false;
  match.state.powerplayR = true;
  match.state.selectTimeSet = 2;
  const app::ChangeKind kinds[] = {app::ChangeKind::Point,  app::ChangeKind::PowerPlay, app::ChangeKind::Quarter,
                                   app::ChangeKind::Clear,  app::ChangeKind::Preset,    app::ChangeKind::Reset,
                                   app::ChangeKind::Length, app::ChangeKind::Start,     app::ChangeKind::Pause,
                                   app::ChangeKind::CentrePass};
  for (app::ChangeKind k : kinds) match.history.push_back({k, "say \"hi\" \\ \n\t", match.state, nullptr, 0, 0, {}});
  m[1].current = match;
  m[2].earlier = match;
  std::string problem;
  app::StoredMatches back = app::MatchFile::parse(app::MatchFile::format(m), problem);
  ASSERT_EQ(problem, "");
  EXPECT_FALSE(back[0].current || back[0].earlier || back[1].earlier || back[2].current);
  for (const app::Match* got : {&*back[1].current, &*back[2].earlier}) {
    ASSERT_EQ(got->history.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
      EXPECT_EQ(got->history[i].kind, kinds[i]);
      EXPECT_EQ(got->history[i].label, "say \"hi\" \\ \n\t");
    }
    app::MatchState expected = match.state;
    expected.flgStart = false;
    expected.elapsedMicros = (90000 - 61234) * 10000LL;
    EXPECT_TRUE(got->state.sameAs(expected));
    EXPECT_EQ(got->state.scoreAR, match.state.scoreAR);
  }
}

// Damaged in every small way (bytes changed, cut short, spliced), a match file either reads as a
// match whose text reads back the same, or is refused with a reason; it never crashes the reader.
TEST(ScoreboardUndo, MutatedMatchFilesAreReadOrRefused) {
  app::StoredMatches m;
  app::Match match;
  match.state.timerTimeS = match.state.timerTime = 90000;
  for (int i = 0; i < 6; ++i) {
    match.history.push_back({app::ChangeKind(i % 10), "+1 GS", match.state, nullptr, 0, 0, {}});
    match.state.scoreSL[std::size_t(i % 4)] += 1;
  }
  m[0].current = match;
  m[2].earlier = match;
  const std::string good = app::MatchFile::format(m);
  std::mt19937 rng(20261223);
  int read = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = good;
    switch (i % 3) {
      case 0:
        for (int k = 0; k < 1 + int(rng() % 4); ++k) text[rng() % text.size()] = char(rng() % 256);
        break;
      case 1: text.resize(rng() % text.size()); break;
      default: {
        std::size_t a = rng() % text.size(), b = rng() % text.size();
        text = text.substr(0, std::min(a, b)) + good.substr(std::max(a, b));
      }
    }
    std::string problem;
    app::StoredMatches got = app::MatchFile::parse(text, problem);
    if (!problem.empty()) {
      ++refused;
      continue;
    }
    ++read;
    std::string again;
    app::MatchFile::parse(app::MatchFile::format(got), again);
    ASSERT_EQ(again, "") << text;
    ASSERT_EQ(app::MatchFile::format(app::MatchFile::parse(app::MatchFile::format(got), again)),
              app::MatchFile::format(got));
  }
  EXPECT_GT(refused, 1000);
  EXPECT_GT(read, 10);  // some changes keep a valid file (a digit for a digit)
}
