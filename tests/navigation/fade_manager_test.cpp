// FadeManager: the alpha of every frame with exact frame times, the inclusive boundary steps, one
// fader across loads, the missing-fader error and two requests side by side.
#include <gtest/gtest.h>

#include "navigation/fade_manager.h"
#include "support/test_app.h"

using app::FadeManager;
using testing_support::TestApp;

namespace {
constexpr platform::Color kBlack{0, 0, 0, 1};

struct FrameLook {
  float alpha;
  bool fading;
  std::string scene;
};

// Runs frames of `dt` and records, after each, the alpha the GUI pass drew with.
std::vector<FrameLook> record(TestApp& app, FadeManager* f, int frames, float dt) {
  std::vector<FrameLook> out;
  for (int i = 0; i < frames; ++i) {
    app.frame(dt);
    out.push_back({f->fadeAlpha, f->isFading, app.engine().sceneName()});
  }
  return out;
}
}  // namespace

TEST(FadeManager, AlphaStepsWithExactFrameTimesIncludingTheBoundaries) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  app.frame(0.25f);
  FadeManager* f = FadeManager::Instance();
  ASSERT_NE(f, nullptr);
  f->fadeColor = {1, 0, 0, 1};
  f->LoadLevel("select", 0.5f, kBlack);
  // The first step runs inside the request: alpha 0, then the frame time is added.
  EXPECT_EQ(f->fadeAlpha, 0);
  EXPECT_TRUE(f->isFading);
  EXPECT_EQ(f->fadeColor.r, 0) << "the requested colour replaces the old one";
  auto look = record(app, f, 6, 0.25f);
  // time 0.25 -> 0.5 (time == interval: one more step, alpha exactly 1) -> 0.75 > 0.5: load, alpha 1.
  std::vector<float> alphas;
  for (auto& l : look) alphas.push_back(l.alpha);
  EXPECT_EQ(alphas, (std::vector<float>{0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(look[1].scene, "signature");
  EXPECT_EQ(look[2].scene, "select") << "the load happens at the end of the frame that requested it";
  EXPECT_TRUE(look[4].fading) << "time landing on the interval makes one more step, alpha 0";
  EXPECT_FALSE(look[5].fading);
  EXPECT_EQ(FadeManager::Instance(), f) << "the fader of the first scene survives the load";
  EXPECT_EQ(app.engine().findComponents<FadeManager>().size(), 1u) << "the copy in the new scene destroyed itself";
}

TEST(FadeManager, SixtyFramesPerSecond) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  const float dt = 1.0f / 60;
  app.frame(dt);
  FadeManager* f = FadeManager::Instance();
  f->LoadLevel("select", 0.3f, kBlack);
  int outFrames = 1, inFrames = 0;
  float last = 0;
  while (app.engine().sceneName() == "signature" && outFrames < 100) {
    app.frame(dt);
    if (app.engine().sceneName() != "signature") break;
    EXPECT_GE(f->fadeAlpha, last);
    EXPECT_NEAR(f->fadeAlpha - last, 1.0f / 18, 0.01f);
    last = f->fadeAlpha;
    ++outFrames;
  }
  EXPECT_NEAR(outFrames, 19, 1);
  EXPECT_EQ(f->fadeAlpha, 1) << "the frame of the load is drawn fully covered";
  while (f->isFading && inFrames < 100) {
    app.frame(dt);
    ++inFrames;
  }
  EXPECT_NEAR(inFrames, 19, 1);
  EXPECT_GT(f->fadeAlpha, 0) << "the last fade-in alpha is just above 0; the cover goes with isFading";
}

TEST(FadeManager, DrawsOnlyWhileFading) {
  TestApp app(testing_support::TestAppOptions::drawing(72, 128));
  ASSERT_TRUE(app.load("signature"));
  FadeManager* f = FadeManager::Instance();
  f->fadeAlpha = 1;  // left over: nothing may be drawn while no transition runs
  app.frame(0.25f);
  auto before = app.engine().presentedFrame();
  f->LoadLevel("signature", 0.5f, {1, 1, 1, 1});
  app.frame(0.25f);  // alpha 0.5 of white over the dark splash
  auto during = app.engine().presentedFrame();
  ASSERT_TRUE(before && during);
  auto px = [](const platform::Texture& t) { return t.pixels()[0]; };
  EXPECT_LT(px(*before), 40);
  EXPECT_GT(px(*during), 100);
}

TEST(FadeManager, MissingFaderIsReportedAndNothingHappens) {
  TestApp app;
  app.frame();
  EXPECT_EQ(FadeManager::Instance(), nullptr);
  EXPECT_TRUE(app.logged("FadeManageris nothing"));
}

TEST(FadeManager, TwoRequestsRunSideBySide) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  app.frame(0.25f);
  FadeManager* f = FadeManager::Instance();
  f->LoadLevel("select", 0.5f, kBlack);
  app.frame(0.25f);
  f->LoadLevel("signature", 0.5f, kBlack);  // a quarter second behind the first
  EXPECT_EQ(f->fadeAlpha, 0) << "the second routine writes its own alpha";
  int loads = app.engine().sceneLoads();
  std::vector<std::string> scenes;
  for (int i = 0; i < 8; ++i) {
    app.frame(0.25f);
    scenes.push_back(app.engine().sceneName());
  }
  EXPECT_EQ(app.engine().sceneLoads() - loads, 2) << "each request loads its own scene";
  EXPECT_EQ(scenes[1], "select");
  EXPECT_EQ(scenes[2], "signature");
  EXPECT_FALSE(f->isFading);
}
