// What a screen reader is told of the scoreboard: the controls by name in reading order, and the
// announcements after a goal, a pause, an undo, in the last ten seconds and at time-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scoreboard_fixture.h"

using app::GlobalStatus;
using platform::SemanticNode;
using scoreboard_test::Board;

namespace {

std::vector<std::string> buttons(platform::Engine& e) {
  std::vector<std::string> out;
  for (const SemanticNode& n : e.semantics())
    if (n.kind == SemanticNode::Kind::Button) out.push_back(n.label);
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

TEST(ScoreboardSpeech, PointButtonsAreNamedByWhatTheyDoInEveryMode) {
  struct Case {
    GlobalStatus::SCORE_MODE mode;
    const char* press;
    std::vector<std::string> names;  // after the press
  };
  const std::vector<Case> cases = {
      {GlobalStatus::NORMAL, "PointGSL",
       {"Goal shooter, red team, 1 goal", "Goal attack, red team, 0 goals", "Goal shooter, blue team, 0 goals",
        "Goal attack, blue team, 0 goals", "Red team total, 1", "Blue team total, 0", "Quarter 1, next quarter"}},
      {GlobalStatus::SIMPLE, "Teams/PointR", {"Goal, red team, 0 goals", "Goal, blue team, 1 goal"}},
      {GlobalStatus::FAST5, "PointF53L",
       {"3 points, red team, 3 points", "1 point, red team, 3 points", "2 points, blue team, 0 points",
        "Power play, red team, off", "Power play, blue team, off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    Board b(c.mode);
    ASSERT_NE(b.main, nullptr);
    b.tap(c.press);
    const auto names = buttons(b.app.engine());
    for (const std::string& n : c.names) EXPECT_TRUE(has(names, n)) << n;
    for (const std::string& n : names) EXPECT_FALSE(n.empty());
  }
  // The power play doubles what a shot is worth, and the names say so.
  Board f(GlobalStatus::FAST5);
  f.tap("PointF5PR");
  EXPECT_TRUE(has(buttons(f.app.engine()), "Power play, blue team, on"));
  EXPECT_TRUE(has(buttons(f.app.engine()), "4 points (power play), blue team, 0 points"));
  // POINT-: the buttons take goals back.
  Board m(GlobalStatus::NORMAL);
  m.tap("ButtonPointMode");
  EXPECT_TRUE(has(buttons(m.app.engine()), "Take back: Goal shooter, red team, 0 goals"));
}

TEST(ScoreboardSpeech, ReadingOrderAndTheWindowOverTheScreen) {
  Board b(GlobalStatus::NORMAL);
  ASSERT_NE(b.main, nullptr);
  std::vector<std::string> all;
  for (const SemanticNode& n : b.app.engine().semantics()) all.push_back(n.label);
  auto at = [&](const std::string& s) { return std::find(all.begin(), all.end(), s) - all.begin(); };
  for (const char* s : {"MENU", "Clock 15:00, set the time", "START", "Q1", "Q4", "CENTRE PASS", "Goal shooter, red team, 0 goals"})
    ASSERT_LT(at(s), std::ptrdiff_t(all.size())) << s;
  EXPECT_LT(at("MENU"), at("Clock 15:00, set the time"));
  EXPECT_LT(at("Clock 15:00, set the time"), at("START"));
  EXPECT_LT(at("START"), at("Q1"));
  EXPECT_LT(at("Q1"), at("Q4"));
  EXPECT_LT(at("Q4"), at("Goal shooter, red team, 0 goals"));
  // With the time window open, only what is in it is told.
  b.tap("Clock");
  b.app.run(0.4f);
  const auto names = buttons(b.app.engine());
  EXPECT_TRUE(has(names, "OK"));
  EXPECT_TRUE(has(names, "CANCEL"));
  EXPECT_FALSE(has(names, "MENU"));
  EXPECT_FALSE(has(names, "Goal shooter, red team, 0 goals"));
  // A control pressed by its id (as the mirror does) goes through the finger's path.
  for (const SemanticNode& n : b.app.engine().semantics()) {
    if (n.label == "CANCEL") {
      ASSERT_TRUE(b.app.engine().pressControl(n.id));
    }
  }
  b.app.run(0.5f);
  EXPECT_FALSE(b.main->objWindow->activeSelf());
  EXPECT_FALSE(b.app.engine().pressControl(0));  // no such control
}

TEST(ScoreboardSpeech, AnnouncementsSayWhatChanged) {
  Board b(GlobalStatus::NORMAL, {}, [](platform::Engine& e) { e.prefs().setInt("timeSet1", 12); });
  ASSERT_NE(b.main, nullptr);
  b.app.engine().takeAnnouncements();
  b.tap("PointGSL");
  b.tap("PointGAR");
  EXPECT_EQ(b.app.engine().takeAnnouncements(), (std::vector<std::string>{"Red 1, blue 0", "Red 1, blue 1"}));
  b.tap("ButtonUndo");
  EXPECT_EQ(b.app.engine().takeAnnouncements(), std::vector<std::string>{"Undone: +1 GA. Red 1, blue 0"});
  // The clock: nothing while it runs above ten seconds; then each second, the pause, the time-up.
  b.tap("ButtonStart");
  b.app.run(1.5f);
  EXPECT_TRUE(b.app.engine().takeAnnouncements().empty());
  b.tap("ButtonStart");
  const auto paused = b.app.engine().takeAnnouncements();
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(paused[0].rfind("Clock paused at 0:1", 0), 0u) << paused[0];
  b.app.run(0.4f);  // a second press within a quarter of a second would be a double tap
  b.tap("ButtonStart");
  b.app.run(12.0f);
  const auto end = b.app.engine().takeAnnouncements();
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), "Time up. Red 1, blue 0");
  EXPECT_TRUE(has(end, "10"));
  EXPECT_TRUE(has(end, "1"));
  EXPECT_FALSE(has(end, "11"));
  EXPECT_LE(end.size(), 11u);  // ten seconds and the time-up, no more
}
