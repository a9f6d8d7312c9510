// The coin toss screen on its real scene: the coin's idle turns, spin and throw (observed on the
// physics body), the screen's state machine with its guards and zoom, and the finger hint cycle.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound.h"
#include "cointoss/coin_toss.h"
#include "cointoss/finger.h"
#include "cointoss/obj_coin.h"
#include "navigation/fade_manager.h"
#include "support/test_app.h"

namespace {

using app::CoinToss;
using app::Finger;
using app::ObjCoin;
using platform::Vec3;
using testing_support::TestApp;
using testing_support::TestAppOptions;

constexpr float kMass = 0.2f, kRadius = 0.25f, kThickness = 0.04f, kG = 9.81f;
// Moment of inertia of the coin about a diameter.
constexpr float kInertiaX = kMass * (kThickness * kThickness / 12 + kRadius * kRadius / 4);

struct CoinScene {
  TestApp app;
  ObjCoin* coin = nullptr;
  CoinToss* screen = nullptr;
  Finger* finger = nullptr;
  explicit CoinScene(TestAppOptions o = {}) : app(o) {
    app.load("cointoss");
    coin = app.engine().findComponent<ObjCoin>();
    screen = app.engine().findComponent<CoinToss>();
    finger = app.engine().findComponent<Finger>();
  }
  int vibrations() {
    int n = 0;
    for (auto& e : app.engine().device().events()) n += e.kind == platform::DeviceEvent::Kind::Vibrate;
    return n;
  }
  bool fading() {
    auto* f = app::FadeManager::Instance();
    return f && f->isFading;
  }
  void down(float x, float y) { app.input().pushDown(0, app.engine().design().designToPixel({x, y})); }
  void move(float x, float y) { app.input().pushMove(0, app.engine().design().designToPixel({x, y})); }
  void up(float x, float y) { app.input().pushUp(0, app.engine().design().designToPixel({x, y})); }
};

void expectVec(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(CoinTossCoin, SceneBindsTheCoinAndStartsIdleWithGravityOff) {
  CoinScene s;
  ASSERT_NE(s.coin, nullptr);
  ASSERT_NE(s.screen, nullptr);
  ASSERT_NE(s.finger, nullptr);
  s.app.frames(30, 0.02f);
  EXPECT_EQ(s.coin->proc, ObjCoin::INFO);
  EXPECT_FALSE(s.coin->IsStop());
  EXPECT_EQ(s.coin->rig->maxAngularVelocity(), 25.0f);
  // Floats: gravity off until the throw.
  expectVec(s.coin->coinObject()->worldPosition(), {0, 0, -8});
  expectVec(s.coin->rig->velocity(), {0, 0, 0});
}

// Throw speeds: s = speed / 2, replaced above 50 (48..50) and below 10 (10..15), strictly.
TEST(CoinTossCoin, ThrowForceKeepsTheLimitsAndActsOverOneStep) {
  struct Case {
    float speed, lo, hi;
  } cases[] = {{100, 50, 50}, {100.1f, 48, 50}, {1000, 48, 50}, {20, 10, 10},
               {19.9f, 10, 15}, {0, 10, 15},    {-40, 10, 15}, {60, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    CoinScene s;
    s.app.frame(0.02f);
    s.coin->Ready();
    s.coin->Throw(c.speed);
    EXPECT_EQ(s.coin->proc, ObjCoin::THROW);
    EXPECT_TRUE(s.coin->rig->useGravity());
    s.app.frame(0.02f);  // exactly one fixed step
    Vec3 v = s.coin->rig->velocity();
    // A force over one 0.02 s step: dv = F * 0.02 / m, with gravity over the same step.
    float sy = (v.y / 0.02f + kG) * kMass;
    EXPECT_GE(sy, c.lo - 1e-3f);
    EXPECT_LE(sy, c.hi + 1e-3f);
    EXPECT_NEAR(v.z, 50 * 0.02f / kMass, 1e-3f);
    s.app.frame(0.02f);  // the force is used up: no further push forward
    EXPECT_NEAR(s.coin->rig->velocity().z, 50 * 0.02f / kMass, 1e-3f);
  }
}

TEST(CoinTossCoin, TorqueComesFromReadysFrameWhenNoSpinFrameRan) {
  CoinScene s;
  s.app.frame(1.0f / 120);
  s.coin->Ready();
  EXPECT_EQ(s.coin->timerf, 800.0f);
  expectVec(s.coin->add, {800.0f / 120, 0, 0});
  s.coin->Throw(60);
  expectVec(s.coin->add, {800.0f / 120 / 3.1415927f, 0, 0});
  s.app.frame(0.02f);
  // The torque acts over one step about x: dw = T * 0.02 / I (below the 25 rad/s cap).
  Vec3 w = s.coin->rig->angularVelocity();
  EXPECT_NEAR(w.x, 800.0f / 120 / 3.1415927f * 0.02f / kInertiaX, 0.02f * std::fabs(w.x));
  EXPECT_LT(std::fabs(w.x), 25.0f);
}

TEST(CoinTossCoin, SpinGainsUpTo1500AfterSevenSecondsAndTheBodyNeverPasses25) {
  CoinScene s;
  s.app.frame(0.1f);
  float y0 = s.coin->rot.y;
  s.coin->Ready();
  s.app.frames(69, 0.1f);  // 6.9 s
  EXPECT_NEAR(s.coin->timerf, 1490, 0.01f);
  s.app.frames(11, 0.1f);  // past 7 s
  EXPECT_EQ(s.coin->timerf, 1500.0f);
  EXPECT_NEAR(s.coin->add.x, 150.0f, 1e-3f);
  EXPECT_EQ(s.coin->rot.y, y0);  // the spin adds to x only
  s.coin->Throw(200);
  for (int i = 0; i < 50; ++i) {
    s.app.frame(0.02f);
    float w = glm::length(s.coin->rig->angularVelocity());
    ASSERT_LE(w, 25.0f + 1e-3f) << "step " << i;
  }
}

TEST(CoinTossCoin, IdleTurnsLandOn180And360InOneLongFrame) {
  CoinScene s;
  s.app.frame(1.0f);  // rest ends: timerf >= 1
  EXPECT_EQ(s.coin->mode, 1);
  expectVec(s.coin->rot, {0, 0, 0});
  s.app.frame(0.3f);
  EXPECT_EQ(s.coin->mode, 2);
  expectVec(s.coin->rot, {0, 180, 0});
  expectVec(s.coin->object().localEulerAngles(), {0, 180, 0});
  s.app.frame(0.5f);  // the rest writes nothing
  expectVec(s.coin->object().localEulerAngles(), {0, 180, 0});
  s.app.frame(0.5f);
  EXPECT_EQ(s.coin->mode, 3);
  s.app.frame(0.25f);
  EXPECT_EQ(s.coin->mode, 0);
  expectVec(s.coin->rot, {0, 360, 0});
  // Part-way: an eighth of a second is half a turn's progress.
  CoinScene h;
  h.app.frame(1.0f);
  h.app.frame(0.125f);
  expectVec(h.coin->rot, {0, 90, 0}, 1e-3f);
}

TEST(CoinTossScreen, FlickSpinsAndThrowsWithTheLastFramesMovement) {
  CoinScene s;
  s.app.frame(0.02f);
  s.down(360, 300);
  s.app.frame(0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::READY);
  EXPECT_EQ(s.coin->proc, ObjCoin::READY);
  EXPECT_FALSE(s.screen->objFinger->activeSelf());
  s.move(360, 340);
  s.app.frame(0.02f);
  s.move(360, 400);
  s.app.frame(0.02f);
  s.up(360, 460);  // the last frame moves 60 up: speed 60, s = 30
  s.app.frame(0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::THROW);
  EXPECT_EQ(s.coin->proc, ObjCoin::THROW);
  s.app.frame(0.02f);
  float sy = (s.coin->rig->velocity().y / 0.02f + kG) * kMass;
  EXPECT_NEAR(sy, 30, 0.05f);
  // It lands and rests; the camera then moves in over it.
  s.app.run(6.0f, 0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::RESULT);
  EXPECT_EQ(s.vibrations(), 1);
}

TEST(CoinTossScreen, FingerAlreadyDownAtStartDoesNothing) {
  CoinScene s;
  // The finger went down before the screen started: its Began frame has passed.
  s.app.input().pushDown(0, s.app.engine().design().designToPixel({360, 300}));
  s.app.frame(0.02f);
  s.app.load("cointoss");
  s.screen = s.app.engine().findComponent<CoinToss>();
  s.coin = s.app.engine().findComponent<ObjCoin>();
  s.move(360, 500);
  s.app.frames(5, 0.02f);
  s.up(360, 600);
  s.app.frames(5, 0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::INFO);
  EXPECT_EQ(s.coin->proc, ObjCoin::INFO);
  EXPECT_TRUE(s.screen->objFinger->activeSelf());
  s.down(360, 300);  // a touch that begins here starts the toss
  s.app.frame(0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::READY);
}

TEST(CoinTossScreen, ZoomLandsOnTheTargetPoseWithAStrictEndTest) {
  CoinScene s;
  s.app.frame(0.02f);
  s.screen->proc = CoinToss::THROW;
  s.coin->proc = ObjCoin::RESULT;  // the coin says it is at rest
  s.app.frame(0.02f);
  ASSERT_EQ(s.screen->proc, CoinToss::ZOOM);
  Vec3 from = s.screen->cPosF, to = s.screen->cPosT;
  expectVec(to, s.coin->coinObject()->worldPosition() + Vec3(0, 2.5f, -2));
  expectVec(from, {0, 0.25f, -10.2f});
  auto& camObj = s.screen->cam->object();
  s.app.frame(0.25f);
  expectVec(camObj.worldPosition(), from + (to - from) * 0.5f);
  expectVec(camObj.localEulerAngles(), {25, 0, 0});
  EXPECT_FLOAT_EQ(s.screen->cam->fieldOfView, 45);
  s.app.frame(0.25f);  // timerf exactly 0.5: not yet over
  EXPECT_EQ(s.screen->proc, CoinToss::ZOOM);
  EXPECT_EQ(s.vibrations(), 0);
  EXPECT_EQ(s.screen->txtTitle->text(), "Flick up to toss") << "the zoom skips with a tap; it does not leave";
  expectVec(camObj.worldPosition(), to);
  s.app.frame(0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::RESULT);
  EXPECT_EQ(s.screen->timerf, CoinToss::ZOOM_TIME);
  expectVec(camObj.worldPosition(), to);
  expectVec(camObj.localEulerAngles(), {50, 0, 0});
  EXPECT_FLOAT_EQ(s.screen->cam->fieldOfView, 30);
  EXPECT_EQ(s.vibrations(), 1);
  EXPECT_EQ(s.screen->txtTitle->text(), CoinToss::kResultTitle) << "now a tap leaves";
  s.app.frames(10, 0.02f);
  EXPECT_EQ(s.vibrations(), 1);
}

// The camera shows the 9:16 design area, centred, with bands on any other screen, so the floor's
// ends never show at the sides of a wide screen.
TEST(CoinTossScreen, CameraKeepsTheDesignAspect) {
  struct Case {
    int w, h;
    platform::Rect viewport;
  };
  for (Case c : {Case{1080, 2340, {0, 0.0897436f, 1, 0.8205128f}}, Case{1536, 2048, {0.125f, 0, 0.75f, 1}},
                 Case{720, 1280, {0, 0, 1, 1}}}) {
    TestAppOptions o;
    o.width = c.w;
    o.height = c.h;
    CoinScene s(o);
    const platform::Rect& v = s.screen->cam->viewport;
    EXPECT_NEAR(v.x, c.viewport.x, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(v.y, c.viewport.y, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(v.w, c.viewport.w, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(v.h, c.viewport.h, 1e-4) << c.w << "x" << c.h;
  }
}

TEST(CoinTossScreen, TouchDuringZoomEndsItButNotTheScreen) {
  CoinScene s;
  s.app.frame(0.02f);
  s.screen->proc = CoinToss::THROW;
  s.coin->proc = ObjCoin::RESULT;
  s.app.frame(0.02f);
  s.app.frame(0.02f);
  ASSERT_EQ(s.screen->proc, CoinToss::ZOOM);
  s.app.tapDesign(360, 640, 0.02f);
  EXPECT_EQ(s.screen->proc, CoinToss::RESULT);
  EXPECT_EQ(s.vibrations(), 1);
  EXPECT_FLOAT_EQ(s.screen->cam->fieldOfView, 30);
  expectVec(s.screen->cam->object().worldPosition(), s.screen->cPosT);
  EXPECT_FALSE(s.fading());
  s.app.tapDesign(360, 640, 0.02f);  // a later touch leaves
  EXPECT_EQ(s.screen->proc, CoinToss::END);
  EXPECT_TRUE(s.fading());
  s.app.run(1.0f, 0.02f);
  EXPECT_TRUE(s.app.engine().sceneName() == "select" || s.app.logged("select"));
}

TEST(CoinTossScreen, BackButtonAndBackKeyLeaveOnce) {
  {
    CoinScene s;
    app::Sound::LoadSE("push_ok", "se20");
    s.app.frame(0.02f);
    s.app.tap(s.app.object("ButtonBack"), 0.02f);
    EXPECT_EQ(s.screen->proc, CoinToss::END);
    EXPECT_TRUE(s.fading());
    EXPECT_EQ(s.app.soundsPlayed().size(), 1u);
    s.app.backKey(0.02f);
    s.app.tap(s.app.object("ButtonBack"), 0.02f);
    EXPECT_EQ(s.app.soundsPlayed().size(), 1u);
  }
  {
    CoinScene s;
    app::Sound::LoadSE("push_ok", "se20");
    s.app.frame(0.02f);
    s.app.backKey(0.02f);
    EXPECT_EQ(s.screen->proc, CoinToss::END);
    s.app.backKey(0.02f);
    EXPECT_EQ(s.app.soundsPlayed().size(), 1u);
    s.screen->Push(s.app.object("Title"));  // any other name does nothing
  }
  {
    TestAppOptions o;
    o.platform = "desktop";
    CoinScene s(o);
    s.app.frame(0.02f);
    s.app.backKey(0.02f);
    EXPECT_EQ(s.screen->proc, CoinToss::INFO);
  }
}

TEST(CoinTossFinger, OneSecondCycleLandsOnTheEndsAndJumpsBack) {
  CoinScene s;
  Finger* f = s.finger;
  auto pos = [&] { return f->object().localPosition(); };
  auto pressed = [&] { return f->objOn->activeSelf() && !f->objOff->activeSelf(); };
  auto lifted = [&] { return !f->objOn->activeSelf() && f->objOff->activeSelf(); };
  EXPECT_TRUE(lifted());
  expectVec(pos(), {240, -300, 0});
  s.app.frame(0.25f);  // >= 0.25 ends the step
  EXPECT_EQ(f->proc, Finger::ON);
  EXPECT_TRUE(pressed());
  s.app.frame(0.25f);
  EXPECT_EQ(f->proc, Finger::MOVE);
  expectVec(pos(), {240, -300, 0});
  s.app.frame(0.125f);
  expectVec(pos(), {240, -50, 0}, 1e-3f);
  EXPECT_TRUE(pressed());
  s.app.frame(0.5f);  // the slide ends in one long frame, exactly on the end, lifted
  EXPECT_EQ(f->proc, Finger::OFF);
  expectVec(pos(), {240, 200, 0});
  EXPECT_TRUE(lifted());
  s.app.frame(0.2f);
  expectVec(pos(), {240, 200, 0});
  s.app.frame(0.05f);
  EXPECT_EQ(f->proc, Finger::START);
  expectVec(pos(), {240, -300, 0});
  EXPECT_TRUE(lifted());
}

}  // namespace
