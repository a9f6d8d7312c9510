// The court-position guide: which court areas each position shades, the button looks, the blink of
// the direction text, the mask pulse, and the two ways out (back button, Android back key).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "navigation/fade_manager.h"
#include "position/position.h"
#include "support/test_app.h"

using app::Position;
using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {

const char* kMaskNames[5] = {"Mask01", "Mask02", "Mask03", "Mask04", "Mask05"};

struct Guide {
  explicit Guide(TestAppOptions o = {}) : app(o) {
    EXPECT_TRUE(app.load("position"));
    app.frame();
    ctrl = dynamic_cast<Position*>(app.engine().findBehaviour("Position"));
    EXPECT_NE(ctrl, nullptr);
  }
  platform::SceneObject* button(const std::string& pos) { return app.object("Button" + pos); }
  std::vector<bool> masksShown() {
    std::vector<bool> out;
    for (auto* n : kMaskNames) out.push_back(app.object(n)->activeInHierarchy());
    return out;
  }
  bool dirShown() { return app.object("TxtDir")->activeInHierarchy(); }
  platform::Image* image(const std::string& pos) { return button(pos)->getComponent<platform::Image>(); }
  int pushOkCount() {
    int n = 0;
    for (auto& s : app.soundsPlayed())
      if (s == "sound/se20") ++n;
    return n;
  }
  // Fade requests run as routines on the fader; nothing else in this scene starts one.
  std::size_t fades() { return app.engine().routineCount(); }
  bool fading() {
    auto* f = app.engine().findComponent<app::FadeManager>();
    return f && f->isFading;
  }
  TestApp app;
  Position* ctrl = nullptr;
};

// Mask 1: attacking third with its goal circle; 2: attacking third without the circle; 3: centre
// third; 4: defending third without the circle; 5: defending third with its circle.
struct AreaCase {
  const char* position;
  std::vector<bool> masks;
};
const std::vector<AreaCase> kAreas = {
    {"GS", {true, false, false, false, false}},  {"GA", {true, false, true, false, false}},
    {"WA", {false, true, true, false, false}},   {"C", {false, true, true, true, false}},
    {"WD", {false, false, true, true, false}},   {"GD", {false, false, true, false, true}},
    {"GK", {false, false, false, false, true}},
};

float pulse(float u) { return 0.5f - 0.3f * (1.0f - std::pow(2.0f, -10.0f * u)); }

}  // namespace

TEST(PositionGuide, StartsWithNothingShownAndEveryButtonOff) {
  Guide g;
  EXPECT_EQ(g.ctrl->selectID, Position::NONE);
  EXPECT_FALSE(g.ctrl->flgEnd);
  EXPECT_EQ(g.masksShown(), std::vector<bool>(5, false));
  EXPECT_FALSE(g.dirShown());
  ASSERT_NE(g.ctrl->sprButtonOn, g.ctrl->sprButtonOff);
  for (auto& c : kAreas) EXPECT_EQ(g.image(c.position)->sprite(), g.ctrl->sprButtonOff) << c.position;
  // The mask images were found on the mask objects themselves.
  EXPECT_EQ(g.ctrl->imgMask02, g.app.object("Mask02")->getComponent<platform::Image>());
  EXPECT_EQ(g.ctrl->imgMask05, g.app.object("Mask05")->getComponent<platform::Image>());
}

TEST(PositionGuide, EachPositionShadesItsAreasAndLightsOnlyItsButton) {
  Guide g;
  for (auto& c : kAreas) {
    SCOPED_TRACE(c.position);
    g.app.tap(g.button(c.position));
    EXPECT_EQ(g.masksShown(), c.masks);
    for (auto& other : kAreas) {
      bool selected = std::string(other.position) == c.position;
      auto* img = g.image(other.position);
      EXPECT_EQ(img->sprite(), selected ? g.ctrl->sprButtonOn : g.ctrl->sprButtonOff) << other.position;
      EXPECT_EQ(img->color(), selected ? platform::Color(1, 0, 0, 1) : platform::Color(1, 1, 1, 1)) << other.position;
    }
  }
  EXPECT_EQ(g.ctrl->selectID, Position::GK);
  EXPECT_EQ(g.pushOkCount(), 7);
}

TEST(PositionGuide, MaskTableHidesEverythingForNoneAndUnknownIds) {
  for (auto& c : kAreas) {
    auto id = Position::IdOfName(std::string("Button") + c.position);
    auto m = Position::MasksFor(id);
    EXPECT_EQ(std::vector<bool>(m.begin(), m.end()), c.masks) << c.position;
  }
  for (int id : {int(Position::NONE), -1, 8, 100}) {
    auto m = Position::MasksFor(id);
    EXPECT_EQ(std::vector<bool>(m.begin(), m.end()), std::vector<bool>(5, false)) << id;
  }
  EXPECT_EQ(Position::IdOfName("buttonGS"), Position::NONE);  // names compare case-sensitively
  EXPECT_EQ(Position::IdOfName("ButtonBack"), Position::NONE);
}

TEST(PositionGuide, SecondPressClearsSelectionAndStopsTheBlink) {
  Guide g;
  g.app.tap(g.button("GA"));
  ASSERT_TRUE(g.dirShown());
  g.app.tap(g.button("GA"));
  EXPECT_EQ(g.ctrl->selectID, Position::NONE);
  EXPECT_EQ(g.masksShown(), std::vector<bool>(5, false));
  EXPECT_FALSE(g.dirShown());
  EXPECT_EQ(g.image("GA")->sprite(), g.ctrl->sprButtonOff);
  EXPECT_EQ(g.image("GA")->color(), platform::Color(1, 1, 1, 1));
  EXPECT_EQ(g.pushOkCount(), 2);
  for (int i = 0; i < 20; ++i) {
    g.app.frame(0.05f);
    ASSERT_FALSE(g.dirShown()) << "frame " << i;
  }
  // Selecting again after a clear starts the blink afresh, shown first.
  g.app.tap(g.button("C"), 0.0625f);
  EXPECT_TRUE(g.dirShown());
  EXPECT_EQ(g.masksShown(), (std::vector<bool>{false, true, true, true, false}));
}

TEST(PositionGuide, PressesFromOtherObjectsChangeNothing) {
  Guide g;
  g.app.tap(g.button("WD"));
  g.app.clearRecords();
  g.ctrl->PushGS(g.app.object("ButtonBack"));
  g.ctrl->PushGS(nullptr);
  EXPECT_EQ(g.ctrl->selectID, Position::WD);
  EXPECT_EQ(g.masksShown(), (std::vector<bool>{false, false, true, true, false}));
  EXPECT_EQ(g.image("WD")->sprite(), g.ctrl->sprButtonOn);
  EXPECT_EQ(g.app.object("ButtonBack")->getComponent<platform::Image>()->sprite()->name, "button");
  EXPECT_EQ(g.pushOkCount(), 0);
}

TEST(PositionGuide, DirectionTextBlinksQuarterSecondsAndKeepsItsRhythmAcrossPositions) {
  Guide g;
  const float dt = 0.0625f;  // four frames make exactly 0.25 s
  g.app.tap(g.button("GS"), dt);
  // The selection came on the lift frame, whose time already counted: 1 frame of 0.0625 s so far.
  ASSERT_FLOAT_EQ(g.ctrl->blinkTimer, dt);
  std::vector<bool> seen;
  for (int i = 0; i < 7; ++i) {
    if (i == 3) g.ctrl->PushGS(g.button("WD"));  // a change of position must not restart the blink
    g.app.frame(dt);
    seen.push_back(g.dirShown());
  }
  // t = 0.125 .. 0.5: shown until 0.25, hidden for the next 0.25, shown again at 0.5.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false, false, false, true}));
  EXPECT_EQ(g.ctrl->selectID, Position::WD);
}

TEST(PositionGuide, LongFrameTogglesOnceAndCarriesTheRemainder) {
  Guide g;
  g.app.tap(g.button("GD"));
  ASSERT_TRUE(g.dirShown());
  g.ctrl->blinkTimer = 0;
  g.app.frame(0.6f);
  EXPECT_FALSE(g.dirShown());
  EXPECT_NEAR(g.ctrl->blinkTimer, 0.35f, 1e-5f);
  g.app.frame(0.01f);
  EXPECT_TRUE(g.dirShown());
  EXPECT_NEAR(g.ctrl->blinkTimer, 0.11f, 1e-5f);
  g.app.frame(0.01f);
  EXPECT_TRUE(g.dirShown());
}

TEST(PositionGuide, MasksPulseOnTheEaseOutCurveBothWays) {
  TestApp app;
  ASSERT_TRUE(app.load("position"));
  auto* ctrl = dynamic_cast<Position*>(app.engine().findBehaviour("Position"));
  ASSERT_NE(ctrl, nullptr);
  const float dt = 0.0625f;
  // Frame n has driven the pulse for (n - 1) * dt seconds: it starts in the first frame's start
  // step and, as every tween, advances from the next frame on.
  struct Point {
    int frame;
    float expected;
  };
  const std::vector<Point> points = {
      {2, pulse(0.125f)},  {5, pulse(0.5f)},   {8, pulse(0.875f)}, {9, 0.2f},  // outward leg
      {10, pulse(0.875f)}, {13, pulse(0.5f)},  {16, pulse(0.125f)}, {17, 0.5f},  // return leg
      {18, pulse(0.125f)},                                                       // and out again
  };
  int n = 0;
  for (auto& p : points) {
    while (n < p.frame) {
      app.frame(dt);
      ++n;
    }
    SCOPED_TRACE("frame " + std::to_string(p.frame));
    for (auto* img : {ctrl->imgMask01, ctrl->imgMask02, ctrl->imgMask03, ctrl->imgMask04, ctrl->imgMask05}) {
      ASSERT_NE(img, nullptr);
      EXPECT_NEAR(img->color().a, p.expected, 1e-4f);
      EXPECT_EQ(img->color().r, 1.0f);
      EXPECT_EQ(img->color().g, 1.0f);
      EXPECT_EQ(img->color().b, 1.0f);
    }
  }
}

TEST(PositionGuide, BackButtonFadesAfterItsSpringBackAndOnlyOnce) {
  Guide g;
  auto* back = g.app.object("ButtonBack");
  g.app.tap(back);
  EXPECT_TRUE(g.ctrl->flgEnd);
  EXPECT_FALSE(g.fading()) << "the fade waits for the press feedback";
  EXPECT_LT(back->localScale().x, 1.0f);
  g.app.tap(back);           // ignored: already leaving
  g.app.backKey();           // ignored too
  g.app.run(0.25f);
  EXPECT_TRUE(g.fading());
  EXPECT_EQ(g.fades(), 1u);
  EXPECT_EQ(back->localScale(), platform::Vec3(1, 1, 1));
  EXPECT_EQ(g.pushOkCount(), 1);
}

TEST(PositionGuide, PositionButtonsStillWorkWhileLeaving) {
  Guide g;
  g.app.tap(g.app.object("ButtonBack"));
  g.app.tap(g.button("WA"));
  EXPECT_EQ(g.ctrl->selectID, Position::WA);
  EXPECT_EQ(g.masksShown(), (std::vector<bool>{false, true, true, false, false}));
}

TEST(PositionGuide, AndroidBackKeyFadesAtOnceWithoutPressFeedback) {
  Guide g;
  g.app.backKey();
  EXPECT_TRUE(g.ctrl->flgEnd);
  EXPECT_TRUE(g.fading());
  EXPECT_EQ(g.app.object("ButtonBack")->localScale(), platform::Vec3(1, 1, 1));
  g.app.backKey();
  g.app.tap(g.app.object("ButtonBack"));
  EXPECT_EQ(g.fades(), 1u);
  EXPECT_EQ(g.pushOkCount(), 1);
}

TEST(PositionGuide, BackKeyIsNotReadOnTheDesktop) {
  TestAppOptions o;
  o.platform = "desktop";
  Guide g(o);
  g.app.backKey();
  g.app.run(0.5f);
  EXPECT_FALSE(g.ctrl->flgEnd);
  EXPECT_FALSE(g.fading());
  EXPECT_EQ(g.fades(), 0u);
  EXPECT_EQ(g.pushOkCount(), 0);
  // The back button still leaves.
  g.app.tap(g.app.object("ButtonBack"));
  g.app.run(0.25f);
  EXPECT_TRUE(g.fading());
}

TEST(PositionGuide, BackLandsOnTheModeSelectScreen) {
  if (!std::filesystem::exists(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "scenes" / "select.json"))
    GTEST_SKIP() << "no mode select scene in this tree yet";
  Guide g;
  int loads = g.app.engine().sceneLoads();
  g.app.tap(g.app.object("ButtonBack"));
  g.app.run(1.5f);
  EXPECT_EQ(g.app.engine().sceneName(), "select");
  EXPECT_EQ(g.app.engine().sceneLoads(), loads + 1);
}
