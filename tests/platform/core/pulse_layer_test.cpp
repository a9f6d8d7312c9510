// The position guide's pulsing masks laid by the presenter (the page) as a layer of its own: the
// frame leaves them out and a new shade only sets the layer's opacity. What the user sees (the
// frame with the layer over it, as captures show it, and as the page composes it from the pixels
// it is handed) must be the frame a presenter that lays nothing gets, and the layer must go
// whenever something else is drawn over the masks or the screen changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/compositor.h"
#include "platform/core/ui.h"
#include "platform/rendering/texture.h"
#include "support/still_cover.h"
#include "support/test_app.h"

using testing_support::StillCover;
using testing_support::TestApp;
using testing_support::TestAppOptions;
using testing_support::screenBytes;

namespace {

constexpr float kPulseFrame = 1.0f / 32.0f;

void tapNamed(TestApp& app, const char* name) {
  platform::SceneObject* o = app.object(name);
  ASSERT_NE(o, nullptr) << name;
  app.tap(o, kPulseFrame);
}

// The largest difference of a channel between the page's composite (the presented scene, the
// layer's straight-alpha pixels over it at its opacity, as a browser blends them) and `seen`
// (RGB24, the frame that draws the masks itself), within the layer's area.
int compositeDifference(platform::Engine& engine, const platform::Compositor::PulseLayer& layer,
                        const std::vector<std::uint32_t>& rgba, const platform::Texture& seen) {
  const platform::Texture* scene = engine.compositor().presentedParts().scene;
  if (!scene) return 256;
  const int H = engine.screenHeight();
  const int x0 = int(layer.area.x), top = H - int(layer.area.y + layer.area.h), w = int(layer.area.w), h = int(layer.area.h);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t l = rgba[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      const double a = double(l >> 24) / 255.0 * double(layer.opacity);
      const auto* s = scene->pixels() + std::size_t(top + y) * std::size_t(scene->pitch()) + std::size_t(x0 + x) * 4;
      const auto* v = seen.pixels() + std::size_t(top + y) * std::size_t(seen.pitch()) + std::size_t(x0 + x) * 3;
      const int under[3] = {s[2], s[1], s[0]};  // ARGB in memory: B, G, R, A
      const int over[3] = {int(l & 0xffu), int((l >> 8) & 0xffu), int((l >> 16) & 0xffu)};
      for (int k = 0; k < 3; ++k) {
        const int composed = int(double(under[k]) * (1 - a) + double(over[k]) * a + 0.5);
        worst = std::max(worst, std::abs(composed - int(v[k])));
      }
    }
  return worst;
}

struct Step {
  const char* what;
  std::function<void(TestApp&)> act;
  int frames;
  bool laid;  // the layer is the presenter's once the step has settled
};

std::vector<Step> steps() {
  return {
      {"no position chosen: the hidden masks pulse", nullptr, 12, false},
      {"C: three masks", [](TestApp& a) { tapNamed(a, "ButtonC"); }, 28, true},
      {"a label under a mask rewritten",
       [](TestApp& a) { a.object("Canvas/LabelCentre")->getComponent<platform::Text>()->setText("Centre"); }, 12, true},
      // The goal post is drawn over the attacking third's plain mask: the frame's own blend.
      {"GS: one mask under the goal post", [](TestApp& a) { tapNamed(a, "ButtonGS"); }, 16, false},
      {"WD: two masks", [](TestApp& a) { tapNamed(a, "ButtonWD"); }, 20, true},
      {"a notice over the masks", [](TestApp& a) { a.engine().showNotice("Not saving: the disk is full", 0.4f); }, 8, false},
      {"the notice gone", nullptr, 16, true},
      {"a GUI pass over the masks", [](TestApp& a) { a.object("Canvas")->addComponent<StillCover>(10); }, 8, false},
      {"the GUI pass gone", nullptr, 16, true},
      {"WD again: none", [](TestApp& a) { tapNamed(a, "ButtonWD"); }, 12, false},
      {"C, then the screen left", [](TestApp& a) { tapNamed(a, "ButtonC"); }, 16, true},
      {"the hub", [](TestApp& a) { ASSERT_TRUE(a.load("select")); }, 8, false},
  };
}

}  // namespace

// Every step in two apps side by side, frame by frame: one whose presenter lays the pulse, one
// whose frame blends it.
TEST(LaidPulse, MasksLookTheSameAndAPulseFrameDrawsNothing) {
  for (auto [W, H] : {std::pair{540, 1170}, std::pair{720, 1280}}) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    TestApp laid(TestAppOptions::drawing(W, H)), drawn(TestAppOptions::drawing(W, H));
    platform::PresentationPolicy policy;
    policy.presenterLaysPulse = true;
    laid.engine().compositor().setPolicy(policy);
    for (TestApp* app : {&laid, &drawn}) {
      ASSERT_TRUE(app->load("position"));
      app->run(0.5f, kPulseFrame);
    }
    std::vector<std::uint32_t> pixels;  // the layer's, as last handed over
    for (const Step& s : steps()) {
      SCOPED_TRACE(s.what);
      for (TestApp* app : {&laid, &drawn})
        if (s.act) s.act(*app);
      if (::testing::Test::HasFatalFailure()) return;
      int quiet = 0, made = 0;
      float lastOpacity = -1;
      for (int i = 0; i < s.frames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const bool wasLaid = laid.engine().compositor().pulseLaid();
        laid.frame(kPulseFrame);
        drawn.frame(kPulseFrame);
        ASSERT_TRUE(screenBytes(laid.engine()) == screenBytes(drawn.engine())) << "the picture differs from the frame's own blend";
        EXPECT_FALSE(drawn.engine().compositor().presentPulse().has_value());
        const auto layer = laid.engine().compositor().presentPulse();
        if (!layer) continue;
        if (layer->pixels) {
          pixels = *layer->pixels;
          ++made;
          ASSERT_EQ(pixels.size(), std::size_t(layer->area.w) * std::size_t(layer->area.h));
        } else {
          EXPECT_TRUE(wasLaid) << "a new layer comes with its pixels";
          // A new shade of a standing layer: nothing of the frame drawn or put where it lies (the
          // direction text above it blinks on its own).
          for (const platform::Rect& r : laid.engine().lastRedrawn())
            EXPECT_TRUE(r.meet(layer->area).empty()) << "redrawn under the layer: " << r.x << "," << r.y << " " << r.w << "x" << r.h;
          if (layer->opacity != lastOpacity && lastOpacity >= 0) ++quiet;
        }
        lastOpacity = layer->opacity;
        const auto* mask = laid.object("Canvas/Mask03") ? laid.object("Canvas/Mask03")->getComponent<platform::Image>() : nullptr;
        ASSERT_NE(mask, nullptr);
        EXPECT_NEAR(layer->opacity, mask->color().a, 0.5 / 255 + 1e-6) << "the layer at the masks' shade";
        const auto seen = drawn.engine().captureScreen();
        EXPECT_LE(compositeDifference(laid.engine(), *layer, pixels, *seen), 2) << "the page's composite differs";
      }
      EXPECT_EQ(laid.engine().compositor().pulseLaid(), s.laid);
      if (s.laid && s.frames >= 16) {
        EXPECT_LE(made, 1) << "the layer is made once for a position";
        EXPECT_GT(quiet, 3) << "new shades laid without drawing";
      }
    }
    // Drawn whole again, the same picture: nothing was left stale.
    laid.engine().markDirty();
    laid.frame(0.0f);
    drawn.frame(0.0f);
    EXPECT_TRUE(screenBytes(laid.engine()) == screenBytes(drawn.engine())) << "a full redraw differs at the end";
  }
}
