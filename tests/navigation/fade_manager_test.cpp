// FadeManager: the alpha of every frame with exact frame times, the inclusive boundary steps, one
// fader across loads, the missing-fader error and two requests side by side.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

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

// A presenter that lays the fade's cover itself (the browser's compositor) gets the frame without
// it and the cover apart: the same pictures must be seen (and captured) as when the engine blends
// it in, with the banner above the cover, and an unchanged scene under a changing cover costs no
// redraw at all.
TEST(FadeManager, ACoverLaidByThePresenterShowsTheSamePictures) {
  const int W = 180, H = 320;
  struct Frame {
    std::vector<std::uint8_t> seen, presented;  // RGB rows; the presented frame's ARGB words
    std::optional<platform::Compositor::Cover> cover;
    bool redrewScene;
  };
  auto run = [&](bool presenterCovers) {
    TestApp app(testing_support::TestAppOptions::drawing(W, H));
    platform::PresentationPolicy policy;
    policy.presenterDrawsCovers = presenterCovers;
    app.engine().compositor().setPolicy(policy);
    EXPECT_TRUE(app.load("select"));
    app.frames(3);
    FadeManager::Instance()->LoadLevel("main", 0.3f, kBlack);
    std::vector<Frame> out;
    for (int i = 0; i < 24; ++i) {
      app.frame(1.0f / 30);
      Frame f;
      f.redrewScene = !app.engine().lastRedrawn().empty();
      f.cover = app.engine().compositor().presentCover();
      const platform::Texture* p = app.engine().presentedScreen();
      for (int y = 0; y < H; ++y) f.presented.insert(f.presented.end(), p->pixels() + y * p->pitch(), p->pixels() + y * p->pitch() + W * 4);
      auto seen = app.engine().presentedFrame();
      for (int y = 0; y < H; ++y) f.seen.insert(f.seen.end(), seen->pixels() + y * seen->pitch(), seen->pixels() + y * seen->pitch() + W * 3);
      out.push_back(std::move(f));
    }
    return out;
  };
  auto blended = run(false), laid = run(true);
  int covered = 0, quiet = 0;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    EXPECT_TRUE(blended[i].seen == laid[i].seen) << "frame " << i << ": the picture seen differs";
    EXPECT_FALSE(blended[i].cover) << "nobody asked for covers";
    if (!laid[i].cover) continue;
    ++covered;
    quiet += !laid[i].redrewScene;
    // The presenter's part: the cover over the frame, except where the banner is.
    const auto& c = *laid[i].cover;
    ASSERT_FALSE(c.uncovered.empty()) << "the hub's banner stays above the fade";
    const int a = int(c.color.a * 255 + 0.5f);
    int off = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        bool open = false;
        for (const auto& r : c.uncovered) open = open || (x >= r.x && x < r.x + r.w && H - 1 - y >= r.y && H - 1 - y < r.y + r.h);
        for (int k = 0; k < 3; ++k) {
          const int p = laid[i].presented[std::size_t(y * W + x) * 4 + std::size_t(2 - k)];  // B, G, R, A in memory
          const int ch = int((k == 0 ? c.color.r : k == 1 ? c.color.g : c.color.b) * 255 + 0.5f);
          const int want = open ? p : (p * (255 - a) + ch * a + 127) / 255;
          off += std::abs(want - int(laid[i].seen[std::size_t(y * W + x) * 3 + std::size_t(k)])) > 1;
        }
      }
    }
    EXPECT_EQ(off, 0) << "frame " << i << ": the frame with the cover laid over it is not the picture seen";
  }
  EXPECT_GE(covered, 12);
  EXPECT_GE(quiet, 6) << "a changing cover over an unchanged scene needs no redraw";
}

// A page may spread the first drawing of the new screen over frames while the fade covers it (a
// band a frame here): the cover stays opaque and the fade in waits until the screen is whole; the
// bands presented one by one make up the same screen as one drawn at once, and a picture taken in
// the middle is whole at once.
TEST(FadeManager, AScreenDrawnInPartsBehindTheCoverIsTheScreenDrawnAtOnce) {
  const int W = 180, H = 320;
  struct Run {
    std::vector<std::uint32_t> canvas;  // what the page shows: the presented rectangles put one by one
    std::vector<std::uint32_t> scene;   // the engine's screen at the end
    std::vector<std::uint32_t> picture;  // the screen taken in the middle of the drawing
    int pictureFrame = -1;
    int partFrames = 0;
    bool coverOpaqueWhileDrawing = true, fadeHeld = true, fadeEnded = false;
  };
  auto words = [&](const platform::Texture& t) {
    std::vector<std::uint32_t> out(std::size_t(W) * std::size_t(H));
    for (int y = 0; y < H; ++y)
      std::memcpy(&out[std::size_t(y) * std::size_t(W)], t.pixels() + std::size_t(y) * std::size_t(t.pitch()), std::size_t(W) * 4);
    return out;
  };
  // A picture is taken after the `pictureAt`th frame drawing in parts, or after frame `pictureFrame`.
  auto run = [&](std::optional<double> budget, int pictureAt, int pictureFrame) {
    TestApp app(testing_support::TestAppOptions::drawing(W, H));
    platform::PresentationPolicy policy;
    policy.presenterDrawsCovers = true;
    policy.drawInPartsBudgetMs = budget;
    app.engine().compositor().setPolicy(policy);
    EXPECT_TRUE(app.load("select"));
    app.frames(3);
    Run r;
    r.canvas.assign(std::size_t(W) * std::size_t(H), 0);
    FadeManager* f = FadeManager::Instance();
    f->LoadLevel("main", 0.3f, kBlack);
    float heldAlpha = 0;
    for (int i = 0; i < 60; ++i) {
      app.frame(1.0f / 30);
      platform::Engine& e = app.engine();
      if (e.drawingInParts()) {
        ++r.partFrames;
        auto c = e.compositor().presentCover();
        r.coverOpaqueWhileDrawing = r.coverOpaqueWhileDrawing && c && c->color.a == 1.0f;
        if (r.partFrames == 1) heldAlpha = f->fadeAlpha;
        r.fadeHeld = r.fadeHeld && f->fadeAlpha == heldAlpha && heldAlpha > 0.5f;
        if (r.partFrames == pictureAt) {
          r.picture = words(*e.presentedScreen());
          r.pictureFrame = i;
        }
      }
      if (i == pictureFrame) r.picture = words(*e.presentedScreen());
      // The page's present: the rectangles redrawn, from the scene, onto its canvas.
      auto parts = e.compositor().presentedParts();
      for (const platform::Rect& rect : e.lastRedrawn())
        for (int y = H - int(rect.y + rect.h); y < H - int(rect.y); ++y)
          for (int x = int(rect.x); x < int(rect.x + rect.w); ++x)
            r.canvas[std::size_t(y) * std::size_t(W) + std::size_t(x)] =
                reinterpret_cast<const std::uint32_t*>(parts.scene->pixels() + std::size_t(y) * std::size_t(parts.scene->pitch()))[x];
    }
    r.fadeEnded = !f->isFading && app.engine().sceneName() == "main";
    r.scene = words(*app.engine().compositor().presentedParts().scene);
    return r;
  };
  const Run atOnce = run(std::nullopt, 0, -1), inParts = run(0.0, 0, -1), taken = run(0.0, 4, -1);
  ASSERT_GE(taken.pictureFrame, 0);
  const Run seenThen = run(std::nullopt, 0, taken.pictureFrame);
  EXPECT_EQ(atOnce.partFrames, 0);
  ASSERT_TRUE(atOnce.fadeEnded);
  for (const Run* r : {&inParts, &taken}) {
    EXPECT_GE(r->partFrames, 4) << "the screen was not drawn in parts";
    EXPECT_TRUE(r->coverOpaqueWhileDrawing);
    EXPECT_TRUE(r->fadeHeld) << "the fade in began over an unfinished screen";
    EXPECT_TRUE(r->fadeEnded);
    EXPECT_TRUE(r->scene == atOnce.scene) << "the screen drawn in parts differs from the one drawn at once";
    EXPECT_TRUE(r->canvas == atOnce.scene) << "the bands presented do not make up the whole screen";
  }
  EXPECT_LT(taken.partFrames, inParts.partFrames) << "a picture finishes the drawing";
  EXPECT_TRUE(taken.picture == seenThen.picture) << "a picture taken in the middle of the drawing is not whole";
}
