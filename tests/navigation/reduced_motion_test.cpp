// Reduced motion: chosen on the options screen or asked for by the system (the browser's
// prefers-reduced-motion). The same screens load through the same buttons, but fades are cuts, the
// coin's zoom is a cut to the result, the position guide's areas are shaded steadily and the press
// feedback leaves the controls their size; every completion still runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cointoss/coin_toss.h"
#include "cointoss/obj_coin.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "support/test_app.h"
#include "util/util.h"

using platform::Device;
using testing_support::TestApp;

namespace {

// How a trip through a button went: where it ended, after how many frames, whether a cover was
// ever laid, and the smallest scale the pressed button showed.
struct Trip {
  std::string scene;
  int frames = 0;
  bool covered = false;
  float smallest = 1;
};

Trip trip(bool reduced, const std::string& from, const std::string& button) {
  TestApp a;
  // The system asks for reduced motion; the stored choice follows the system.
  a.engine().device().setSystemReducedMotion(reduced);
  EXPECT_TRUE(a.load(from));
  a.run(0.5f);
  platform::SceneObject* b = a.object(button);
  EXPECT_NE(b, nullptr) << button;
  Trip t;
  if (!b) return t;
  const int loadsBefore = a.engine().sceneLoads();
  const std::string fromScene = a.engine().sceneName();
  a.input().pushDown(0, [&] {
    auto r = a.engine().screenRect(*b);
    return platform::Vec2{r->x + r->w / 2, r->y + r->h / 2};
  }());
  a.frame();
  a.input().pushUp(0, [&] {
    auto r = a.engine().screenRect(*b);
    return platform::Vec2{r->x + r->w / 2, r->y + r->h / 2};
  }());
  for (int i = 0; i < 120; ++i) {
    a.frame();
    ++t.frames;
    if (a.engine().sceneLoads() == loadsBefore) t.smallest = std::min(t.smallest, b->localScale().x);
    auto* f = app::FadeManager::Instance();
    if (f && f->isFading && f->fadeAlpha > 0) t.covered = true;
    if (a.engine().sceneLoads() != loadsBefore && !(f && f->isFading)) break;
  }
  t.scene = a.engine().sceneName();
  return t;
}

}  // namespace

TEST(ReducedMotion, TheChoiceAndTheSystem) {
  struct Case {
    Device::Motion choice;
    bool system;
    bool reduced;
  };
  const Case cases[] = {
      {Device::Motion::System, false, false}, {Device::Motion::System, true, true},
      {Device::Motion::Reduced, false, true}, {Device::Motion::Reduced, true, true},
      {Device::Motion::Full, false, false},   {Device::Motion::Full, true, false},
  };
  TestApp a;
  for (const Case& c : cases) {
    a.engine().device().setMotion(c.choice);
    a.engine().device().setSystemReducedMotion(c.system);
    EXPECT_EQ(a.engine().device().reducedMotion(), c.reduced) << int(c.choice) << " " << c.system;
  }
}

TEST(ReducedMotion, FadesBecomeCutsToTheSameScreens) {
  struct Case {
    const char* from;
    const char* button;
    const char* to;
  };
  const Case cases[] = {
      {"select", "ButtonOption", "menu"},   {"select", "ModeNormal", "main"}, {"select", "ModeCoinToss", "cointoss"},
      {"select", "ButtonPosition", "position"}, {"menu", "ButtonBack", "select"}, {"position", "ButtonBack", "select"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.button);
    Trip full = trip(false, c.from, c.button);
    Trip cut = trip(true, c.from, c.button);
    EXPECT_EQ(full.scene, c.to);
    EXPECT_EQ(cut.scene, c.to);
    EXPECT_TRUE(full.covered);
    EXPECT_FALSE(cut.covered);  // no frame with a cover over it
    EXPECT_LT(cut.frames, full.frames);
    // The press feedback: a spring with full motion, none with reduced motion.
    EXPECT_LT(full.smallest, 0.9f);
    EXPECT_FLOAT_EQ(cut.smallest, 1.0f);
  }
}

TEST(ReducedMotion, TheCoinTossCutsToTheResult) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    TestApp a;
    a.engine().device().setSystemReducedMotion(reduced);
    ASSERT_TRUE(a.load("cointoss"));
    a.run(0.5f);
    auto* toss = a.engine().findComponent<app::CoinToss>();
    auto* coin = a.engine().findComponent<app::ObjCoin>();
    ASSERT_TRUE(toss && coin);
    // The coin thrown and come to rest.
    toss->proc = app::CoinToss::THROW;
    coin->proc = app::ObjCoin::RESULT;
    a.frame();
    a.frame();
    std::vector<float> fovs;
    for (int i = 0; i < 60 && toss->proc != app::CoinToss::RESULT; ++i) {
      for (auto* cam : a.engine().findComponents<platform::Camera>())
        if (!cam->orthographic) fovs.push_back(cam->fieldOfView);
      a.frame();
    }
    ASSERT_EQ(toss->proc, app::CoinToss::RESULT);
    // The zoom's in-between views: several with full motion, none with reduced motion.
    const auto between = std::count_if(fovs.begin(), fovs.end(), [](float f) { return f > 30.5f && f < 59.5f; });
    if (reduced) EXPECT_EQ(between, 0);
    else EXPECT_GT(between, 3);
    EXPECT_EQ(a.engine().device().events().empty(), false);  // the result's vibration either way
  }
}

TEST(ReducedMotion, ThePositionGuideShadesSteadily) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    TestApp a;
    a.engine().device().setSystemReducedMotion(reduced);
    ASSERT_TRUE(a.load("position"));
    a.frame();
    a.tap(a.object("ButtonC"));
    std::vector<float> alphas;
    std::vector<bool> dirShown;
    for (int i = 0; i < 60; ++i) {
      a.frame();
      alphas.push_back(a.object("Mask03")->getComponent<platform::Image>()->color().a);
      dirShown.push_back(a.object("TxtDir")->activeInHierarchy());
    }
    const auto [lo, hi] = std::minmax_element(alphas.begin(), alphas.end());
    EXPECT_GT(*lo, 0.1f);  // shaded all the time
    EXPECT_TRUE(a.object("Mask03")->activeInHierarchy());
    if (reduced) {
      EXPECT_FLOAT_EQ(*lo, *hi);
      EXPECT_EQ(std::count(dirShown.begin(), dirShown.end(), false), 0);  // the direction shown, not blinking
    } else {
      EXPECT_GT(*hi - *lo, 0.2f);
      EXPECT_GT(std::count(dirShown.begin(), dirShown.end(), false), 10);
    }
  }
}
