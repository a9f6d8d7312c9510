// A window's dimmer laid by the presenter (the page): the frame draws the dimmer only where the
// window is, so opening and closing a window redraw only its area, and what the user sees (the
// frame with the presenter's dimmer over it, as captures show it) is the frame a presenter that
// lays nothing gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/compositor.h"
#include "support/test_app.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;
using testing_support::screenBytes;

namespace {

bool within(const platform::Rect& r, const std::vector<platform::Rect>& areas) {
  // Inside one of the areas, give or take the pixel of margin a changed element's area has.
  for (const platform::Rect& a : areas)
    if (r.x >= a.x - 1.01f && r.y >= a.y - 1.01f && r.x + r.w <= a.x + a.w + 1.01f && r.y + r.h <= a.y + a.h + 1.01f)
      return true;
  return false;
}

double area(const std::vector<platform::Rect>& rects) {
  double sum = 0;
  for (const platform::Rect& r : rects) sum += double(r.w) * double(r.h);
  return sum;
}

struct Step {
  const char* object;
  enum { Open, Close, Move } what;
};

struct Case {
  const char* scene;
  std::vector<Step> steps;
};

}  // namespace

// Each step in two apps side by side: one whose presenter lays the dimmers, one whose frame draws
// them. The pictures are the same at every step; with a window open and on top the presenter is
// given its dimmer, and what the step redrew lies within the window (or where something moved).
TEST(LaidDimmer, WindowsLookTheSameAndRedrawOnlyTheirArea) {
  const Case cases[] = {
      {"main",
       {{"Canvas/Window", Step::Open},
        {"Canvas/ButtonStart", Step::Move},  // under the dimmer
        {"Window/Title", Step::Move},        // in the window
        {"Canvas/Window", Step::Close}}},
      {"main", {{"Canvas/WindowTimeup", Step::Open}, {"Canvas/WindowTimeup", Step::Close}}},
      {"main", {{"Canvas/LiveWindow", Step::Open}, {"Canvas/ButtonMenu", Step::Move}, {"Canvas/LiveWindow", Step::Close}}},
      // A window over a window: the lower dimmer is drawn by the frame while the upper one shows.
      {"main",
       {{"Canvas/Window", Step::Open},
        {"Canvas/WindowTimeup", Step::Open},
        {"Canvas/ButtonStart", Step::Move},
        {"Canvas/WindowTimeup", Step::Close},
        {"Canvas/Window", Step::Close}}},
      {"menu", {{"TimeWindow", Step::Open}, {"TimeSet2", Step::Move}, {"TimeWindow", Step::Close}}},
      {"menu", {{"ColorWindow", Step::Open}, {"ColorWindow", Step::Close}}},
  };
  const int W = 540, H = 1170;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    TestApp laid(TestAppOptions::drawing(W, H)), drawn(TestAppOptions::drawing(W, H));
    platform::PresentationPolicy policy;
    policy.presenterDrawsDimmers = true;
    laid.engine().compositor().setPolicy(policy);
    for (TestApp* app : {&laid, &drawn}) {
      ASSERT_TRUE(app->load(c.scene));
      app->run(1.0f);
    }
    std::vector<const char*> open;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(std::string(s.object) + " step " + std::to_string(i));
      for (TestApp* app : {&laid, &drawn}) {
        platform::SceneObject* obj = app->object(s.object);
        ASSERT_NE(obj, nullptr);
        if (s.what == Step::Move) obj->setLocalPosition(obj->localPosition() + platform::Vec3{9, 4.5f, 0});
        else obj->setActive(s.what == Step::Open);
        app->frame(0.0f);
      }
      if (s.what == Step::Open) open.push_back(s.object);
      if (s.what == Step::Close) open.pop_back();
      ASSERT_TRUE(laid.engine().frameWasDrawn());
      EXPECT_TRUE(screenBytes(laid.engine()) == screenBytes(drawn.engine())) << "the picture differs from the frame's own dimmer";
      const auto dimmer = laid.engine().compositor().presentDimmer();
      EXPECT_FALSE(drawn.engine().compositor().presentDimmer().has_value());
      EXPECT_EQ(dimmer.has_value(), !open.empty()) << "a dimmer for the presenter while a window is open, none after";
      const bool closedLast = s.what == Step::Close && open.empty();
      if (closedLast) {
        EXPECT_LT(area(laid.engine().lastRedrawn()), 0.75 * W * H) << "closing redraws the window's area only";
      }
      if (!dimmer) continue;
      EXPECT_GT(dimmer->color.a, 0.5f);
      EXPECT_LT(dimmer->color.a, 1.0f);
      const auto& redrawn = laid.engine().lastRedrawn();
      ASSERT_FALSE(redrawn.empty());
      // Opening or changing the window on top: only where it is. Two windows at once: the lower
      // dimmer is the frame's again, so the whole screen once.
      const bool stacked = open.size() > 1 || (s.what == Step::Close && !open.empty());
      if (stacked) continue;
      if (s.what != Step::Move) {
        for (const platform::Rect& r : redrawn) {
          EXPECT_TRUE(within(r, dimmer->uncovered)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        }
      }
      EXPECT_LT(area(dimmer->uncovered), 0.75 * W * H) << "the window's area is not the whole screen";
      EXPECT_LT(area(redrawn), 0.75 * W * H);
    }
    // And drawn whole again, the same picture: nothing was left stale.
    laid.engine().markDirty();
    laid.frame(0.0f);
    EXPECT_TRUE(screenBytes(laid.engine()) == screenBytes(drawn.engine())) << "a full redraw differs at the end";
  }
}
