// The class-load initialisation of Util (screen metrics, then the advertising set-up), touch input
// in screen pixels, design units and world units, and the Aspect component.
#include <cmath>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "util/util.h"

namespace app {

using platform::Engine;

// computeMetrics relies on these values: it scales from ScreenWidth and ScreenHeight, and leaves
// CameraSize alone on screens no taller in proportion than the design.
void Util::resetMetrics() {
  TouchPosition = {0, 0, 0};
  ScreenWidth = 720;
  ScreenHeight = 1280;
  ScreenSizeX = 0;
  ScreenSizeY = 0;
  CameraSize = 5;
}

void Util::ensureInit() {
  if (initialised) return;
  Engine* e = Engine::currentOrNull();
  if (!e) return;  // nothing to measure yet; the first use with a running engine initialises
  // Set before the work below, so that a nested call to ensureInit returns at once instead of
  // starting over.
  initialised = true;

  resetMetrics();

  // Runs before the metrics are computed, so code called directly from here still sees the reset
  // values.
  startAdvertising();

  computeMetrics(e->screenWidth(), e->screenHeight());
}

void Util::computeMetrics(int W, int H) {
  if (W <= 0 || H <= 0) {
    platform::log::warning("screen size " + std::to_string(W) + "x" + std::to_string(H) +
                           " is not usable: the 720x1280 design metrics apply");
    CameraSize = 5;
    ScreenSizeX = ScreenWidth;
    ScreenSizeY = ScreenHeight;
    return;
  }
  // Ratios in single precision; the camera size and the scaled extent in double precision.
  float r = float(H) / float(W);
  float d = ScreenHeight / ScreenWidth;
  // A screen taller than 9:16 keeps the design width and gains height: 1080x2400 gives 720x1600
  // units and a camera size of about 6.33. Any other keeps the design height: 1536x2048 gives
  // 960x1280 and the camera size stays 5.
  if (d < r) {
    CameraSize = float(5.0 + 3.0 * double(r - d));
    ScreenSizeX = ScreenWidth;
    ScreenSizeY = float(std::trunc(double(ScreenWidth / float(W)) * double(H)));
  } else {
    ScreenSizeX = float(std::trunc(double(ScreenHeight / float(H)) * double(W)));
    ScreenSizeY = ScreenHeight;
  }
}

TouchInfo Util::GetTouch() {
  ensureInit();
  auto& in = Engine::current().input();
  if (in.touchCount() < 1) return TouchInfo::None;
  // The cast needs the platform's phase numbers to match the TouchInfo values 0 to 4.
  return TouchInfo(int(in.touch(0).phase));
}

platform::Vec3 Util::GetTouchPosition() {
  ensureInit();
  auto& in = Engine::current().input();
  // No touch gives the same answer as a touch at pixel (0, 0); GetTouch tells the two apart.
  if (in.touchCount() < 1) return {0, 0, 0};
  const auto& p = in.touch(0).position;
  TouchPosition.x = p.x;
  TouchPosition.y = p.y;
  return TouchPosition;
}

platform::Vec2 Util::GetTouchScreenPosition() {
  platform::Vec3 p = GetTouchPosition();
  Engine& e = Engine::current();
  float W = float(e.screenWidth()), H = float(e.screenHeight());
  if (W <= 0 || H <= 0) return {0, 0};
  // Scales pixels to design units, then shifts so that the 720x1280 area starts at 0 and is
  // centred. On a 1536x2048 screen pixel x 768 becomes 480 - 120 = 360, and pixel 0 becomes -120,
  // left of the area.
  float x = p.x * ScreenSizeX / W - (ScreenSizeX - ScreenWidth) * 0.5f;
  float y = p.y * ScreenSizeY / H - (ScreenSizeY - ScreenHeight) * 0.5f;
  return {x, y};
}

platform::Vec3 Util::GetTouchWorldPosition(platform::Camera* camera) {
  platform::Vec3 p = GetTouchPosition();
  if (!camera) {
    platform::log::warning("GetTouchWorldPosition: no camera given; the world origin is returned");
    return {0, 0, 0};
  }
  Engine& e = Engine::current();
  return camera->screenToWorld({p.x, p.y, 0}, e.screenWidth(), e.screenHeight());
}

void Aspect::awake() {
  Util::ensureInit();
  platform::Camera* cam = object().getComponent<platform::Camera>();
  if (!cam) {
    for (auto& ch : object().children()) {
      if ((cam = ch->getComponentInChildren<platform::Camera>())) break;
    }
  }
  if (!cam) {
    platform::log::warning("Aspect on " + object().path() + ": no camera on the object or below it");
  } else {
    int W = engine().screenWidth(), H = engine().screenHeight();
    float d = Util::ScreenHeight / Util::ScreenWidth;
    // An unusable screen size falls back to the design ratio, which makes the viewport the full
    // screen.
    float r = (W > 0 && H > 0) ? float(H) / float(W) : d;
    // On 1536x2048 w is 0.75, leaving bars of 0.125 at each side; on 1080x2400 h is 0.8, leaving
    // 0.1 above and below.
    if (d > r) {
      float w = r / d;
      cam->setViewport({(1 - w) * 0.5f, 0, w, 1});
    } else {
      float h = d / r;
      cam->setViewport({0, (1 - h) * 0.5f, 1, h});
    }
  }
  // Reached with or without a camera, so this component does not refit the viewport if the screen
  // size changes later.
  engine().destroy(static_cast<platform::Component*>(this));
}

}  // namespace app
