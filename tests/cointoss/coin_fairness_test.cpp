// Fairness and rest of the thrown coin on the real scene and the real physics: random idle times,
// spin times, frame rates and flick speeds over the whole range (both random replacements
// included). Every coin must rest within 6 s of simulated time, flat on a face, and heads must come
// up between 48.5 % and 51.5 % of the time.
//
// CI runs 500 throws. The full check is
//   COIN_THROWS=10000 build/<dir>/unit_tests --gtest_filter='CoinFairness*'
// (the bounds on heads only apply from 10,000 throws, where they are about three standard
// deviations wide; smaller runs check a 5-sigma band).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "cointoss/obj_coin.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

struct Tally {
  int throws = 0, heads = 0, tails = 0, edge = 0, unrested = 0;
  float maxRest = 0, sumRest = 0;
};

TEST(CoinFairness, EveryThrowRestsFlatAndHeadsIsNearHalf) {
  int n = 500;
  if (const char* env = std::getenv("COIN_THROWS")) n = std::max(1, std::atoi(env));
  TestApp app;
  // One loaded scene for every throw: the coin is put back between throws, as a fresh visit of the
  // screen would place it.
  ASSERT_TRUE(app.load("cointoss"));
  auto* coin = app.engine().findComponent<app::ObjCoin>();
  ASSERT_NE(coin, nullptr);
  app.frame(platform::PhysicsWorld::kFixedStep);  // the scene starts
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> uni(0, 1);
  Tally tally;
  for (int i = 0; i < n; ++i) {
    coin->resetForNextThrow();
    float frameDt = 1.0f / 60 + uni(rng) * (1.0f / 30 - 1.0f / 60);  // 30 to 60 fps
    int idleFrames = int(uni(rng) * 2.5f / frameDt);                  // anywhere in the idle cycle
    app.frames(idleFrames + 1, frameDt);
    coin->Ready();
    int spinFrames = int(uni(rng) * 8.0f / frameDt);  // up to past the spin cap
    app.frames(spinFrames, frameDt);
    float speed = -40 + uni(rng) * 260;  // s from -20 to 110: both replacements and the range between
    coin->Throw(speed);
    // The throw is followed at one fixed physics step per frame.
    float t = 0;
    while (!coin->IsStop() && t < 6.0f) {
      app.frame(platform::PhysicsWorld::kFixedStep);
      t += platform::PhysicsWorld::kFixedStep;
    }
    ++tally.throws;
    if (!coin->IsStop()) {
      ++tally.unrested;
      continue;
    }
    tally.maxRest = std::max(tally.maxRest, t);
    tally.sumRest += t;
    platform::Vec3 up = coin->coinObject()->worldRotation() * platform::Vec3(0, 1, 0);
    if (up.y > 0.9f) ++tally.heads;
    else if (up.y < -0.9f) ++tally.tails;
    else {
      ++tally.edge;
      std::printf("throw %d rests tilted: up.y %.3f after %.2f s\n", i, up.y, t);
    }
  }
  double share = double(tally.heads) / double(std::max(1, tally.heads + tally.tails));
  std::printf("coin throws %d: heads %d (%.2f %%), tails %d, on edge %d, unrested %d, rest mean %.2f s max %.2f s\n",
              tally.throws, tally.heads, 100 * share, tally.tails, tally.edge, tally.unrested,
              tally.sumRest / float(std::max(1, tally.throws - tally.unrested)), tally.maxRest);
  EXPECT_EQ(tally.unrested, 0);
  EXPECT_EQ(tally.edge, 0);
  EXPECT_LE(tally.maxRest, 6.0f);
  if (n >= 10000) {
    EXPECT_GE(share, 0.485);
    EXPECT_LE(share, 0.515);
  } else {
    double band = 5 * 0.5 / std::sqrt(double(n));
    EXPECT_NEAR(share, 0.5, band);
  }
}

// A coin set down still on its rim, tilted `tilt` degrees from heads-up, with gravity and the
// landing damping on: it must not go to sleep there, but fall flat onto the face it leans to (the
// exact vertical may fall either way).
TEST(CoinFairness, CoinLeftStillOnItsRimFallsFlatOntoTheFaceItLeansTo) {
  TestApp app;
  ASSERT_TRUE(app.load("cointoss"));
  auto* coin = app.engine().findComponent<app::ObjCoin>();
  ASSERT_NE(coin, nullptr);
  ASSERT_NE(coin->rig, nullptr);
  app.frame(platform::PhysicsWorld::kFixedStep);  // the scene starts
  const float pi = 3.14159265f;
  for (float tilt : {60.0f, 80.0f, 86.0f, 89.5f, 90.0f, 90.5f, 94.0f, 100.0f, 120.0f}) {
    SCOPED_TRACE(tilt);
    coin->resetForNextThrow();
    float a = tilt * pi / 180;
    platform::SceneObject* body = coin->coinObject();
    body->setLocalRotation(glm::angleAxis(-a, platform::Vec3(0, 0, 1)));  // the parent stands unturned
    platform::Vec3 p = body->worldPosition();
    p.y = -1 + 0.25f * std::sin(a) + 0.02f * std::fabs(std::cos(a)) + 0.001f;  // the rim on the court
    body->setWorldPosition(p);
    coin->rig->resetMotion();
    coin->rig->setUseGravity(true);
    coin->proc = app::ObjCoin::THROW;
    float t = 0;
    while (!coin->IsStop() && t < 10.0f) {
      app.frame(platform::PhysicsWorld::kFixedStep);
      t += platform::PhysicsWorld::kFixedStep;
    }
    ASSERT_TRUE(coin->IsStop());
    EXPECT_LE(t, 6.0f);
    float upY = (body->worldRotation() * platform::Vec3(0, 1, 0)).y;
    if (tilt < 90) EXPECT_GT(upY, 0.9f) << "rests after " << t << " s";
    else if (tilt > 90) EXPECT_LT(upY, -0.9f) << "rests after " << t << " s";
    else EXPECT_GT(std::fabs(upY), 0.9f) << "rests after " << t << " s";
  }
}

}  // namespace
