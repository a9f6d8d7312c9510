// How long the frame loop may rest after a frame (Engine::restFor), and the frame time after a
// rest in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/tween.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

// A controller that needs its next frame in `in` seconds (0: every frame).
class Paced : public platform::Behaviour {
 public:
  double in = platform::kNoFrameNeeded;
  double nextFrameIn() const override { return in; }
};
// A controller that does not say.
class Plain : public platform::Behaviour {};

TEST(EngineRest, WhatMovesAndWhatIsDueDecideTheRest) {
  struct Case {
    const char* what;
    std::function<void(TestApp&, platform::SceneObject&)> make;
    double rest;  // expected restFor() after the next frame, seconds
  };
  const double longest = platform::Engine::kLongestRest;
  const std::vector<Case> cases = {
      {"nothing", [](TestApp&, platform::SceneObject&) {}, longest},
      {"a controller at rest", [](TestApp&, platform::SceneObject& o) { o.addComponent<Paced>(); }, longest},
      {"a controller that does not say", [](TestApp&, platform::SceneObject& o) { o.addComponent<Plain>(); }, 0},
      {"a controller due in 0.3 s", [](TestApp&, platform::SceneObject& o) { o.addComponent<Paced>()->in = 0.3; }, 0.3},
      {"a controller that runs every frame", [](TestApp&, platform::SceneObject& o) { o.addComponent<Paced>()->in = 0; }, 0},
      {"a controller on an inactive object",
       [](TestApp&, platform::SceneObject& o) {
         o.addComponent<Plain>();
         o.setActive(false);
       },
       longest},
      {"a tween",
       [](TestApp& app, platform::SceneObject& o) { app.engine().tweens().valueTo(o, 0, 1, 5, false, [](float) {}); }, 0},
      // Paced: its next value is due a quarter second after the one just given.
      {"a tween that gives a value at most every 0.25 s",
       [](TestApp& app, platform::SceneObject& o) {
         app.engine().tweens().valueTo(o, 0, 1, 5, false, [](float) {}, 0.25f);
       },
       0.25},
      {"a routine",
       [](TestApp& app, platform::SceneObject& o) {
         app.engine().startRoutine(o, platform::makeRoutine([] { return platform::Routine::Resume::NextFrame; }));
       },
       0},
      {"a short notice of 0.5 s", [](TestApp& app, platform::SceneObject&) { app.engine().showNotice("hello", 0.5f); }, 0.5},
      // A press and its lift that came together: the lift is the next frame's.
      {"a tap that came in one frame",
       [](TestApp& app, platform::SceneObject&) {
         app.input().pushDown(0, {10, 10});
         app.input().pushUp(0, {10, 10});
       },
       0},
      {"a finger held", [](TestApp& app, platform::SceneObject&) { app.input().pushDown(0, {10, 10}); }, 0},
      {"a lasting notice", [](TestApp& app, platform::SceneObject&) { app.engine().setLastingNotice("stays"); }, longest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    platform::SceneObject* o = app.engine().createObject("Holder");
    c.make(app, *o);
    app.frame(0.0f);  // starts what was added, shows the notice
    app.frame(0.0f);  // the frame after which the rest is asked for
    EXPECT_NEAR(app.engine().restFor(), c.rest, 1e-6);
  }
}

TEST(EngineRest, AWakeAskedForShortensTheRest) {
  TestApp app;
  app.engine().createObject("Holder")->addComponent<Paced>()->in = 0.8;
  app.frame(0.0f);
  // Asked during the frame (as a clock asks for its zero): the rest ends at that moment.
  struct Waker : platform::Behaviour {
    void update() override { engine().wakeWithin(200'000); }
    double nextFrameIn() const override { return platform::kNoFrameNeeded; }
  };
  app.engine().createObject("Waker")->addComponent<Waker>();
  app.frame(0.0f);
  app.frame(0.0f);
  EXPECT_NEAR(app.engine().restFor(), 0.2, 1e-6);
}

// In real time a stall counts as a third of a second at most, but a rest the frame asked for
// counts in full: a blink due after 0.5 s of rest finds its 0.5 s.
TEST(EngineRest, ARestAskedForCountsInFullInTheNextFrameTime) {
  struct Case {
    const char* what;
    bool restAllowed;
    double minDt, maxDt;
  };
  const std::vector<Case> cases = {
      {"a rest the loop may take", true, 0.49, 0.9},
      {"the same pause while resting is not allowed (a script)", false, 0.3, 1.0 / 3.0 + 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = std::filesystem::temp_directory_path() / ("netball-rest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                               "-" + std::to_string(c.restAllowed));
    {
      platform::EngineConfig cfg;
      cfg.render = false;
      cfg.openAudio = false;
      cfg.virtualTime = false;
      cfg.dataDir = dir;
      platform::Engine e(cfg);
      e.setRestAllowed(c.restAllowed);
      e.createObject("Holder")->addComponent<Paced>()->in = 0.5;
      e.runFrame();
      e.runFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      e.runFrame();
      EXPECT_GE(e.deltaTime(), c.minDt);
      EXPECT_LE(e.deltaTime(), c.maxDt);
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace

namespace {

// A paced tween gives the curve's value at each moment it gives one, at most once per interval,
// and always at a leg's end.
TEST(EngineRest, APacedTweenGivesItsCurveAtMostOncePerInterval) {
  TestApp app;
  platform::SceneObject* o = app.engine().createObject("Holder");
  std::vector<std::pair<double, float>> given;
  app.engine().tweens().valueTo(*o, 0, 1, 0.5f, true, [&](float v) { given.emplace_back(app.engine().time(), v); },
                                0.125f);
  app.frame(0.0f);
  const double t0 = app.engine().time();
  for (int i = 0; i < 64; ++i) app.frame(1.0f / 64.0f);  // one second: two legs
  ASSERT_FALSE(given.empty());
  double last = -1;
  for (const auto& [t, v] : given) {
    const double at = t - t0;
    if (last >= 0) {
      EXPECT_GE(at - last, 0.125 - 1e-6) << "a value at " << at << " s";
    }
    last = at;
    // On the curve at that moment: out in the first half second, back in the second.
    const double inLeg = std::fmod(at, 0.5);
    const bool back = std::fmod(at, 1.0) >= 0.5 - 1e-9;
    float expect = platform::easeOutExpo(float(inLeg / 0.5));
    if (std::abs(inLeg) < 1e-9) {
      expect = back ? 1.0f : 0.0f;  // a leg's end
    } else if (back) {
      expect = platform::easeOutExpo(float(1 - inLeg / 0.5));
    }
    EXPECT_NEAR(v, expect, 1e-4) << "at " << at << " s";
  }
  // The start, 0.125, 0.25, 0.375, the end at 0.5, then the same back: nine values in the second.
  EXPECT_EQ(given.size(), 9u);
}

}  // namespace
