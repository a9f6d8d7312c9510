// The logo splash: alpha of both logos through the sequence, the timing of the single fade to the
// hub, a long frame in the first wait, logo01's tint on both logos and the camera size.
#include <gtest/gtest.h>

#include "navigation/fade_manager.h"
#include "navigation/signature.h"
#include "support/test_app.h"
#include "util/util.h"

using app::FadeManager;
using app::Signature;
using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {
platform::SpriteRenderer* logo(TestApp& app, const char* name) {
  return app.object(name)->getComponentInChildren<platform::SpriteRenderer>();
}
}  // namespace

TEST(Signature, AlphaSequenceAndOneFadeToTheHub) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  auto* l1 = logo(app, "logo01");
  auto* l2 = logo(app, "logo02");
  // 1/8 s frames are exact in binary: 4 frames wait, 4 fade in, 4 hold, 8 fade out, 2 last wait.
  std::vector<float> alphas;
  FadeManager* f = nullptr;
  int fadeFrame = -1;
  for (int i = 1; i <= 24; ++i) {
    app.frame(0.125f);
    if (!f) f = FadeManager::Instance();
    EXPECT_EQ(l1->color().a, l2->color().a);
    alphas.push_back(l1->color().a);
    if (fadeFrame < 0 && f->isFading) fadeFrame = i;
  }
  std::vector<float> expected{0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1,
                              1.75f, 1.5f, 1.25f, 1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0, 0};
  EXPECT_EQ(alphas, expected);
  EXPECT_EQ(fadeFrame, 22) << "2.75 s: the first frame at or past the 0.2 s last wait";
  EXPECT_FALSE(app.object("logo02")->activeSelf());
  EXPECT_TRUE(app.object("logo01")->activeSelf()) << "logo01 stays active, transparent";
  auto* sig = app.engine().findComponent<Signature>();
  EXPECT_EQ(sig->proc, Signature::DONE);
  // The fade carries on to the hub; step 9 never asks again.
  app.run(1.0f, 0.125f);
  EXPECT_EQ(app.engine().sceneName(), "select");
  EXPECT_EQ(app.engine().sceneLoads(), 2);
}

TEST(Signature, FadeRequestedOnceAtTwoPointSevenSeconds) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  const float dt = 1.0f / 100;
  double requestedAt = -1;
  for (int i = 0; i < 400 && requestedAt < 0; ++i) {
    app.frame(dt);
    if (FadeManager::Instance()->isFading) requestedAt = app.engine().time();
  }
  EXPECT_NEAR(requestedAt, 2.7, 0.05);
  app.run(0.2f, dt);
  EXPECT_TRUE(FadeManager::Instance()->isFading);
  EXPECT_EQ(app.engine().sceneName(), "signature");
  app.run(0.3f, dt);
  EXPECT_EQ(app.engine().sceneName(), "select");
}

TEST(Signature, ALongFrameEndsTheFirstWaitWithoutSkippingTheFadeIn) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  auto* l1 = logo(app, "logo01");
  app.frame(0.1f);
  app.frame(0.8f);
  auto* sig = app.engine().findComponent<Signature>();
  EXPECT_EQ(sig->proc, Signature::FADEIN);
  EXPECT_EQ(l1->color().a, 0);
  app.frame(0.1f);
  EXPECT_NEAR(l1->color().a, 0.2f, 1e-6) << "the overshoot is not carried into the fade-in";
  app.frame(0.7f);  // a long fade-in frame still ends on exactly 1
  EXPECT_EQ(l1->color().a, 1);
  EXPECT_EQ(sig->proc, Signature::HOLD);
  app.frame(0.5f);
  app.frame(1.3f);  // one frame through the whole fade-out ends on exactly 0
  EXPECT_EQ(l1->color().a, 0);
  EXPECT_EQ(sig->proc, Signature::LASTWAIT);
}

TEST(Signature, BothLogosTakeLogo01sTint) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  auto* l1 = logo(app, "logo01");
  auto* l2 = logo(app, "logo02");
  l1->setColor({0.2f, 0.4f, 0.6f, 1});
  l2->setColor({1, 0, 0, 1});
  app.frame(0.5f);  // start and the whole first wait
  EXPECT_EQ(l2->color().r, 1) << "before the fade-in logo02 keeps its own tint";
  app.frame(0.125f);
  EXPECT_EQ(l2->color(), (platform::Color{0.2f, 0.4f, 0.6f, 0.25f}));
  EXPECT_EQ(l1->color(), (platform::Color{0.2f, 0.4f, 0.6f, 0.25f}));
}

TEST(Signature, CameraSizeFollowsTheScreen) {
  for (auto [w, h, size] : {std::tuple{1080, 1920, 5.0f}, std::tuple{1080, 2340, 6.1666665f}, std::tuple{1536, 2048, 5.0f}}) {
    TestAppOptions o;
    o.width = w;
    o.height = h;
    TestApp app(o);
    ASSERT_TRUE(app.load("signature"));
    auto* sig = app.engine().findComponent<Signature>();
    ASSERT_NE(sig->cam, nullptr);
    EXPECT_NEAR(sig->cam->orthographicSize, size, 1e-5) << w << "x" << h;
  }
}
