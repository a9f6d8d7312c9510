#pragma once
// A loaded scoreboard scene in a chosen scoring mode, with short-hands for its controller.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "support/test_app.h"
#include "util/digit_wheel.h"

namespace scoreboard_test {

struct Board {
  testing_support::TestApp app;
  app::Main* main = nullptr;

  explicit Board(app::GlobalStatus::SCORE_MODE mode, testing_support::TestAppOptions options = {},
                 void (*beforeLoad)(platform::Engine&) = nullptr)
      : app(options) {
    app::GlobalStatus::scoreMode = mode;
    if (beforeLoad) beforeLoad(app.engine());
    if (!app.load("main")) return;
    app.frame();
    main = dynamic_cast<app::Main*>(app.engine().findBehaviour("Main"));
    app.run(0.3f);  // the side indicator settles
    app.clearRecords();
  }
  platform::SceneObject* obj(const std::string& path) { return app.object(path); }
  void tap(const std::string& path) {
    auto* o = obj(path);
    ASSERT_NE(o, nullptr) << path;
    app.tap(o);
  }
  // A scorer's tap and the pause after it: a second press of the same score button, of START/PAUSE
  // or of the quarter button within 250 ms of the first is a double tap, ignored.
  void press(const std::string& path) {
    tap(path);
    app.run(0.3f);
  }
  std::string text(platform::Text* t) const { return t ? t->text() : "<none>"; }
  float x(const std::string& path) { return obj(path)->localPosition().x; }
  int events(platform::DeviceEvent::Kind kind) {
    int n = 0;
    for (auto& e : app.engine().device().events())
      if (e.kind == kind) ++n;
    return n;
  }
  // Opens the time window with a tap on the clock, puts the wheels at d1 d2 : d3 d4, taps OK and
  // waits for the window to close.
  void typeLength(int d1, int d2, int d3, int d4) {
    tap("Clock");
    ASSERT_TRUE(main->objWindow->activeSelf());
    app::digit_wheel::show(*main->objWindow, d1, d2, d3, d4);
    tap("Window/ButtonOK");
    app.run(0.3f);
    ASSERT_FALSE(main->objWindow->activeSelf());
  }
};

}  // namespace scoreboard_test
