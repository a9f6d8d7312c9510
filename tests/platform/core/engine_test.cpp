// The engine where it can really break: scene-file validation, the frame order, lifetimes of
// routines and tweens, easing, hit testing, scene loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "support/test_app.h"

using platform::Routine;
using platform::SceneObject;
using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {

std::vector<std::string>* gTrace = nullptr;

// Records its lifecycle calls and the frame phases around them.
class Probe : public platform::Behaviour {
 public:
  Probe() {
    ref("objTarget", objTarget);
    handle("Hit", &Probe::Hit);
    handle("Done", &Probe::Done);
    handle("Flag", &Probe::Flag);
  }
  void awake() override { trace("awake"); }
  void start() override { trace("start"); }
  void update() override { trace("update"); }
  void Hit(SceneObject* o) { trace("hit " + (o ? o->name() : std::string("null"))); }
  void Done() { trace("done"); }
  void Flag(bool b) { trace(b ? "flag true" : "flag false"); }
  SceneObject* objTarget = nullptr;

 private:
  void trace(const std::string& s) {
    if (gTrace) gTrace->push_back(object().name() + ":" + s);
  }
};

// A temporary asset folder holding the scenes a test writes.
class Assets {
 public:
  Assets() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("netball-assets-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "images");
  }
  ~Assets() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& json) {
    std::ofstream(dir_ / "scenes" / (name + ".json")) << json;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A canvas with a button over a background, a label on the button, and a Probe controller.
const char* kScene = R"({
  "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Back", "size": [720, 1280], "components": [{"type": "Image"}]},
      {"name": "Button", "position": [0, 0], "size": [200, 100],
       "components": [{"type": "Image"}, {"type": "Button", "handler": "Hit", "target": "Ctl", "arg": "self"}],
       "children": [{"name": "Label", "size": [180, 60], "components": [{"type": "Text", "text": "GO"}]}]},
      {"name": "Other", "position": [0, 300], "size": [200, 100],
       "components": [{"type": "Image"}, {"type": "Button", "handler": "Flag", "target": "Ctl", "arg": true}]},
      {"name": "Cover", "position": [0, 300], "size": [100, 100], "active": false,
       "components": [{"type": "Image"}]}
    ]},
    {"name": "Ctl", "components": [{"type": "Script", "class": "Probe", "refs": {"objTarget": "Canvas/Button"}}]}
  ]
})";

struct EngineTest : ::testing::Test {
  Assets assets;
  std::vector<std::string> trace;
  std::unique_ptr<TestApp> app;
  void SetUp() override {
    gTrace = &trace;
    assets.write("probe", kScene);
    TestAppOptions o;
    o.assetDir = assets.dir();
    o.width = 720;
    o.height = 1280;
    app = std::make_unique<TestApp>(o);
    app->engine().registry().add<Probe>("Probe");
  }
  void TearDown() override {
    app.reset();
    gTrace = nullptr;
  }
  void press(platform::Vec2 down, platform::Vec2 up) {
    auto& d = app->engine().design();
    app->input().pushDown(0, d.designToPixel(down));
    app->frame();
    app->input().pushUp(0, d.designToPixel(up));
    app->frame();
  }
};

TEST_F(EngineTest, SceneFileErrorsNameTheFileAndPathAndKeepTheCurrentScene) {
  ASSERT_TRUE(app->load("probe"));
  struct Case {
    std::string json;
    std::string expect;  // part of the error message
  };
  // An object whose children nest `depth` levels deep.
  auto nestedChildren = [](int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
  };
  const std::string deepArrays = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string nested50 = std::string(50, '[') + "1" + std::string(50, ']');
  const Case cases[] = {
      {"{ not json", "scenes/bad.json: malformed JSON"},
      {std::string(R"({"objects": []})") + '\0' + "garbage", "scenes/bad.json: malformed JSON: holds a NUL byte at line 1, column 16"},
      // Tens of thousands of levels, within the size of a scene file: an error, not a crash while
      // building the tree or its path names.
      {nestedChildren(30'000), "scenes/bad.json: malformed JSON: nested deeper than 64 levels"},
      {R"({"objects": [{"name": "A", "position": )" + deepArrays + "}]}", "scenes/bad.json: malformed JSON: nested deeper"},
      // Values and names from the file are quoted short.
      {R"({"objects": [{"name": "A", "components": [{"type": "Image", "color": )" + nested50 + "}]}]}",
       "A: Image: bad colour an array of 1 value"},
      {R"({"objects": [{"name": "A", ")" + std::string(1 << 20, 'k') + R"(": 1}]})", "A: unknown field \"kkkk"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wobble"}]}]})", "scenes/bad.json: A: Wobble: unknown component"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Script", "class": "Nope"}]}]})", "unknown controller \"Nope\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Script", "class": "Probe", "refs": {}}]}]})",
       "reference \"objTarget\" is not set"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Script", "class": "Probe", "refs": {"objTarget": "A/Missing"}}]}]})",
       "no object at path \"A/Missing\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Script", "class": "Probe", "refs": {"objTarget": "A", "extra": "A"}}]}]})",
       "unknown reference \"extra\""},
      {R"({"objects": [{"name": "C", "children": [{"name": "B", "components": [{"type": "Button", "handler": "Nope", "target": "A"}]}]},
                       {"name": "A", "components": [{"type": "Script", "class": "Probe", "refs": {"objTarget": "A"}}]}]})",
       "C/B: Button: no handler \"Nope\" on A"},
      {R"({"objects": [{"name": "B", "components": [{"type": "Button", "handler": "Flag", "target": "A", "arg": "self"}]},
                       {"name": "A", "components": [{"type": "Script", "class": "Probe", "refs": {"objTarget": "A"}}]}]})",
       "handler \"Flag\" does not take an object"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": "nowhere"}]}]})", "unknown sprite \"nowhere\""},
      {R"({"sprites": {"pic": {"file": "missing.png"}}, "objects": []})", "missing picture"},
      {R"({"objects": [{"name": "A", "position": "up"}]})", "A: position"},
      {R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "mesh": "quad", "parts": [{"themed": "yes"}]}]}]})",
       "A: MeshRenderer: \"themed\" must be true or false"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Text", "outline": 3}]}]})", "A: Text: \"outline\" is"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Text", "outline": {"colour": "#000000"}}]}]})",
       "outline: unknown field \"colour\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Image", "outline": {"width": -2}}]}]})",
       "A: Image: outline: the width is 0 to 64 units"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Image", "outline": {"color": "light"}}]}]})", "bad colour"},
  };
  for (const Case& c : cases) {
    assets.write("bad", c.json);
    app->clearRecords();
    std::string err;
    EXPECT_FALSE(app->engine().loadSceneNow("bad", &err)) << c.json.substr(0, 200);
    EXPECT_NE(err.find(c.expect), std::string::npos) << "message: " << err << "\nexpected: " << c.expect;
    EXPECT_LT(err.size(), 500u) << "a load error quotes too much of the file";
    EXPECT_TRUE(app->logged(c.expect)) << c.expect;
    EXPECT_EQ(app->engine().sceneName(), "probe");
    EXPECT_NE(app->object("Canvas/Button"), nullptr);
  }
  std::string err;
  EXPECT_FALSE(app->engine().loadSceneNow("absent", &err));
  EXPECT_NE(err.find("scenes/absent.json: no such scene file"), std::string::npos) << err;
}

// A scene read ahead of its load (while a fade runs) loads as the file stands at the load: the
// document read early serves only if the file did not change, and a file that could not be read
// early is reported by the load as before.
TEST_F(EngineTest, AScenePrefetchedServesItsLoadOnlyWhileItsFileIsUnchanged) {
  auto scene = [](const std::string& name) {
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Canvas"}]}]})";
  };
  assets.write("next", scene("First"));
  app->engine().prefetchScene("next");
  ASSERT_TRUE(app->engine().loadSceneNow("next"));
  EXPECT_NE(app->object("First"), nullptr);

  app->engine().prefetchScene("next");
  assets.write("next", scene("Second"));  // changed after it was read
  ASSERT_TRUE(app->engine().loadSceneNow("next"));
  EXPECT_NE(app->object("Second"), nullptr) << "the load took the document read before the file changed";
  EXPECT_EQ(app->object("First"), nullptr);

  app->engine().prefetchScene("probe");  // read for another scene than the one loaded
  assets.write("next", scene("Third"));
  ASSERT_TRUE(app->engine().loadSceneNow("next"));
  EXPECT_NE(app->object("Third"), nullptr);

  assets.write("broken", "{ not json");
  app->engine().prefetchScene("broken");
  std::string err;
  EXPECT_FALSE(app->engine().loadSceneNow("broken", &err));
  EXPECT_NE(err.find("scenes/broken.json: malformed JSON"), std::string::npos) << err;
  EXPECT_EQ(app->engine().sceneName(), "next");
}

// While the screen is drawn in parts (a page), the file asked for is read at the end of a frame
// that draws nothing, not in a frame that draws (a fade-out's press animation); the load before
// any such frame reads it itself.
TEST_F(EngineTest, APrefetchWhileDrawingInPartsWaitsForAFrameThatDrawsNothing) {
  auto o = TestAppOptions::drawing(180, 320);
  o.assetDir = assets.dir();
  app = std::make_unique<TestApp>(o);
  app->engine().registry().add<Probe>("Probe");
  assets.write("next", R"({"objects": [{"name": "Next", "components": [{"type": "Canvas"}]}]})");
  platform::Engine& e = app->engine();
  ASSERT_TRUE(app->load("probe"));
  app->frames(2);
  platform::PresentationPolicy policy;
  policy.drawInPartsBudgetMs = 8.0;
  e.compositor().setPolicy(policy);
  e.prefetchScene("next");
  EXPECT_EQ(e.prefetchedScene(), "");
  app->object("Canvas/Button")->setLocalScale({0.7f, 0.7f, 1});  // a frame that draws
  app->frame();
  EXPECT_EQ(e.prefetchedScene(), "");
  app->frame();
  EXPECT_EQ(e.prefetchedScene(), "next");
  ASSERT_TRUE(e.loadSceneNow("next"));
  EXPECT_NE(app->object("Next"), nullptr);
  EXPECT_EQ(e.prefetchedScene(), "");

  e.prefetchScene("probe");
  app->object("Next")->setLocalScale({0.5f, 0.5f, 1});
  ASSERT_TRUE(e.loadSceneNow("probe"));  // before a quiet frame: read by the load
  app->frame();
  EXPECT_EQ(e.prefetchedScene(), "") << "nothing is read for a load already done";
  EXPECT_NE(app->object("Ctl"), nullptr);
}

TEST_F(EngineTest, ADeeplyNestedSpriteTableIsAnErrorNotACrash) {
  std::ofstream(assets.dir() / "sprites.json") << "{\"s\": " << std::string(100'000, '[') << std::string(100'000, ']') << "}";
  EXPECT_EQ(app->engine().sprite("s"), nullptr);
  EXPECT_TRUE(app->logged("sprites.json: malformed JSON: nested deeper than 64 levels"));
}

// The nesting bound leaves room for trees far deeper than any screen has.
TEST_F(EngineTest, ATreeTwentyFiveLevelsDeepLoads) {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < 25; ++i) s += R"({"name": "N)" + std::to_string(i) + R"(", "children": [)";
  for (int i = 0; i < 25; ++i) s += "]}";
  assets.write("tall", s + "]}");
  std::string err;
  ASSERT_TRUE(app->engine().loadSceneNow("tall", &err)) << err;
  std::string path = "N0";
  for (int i = 1; i < 25; ++i) path += "/N" + std::to_string(i);
  ASSERT_NE(app->object(path), nullptr);
  EXPECT_EQ(app->object(path)->path(), path);
}

TEST_F(EngineTest, FrameOrderStartBeforeUpdateAndRoutinesAfterUpdate) {
  ASSERT_TRUE(app->load("probe"));
  EXPECT_EQ(trace, std::vector<std::string>{"Ctl:awake"});
  auto* owner = app->object("Ctl");
  int routineSteps = 0;
  app->engine().startRoutine(*owner, platform::makeRoutine([&] {
    trace.push_back(routineSteps == 0 ? "routine first step" : "routine");
    ++routineSteps;
    return routineSteps < 3 ? Routine::Resume::NextFrame : Routine::Resume::Done;
  }));
  app->frame();
  app->frame();
  std::vector<std::string> want{"Ctl:awake", "routine first step", "Ctl:start", "Ctl:update", "routine",
                                "Ctl:update", "routine"};
  EXPECT_EQ(trace, want);
  EXPECT_EQ(app->engine().routineCount(), 0u);
}

TEST_F(EngineTest, EndOfFrameRoutineSeesTheDrawnFrameAndRunsOnce) {
  ASSERT_TRUE(app->load("probe"));
  app->frame();
  std::vector<std::uint64_t> frames;
  app->engine().startRoutine(*app->object("Ctl"), platform::makeRoutine([&, first = true]() mutable {
    if (first) {
      first = false;
      return Routine::Resume::EndOfFrame;
    }
    frames.push_back(app->engine().frameCount());
    return Routine::Resume::Done;
  }));
  std::uint64_t startedIn = app->engine().frameCount();
  app->frame();
  app->frame();
  // Started between frames, it resumes at the end of the next frame and only then.
  EXPECT_EQ(frames, std::vector<std::uint64_t>{startedIn + 1});
}

TEST_F(EngineTest, RoutinesAndTweensEndWithTheirObject) {
  ASSERT_TRUE(app->load("probe"));
  app->frame();
  auto* button = app->object("Canvas/Button");
  int steps = 0;
  auto* r = app->engine().startRoutine(*button, platform::makeRoutine([&] {
    ++steps;
    return Routine::Resume::NextFrame;
  }));
  ASSERT_NE(r, nullptr);
  int updates = 0;
  app->engine().tweens().valueTo(*button, 0, 1, 1, true, [&](float) { ++updates; });
  button->setLocalScale({0.5f, 0.5f, 1});
  app->engine().tweens().scaleTo(*button, 1, 1, 0.2f, "Done", app->object("Ctl"));
  app->frame();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(updates, 1);
  app->engine().destroy(button);
  app->frames(10);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(app->engine().routineCount(), 0u);
  EXPECT_EQ(app->engine().tweens().count(), 0u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Ctl:done"), 0);
  EXPECT_EQ(app->object("Canvas/Button"), nullptr);
}

TEST_F(EngineTest, ScaleTweenEasesOutAndCompletesByNameAtTheEnd) {
  ASSERT_TRUE(app->load("probe"));
  app->frame();
  auto* b = app->object("Canvas/Button");
  b->setLocalScale({0.7f, 0.7f, 1});
  app->engine().tweens().scaleTo(*b, 1, 1, 0.2f, "Done", app->object("Ctl"));
  // Fractions 0.25, 0.5, 0.75 of the way in time cover 1 - 2^(-10 t) of the distance.
  for (float t : {0.25f, 0.5f, 0.75f}) {
    app->frame(0.05f);
    float expect = 0.7f + 0.3f * (1 - std::pow(2.0f, -10 * t));
    EXPECT_NEAR(b->localScale().x, expect, 1e-4) << t;
    EXPECT_EQ(b->localScale().z, 1.0f);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Ctl:done"), 0);
  }
  app->frame(0.05f);
  EXPECT_EQ(b->localScale(), platform::Vec3(1, 1, 1));  // the exact target
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Ctl:done"), 1);
  app->frames(3);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Ctl:done"), 1);
}

TEST(Easing, ExponentialEaseOut) {
  EXPECT_EQ(platform::easeOutExpo(0), 0);
  EXPECT_NEAR(platform::easeOutExpo(0.1f), 0.5f, 1e-6);
  EXPECT_NEAR(platform::easeOutExpo(0.5f), 1 - 1.0f / 32, 1e-6);
  EXPECT_EQ(platform::easeOutExpo(1), 1);
  EXPECT_EQ(platform::easeOutExpo(2), 1);
}

TEST_F(EngineTest, PingPongRunsTheCurveBackwardsOnTheReturnLeg) {
  ASSERT_TRUE(app->load("probe"));
  app->frame();
  std::vector<float> values;
  app->engine().tweens().valueTo(*app->object("Ctl"), 0.5f, 0.2f, 0.5f, true, [&](float v) { values.push_back(v); });
  for (int i = 0; i < 4; ++i) app->frame(0.125f);  // outward leg: u = 0.25 .. 1
  for (int i = 0; i < 4; ++i) app->frame(0.125f);  // return leg: u = 0.75 .. 0
  auto curve = [](float u) { return 0.5f - 0.3f * (1 - std::pow(2.0f, -10 * u)); };
  std::vector<float> want{curve(0.25f), curve(0.5f), curve(0.75f), 0.2f, curve(0.75f), curve(0.5f), curve(0.25f), 0.5f};
  ASSERT_EQ(values.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(values[i], want[i], 1e-5) << i;
}

TEST_F(EngineTest, PingPongKeepsItsPhaseAcrossAFrameLongerThanALeg) {
  // Legs of 0.5 s, so the phase at time T is T mod 1: outward u = 2T, back u = 2 - 2T. After a
  // frame of 0.125 s, one long frame (a stall, a page shown again) ends its leg; the frame after
  // it must go on from the true phase, however many legs the long frame spanned.
  auto curve = [](float u) { return 0.5f - 0.3f * (1 - std::pow(2.0f, -10 * u)); };
  struct Case {
    float longFrame;
    float nextU;  // at 0.25 + longFrame
  };
  const Case cases[] = {
      {0.5f, 0.5f},   // 0.75: on the way back
      {0.75f, 0.0f},  // 1.0: the way back's end
      {1.0f, 0.5f},   // 1.25: outward again, two legs on
      {1.5f, 0.5f},   // 1.75: on the way back, three legs on
      {2.0f, 0.5f},   // 2.25: outward, four legs on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longFrame);
    ASSERT_TRUE(app->load("probe"));
    app->frame();
    std::vector<float> values;
    app->engine().tweens().valueTo(*app->object("Ctl"), 0.5f, 0.2f, 0.5f, true, [&](float v) { values.push_back(v); });
    app->frame(0.125f);
    app->frame(c.longFrame);
    app->frame(0.125f);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], curve(0.25f), 1e-5);
    EXPECT_NEAR(values[2], curve(c.nextU), 1e-5);
  }
}

TEST_F(EngineTest, ButtonFiresWhenLiftedOverTheButtonItWentDownOn) {
  ASSERT_TRUE(app->load("probe"));
  app->frame();
  press({360, 640}, {360, 640});  // centre of "Button", through its label
  press({360, 640}, {360, 100});  // lifted elsewhere: nothing
  press({360, 100}, {360, 640});  // went down elsewhere: nothing
  press({360, 940}, {360, 940});  // "Other": bool argument
  app->object("Canvas/Cover")->setActive(true);
  press({360, 940}, {360, 940});  // the cover is on top and takes the touch
  std::vector<std::string> hits;
  for (auto& t : trace)
    if (t.find("hit") != std::string::npos || t.find("flag") != std::string::npos) hits.push_back(t);
  EXPECT_EQ(hits, (std::vector<std::string>{"Ctl:hit Button", "Ctl:flag true"}));
}

// Hides its target when it starts, as a screen hides its windows.
class Hider : public platform::Behaviour {
 public:
  Hider() { ref("objTarget", objTarget); }
  void start() override {
    if (objTarget) objTarget->setActive(false);
  }
  SceneObject* objTarget = nullptr;
};

TEST_F(EngineTest, ATouchInASceneFirstFrameMeetsTheSceneAfterItsStart) {
  // A cover over the button that the scene's start hides: a finger that goes down in the very first
  // frame lands on the button, not on the cover that only the scene file had.
  assets.write("covered", R"({
    "objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Button", "size": [200, 100],
         "components": [{"type": "Image"}, {"type": "Button", "handler": "Hit", "target": "Ctl", "arg": "self"}]},
        {"name": "Cover", "size": [720, 1280], "components": [{"type": "Image"}]}
      ]},
      {"name": "Ctl", "components": [{"type": "Script", "class": "Probe", "refs": {"objTarget": "Canvas/Button"}}]},
      {"name": "Hide", "components": [{"type": "Script", "class": "Hider", "refs": {"objTarget": "Canvas/Cover"}}]}
    ]
  })");
  app->engine().registry().add<Hider>("Hider");
  ASSERT_TRUE(app->load("covered"));
  trace.clear();
  press({360, 640}, {360, 640});
  EXPECT_EQ(trace, (std::vector<std::string>{"Ctl:start", "Ctl:update", "Ctl:hit Button", "Ctl:update"}));
}

TEST_F(EngineTest, DownAndUpInOneFrameStillShowBeganThenEnded) {
  ASSERT_TRUE(app->load("probe"));
  auto& in = app->input();
  in.pushDown(3, {10, 10});
  in.pushUp(3, {10, 10});
  app->frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch(0).phase, platform::TouchPhase::Began);
  app->frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch(0).phase, platform::TouchPhase::Ended);
  app->frame();
  EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(EngineTest, ObjectsMarkedToSurviveOutliveLoadsAndTheLastRequestOfAFrameWins) {
  assets.write("other", R"({"objects": [{"name": "Second"}]})");
  assets.write("third", R"({"objects": [{"name": "Third"}]})");
  ASSERT_TRUE(app->load("probe"));
  auto* keep = app->engine().createObject("Keeper");
  app->engine().dontDestroyOnLoad(keep);
  platform::ObjectId keepId = keep->id();
  app->frame();
  app->engine().loadScene("other");
  app->engine().loadScene("third");
  EXPECT_EQ(app->engine().sceneName(), "probe");  // loads happen at the end of the frame
  app->frame();
  EXPECT_EQ(app->engine().sceneName(), "third");
  EXPECT_EQ(app->object("Third") != nullptr, true);
  EXPECT_EQ(app->object("Second"), nullptr);
  EXPECT_EQ(app->object("Ctl"), nullptr);
  EXPECT_EQ(app->engine().objectById(keepId), keep);
}

TEST_F(EngineTest, ADestroyedControllerIsNeverCalledByItsButtons) {
  ASSERT_TRUE(app->load("probe"));
  app->frame();
  auto* ctl = app->object("Ctl")->getComponent<Probe>();
  app->engine().destroy(ctl);
  app->frame();
  press({360, 640}, {360, 640});
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Ctl:hit Button"), 0);
}

TEST(Stopwatch, SumsRunningPeriodsOnly) {
  platform::VirtualClock clock;
  platform::Stopwatch sw(clock);
  sw.start();
  clock.advance(1500);  // 1.5 ms
  EXPECT_EQ(sw.elapsedMilliseconds(), 1);
  sw.stop();
  clock.advance(1'000'000);
  EXPECT_EQ(sw.elapsedMilliseconds(), 1);
  sw.start();
  clock.advance(2600);
  EXPECT_EQ(sw.elapsedMilliseconds(), 4);
  sw.reset();
  EXPECT_EQ(sw.elapsedMilliseconds(), 0);
  EXPECT_FALSE(sw.isRunning());
}

}  // namespace

// The sharp parts a page leaves open in an even-odd clip: the same whole pixels as the rectangles
// given (rounded outwards, within the bounds), each once.
TEST(DisjointPixelRects, CoverTheSameWholePixelsOnce) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> at(-10.0f, 70.0f), size(0.0f, 40.0f);
  const platform::Rect bounds{0, 0, 60, 50};
  for (int round = 0; round < 200; ++round) {
    std::vector<platform::Rect> in;
    const int n = round % 9;
    for (int i = 0; i < n; ++i) in.push_back({at(rng), at(rng), size(rng), size(rng)});
    if (n > 2) in.push_back(in[0]);                                        // the same twice
    if (n > 3) in.push_back({in[1].x + in[1].w, in[1].y, 5, in[1].h});  // side by side
    std::vector<int> want(60 * 50, 0), got(60 * 50, 0);
    for (const auto& r : in)
      for (int y = std::max(0, int(std::floor(r.y))); y < std::min(50, int(std::ceil(r.y + r.h))); ++y)
        for (int x = std::max(0, int(std::floor(r.x))); x < std::min(60, int(std::ceil(r.x + r.w))); ++x)
          want[std::size_t(y * 60 + x)] = r.w > 0 && r.h > 0;
    for (const auto& r : platform::disjointPixelRects(in, bounds)) {
      ASSERT_EQ(r.x, std::floor(r.x));
      ASSERT_EQ(r.y + r.h, std::floor(r.y + r.h));
      for (int y = int(r.y); y < int(r.y + r.h); ++y)
        for (int x = int(r.x); x < int(r.x + r.w); ++x) {
          ASSERT_TRUE(x >= 0 && x < 60 && y >= 0 && y < 50) << "outside the bounds";
          ++got[std::size_t(y * 60 + x)];
        }
    }
    ASSERT_EQ(got, want) << "round " << round;
  }
}
