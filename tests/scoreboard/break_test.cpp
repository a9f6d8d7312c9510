// Breaks between quarters and at half-time: started by closing a quarter's time-up, counted down in
// the clock area, ended by running out or by START; the next quarter comes loaded from the selected
// preset, and the preset itself never changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/device.h"
#include "scoreboard_fixture.h"

using app::GlobalStatus;
using app::Main;
using scoreboard_test::Board;

namespace {

// Presets of 2 s, 3 s and 4 s; a 4 s break between quarters and a 7 s half-time.
void shortMatch(platform::Engine& e) {
  e.prefs().setInt("timeSet1", 2);
  e.prefs().setInt("timeSet2", 3);
  e.prefs().setInt("timeSet3", 4);
  e.prefs().setInt("breakSet1", 4);
  e.prefs().setInt("breakSet2", 7);
}

// Runs the loaded length out and closes the time-up window.
void runOutAndClose(Board& b) {
  b.press("ButtonStart");
  b.app.run(float(b.main->timerTimeS) / 100.0f);
  ASSERT_EQ(b.text(b.main->txtButtonStart), "TIME UP");
  ASSERT_TRUE(b.main->objWindowTimeup->activeSelf());
  b.press("WindowTimeup/ButtonClose");
  ASSERT_FALSE(b.main->objWindowTimeup->activeSelf());
}

}  // namespace

TEST(ScoreboardBreak, EachQuarterEndGetsItsBreakAndTheNextQuarterComesLoaded) {
  struct Case {
    int quarter;  // 1..4, the quarter that runs out
    int breakSeconds;
  };
  for (const Case c : {Case{1, 4}, Case{2, 7}, Case{3, 4}, Case{4, 0}}) {
    SCOPED_TRACE("Q" + std::to_string(c.quarter));
    Board b(GlobalStatus::SIMPLE, {}, shortMatch);
    auto& m = *b.main;
    for (int q = 1; q < c.quarter; ++q) b.press("ButtonQ");
    b.press("Teams/PointL");
    b.app.clearRecords();
    runOutAndClose(b);
    const int vibrations = b.events(platform::DeviceEvent::Kind::Vibrate);
    if (c.breakSeconds == 0) {
      EXPECT_FALSE(m.flgBreak) << "no break after the last quarter";
      EXPECT_FALSE(m.txtBreak->object().activeSelf());
      EXPECT_EQ(b.text(m.txtButtonStart), "TIME UP");
      continue;
    }
    ASSERT_TRUE(m.flgBreak);
    EXPECT_TRUE(m.txtBreak->object().activeSelf());
    EXPECT_EQ(b.text(m.txtBreak), "BREAK");
    EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kNeverSleep) << "kept awake";
    EXPECT_EQ(b.text(m.txtButtonStart), "END BREAK");
    // Counting down, in the clock's own form; the game clock stays at its time-up.
    const std::int32_t left = m.BreakLeft();
    EXPECT_GT(left, c.breakSeconds * 100 - 40);
    EXPECT_LE(left, c.breakSeconds * 100);
    EXPECT_EQ(b.text(m.txtTime), Main::FormatTime(left, true));
    EXPECT_EQ(m.timerTime, 0);
    b.app.run(float(c.breakSeconds) - 0.5f);
    EXPECT_TRUE(m.flgBreak);
    EXPECT_EQ(m.gameQ, c.quarter - 1);
    EXPECT_LT(m.BreakLeft(), 100);
    EXPECT_EQ(b.events(platform::DeviceEvent::Kind::Vibrate), vibrations);
    b.app.clearRecords();
    b.app.run(0.5f);
    // Its end: the time-up vibration and sound, the next quarter with the selected preset loaded.
    EXPECT_FALSE(m.flgBreak);
    EXPECT_EQ(b.events(platform::DeviceEvent::Kind::Vibrate), 1);
    EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se01"});
    EXPECT_EQ(m.gameQ, c.quarter);
    EXPECT_EQ(b.text(m.txtQ), std::to_string(c.quarter + 1));
    EXPECT_EQ(m.selectTimeSet, 0);
    EXPECT_EQ(b.text(m.txtTime), " 2.00");
    EXPECT_EQ(b.text(m.txtButtonStart), "START");
    EXPECT_FALSE(m.flgStart) << "ready for START";
    EXPECT_FALSE(m.txtBreak->object().activeSelf());
    EXPECT_EQ(m.txtTime->color(), platform::Color::white());
    EXPECT_EQ(m.txtTime->object().localScale(), platform::Vec3(1, 1, 1));
    EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kSystemSetting);
    EXPECT_EQ(m.scoreSL[std::size_t(c.quarter - 1)], 1) << "the quarter's goal stays in its row";
    // The move to the next quarter is a change UNDO takes back.
    EXPECT_EQ(m.UndoLabel(), "UNDO Q" + std::to_string(c.quarter + 1));
    b.press("ButtonUndo");
    EXPECT_EQ(m.gameQ, c.quarter - 1);
  }
}

TEST(ScoreboardBreak, NoneByDefault) {
  Board b(GlobalStatus::NORMAL, {}, [](platform::Engine& e) { e.prefs().setInt("timeSet1", 2); });
  runOutAndClose(b);
  EXPECT_FALSE(b.main->flgBreak);
  b.app.run(3.0f);
  EXPECT_EQ(b.main->gameQ, 0);
  EXPECT_EQ(b.text(b.main->txtButtonStart), "TIME UP");
  EXPECT_EQ(b.text(b.main->txtTime), " 0.00");
}

TEST(ScoreboardBreak, StartEndsItAtOnceAndThePresetStaysTheSelectedOne) {
  Board b(GlobalStatus::FAST5, {}, shortMatch);
  auto& m = *b.main;
  b.press("TimeSet3");  // 4 s
  runOutAndClose(b);
  ASSERT_TRUE(m.flgBreak);
  b.app.run(1.0f);
  b.app.clearRecords();
  b.tap("ButtonStart");
  EXPECT_FALSE(m.flgBreak);
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se20"}) << "a click, not the end sound";
  EXPECT_EQ(b.events(platform::DeviceEvent::Kind::Vibrate), 0);
  EXPECT_EQ(m.gameQ, 1);
  EXPECT_EQ(m.selectTimeSet, 2);
  EXPECT_EQ(b.text(m.txtTime), " 4.00");
  EXPECT_EQ(b.text(m.txtButtonStart), "START");
  EXPECT_FALSE(m.flgStart);
  // The press that ended the break is not a START: a second one within 250 ms does not start.
  b.tap("ButtonStart");
  EXPECT_FALSE(m.flgStart);
  b.app.run(0.3f);
  b.tap("ButtonStart");
  EXPECT_TRUE(m.flgStart);
  // RESET in the next quarter gives the preset's length, not the break's.
  b.app.run(0.3f);
  b.press("ButtonReset");
  EXPECT_EQ(b.text(m.txtTime), " 4.00");
  EXPECT_EQ(GlobalStatus::timeSet, (std::array<int, 3>{2, 3, 4}));
}

TEST(ScoreboardBreak, APresetOrTheQuarterButtonDropsTheBreak) {
  {
    SCOPED_TRACE("preset");
    Board b(GlobalStatus::NORMAL, {}, shortMatch);
    runOutAndClose(b);
    ASSERT_TRUE(b.main->flgBreak);
    b.press("TimeSet2");
    EXPECT_FALSE(b.main->flgBreak);
    EXPECT_FALSE(b.main->txtBreak->object().activeSelf());
    EXPECT_EQ(b.main->gameQ, 0) << "dropped, not ended: the quarter stays";
    EXPECT_EQ(b.text(b.main->txtTime), " 3.00");
    b.app.run(5.0f);
    EXPECT_EQ(b.main->gameQ, 0);
    EXPECT_EQ(b.text(b.main->txtTime), " 3.00");
  }
  {
    SCOPED_TRACE("quarter button");
    Board b(GlobalStatus::NORMAL, {}, shortMatch);
    runOutAndClose(b);
    ASSERT_TRUE(b.main->flgBreak);
    b.press("ButtonQ");
    EXPECT_FALSE(b.main->flgBreak);
    EXPECT_EQ(b.main->gameQ, 1) << "one quarter on, by the press alone";
    EXPECT_EQ(b.text(b.main->txtButtonStart), "TIME UP");
    EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kSystemSetting);
    b.app.run(5.0f);
    EXPECT_EQ(b.main->gameQ, 1);
  }
}
