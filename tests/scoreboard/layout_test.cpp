// Layout by mode and quarter: shown buttons, both sides' x positions through all four quarters, the
// SIMPLE rows, power play off at every quarter change, the side indicator slide, and no overlap of
// controls at the three reference screens.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "scoreboard_fixture.h"

using app::GlobalStatus;
using scoreboard_test::Board;

namespace {

// Expected x in quarters 1/3 and 2/4.
using Positions = std::map<std::string, std::pair<float, float>>;

const Positions kCommonRows = {{"Q1/TxtL", {-70, 70}}, {"Q2/TxtR", {70, -70}}, {"Q3/TxtL", {-70, 70}},
                               {"Q4/TxtR", {70, -70}}};

Positions with(Positions p) {
  p.insert(kCommonRows.begin(), kCommonRows.end());
  return p;
}

}  // namespace

TEST(ScoreboardLayout, QuarterWrapsAndSidesChangePerMode) {
  std::map<GlobalStatus::SCORE_MODE, Positions> cases = {
      {GlobalStatus::NORMAL,
       with({{"Teams/PointL", {-214, 214}}, {"Teams/PointR", {214, -214}}, {"PointGSL", {-187, 187}},
             {"PointGAL", {-187, 187}}, {"PointGSR", {187, -187}}, {"PointGAR", {187, -187}}})},
      {GlobalStatus::SIMPLE, with({{"Teams/PointL", {-180, 180}}, {"Teams/PointR", {180, -180}}})},
      {GlobalStatus::FAST5,
       with({{"Teams/PointL", {-214, 214}}, {"Teams/PointR", {214, -214}}, {"PointF51L", {-264, 110}},
             {"PointF53L", {-264, 110}}, {"PointF52L", {-110, 264}}, {"PointF5PL", {-110, 264}},
             {"PointF51R", {110, -264}}, {"PointF53R", {110, -264}}, {"PointF52R", {264, -110}},
             {"PointF5PR", {264, -110}}})},
  };
  for (auto& [mode, positions] : cases) {
    SCOPED_TRACE(int(mode));
    Board b(mode);
    auto check = [&](int quarter) {
      SCOPED_TRACE(quarter);
      EXPECT_EQ(b.text(b.main->txtQ), std::to_string(quarter));
      EXPECT_EQ(b.main->gameQ, quarter - 1);
      for (auto& [path, xs] : positions) EXPECT_FLOAT_EQ(b.x(path), quarter % 2 ? xs.first : xs.second) << path;
    };
    check(1);
    for (int q : {2, 3, 4, 1}) {
      b.press("ButtonQ");
      check(q);
    }
    bool normal = mode == GlobalStatus::NORMAL, fast5 = mode == GlobalStatus::FAST5;
    EXPECT_EQ(b.main->objPointGSL->activeSelf(), normal);
    EXPECT_EQ(b.main->objPointGAR->activeSelf(), normal);
    EXPECT_EQ(b.main->objPointF51L->activeSelf(), fast5);
    EXPECT_EQ(b.main->objPointF5PR->activeSelf(), fast5);
    EXPECT_TRUE(b.main->objPointL->activeSelf());
    // The left card is greyed in NORMAL only.
    auto* img = b.main->objPointL->getComponent<platform::Image>();
    EXPECT_EQ(img->color() == platform::Color::grey(), normal);
  }
}

TEST(ScoreboardLayout, SimpleRowsAndQuarterButton) {
  Board b(GlobalStatus::SIMPLE);
  const float ys[4] = {45, -5, -55, -105};
  for (int q = 0; q < 4; ++q) {
    platform::SceneObject* rows[4] = {b.main->objPointQ1, b.main->objPointQ2, b.main->objPointQ3, b.main->objPointQ4};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(rows[i]->localPosition().y, ys[i]);
      EXPECT_EQ(rows[i]->localScale(), platform::Vec3(0.8f, 0.8f, 1));
    }
    EXPECT_FLOAT_EQ(b.main->objButtonQ->localPosition().y, 110);
    EXPECT_EQ(b.main->objPointL->localScale(), platform::Vec3(1.2f, 1, 1));
    b.tap("ButtonQ");
  }
}

TEST(ScoreboardLayout, QuarterChangeSwitchesPowerPlayOff) {
  Board b(GlobalStatus::FAST5);
  b.tap("PointF5PR");
  EXPECT_TRUE(b.main->powerplayR);
  EXPECT_EQ(b.obj("PointF5PR/Text")->getComponentInChildren<platform::Text>()->text(), "ON");
  EXPECT_TRUE(b.obj("PointF51R/PP")->activeSelf());
  EXPECT_FALSE(b.obj("PointF51R/Text")->activeSelf());
  b.tap("PointF51R");
  EXPECT_EQ(b.main->scoreSR[0], 2);
  int q = b.main->gameQ;
  b.tap("ButtonQ");
  EXPECT_EQ(b.main->gameQ, q + 1);
  EXPECT_FALSE(b.main->powerplayR);
  EXPECT_EQ(b.obj("PointF5PR/Text")->getComponentInChildren<platform::Text>()->text(), "OFF");
  for (const char* n : {"PointF51R", "PointF52R", "PointF53R"}) {
    EXPECT_FALSE(b.obj(std::string(n) + "/PP")->activeSelf()) << n;
    EXPECT_TRUE(b.obj(std::string(n) + "/Text")->activeSelf()) << n;
  }
  // The quarter button leaves scores and the clock alone.
  EXPECT_EQ(b.main->scoreSR[0], 2);
  EXPECT_EQ(b.text(b.main->txtTime), "15:00");
}

TEST(ScoreboardLayout, SideIndicatorSlidesAt5000UnitsPerSecond) {
  Board b(GlobalStatus::FAST5);
  auto* bar = b.main->objBarSide;
  const float y = bar->localPosition().y;  // the scene's; the slide never moves it
  bar->setLocalPosition({200, y, 0});
  b.main->flgBarSideLeft = true;
  for (float x : {100.0f, 0.0f, -100.0f, -200.0f, -200.0f}) {
    b.app.frame(0.02f);
    EXPECT_NEAR(bar->localPosition().x, x, 1e-3);
  }
  b.main->flgBarSideLeft = false;
  b.app.frame(0.5f);
  EXPECT_FLOAT_EQ(bar->localPosition().x, 200);
  EXPECT_FLOAT_EQ(bar->localPosition().y, y);
}

namespace {

bool related(const platform::SceneObject* a, const platform::SceneObject* b) {
  for (auto* p = a; p; p = p->parent())
    if (p == b) return true;
  for (auto* p = b; p; p = p->parent())
    if (p == a) return true;
  return false;
}

bool overlap(const platform::Rect& a, const platform::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// Every shown control and text of the board stands clear of every other one, in every mode and
// quarter, at a phone, a tall phone and a tablet screen; targets are at least 96 design units and
// nothing sits in the bottom 110 units that the banner covers.
TEST(ScoreboardLayout, NothingOverlapsInAnyModeOrQuarter) {
  struct Screen {
    int w, h;
  };
  for (Screen s : {Screen{720, 1280}, Screen{1080, 2340}, Screen{1536, 2048}}) {
    for (auto mode : {GlobalStatus::NORMAL, GlobalStatus::SIMPLE, GlobalStatus::FAST5}) {
      testing_support::TestAppOptions o;
      o.width = s.w;
      o.height = s.h;
      Board b(mode, o);
      auto& e = b.app.engine();
      float scale = e.design().scale();
      for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " mode " + std::to_string(int(mode)) +
                     " quarter " + std::to_string(q + 1));
        // Widgets: buttons, and texts that are not part of a button; windows and the mask are closed.
        std::vector<platform::SceneObject*> items;
        std::function<void(platform::SceneObject&, bool)> walk = [&](platform::SceneObject& o, bool inButton) {
          if (!o.activeSelf()) return;
          bool isButton = o.getComponent<platform::Button>() != nullptr;
          if (isButton) {
            items.push_back(&o);
            auto r = e.screenRect(o);
            EXPECT_GE(r->w / scale, 96 - 1e-3) << o.path();
            EXPECT_GE(r->h / scale, 96 - 1e-3) << o.path();
            EXPECT_GE(e.design().pixelToDesign({r->x, r->y}).y, 110 - 1e-3) << o.path();
          } else if (!inButton && o.getComponent<platform::Text>()) {
            items.push_back(&o);
          }
          for (auto& c : o.children()) walk(*c, inButton || isButton);
        };
        for (auto& root : e.roots()) walk(*root, false);
        items.push_back(b.main->objBarSide);
        for (std::size_t i = 0; i < items.size(); ++i)
          for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (related(items[i], items[j])) continue;
            auto a = e.screenRect(*items[i]), c = e.screenRect(*items[j]);
            ASSERT_TRUE(a && c);
            EXPECT_FALSE(overlap(*a, *c)) << items[i]->path() << " overlaps " << items[j]->path();
          }
        b.tap("ButtonQ");
        b.app.run(0.3f);
      }
    }
  }
}
