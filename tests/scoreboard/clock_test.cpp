// The game clock: display formats, presets and their labels, start / pause / resume from the
// stopwatch, the time window and its wheels, the mask, and the time-up sequence and states.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scoreboard_fixture.h"

using app::GlobalStatus;
using app::Main;
using platform::DeviceEvent;
using scoreboard_test::Board;

TEST(ScoreboardClock, DisplayFormats) {
  struct Case {
    std::int32_t t;
    const char* shown;
  };
  for (Case c : {Case{5999, "59.99"}, Case{6000, " 1:00"}, Case{59949, " 9:59"}, Case{59999, " 9 59"},
                 Case{507, " 5.07"}, Case{0, " 0.00"}, Case{60000, "10:00"}, Case{6050, " 1 00"},
                 Case{599999, "99 59"}})
    EXPECT_EQ(Main::FormatTime(c.t), c.shown) << c.t;
}

TEST(ScoreboardClock, PresetLabelsAndSelection) {
  Board b(GlobalStatus::FAST5, {}, [](platform::Engine& e) {
    e.prefs().setInt("timeSet1", 600);
    e.prefs().setInt("timeSet2", 480);
    e.prefs().setInt("timeSet3", 75);
  });
  auto label = [&](int i) { return b.obj("TimeSet" + std::to_string(i) + "/Time")->getComponent<platform::Text>()->text(); };
  EXPECT_EQ(label(1), "10:00");
  EXPECT_EQ(label(2), "8:00");
  EXPECT_EQ(label(3), "1:15");
  EXPECT_EQ(b.text(b.main->txtTime), "10:00");
  EXPECT_EQ(b.main->timerTime, 60000);
  auto sprite = [&](int i) { return b.main->objTimeSet[std::size_t(i)]->getComponent<platform::Image>()->sprite(); };
  EXPECT_EQ(sprite(0), b.main->sprButtonOn);
  EXPECT_EQ(sprite(1), b.main->sprButtonOff);
  b.tap("TimeSet3");
  EXPECT_EQ(b.main->selectTimeSet, 2);
  EXPECT_EQ(b.text(b.main->txtTime), " 1:15");
  EXPECT_EQ(sprite(0), b.main->sprButtonOff);
  EXPECT_EQ(sprite(2), b.main->sprButtonOn);
  b.app.clearRecords();
  b.main->PushTimeSet(b.obj("ButtonReset"));  // not a preset name
  EXPECT_EQ(b.main->selectTimeSet, 2);
  EXPECT_TRUE(b.app.soundsPlayed().empty());
}

TEST(ScoreboardClock, RunsPausesAndResumesFromTheStopwatch) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.tap("ButtonStart");
  EXPECT_TRUE(m.flgStart);
  EXPECT_EQ(b.text(m.txtButtonStart), "PAUSE");
  EXPECT_TRUE(m.objWindowButtonMask->activeSelf());
  EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kNeverSleep);
  // Uneven frames: the remaining time follows the stopwatch, not a sum of frame times.
  for (float dt : {0.013f, 0.25f, 0.0333f, 0.5f, 0.001f, 0.3f}) {
    b.app.frame(dt);
    EXPECT_EQ(m.timerTime, m.timerTimeS - std::int32_t(m.sw.elapsedMilliseconds() / 10));
    EXPECT_EQ(b.text(m.txtTime), Main::FormatTime(m.timerTime));
  }
  b.tap("ButtonStart");  // pause
  EXPECT_FALSE(m.flgStart);
  EXPECT_EQ(b.text(m.txtButtonStart), "START");
  EXPECT_FALSE(m.objWindowButtonMask->activeSelf());
  EXPECT_EQ(b.app.engine().device().sleepTimeout(), platform::Device::kSystemSetting);
  std::int32_t paused = m.timerTime;
  std::string shown = b.text(m.txtTime);
  b.app.run(5.0f);
  EXPECT_EQ(m.timerTime, paused);
  EXPECT_EQ(b.text(m.txtTime), shown);
  b.tap("ButtonStart");  // resume: continues from the paused time
  std::int64_t ran = m.sw.elapsedMilliseconds();
  EXPECT_EQ(m.timerTime, 90000 - std::int32_t(ran / 10));
  EXPECT_LE(paused - m.timerTime, 4);  // only the frame of the resume press ran
  EXPECT_EQ(m.txtButtonStart->object().localScale(), platform::Vec3(0.6f, 0.6f, 1));
}

TEST(ScoreboardClock, MaskCoversTheQuarterButtonWhileRunningAndLeavesTheOthersLive) {
  Board b(GlobalStatus::FAST5);
  b.tap("ButtonStart");
  b.app.clearRecords();
  b.tap("ButtonQ");  // covered: no quarter change in the middle of a running quarter
  EXPECT_TRUE(b.main->flgStart);
  EXPECT_TRUE(b.app.soundsPlayed().empty());
  EXPECT_EQ(b.main->gameQ, 0);
  b.tap("PointF52L");  // score buttons stay live
  EXPECT_EQ(b.main->scoreSL[0], 2);
  b.tap("ButtonPointMode");  // so does the point mode, for a correction
  EXPECT_FALSE(b.main->flgPointPlus);
  // A preset press while the clock runs stops it and loads that preset.
  b.tap("TimeSet2");
  EXPECT_FALSE(b.main->flgStart);
  EXPECT_EQ(b.main->selectTimeSet, 1);
  EXPECT_EQ(b.main->timerTime, b.main->timerTimeS);
  EXPECT_FALSE(b.main->objWindowButtonMask->activeSelf());
}

TEST(ScoreboardClock, ClearAndMenuWorkByTapWhileRunning) {
  Board b(GlobalStatus::NORMAL);
  b.tap("PointGSL");
  b.tap("ButtonStart");
  b.tap("ButtonClear");
  EXPECT_FALSE(b.main->flgStart);
  EXPECT_EQ(b.main->scoreSL[0], 0);
  b.tap("ButtonStart");
  b.tap("ButtonMenu");  // the fade to the hub starts at once
  EXPECT_GE(b.app.engine().routineCount(), 1u);
  b.app.run(0.8f);
  EXPECT_EQ(b.app.engine().sceneName(), "select");
}

TEST(ScoreboardClock, PresetPressWhileRunningStopsAndLoads) {
  Board b(GlobalStatus::FAST5);
  b.tap("ButtonStart");
  b.app.run(2.0f);
  b.main->PushTimeSet(b.obj("TimeSet2"));  // the handler itself does not test the running state
  EXPECT_FALSE(b.main->flgStart);
  EXPECT_EQ(b.main->timerTime, 30000);
  EXPECT_EQ(b.main->sw.elapsedMilliseconds(), 0);
  EXPECT_EQ(b.text(b.main->txtTime), " 5:00");
}

TEST(ScoreboardClock, TimeWindowWheelsAndOk) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.tap("Clock");
  ASSERT_TRUE(m.objWindow->activeSelf());
  auto digit = [&](int n) { return app::digit_wheel::read(*b.obj("Time" + std::to_string(n))); };
  EXPECT_EQ((std::vector<int>{digit(1), digit(2), digit(3), digit(4)}), (std::vector<int>{1, 5, 0, 0}));
  auto digits = [&] { return std::vector<int>{digit(1), digit(2), digit(3), digit(4)}; };
  // The wheels carry and borrow across seconds and minutes.
  b.tap("Time3/ButtonDown");
  EXPECT_EQ(digits(), (std::vector<int>{1, 4, 5, 0}));
  b.tap("Time3/ButtonUp");
  EXPECT_EQ(digits(), (std::vector<int>{1, 5, 0, 0}));
  b.tap("Time4/ButtonDown");
  EXPECT_EQ(digits(), (std::vector<int>{1, 4, 5, 9}));
  b.tap("Time4/ButtonUp");
  EXPECT_EQ(digits(), (std::vector<int>{1, 5, 0, 0}));
  for (int i = 0; i < 5; ++i) b.tap("Time2/ButtonUp");
  EXPECT_EQ(digits(), (std::vector<int>{2, 0, 0, 0}));
  b.tap("Time1/ButtonDown");
  b.tap("Time1/ButtonDown");
  EXPECT_EQ(digits(), (std::vector<int>{0, 0, 0, 0}));
  // All zero: OK is grey and refused.
  auto* okImage = m.objButtonOK->getComponent<platform::Image>();
  EXPECT_EQ(okImage->color(), platform::Color::grey());
  b.app.clearRecords();
  b.tap("Window/ButtonOK");
  b.app.run(0.3f);
  EXPECT_TRUE(m.objWindow->activeSelf());
  EXPECT_TRUE(b.app.soundsPlayed().empty());
  // 0 1 : 3 0 is 90 seconds.
  b.tap("Time2/ButtonUp");
  b.tap("Time3/ButtonUp");
  b.tap("Time3/ButtonUp");
  b.tap("Time3/ButtonUp");
  EXPECT_EQ(okImage->color(), platform::Color(47 / 255.0f, 1, 100 / 255.0f, 1));
  b.tap("Window/ButtonOK");
  EXPECT_TRUE(m.objWindow->activeSelf());  // closes when the press feedback ends
  b.app.run(0.3f);
  EXPECT_FALSE(m.objWindow->activeSelf());
  EXPECT_EQ(b.text(m.txtTime), " 1:30");
  EXPECT_EQ(b.text(m.txtButtonStart), "START");
  EXPECT_EQ(m.objTimeSet[0]->getComponent<platform::Image>()->sprite(), m.sprButtonOn);
  b.tap("ButtonReset");
  EXPECT_EQ(b.text(m.txtTime), "15:00");
}

TEST(ScoreboardClock, TimeWindowRefusedWhileRunningAndWithUnderOneSecond) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.main->PushTime();  // not via a tap: the clock is not covered by the mask
  ASSERT_TRUE(m.objWindow->activeSelf());
  b.tap("Window/ButtonCancel");
  b.app.run(0.3f);
  ASSERT_FALSE(m.objWindow->activeSelf());
  b.tap("ButtonStart");
  b.app.clearRecords();
  b.tap("Clock");
  EXPECT_FALSE(m.objWindow->activeSelf());
  EXPECT_TRUE(b.app.soundsPlayed().empty());
  b.app.run(0.3f);  // not a double tap on START
  b.tap("ButtonStart");
  // 0.99 s left: every wheel at 0 and OK grey.
  m.timerTime = 99;
  b.tap("Clock");
  ASSERT_TRUE(m.objWindow->activeSelf());
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(app::digit_wheel::read(*b.obj("Time" + std::to_string(n))), 0);
  EXPECT_EQ(m.objButtonOK->getComponent<platform::Image>()->color(), platform::Color::grey());
  // 12:34.56 opens as 1 2 3 4.
  b.tap("Window/ButtonCancel");
  b.app.run(0.3f);
  m.timerTime = 75456;
  b.tap("Clock");
  EXPECT_EQ(app::digit_wheel::seconds(*m.objWindow), 12 * 60 + 34);
}

TEST(ScoreboardClock, TimeUpSequenceAndStates) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.typeLength(0, 0, 0, 2);
  b.tap("ButtonStart");
  b.app.clearRecords();
  int frames = 0;
  while (m.flgStart && frames < 200) {
    b.app.frame(0.05f);
    ++frames;
  }
  ASSERT_FALSE(m.flgStart);
  // The frame of the time-up.
  EXPECT_EQ(m.timerTime, 0);
  EXPECT_EQ(b.text(m.txtTime), " 0.00");
  EXPECT_EQ(b.text(m.txtButtonStart), "TIME UP");
  EXPECT_EQ(m.txtButtonStart->object().localScale(), platform::Vec3(0.48f, 0.6f, 1));
  auto* start = b.obj("ButtonStart");
  EXPECT_EQ(start->getComponent<platform::Image>()->color(), platform::Color::grey());
  EXPECT_EQ(m.txtButtonStart->color(), platform::Color::grey());
  EXPECT_FALSE(m.objWindowButtonMask->activeSelf());
  EXPECT_TRUE(m.objWindowTimeup->activeSelf());  // opened at the end of that frame
  auto& ev = b.app.engine().device().events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, DeviceEvent::Kind::SleepTimeout);
  EXPECT_EQ(ev[0].value, platform::Device::kSystemSetting);
  EXPECT_EQ(ev[1].kind, DeviceEvent::Kind::Vibrate);
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se01"});

  // Time up: start and the time window are ignored; a preset brings back "START".
  b.tap("ButtonClose");
  b.app.run(0.3f);
  b.app.clearRecords();
  b.tap("ButtonStart");
  b.tap("Clock");
  EXPECT_FALSE(m.flgStart);
  EXPECT_FALSE(m.objWindow->activeSelf());
  EXPECT_TRUE(b.app.soundsPlayed().empty());
  b.tap("TimeSet1");
  EXPECT_EQ(b.text(m.txtButtonStart), "START");
  EXPECT_EQ(m.txtButtonStart->color(), platform::Color::white());
  EXPECT_EQ(m.txtButtonStart->object().localScale(), platform::Vec3(0.6f, 0.6f, 1));
}

// A 15-minute quarter at 0.0333 s frames: "TIME UP" on the very frame on which the stopwatch
// passes 900 s, and 0.01 left on the frame before.
TEST(ScoreboardClock, FifteenMinutesEndOnTheExactFrame) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.app.engine().setFixedDeltaTime(0.0333f);
  b.tap("ButtonStart");  // the press lands on the second frame of the tap
  ASSERT_TRUE(m.flgStart);
  std::int64_t startMs = m.sw.elapsedMilliseconds();
  ASSERT_EQ(startMs, 0);  // started during the press frame, after its time advanced
  // 900 000 ms at 33.3 ms a frame: frame 27027 after the press stands at 899 999 ms, 27028 at 900 032.
  for (int i = 0; i < 27027; ++i) b.app.engine().runFrame();
  EXPECT_EQ(m.sw.elapsedMilliseconds(), 899999);
  EXPECT_TRUE(m.flgStart);
  EXPECT_EQ(b.text(m.txtTime), " 0.01");
  b.app.engine().runFrame();
  EXPECT_FALSE(m.flgStart);
  EXPECT_EQ(b.text(m.txtButtonStart), "TIME UP");
  EXPECT_EQ(b.text(m.txtTime), " 0.00");
}

// Near zero the clock asks for a frame at zero (1 ms past it), so a real-time run does not show
// time-up up to a frame late; a frame at that moment ends the quarter.
TEST(ScoreboardClock, AsksForTheFrameAtZero) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  auto& e = b.app.engine();
  e.setFixedDeltaTime(0.0333f);
  b.tap("TimeSet3");  // 3:00
  b.tap("ButtonStart");
  ASSERT_TRUE(m.flgStart);
  std::int64_t left = 180000;
  int asked = 0;
  // 180 000 ms: frame 5405 after the press stands at 179 986 ms, 14 ms before zero.
  for (int i = 0; i < 5405; ++i) {
    e.runFrame();
    left = 180000 - m.sw.elapsedMilliseconds();
    if (left < 100) {
      ++asked;
      ASSERT_TRUE(e.wakeAt().has_value()) << left << " ms left";
      EXPECT_EQ(*e.wakeAt() - e.clock().nowMicros(), (left + 1) * 1000);
    } else {
      ASSERT_FALSE(e.wakeAt().has_value()) << left << " ms left";
    }
  }
  ASSERT_EQ(left, 14);
  EXPECT_EQ(asked, 3);
  e.setNextDeltaTime(0.015f);
  e.runFrame();
  EXPECT_FALSE(m.flgStart);
  EXPECT_EQ(b.text(m.txtButtonStart), "TIME UP");
  EXPECT_FALSE(e.wakeAt().has_value());
}

// A press lands (is handled) before the frame's clock step. When it lands in the frame in which the
// stopwatch passes zero, the quarter still ends: vibration, the end sound and the capture, whatever
// the press was; a pause there leaves the clock at time-up, not at " 0.01" with START.
TEST(ScoreboardClock, APressInTheFrameThatPassesZeroStillEndsTheQuarter) {
  for (const char* button : {"ButtonStart", "TimeSet2", "ButtonReset", "ButtonClear"}) {
    SCOPED_TRACE(button);
    Board b(GlobalStatus::FAST5);
    auto& m = *b.main;
    b.typeLength(0, 0, 0, 2);
    b.tap("ButtonStart");
    while (m.timerTimeS * 10 - m.sw.elapsedMilliseconds() > 60) b.app.frame(0.02f);
    ASSERT_TRUE(m.flgStart);
    b.app.clearRecords();
    auto r = b.app.engine().screenRect(*b.obj(button));
    ASSERT_TRUE(r.has_value());
    platform::Vec2 centre{r->x + r->w / 2, r->y + r->h / 2};
    b.app.input().pushDown(0, centre);
    b.app.frame(0.01f);
    ASSERT_GT(m.timerTime, 0) << "still running before the press frame";
    b.app.input().pushUp(0, centre);
    b.app.frame(0.1f);  // passes zero; the press is handled first
    EXPECT_EQ(b.events(DeviceEvent::Kind::Vibrate), 1);
    auto sounds = b.app.soundsPlayed();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sound/se01"), 1);
    EXPECT_TRUE(m.objWindowTimeup->activeSelf()) << "the capture ran and opened the time-up window";
    EXPECT_FALSE(m.flgStart);
    if (std::string(button) == "ButtonStart") {
      EXPECT_EQ(b.text(m.txtButtonStart), "TIME UP");
      EXPECT_EQ(b.text(m.txtTime), " 0.00");
      EXPECT_EQ(m.timerTime, 0);
      b.app.clearRecords();
      b.tap("ButtonClose");
      b.app.run(0.3f);
      b.tap("ButtonStart");  // a start at zero is ignored: no second time-up
      EXPECT_FALSE(m.flgStart);
      EXPECT_EQ(b.events(DeviceEvent::Kind::Vibrate), 0);
    }
  }
}
