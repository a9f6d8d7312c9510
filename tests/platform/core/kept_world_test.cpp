// The UI redrawn over a still world takes the world from kept tiles: every frame of the coin toss's
// hint (the finger sliding over the court while the coin turns now and then) must be the picture of
// a full redraw, also where the finger passes over the turning coin and after the world moved.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cointoss/finger.h"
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
  };
}

std::vector<std::pair<std::string, std::string>> runHint(int w, int h, bool alwaysRedraw) {
  std::vector<std::pair<std::string, std::string>> out;
  TestApp app(TestAppOptions::drawing(w, h));
  if (!app.load("cointoss")) return out;
  app.engine().setAlwaysRedraw(alwaysRedraw);
  app.run(0.3f, kFrame);
  for (const Step& s : steps()) {
    if (s.act) s.act(app);
    for (int i = 0; i < s.frames; ++i) {
      app.frame(kFrame);
      out.emplace_back(s.what, screenBytes(app.engine()));
    }
  }
  return out;
}

TEST(KeptWorld, HintFramesMatchAFullRedraw) {
  for (auto [w, h] : {std::pair{360, 640}, std::pair{1080, 2340}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto kept = runHint(w, h, false);
    const auto full = runHint(w, h, true);
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(kept.size(), full.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      ASSERT_TRUE(kept[i].second == full[i].second) << kept[i].first << ", frame " << i << " differs from a full redraw";
  }
}

}  // namespace
