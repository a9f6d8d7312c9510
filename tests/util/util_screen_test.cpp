// Util's class-load initialisation (metrics, advertising start), Aspect viewports and touches.
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.h"
#include "util/util.h"

using app::TouchInfo;
using app::Util;
using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {
TestAppOptions screen(int w, int h) {
  TestAppOptions o;
  o.width = w;
  o.height = h;
  return o;
}
}  // namespace

// The expected sizes keep a 720x1280 design area fully visible and extend one axis to the screen's
// shape. 1080x2340 keeps width 720 and gives height 720 * 2340 / 1080 = 1560, while 1536x2048
// keeps height 1280 and gives width 1280 * 1536 / 2048 = 960. The camera sizes in the table fit 5
// + 3 * (h / w - 16 / 9), so 1080x2160 gives 5 + 3 * 0.2222 = 5.6667, and screens wider than 9:16
// stay at 5.
TEST(UtilMetrics, WorkedTable) {
  struct Case {
    int w, h;
    float cameraSize, sizeX, sizeY;
  } cases[] = {{720, 1280, 5, 720, 1280},          {1080, 1920, 5, 720, 1280},
               {1080, 2160, 5.6666665f, 720, 1440}, {1080, 2340, 6.1666665f, 720, 1560},
               {1080, 2400, 6.3333335f, 720, 1600}, {1200, 1920, 5, 800, 1280},
               {1536, 2048, 5, 960, 1280}};
  for (auto& c : cases) {
    TestApp app(screen(c.w, c.h));
    // Must come before ensureInit. From the second case on it also checks that a new TestApp
    // starts with cleared Util statics, not the previous screen's values.
    EXPECT_EQ(Util::ScreenSizeX, 0) << "nothing is measured before the first use";
    Util::ensureInit();
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_NEAR(Util::CameraSize, c.cameraSize, 1e-5);
    EXPECT_EQ(Util::ScreenSizeX, c.sizeX);
    EXPECT_EQ(Util::ScreenSizeY, c.sizeY);
    // The design size stays the same on every screen, unlike ScreenSizeX and ScreenSizeY.
    EXPECT_EQ(Util::ScreenWidth, 720);
    EXPECT_EQ(Util::ScreenHeight, 1280);
  }
}

TEST(UtilMetrics, InitialisesOnceAndStartsTheAdvertisingSdk) {
  TestApp app;
  EXPECT_EQ(Util::calcDigit(5), 1);  // any use runs the initialisation
  Util::ensureInit();
  EXPECT_EQ(app.countLogged("### MobileAds.Initialize"), 1);
  EXPECT_FALSE(app.logged("### advertisingId")) << "the id arrives later, not at once";
  // The id is logged only once frames run, so the count below needs these frames first.
  app.frames(3);
  EXPECT_EQ(app.countLogged("### advertisingId 00000000-0000-0000-0000-000000000000 False "), 1);
  Util::ensureInit();
  app.frames(3);
  EXPECT_EQ(app.countLogged("### MobileAds.Initialize"), 1);
  EXPECT_EQ(app.countLogged("### advertisingId"), 1);
}

class AspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    assets_ = std::filesystem::temp_directory_path() / ("netball-aspect-" + std::to_string(::getpid()));
    // This has to precede the writes, because ofstream does not create missing directories.
    std::filesystem::create_directories(assets_ / "scenes");
    std::ofstream(assets_ / "sprites.json") << "{}";
    // One rig with the camera on a child, one with the camera on the object itself.
    std::ofstream(assets_ / "scenes" / "aspect.json") << R"({"objects": [
      {"name": "Rig", "components": [{"type": "Script", "class": "Aspect", "refs": {}}],
       "children": [{"name": "Holder", "children": [{"name": "Cam", "components": [{"type": "Camera"}]}]}]},
      {"name": "Solo", "components": [{"type": "Camera"}, {"type": "Script", "class": "Aspect", "refs": {}}]},
      {"name": "NoCamera", "components": [{"type": "Script", "class": "Aspect", "refs": {}}]}
    ]})";
  }
  // googletest also runs this after a failed ASSERT in the test body, so the directory does not
  // stay behind.
  void TearDown() override { std::filesystem::remove_all(assets_); }
  std::filesystem::path assets_;
};

// The viewport is the largest centred 9:16 area, as fractions of the screen. At 1080x2340 that
// area is 1920 high: 1920 / 2340 = 0.8205, with (1 - 0.8205) / 2 = 0.0897 below it. At 1536x2048
// it is 1152 wide: 1152 / 1536 = 0.75, with 0.125 on each side.
TEST_F(AspectTest, ViewportFitsTheDesignRatioThenTheComponentGoes) {
  struct Case {
    int w, h;
    platform::Rect vp;
  } cases[] = {{1080, 1920, {0, 0, 1, 1}},
               {1080, 2340, {0, 0.0897436f, 1, 0.8205128f}},
               {1536, 2048, {0.125f, 0, 0.75f, 1}},
               {720, 1280, {0, 0, 1, 1}}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TestAppOptions o = screen(c.w, c.h);
    o.assetDir = assets_;
    TestApp app(o);
    ASSERT_TRUE(app.load("aspect"));
    // A single frame must be enough for both the viewport change and the removal of the component.
    app.frame();
    // The first camera sits two levels below its Aspect, so a search of direct children alone
    // would miss it.
    for (const char* name : {"Rig/Holder/Cam", "Solo"}) {
      auto* cam = app.object(name)->getComponent<platform::Camera>();
      ASSERT_NE(cam, nullptr);
      EXPECT_NEAR(cam->viewport.x, c.vp.x, 1e-5) << name;
      EXPECT_NEAR(cam->viewport.y, c.vp.y, 1e-5) << name;
      EXPECT_NEAR(cam->viewport.w, c.vp.w, 1e-5) << name;
      EXPECT_NEAR(cam->viewport.h, c.vp.h, 1e-5) << name;
    }
    // This covers the rig without a camera too: its Aspect must also be gone.
    EXPECT_EQ(app.engine().findComponent<app::Aspect>(), nullptr) << "Aspect removes itself";
    EXPECT_NE(app.object("Solo")->getComponent<platform::Camera>(), nullptr) << "the camera stays";
    EXPECT_TRUE(app.logged("NoCamera: no camera")) << "a rig without a camera is reported, not a crash";
  }
}

TEST(UtilTouch, ScreenPixelsToDesignUnits) {
  {
    TestApp app(screen(1080, 2340));
    EXPECT_EQ(Util::GetTouch(), TouchInfo::None);
    EXPECT_EQ(int(Util::GetTouch()), 99);
    EXPECT_EQ(Util::GetTouchPosition(), platform::Vec3(0, 0, 0));
    // With no touch, pixel (0, 0) still goes through the conversion. The scale is 1080 / 720 =
    // 1.5, the visible height 2340 / 1.5 = 1560, and the design area starts (1560 - 1280) / 2 =
    // 140 units up.
    EXPECT_EQ(Util::GetTouchScreenPosition(), platform::Vec2(0, -140)) << "no finger: the screen's bottom-left";

    // Pushed input shows up in Util only after the next frame.
    app.input().pushDown(0, {540, 1170});
    app.frame();
    EXPECT_EQ(Util::GetTouch(), TouchInfo::Began);
    EXPECT_EQ(Util::GetTouchPosition(), platform::Vec3(540, 1170, 0));
    // 540 / 1.5 = 360 and 1170 / 1.5 - 140 = 640, the centre of the design area.
    platform::Vec2 d = Util::GetTouchScreenPosition();
    EXPECT_NEAR(d.x, 360, 1e-3);
    EXPECT_NEAR(d.y, 640, 1e-3);

    // A second finger does not count; the first one moving does.
    app.input().pushDown(1, {10, 10});
    app.input().pushMove(0, {1080, 2340});
    app.frame();
    EXPECT_EQ(Util::GetTouch(), TouchInfo::Moved);
    d = Util::GetTouchScreenPosition();
    EXPECT_NEAR(d.x, 720, 1e-3);
    EXPECT_NEAR(d.y, 1420, 1e-3) << "the band above the design area gives y above 1280";
    app.input().pushUp(0, {1080, 2340});
    app.input().pushUp(1, {10, 10});
    app.frame();
    EXPECT_EQ(Util::GetTouch(), TouchInfo::Ended);
  }
  {
    TestApp app(screen(1536, 2048));
    app.input().pushDown(0, {0, 0});
    app.frame();
    platform::Vec2 d = Util::GetTouchScreenPosition();
    // On a wide screen the offset moves to x: the scale is 2048 / 1280 = 1.6, the visible width
    // 960, and (960 - 720) / 2 = 120.
    EXPECT_NEAR(d.x, -120, 1e-3);
    EXPECT_NEAR(d.y, 0, 1e-3);
  }
}

TEST(UtilTouch, WorldPositionThroughACamera) {
  TestApp app(screen(1080, 1920));
  auto* o = app.engine().createObject("Cam");
  auto* cam = o->addComponent<platform::Camera>();
  cam->orthographic = true;
  // An orthographic size is half the visible height, so the top edge lies 5 units above the
  // camera's centre.
  cam->orthographicSize = 5;
  app.input().pushDown(0, {540, 1920});  // top centre
  app.frame();
  platform::Vec3 w = Util::GetTouchWorldPosition(cam);
  EXPECT_NEAR(w.x, 0, 1e-4);
  EXPECT_NEAR(w.y, 5, 1e-4);
  // The finger is still down here, so the zero vector comes from the null camera and not from a
  // missing touch.
  EXPECT_EQ(Util::GetTouchWorldPosition(nullptr), platform::Vec3(0, 0, 0));
}
