// Point entry through taps on the scene's buttons: the point table in every mode, refused presses,
// the one-shot subtraction, the FAST5 power play and the side indicator flip.
#include <gtest/gtest.h>

#include <vector>

#include "scoreboard_fixture.h"

using app::GlobalStatus;
using scoreboard_test::Board;

namespace {

struct Press {
  const char* button;
  int sl, sr, al, ar;  // current-quarter scores after the press
};

struct ModeCase {
  GlobalStatus::SCORE_MODE mode;
  std::vector<Press> presses;
};

}  // namespace

TEST(ScoreboardPoints, TableOfButtonsPerMode) {
  std::vector<ModeCase> cases = {
      {GlobalStatus::NORMAL,
       {{"PointGSL", 1, 0, 0, 0}, {"PointGSL", 2, 0, 0, 0}, {"PointGAL", 2, 0, 1, 0}, {"PointGSR", 2, 1, 1, 0},
        {"PointGAR", 2, 1, 1, 1}, {"Teams/PointL", 2, 1, 1, 1}, {"Teams/PointR", 2, 1, 1, 1}}},
      {GlobalStatus::SIMPLE, {{"Teams/PointL", 1, 0, 0, 0}, {"Teams/PointL", 2, 0, 0, 0}, {"Teams/PointR", 2, 1, 0, 0}}},
      {GlobalStatus::FAST5,
       {{"PointF51L", 1, 0, 0, 0}, {"PointF52L", 3, 0, 0, 0}, {"PointF53L", 6, 0, 0, 0}, {"PointF51R", 6, 1, 0, 0},
        {"PointF52R", 6, 3, 0, 0}, {"PointF53R", 6, 6, 0, 0}, {"Teams/PointL", 6, 6, 0, 0}, {"Teams/PointR", 6, 6, 0, 0},
        // Power play on for the left team only: its shots count double.
        {"PointF5PL", 6, 6, 0, 0}, {"PointF51L", 8, 6, 0, 0}, {"PointF52L", 12, 6, 0, 0}, {"PointF53L", 18, 6, 0, 0},
        {"PointF51R", 18, 7, 0, 0}, {"PointF5PR", 18, 7, 0, 0}, {"PointF53R", 18, 13, 0, 0}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Board b(c.mode);
    ASSERT_NE(b.main, nullptr);
    bool side = b.main->flgBarSideLeft;
    for (auto& p : c.presses) {
      SCOPED_TRACE(p.button);
      int before = b.main->scoreSL[0] + b.main->scoreSR[0] + b.main->scoreAL[0] + b.main->scoreAR[0];
      b.app.clearRecords();
      b.press(p.button);
      EXPECT_EQ(b.main->scoreSL[0], p.sl);
      EXPECT_EQ(b.main->scoreSR[0], p.sr);
      EXPECT_EQ(b.main->scoreAL[0], p.al);
      EXPECT_EQ(b.main->scoreAR[0], p.ar);
      int after = p.sl + p.sr + p.al + p.ar;
      bool isPowerPlay = std::string(p.button).find("F5P") != std::string::npos;
      if (after != before) side = !side;
      EXPECT_EQ(b.main->flgBarSideLeft, side);
      // Refused presses are silent; accepted ones (and power-play toggles) play "push_ok".
      std::vector<std::string> expected;
      if (after != before || isPowerPlay) expected = {"sound/se20"};
      EXPECT_EQ(b.app.soundsPlayed(), expected);
    }
    // Every score text follows the arrays.
    auto& m = *b.main;
    EXPECT_EQ(b.text(m.txtPointQL[0]), std::to_string(m.scoreSL[0] + m.scoreAL[0]));
    EXPECT_EQ(b.text(m.txtPointQR[0]), std::to_string(m.scoreSR[0] + m.scoreAR[0]));
    EXPECT_EQ(b.text(m.txtPointL), std::to_string(m.scoreSL[0] + m.scoreAL[0]));
    EXPECT_EQ(b.text(m.txtPointR), std::to_string(m.scoreSR[0] + m.scoreAR[0]));
    EXPECT_EQ(b.text(m.txtPointGSL), "GS " + std::to_string(m.scoreSL[0]));
    EXPECT_EQ(b.text(m.txtPointGAR), "GA " + std::to_string(m.scoreAR[0]));
  }
}

TEST(ScoreboardPoints, NormalExampleAndSideIndicatorSlidesRight) {
  Board b(GlobalStatus::NORMAL);
  EXPECT_FLOAT_EQ(b.main->objBarSide->localPosition().x, -200);
  b.press("PointGSL");
  b.press("PointGSL");
  b.press("PointGAL");
  EXPECT_EQ(b.text(b.main->txtPointQL[0]), "3");
  EXPECT_EQ(b.text(b.main->txtPointL), "3");
  EXPECT_EQ(b.text(b.main->txtPointGSL), "GS 2");
  EXPECT_EQ(b.text(b.main->txtPointGAL), "GA 1");
  EXPECT_FALSE(b.main->flgBarSideLeft);
  b.app.run(0.2f);
  EXPECT_FLOAT_EQ(b.main->objBarSide->localPosition().x, 200);
}

TEST(ScoreboardPoints, SubtractionIsOneShotAndNeverBelowZero) {
  Board b(GlobalStatus::FAST5);
  auto& m = *b.main;
  b.press("PointF52L");  // 2
  b.press("ButtonPointMode");
  EXPECT_EQ(b.text(m.txtPointMode), "POINT-");
  EXPECT_EQ(m.txtPointMode->color(), platform::Color(1, 0.92156863f, 0.015686275f, 1));
  b.app.clearRecords();
  b.press("PointF53L");  // 2 - 3 -> 0, back to plus
  EXPECT_EQ(m.scoreSL[0], 0);
  EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
  EXPECT_EQ(m.txtPointMode->color(), platform::Color::white());
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se21"});

  // Minus on a zero score: no goal, no flip of the marker, but the failure is heard and POINT- is
  // spent.
  b.press("ButtonPointMode");
  b.app.clearRecords();
  bool side = m.flgBarSideLeft;
  b.press("PointF51L");
  EXPECT_EQ(m.scoreSL[0], 0);
  EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se21"});
  EXPECT_EQ(m.flgBarSideLeft, side);

  // A power-play toggle in minus mode keeps minus mode; a doubled shot subtracts 4, not below 0.
  b.press("ButtonPointMode");
  b.press("PointF5PL");
  EXPECT_TRUE(m.powerplayL);
  EXPECT_EQ(b.text(m.txtPointMode), "POINT-");
  b.press("ButtonPointMode");  // plus
  b.press("PointF52L");        // +4
  b.press("PointF51L");        // +2
  EXPECT_EQ(m.scoreSL[0], 6);
  b.press("ButtonPointMode");
  b.press("PointF52L");  // -4
  EXPECT_EQ(m.scoreSL[0], 2);
  b.press("ButtonPointMode");
  b.press("PointF52L");  // 2 - 4 -> 0
  EXPECT_EQ(m.scoreSL[0], 0);
}

TEST(ScoreboardPoints, SubtractionTouchesOnlyTheCurrentQuarter) {
  Board b(GlobalStatus::NORMAL);
  auto& m = *b.main;
  b.press("PointGSL");
  b.press("PointGSL");
  b.press("ButtonQ");  // quarter 2
  b.press("PointGSR");
  EXPECT_EQ(b.text(m.txtPointQR[1]), "1");
  EXPECT_EQ(b.text(m.txtPointQL[0]), "2");
  b.press("ButtonPointMode");
  b.press("PointGSL");  // nothing in quarter 2 for the left shooter
  EXPECT_EQ(m.scoreSL[0], 2);
  EXPECT_EQ(m.scoreSL[1], 0);
  EXPECT_EQ(b.text(m.txtPointMode), "POINT+");  // spent on the refused press
  EXPECT_EQ(b.text(m.txtPointL), "2");
  EXPECT_EQ(b.text(m.txtPointR), "1");
}

TEST(ScoreboardPoints, IgnoresPressesBeyondTheLastQuarterAndUnknownNames) {
  Board b(GlobalStatus::NORMAL);
  b.main->gameQ = 4;
  b.main->PushPoint(b.obj("PointGSL"));
  b.main->gameQ = 0;
  b.main->PushPoint(b.obj("ButtonClear"));
  b.main->PushPoint(nullptr);
  EXPECT_EQ(b.main->scoreSL, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(b.app.soundsPlayed().empty());
}

TEST(ScoreboardPoints, BarSideToggleWithAndWithoutSound) {
  Board b(GlobalStatus::FAST5);
  b.main->PushBarSide(false);
  EXPECT_FALSE(b.main->flgBarSideLeft);
  EXPECT_TRUE(b.app.soundsPlayed().empty());
  b.main->PushBarSide(true);
  EXPECT_TRUE(b.main->flgBarSideLeft);
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se20"});
}

// Press feedback through the real input path at the phone's 1080 x 2340: the frame of the press
// shows 0.7 of the control's size, and quick taps (each during the spring-back of the one before)
// leave the control and its touch area at the size they had.
TEST(ScoreboardPoints, QuickTapsLeaveControlsAndTheirTouchAreasAtTheirSize) {
  struct Case {
    const char* tap;  // the button tapped; it is also the control that is animated
    bool inTimeWindow;
  };
  for (const Case& c : {Case{"PointGSL", false}, Case{"Window/Time2/ButtonUp", true}, Case{"ButtonStart", false}}) {
    SCOPED_TRACE(c.tap);
    Board b(GlobalStatus::NORMAL);
    if (c.inTimeWindow) b.tap("Clock");
    auto* obj = b.obj(c.tap);
    ASSERT_NE(obj, nullptr);
    const platform::Vec3 rest = obj->localScale();
    const auto area = b.app.engine().screenRect(*obj);
    ASSERT_TRUE(area.has_value());
    b.tap(c.tap);
    EXPECT_FLOAT_EQ(obj->localScale().x, rest.x * 0.7f) << "the frame of the press";
    EXPECT_FLOAT_EQ(obj->localScale().y, rest.y * 0.7f) << "the frame of the press";
    for (int i = 0; i < 9; ++i) b.tap(c.tap);
    b.app.run(0.3f);
    EXPECT_EQ(obj->localScale(), rest);
    auto after = b.app.engine().screenRect(*obj);
    ASSERT_TRUE(after.has_value());
    EXPECT_FLOAT_EQ(after->w, area->w);
    EXPECT_FLOAT_EQ(after->h, area->h);
  }
}
