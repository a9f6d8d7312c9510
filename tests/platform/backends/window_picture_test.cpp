// The window's picture made in parts: after any run of changed rectangles it is the picture made
// whole from the last frame, byte for byte (the banner's and notice's screen taken over their
// areas), and every window pixel a part changed is in the rectangles the window is told to show.
// Then the same through a real SDL window (dummy driver).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/sdl/backend.h"
#include "platform/backends/sdl/window_picture.h"
#include "platform/core/compositor.h"
#include "platform/rendering/texture.h"
#include "support/test_app.h"

using platform::FitRect;
using platform::Rect;
using platform::WindowPicture;

namespace {

struct Picture {
  int width, height;
  std::vector<std::uint8_t> bytes;
  Picture(int w, int h, std::uint8_t fill = 0x5a) : width(w), height(h), bytes(std::size_t(w) * std::size_t(h) * 4, fill) {}
  WindowPicture::Pixels pixels() { return {bytes.data(), width, height, width * 4}; }
  WindowPicture::ScreenPixels screen() const { return {bytes.data(), width, height, width * 4}; }
};

// New random pixels over a rectangle of the screen (bottom-left origin).
void paint(Picture& screen, const Rect& r, std::mt19937& rng) {
  const int x0 = std::max(0, int(r.x)), x1 = std::min(screen.width, int(r.x + r.w));
  const int y0 = std::max(0, int(r.y)), y1 = std::min(screen.height, int(r.y + r.h));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 4; ++c)
        screen.bytes[(std::size_t(screen.height - 1 - y) * std::size_t(screen.width) + std::size_t(x)) * 4 + std::size_t(c)] =
            std::uint8_t(rng());
}

bool inside(const std::vector<FitRect>& rects, int x, int y) {
  for (const FitRect& r : rects)
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  return false;
}

// The screen as the user sees it: the scene with the overlays' pixels over their areas.
Picture composed(const Picture& scene, const Picture& overlays, const std::vector<Rect>& areas) {
  Picture out = scene;
  for (const Rect& a : areas) {
    const int x0 = std::max(0, int(std::floor(a.x))), x1 = std::min(scene.width, int(std::ceil(a.x + a.w)));
    const int y0 = std::max(0, int(std::floor(a.y))), y1 = std::min(scene.height, int(std::ceil(a.y + a.h)));
    for (int y = scene.height - y1; y < scene.height - y0; ++y)
      for (int x = x0; x < x1; ++x)
        std::memcpy(&out.bytes[(std::size_t(y) * std::size_t(scene.width) + std::size_t(x)) * 4],
                    &overlays.bytes[(std::size_t(y) * std::size_t(scene.width) + std::size_t(x)) * 4], 4);
  }
  return out;
}

struct PartsCase {
  const char* name;
  int screenW, screenH, windowW, windowH;
  std::vector<Rect> steps;         // each one frame's change
  std::vector<Rect> overlayAreas = {};  // the banner's and the notice's
};

TEST(WindowPicture, MadeInPartsIsMadeWholeAndShowsWhatItChanged) {
  const std::vector<PartsCase> cases = {
      {"the phone screen shrunk into a window, bands beside it", 1080, 2340, 435, 1000,
       {{100, 200, 300, 80}, {0, 0, 1, 1}, {1079, 2339, 1, 1}, {500, 1000, 7, 900}, {0, 2300, 1080, 40}}},
      {"shrunk, bands above and below", 1080, 2340, 600, 900, {{40.5f, 60.25f, 10.5f, 3.2f}, {1070, 0, 10, 2340}, {0, 0, 1080, 1}}},
      {"grown into a larger window", 108, 234, 401, 877, {{0, 0, 1, 1}, {53, 117, 2, 2}, {107, 233, 1, 1}, {10, 10, 50, 5}}},
      {"the same size", 120, 260, 120, 260, {{3, 4, 5, 6}, {119, 0, 1, 260}}},
      {"rectangles partly or wholly off the screen", 200, 400, 150, 333, {{-50, -50, 60, 60}, {190, 390, 50, 50}, {300, 10, 5, 5}}},
      {"overlapping rectangles in one frame", 400, 800, 230, 500, {{10, 10, 100, 100}}},
      {"a banner and a notice, changes beside, over and across them", 1080, 2340, 435, 1000,
       {{0, 2100, 1080, 240}, {0, 2090, 300, 10}, {200, 300, 680, 200}, {500, 0, 2, 2340}, {0, 2339, 1, 1}},
       {{0, 2140.5f, 1080, 199.5f}, {190.25f, 310, 700, 150.75f}}},
      {"an overlay grown into a larger window", 108, 234, 401, 877, {{0, 100, 108, 30}, {50, 0, 1, 234}}, {{10, 110, 50, 9}}},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    Picture scene(c.screenW, c.screenH), overlays(c.screenW, c.screenH);
    paint(scene, {0, 0, float(c.screenW), float(c.screenH)}, rng);
    paint(overlays, {0, 0, float(c.screenW), float(c.screenH)}, rng);
    const WindowPicture::Screen screen{scene.screen(), c.overlayAreas.empty() ? WindowPicture::ScreenPixels{} : overlays.screen(),
                                       c.overlayAreas};
    Picture window(c.windowW, c.windowH, 0xcc);
    WindowPicture parts;
    parts.makeWhole(screen, window.pixels());
    for (const Rect& step : c.steps) {
      std::vector<Rect> changed{step};
      if (std::string(c.name) == "overlapping rectangles in one frame") changed.push_back({50, 50, 100, 100});
      // What changed is new in both screens: the overlays are drawn again where the frame changed.
      for (const Rect& r : changed) {
        paint(scene, r, rng);
        paint(overlays, r, rng);
      }
      const Picture before = window;
      const std::vector<FitRect> shown = parts.makeParts(screen, window.pixels(), changed);
      for (const FitRect& r : shown) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, c.windowW);
        EXPECT_LE(r.y + r.h, c.windowH);
      }
      int unshown = 0;
      for (int y = 0; y < c.windowH; ++y)
        for (int x = 0; x < c.windowW; ++x)
          if (!inside(shown, x, y) &&
              std::memcmp(&before.bytes[(std::size_t(y) * std::size_t(c.windowW) + std::size_t(x)) * 4],
                          &window.bytes[(std::size_t(y) * std::size_t(c.windowW) + std::size_t(x)) * 4], 4) != 0)
            ++unshown;
      EXPECT_EQ(unshown, 0) << "window pixels changed outside the rectangles shown";
    }
    Picture whole(c.windowW, c.windowH, 0x33);
    WindowPicture fresh;
    fresh.makeWhole(screen, whole.pixels());
    EXPECT_TRUE(window.bytes == whole.bytes) << "the picture made in parts differs from the one made whole";
    // Made whole from the two screens, it is the picture of the screen the user sees.
    const Picture seen = composed(scene, overlays, c.overlayAreas);
    Picture ofSeen(c.windowW, c.windowH, 0x11);
    WindowPicture().makeWhole({seen.screen(), {}, {}}, ofSeen.pixels());
    EXPECT_TRUE(whole.bytes == ofSeen.bytes) << "the overlays are not taken over their areas";
  }
}

TEST(WindowPicture, OneColourStaysThatColourAndTheBandsAreBlack) {
  struct Size {
    int screenW, screenH, windowW, windowH;
  };
  for (const Size s : {Size{1080, 2340, 435, 1000}, Size{1080, 2340, 900, 700}, Size{108, 234, 401, 877}}) {
    SCOPED_TRACE(std::to_string(s.windowW) + "x" + std::to_string(s.windowH));
    Picture screen(s.screenW, s.screenH);
    for (std::size_t i = 0; i < screen.bytes.size(); i += 4) {
      screen.bytes[i] = 200;
      screen.bytes[i + 1] = 17;
      screen.bytes[i + 2] = 99;
      screen.bytes[i + 3] = 255;
    }
    Picture window(s.windowW, s.windowH, 0x77);
    WindowPicture().makeWhole({screen.screen(), {}, {}}, window.pixels());
    const FitRect f = platform::fitScreen(s.windowW, s.windowH, s.screenW, s.screenH);
    int wrong = 0;
    for (int y = 0; y < s.windowH; ++y)
      for (int x = 0; x < s.windowW; ++x) {
        const std::uint8_t* p = &window.bytes[(std::size_t(y) * std::size_t(s.windowW) + std::size_t(x)) * 4];
        const bool fitted = x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
        const std::uint8_t want[4] = {std::uint8_t(fitted ? 200 : 0), std::uint8_t(fitted ? 17 : 0),
                                      std::uint8_t(fitted ? 99 : 0), std::uint8_t(fitted ? 255 : 0)};
        if (std::memcmp(p, want, 4) != 0) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Against bilinear filtering written out in floating point: each window pixel's centre mapped into
// the screen, its four neighbours weighed. The picture weighs in 256ths and rounds twice in 8 bits:
// within two levels.
TEST(WindowPicture, ScalesAsBilinearFilteringWithinTwoLevels) {
  struct Size {
    int screenW, screenH, windowW, windowH;
  };
  for (const Size s : {Size{1080, 2340, 435, 1000}, Size{108, 234, 401, 877}, Size{300, 650, 299, 649}}) {
    SCOPED_TRACE(std::to_string(s.windowW) + "x" + std::to_string(s.windowH));
    std::mt19937 rng(11);
    Picture screen(s.screenW, s.screenH);
    paint(screen, {0, 0, float(s.screenW), float(s.screenH)}, rng);
    Picture window(s.windowW, s.windowH);
    WindowPicture().makeWhole({screen.screen(), {}, {}}, window.pixels());
    const FitRect f = platform::fitScreen(s.windowW, s.windowH, s.screenW, s.screenH);
    auto at = [&](int x, int y, int c) {
      return double(screen.bytes[(std::size_t(y) * std::size_t(s.screenW) + std::size_t(x)) * 4 + std::size_t(c)]);
    };
    int off = 0, worst = 0;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) {
        const double sx = std::clamp((x + 0.5) * s.screenW / f.w - 0.5, 0.0, double(s.screenW - 1));
        const double sy = std::clamp((y + 0.5) * s.screenH / f.h - 0.5, 0.0, double(s.screenH - 1));
        const int ax = int(sx), ay = int(sy), bx = std::min(ax + 1, s.screenW - 1), by = std::min(ay + 1, s.screenH - 1);
        const double fx = sx - ax, fy = sy - ay;
        for (int c = 0; c < 4; ++c) {
          const double want = (at(ax, ay, c) * (1 - fx) + at(bx, ay, c) * fx) * (1 - fy) +
                              (at(ax, by, c) * (1 - fx) + at(bx, by, c) * fx) * fy;
          const int got = window.bytes[(std::size_t(f.y + y) * std::size_t(s.windowW) + std::size_t(f.x + x)) * 4 + std::size_t(c)];
          const int d = int(std::lround(std::abs(got - want)));
          worst = std::max(worst, d);
          off += d > 2;
        }
      }
    EXPECT_EQ(off, 0) << "channels more than two levels from bilinear filtering; worst " << worst;
  }
}

// The window's pixels as a whole picture of the frame the user sees (banner and notice included).
std::vector<std::uint8_t> expectedWindow(platform::Engine& engine, int windowW, int windowH) {
  std::shared_ptr<platform::Texture> shot = engine.compositor().presentedFrame();
  const int W = shot->width(), H = shot->height();
  Picture screen(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* p = shot->pixels() + std::size_t(y) * std::size_t(shot->pitch()) + std::size_t(x) * 3;
      std::uint8_t* q = &screen.bytes[(std::size_t(y) * std::size_t(W) + std::size_t(x)) * 4];
      q[0] = p[2];  // blue, green, red in memory, as the window's 32-bit pixels
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 255;
    }
  Picture window(windowW, windowH);
  WindowPicture().makeWhole({screen.screen(), {}, {}}, window.pixels());
  return window.bytes;
}

// Pixels that differ in red, green or blue between the window surface and a picture of it.
int differing(SDL_Surface* s, const std::vector<std::uint8_t>& want) {
  int n = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const std::uint8_t* p = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch) + std::size_t(x) * 4;
      const std::uint8_t* q = &want[(std::size_t(y) * std::size_t(s->w) + std::size_t(x)) * 4];
      if (std::memcmp(p, q, 3) != 0) ++n;
    }
  return n;
}

TEST(WindowPicture, AWindowPresentedInPartsShowsTheWholeFrame) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    testing_support::TestApp app(testing_support::TestAppOptions::drawing(360, 780));
    platform::SdlBackend backend(app.engine(), false);
    std::string error;
    ASSERT_TRUE(backend.open(error)) << error;
    ASSERT_TRUE(app.load("position"));
    app.frames(3);
    SDL_Surface* s = SDL_GetWindowSurface(backend.window());
    ASSERT_NE(s, nullptr);
    // The pulse of the centre's areas and the direction text's blink, then another position: frame
    // after frame of small changes, each presented in parts only.
    app.tap(app.object("ButtonC"));
    for (int i = 0; i < 40; ++i) {
      app.frame();
      if (i % 10 == 9) {
        EXPECT_EQ(differing(s, expectedWindow(app.engine(), s->w, s->h)), 0) << "after frame " << i;
      }
    }
    app.tap(app.object("ButtonGS"));
    app.frames(5);
    EXPECT_EQ(differing(s, expectedWindow(app.engine(), s->w, s->h)), 0);
    // A notice over the pulsing areas, and the window after it has gone.
    app.engine().showNotice("The window shows this notice", 0.5f);
    app.frames(4);
    EXPECT_EQ(differing(s, expectedWindow(app.engine(), s->w, s->h)), 0) << "with the notice";
    app.run(1.0f);
    EXPECT_EQ(differing(s, expectedWindow(app.engine(), s->w, s->h)), 0) << "after the notice";
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
