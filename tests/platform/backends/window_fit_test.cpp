// The desktop window's geometry: the phone screen fitted into a window of any shape with its
// aspect kept, window points mapped back to the buttons under them, and the kept window size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>

#include "platform/backends/sdl/window_fit.h"
#include "support/test_app.h"

using platform::FitRect;
using platform::WindowState;
using testing_support::TestApp;

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir;
  TempDir() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("netball-window-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST(WindowFit, PhoneScreenKeepsItsAspectWithBands) {
  struct Case {
    int areaW, areaH;
    FitRect want;
  };
  // The phone screen is 1080 x 2340 (6:13).
  for (const Case& c : {
           Case{434, 940, {0, 0, 434, 940}},         // the default window: no bands
           Case{1280, 720, {474, 0, 332, 720}},      // a maximised laptop window: bands at the sides
           Case{1000, 3000, {0, 416, 1000, 2167}},   // narrower than the phone: bands above and below
           Case{1081, 2340, {0, 0, 1080, 2340}},     // one spare column: no band worth drawing
           Case{1, 1, {0, 0, 1, 1}},
           Case{0, 500, {}},
       }) {
    SCOPED_TRACE(std::to_string(c.areaW) + "x" + std::to_string(c.areaH));
    EXPECT_EQ(platform::fitScreen(c.areaW, c.areaH, 1080, 2340), c.want);
  }
}

// At every window size, the window point over a button's centre is mapped onto that button, and a
// point on a band onto nothing.
TEST(WindowFit, TapsLandOnTheButtonUnderThemAtEveryWindowSize) {
  TestApp app;
  ASSERT_TRUE(app.load("select"));
  app.frame();
  auto& e = app.engine();
  const int W = e.screenWidth(), H = e.screenHeight();
  for (const char* name : {"ModeNormal", "ButtonOption", "ButtonPolicy", "ModeCoinToss"}) {
    auto* obj = app.object(name);
    ASSERT_NE(obj, nullptr) << name;
    auto r = e.screenRect(*obj);
    ASSERT_TRUE(r.has_value());
    const platform::Vec2 centre{r->x + r->w / 2, r->y + r->h / 2};
    for (auto [ww, wh] : {std::pair{434, 940}, {1280, 720}, {1920, 1080}, {300, 1200}, {2000, 2000}, {305, 662}}) {
      SCOPED_TRACE(std::string(name) + " in " + std::to_string(ww) + "x" + std::to_string(wh));
      FitRect f = platform::fitScreen(ww, wh, W, H);
      // Where the window shows that screen pixel (window points, top-left origin).
      float wx = float(f.x) + centre.x * float(f.w) / float(W);
      float wy = float(f.y) + (float(H) - centre.y) * float(f.h) / float(H);
      platform::Vec2 back = platform::windowToScreen(wx, wy, ww, wh, W, H);
      EXPECT_NEAR(back.x, centre.x, 1e-2f);
      EXPECT_NEAR(back.y, centre.y, 1e-2f);
      auto* hit = e.buttonAt(back);
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(&hit->object(), obj);
      if (f.x > 0) {
        // The middle of the left band, level with the button: outside the screen, no button.
        platform::Vec2 band = platform::windowToScreen(float(f.x) / 2, wy, ww, wh, W, H);
        EXPECT_LT(band.x, 0);
        EXPECT_EQ(e.buttonAt(band), nullptr);
      }
    }
  }
}

TEST(WindowState, KeptBetweenRunsAndBadFilesGiveTheDefault) {
  TempDir t;
  const fs::path file = t.dir / "window.json";
  EXPECT_FALSE(platform::loadWindowState(file).has_value()) << "no file yet";
  ASSERT_TRUE(platform::saveWindowState(file, {512, 1000, true}));
  EXPECT_EQ(platform::loadWindowState(file), (WindowState{512, 1000, true}));

  struct Case {
    const char* text;
    std::optional<WindowState> want;
  };
  for (const Case& c : {
           Case{R"({"width": 400, "height": 800})", WindowState{400, 800, false}},
           Case{R"({"width": 400, "height": 800, "maximized": false, "later": 1})", WindowState{400, 800, false}},
           Case{"", std::nullopt},
           Case{R"({"width": 400, "height")", std::nullopt},
           Case{"[400, 800]", std::nullopt},
           Case{R"({"width": "400", "height": 800})", std::nullopt},
           Case{R"({"width": 400.5, "height": 800})", std::nullopt},
           Case{R"({"width": 0, "height": 800})", std::nullopt},
           Case{R"({"width": -400, "height": 800})", std::nullopt},
           Case{R"({"width": 400, "height": 99999999999})", std::nullopt},
           Case{R"({"width": 400})", std::nullopt},
           Case{R"({"width": 400, "height": 800, "maximized": "yes"})", std::nullopt},
           Case{R"({"width": 400, "height": 800, "later": 1e400})", WindowState{400, 800, false}},
           Case{R"({"width": 400, "height": -1e400})", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(platform::loadWindowState(file), c.want);
  }
  // Deep nesting, a file far larger than any window size and what is not a regular file give the
  // default at once: never a read without end (/dev/zero behind a link) nor a wait on a FIFO.
  std::ofstream(file, std::ios::trunc) << R"({"width": 400, "x": )" << std::string(100000, '[')
                                       << std::string(100000, ']') << R"(, "height": 800})";
  EXPECT_FALSE(platform::loadWindowState(file).has_value()) << "nested 100000 deep";
  std::ofstream(file, std::ios::trunc) << R"({"width": 400, "height": 800, "pad": ")" << std::string(1 << 20, ' ')
                                       << "\"}";
  EXPECT_FALSE(platform::loadWindowState(file).has_value()) << "a megabyte";
  fs::remove(file);
  fs::create_symlink("/dev/zero", file);
  EXPECT_FALSE(platform::loadWindowState(file).has_value()) << "a link to /dev/zero";
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(platform::loadWindowState(file).has_value()) << "a FIFO nobody writes";
  fs::remove(file);

  // A directory where the file should be cannot be written; the caller is told.
  EXPECT_FALSE(platform::saveWindowState(t.dir / "missing" / "window.json", {400, 800, false}));
}

TEST(WindowState, StoredSizeFitsTodaysDesktop) {
  struct Case {
    WindowState stored;
    int usableW, usableH;
    WindowState want;
  };
  for (const Case& c : {
           Case{{434, 940, false}, 1280, 1024, {434, 940, false}},
           Case{{1200, 2400, true}, 1280, 720, {1200, 720, true}},  // from a taller desktop
           Case{{20, 30, false}, 1280, 1024, {160, 240, false}},    // below the window's minimum
           Case{{400, 800, false}, 100, 100, {160, 240, false}},    // a desktop smaller than the minimum
       }) {
    EXPECT_EQ(platform::fitToDesktop(c.stored, c.usableW, c.usableH, 160, 240), c.want);
  }
}

TEST(WindowState, PlacedWithItsFrameInsideTheWorkArea) {
  using platform::FrameBorders;
  struct Case {
    const char* what;
    WindowState stored;
    FitRect work;
    FrameBorders frame;
    FitRect want;
  };
  for (const Case& c : {
           // Left maximised on a 1280 x 1024 screen: its size is the whole screen, and a 20-pixel
           // title bar above it pushed its bottom 20 pixels off the screen.
           Case{"maximised, 1024 high", {1280, 1024, true}, {0, 0, 1280, 1024}, {20, 0, 0, 0}, {0, 20, 1280, 1004}},
           Case{"edges all round", {1280, 1024, false}, {0, 0, 1280, 1024}, {24, 2, 3, 2}, {2, 24, 1276, 997}},
           // A panel at the top: the work area starts below it.
           Case{"below a panel", {434, 1000, false}, {0, 32, 1280, 992}, {20, 0, 0, 0}, {423, 52, 434, 972}},
           Case{"fits already: centred", {434, 940, false}, {0, 0, 1280, 1024}, {20, 1, 1, 1}, {423, 51, 434, 940}},
           Case{"a second screen to the right", {800, 900, false}, {1920, 0, 1920, 1080}, {30, 0, 0, 0}, {2480, 105, 800, 900}},
           // Smaller than the window's minimum: the title bar stays in view at the top-left.
           Case{"a tiny desktop", {400, 800, false}, {0, 0, 100, 100}, {20, 0, 0, 0}, {0, 20, 160, 240}},
           Case{"no frame", {1280, 1024, false}, {0, 0, 1280, 1024}, {}, {0, 0, 1280, 1024}},
           Case{"nonsense borders count as none", {1280, 1024, false}, {0, 0, 1280, 1024}, {-5, -5, -5, -5}, {0, 0, 1280, 1024}},
       }) {
    FitRect got = platform::placeInWorkArea(c.stored, c.work, c.frame, 160, 240);
    EXPECT_EQ(got, c.want) << c.what << ": got " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    if (c.work.w >= 160 + c.frame.left + c.frame.right && c.work.h >= 240 + c.frame.top + c.frame.bottom) {
      EXPECT_GE(got.y - c.frame.top, c.work.y) << c.what;
      EXPECT_LE(got.y + got.h + c.frame.bottom, c.work.y + c.work.h) << c.what << ": off the bottom";
      EXPECT_LE(got.x + got.w + c.frame.right, c.work.x + c.work.w) << c.what;
    }
  }
}
