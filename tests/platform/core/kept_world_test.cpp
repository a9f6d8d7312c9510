// The UI redrawn over a still world takes the world from kept tiles: every frame of the coin toss's
// hint (the finger sliding over the court while the coin turns now and then) must be the picture of
// a full redraw, also where the finger passes over the turning coin and after the world moved.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cointoss/finger.h"
#include "platform/core/render.h"
#include "support/still_cover.h"
#include "support/test_app.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;
using testing_support::screenBytes;
using testing_support::StillCover;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Step {
  const char* what;
  std::function<void(TestApp&)> act;
  int frames;
};

std::vector<Step> steps() {
  return {
      // The hint's cycles; the coin turns a quarter second after its first second (and every 1.25 s).
      {"the hint and the coin", nullptr, 84},
      // Over the coin: its turns change the world under the finger.
      {"the hint over the coin",
       [](TestApp& a) {
         auto* finger = a.engine().findComponent<app::Finger>();
         finger->sPos = {0, -200, 0};
         finger->ePos = {0, 100, 0};
       },
       78},
      // The world's picture moves as a whole: every kept tile is stale.
      // A cover over the hint: the kept tiles lie in its screen between covers, where it writes only
      // what the scene redrew once it stands still.
      {"the hint under a still cover", [](TestApp& a) { a.object("Canvas")->addComponent<StillCover>(30); }, 30},
      {"the hint after the cover", nullptr, 40},
      {"the camera moved", [](TestApp& a) { a.object("Main Camera")->setLocalPosition({0.2f, 0.3f, -10.2f}); }, 10},
      {"the coin moved", [](TestApp& a) { a.object("ObjCoin/Coin")->setLocalPosition({0.3f, 0, 0}); }, 10},
      // The court's themed picture under the turning coin: the still world is kept again in the
      // other theme and the coin drawn over it.
      {"the hint in the sun theme", [](TestApp& a) { a.engine().setTheme(platform::Theme::Sun); }, 84},
      // A coin drawn before the court (a lower order) cannot go over a kept court: drawn whole there.
      {"the coin under the court",
       [](TestApp& a) {
         a.object("ObjCoin/Coin")->getComponent<platform::MeshRenderer>()->order = -2;
         a.engine().markDirty();
       },
       84},
      {"the coin over the court again",
       [](TestApp& a) {
         a.object("ObjCoin/Coin")->getComponent<platform::MeshRenderer>()->order = 0;
         a.engine().markDirty();
       },
       40},
      // A second camera (a picture in picture over the coin, cleared first): the first camera's coin
      // lies under the second's picture, so the movers cannot be drawn over a kept world there.
      {"a second camera",
       [](TestApp& a) {
         auto* cam = a.object("Main Camera")->getComponent<platform::Camera>();
         platform::SceneObject* obj = a.engine().createObject("Second Camera");
         auto* second = obj->addComponent<platform::Camera>();
         second->orthographic = false;
         second->fieldOfView = cam->fieldOfView;
         second->depth = cam->depth + 1;
         second->clearColor = {0.2f, 0.4f, 0.3f, 1};
         second->setViewport({0.4f, 0.3f, 0.5f, 0.4f});
         obj->setLocalPosition({0.1f, 0.25f, -10.4f});
         a.engine().markDirty();
       },
       84},
      {"the second camera gone",
       [](TestApp& a) {
         a.object("Second Camera")->setActive(false);
         a.engine().markDirty();
       },
       84},
      // A piece of the court under the coin changes: it moves with the coin from then on, and the
      // coin still turns over it.
      {"the court under the coin moved",
       [](TestApp& a) { a.object("Court/Near2_2")->setLocalPosition({0.1f, 0.05f, -4.2f}); },
       84},
  };
}

// Frame times: steady, or as uneven as a page's animation frames and timers give them (the coin's
// angles then fall between the steady run's).
float frameTime(bool uneven, std::size_t n) { return uneven ? kFrame * (0.6f + 0.17f * float((n * 7) % 9)) : kFrame; }

std::vector<std::pair<std::string, std::string>> runHint(int w, int h, bool uneven, bool alwaysRedraw) {
  std::vector<std::pair<std::string, std::string>> out;
  TestApp app(TestAppOptions::drawing(w, h));
  if (!app.load("cointoss")) return out;
  app.engine().setAlwaysRedraw(alwaysRedraw);
  app.run(0.3f, kFrame);
  for (const Step& s : steps()) {
    if (s.act) s.act(app);
    for (int i = 0; i < s.frames; ++i) {
      app.frame(frameTime(uneven, out.size()));
      out.emplace_back(s.what, screenBytes(app.engine()));
    }
  }
  return out;
}

TEST(KeptWorld, HintFramesMatchAFullRedraw) {
  struct Case {
    int w, h;
    bool uneven;
  };
  for (const Case& c : {Case{360, 640, false}, Case{1080, 2340, false}, Case{720, 1280, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.uneven ? ", uneven frame times" : ""));
    const auto kept = runHint(c.w, c.h, c.uneven, false);
    const auto full = runHint(c.w, c.h, c.uneven, true);
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(kept.size(), full.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      ASSERT_TRUE(kept[i].second == full[i].second) << kept[i].first << ", frame " << i << " differs from a full redraw";
  }
}

}  // namespace
