// An element whose colour alone changes (the position guide's pulsing masks) is drawn again over a
// kept picture of what lies under it: every such frame must be the picture of a full redraw, also
// after something under the masks changed, and it redraws no more than the masks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/ui.h"
#include "support/still_cover.h"
#include "support/test_app.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;
using testing_support::screenBytes;
using testing_support::StillCover;

namespace {

constexpr float kPulseFrame = 1.0f / 32.0f;

struct Step {
  const char* what;
  std::function<void(TestApp&)> act;
  int frames;
};

void tapNamed(TestApp& app, const char* name) {
  platform::SceneObject* o = app.object(name);
  ASSERT_NE(o, nullptr) << name;
  app.tap(o, kPulseFrame);
}

std::vector<Step> steps() {
  return {
      {"no position chosen: the hidden masks pulse", nullptr, 24},
      {"C: three masks", [](TestApp& a) { tapNamed(a, "ButtonC"); }, 28},
      // Under the masks: the kept picture of what lies there is no longer right.
      {"a label under a mask rewritten",
       [](TestApp& a) { a.object("Canvas/LabelCentre")->getComponent<platform::Text>()->setText("Centre"); }, 12},
      {"a line under a mask moved", [](TestApp& a) { a.object("Canvas/LineThirdAttack")->setLocalPosition({-106.25f, 140, 0}); }, 12},
      // A tint under the masks: drawn from there on.
      {"the court recoloured",
       [](TestApp& a) { a.object("Canvas/Court")->getComponent<platform::Image>()->setColor({0.1f, 0.4f, 0.3f, 1}); }, 12},
      {"GS: one mask", [](TestApp& a) { tapNamed(a, "ButtonGS"); }, 24},
      {"GS again: none", [](TestApp& a) { tapNamed(a, "ButtonGS"); }, 12},
      {"GK: the other end", [](TestApp& a) { tapNamed(a, "ButtonGK"); }, 24},
      // A cover over the pulsing masks: its screen, where their kept pictures lie between covers, is
      // the cover's again while it shows, and the kept pictures are made anew after it.
      {"C under a still cover",
       [](TestApp& a) {
         tapNamed(a, "ButtonC");
         a.object("Canvas")->addComponent<StillCover>(20);
       },
       20},
      {"C after the cover", nullptr, 24},
  };
}

struct Frame {
  std::string step;
  std::string pixels;
  double redrawnArea = 0;  // pixels
};

std::vector<Frame> runGuide(int w, int h, bool alwaysRedraw) {
  std::vector<Frame> out;
  TestApp app(TestAppOptions::drawing(w, h));
  if (!app.load("position")) return out;
  app.engine().setAlwaysRedraw(alwaysRedraw);
  app.run(0.5f, kPulseFrame);
  for (const Step& s : steps()) {
    if (s.act) s.act(app);
    if (::testing::Test::HasFatalFailure()) return out;
    for (int i = 0; i < s.frames; ++i) {
      app.frame(kPulseFrame);
      Frame f{s.what, screenBytes(app.engine()), 0};
      for (const auto& r : app.engine().lastRedrawn()) f.redrawnArea += double(r.w) * double(r.h);
      out.push_back(std::move(f));
    }
  }
  return out;
}

double areaOf(TestApp& app, const std::vector<const char*>& names) {
  double a = 0;
  for (const char* n : names) {
    auto r = app.engine().screenRect(*app.object(n));
    if (r) a += double(r->w + 2) * double(r->h + 2);
  }
  return a;
}

TEST(TintRedraws, PulseFramesMatchAFullRedrawAndRedrawOnlyTheMasks) {
  for (auto [w, h] : {std::pair{360, 640}, std::pair{1080, 2340}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<Frame> kept = runGuide(w, h, false);
    const std::vector<Frame> full = runGuide(w, h, true);
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(kept.size(), full.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      ASSERT_TRUE(kept[i].pixels == full[i].pixels) << kept[i].step << ", frame " << i << " differs from a full redraw";

    // The masks' areas, and the direction text that blinks beside them, bound what a pulse frame
    // redraws once the pressed button has sprung back.
    TestApp probe(TestAppOptions::drawing(w, h));
    ASSERT_TRUE(probe.load("position"));
    const double screen = double(w) * double(h);
    const double text = areaOf(probe, {"Canvas/TxtDir"}) * 1.6;
    const std::vector<std::pair<const char*, double>> bounds = {
        {"no position chosen: the hidden masks pulse", 0},
        {"C: three masks", areaOf(probe, {"Canvas/Mask02", "Canvas/Mask03", "Canvas/Mask04"}) + text},
        {"GK: the other end", areaOf(probe, {"Canvas/Mask05"}) + text},
    };
    for (const auto& [step, most] : bounds) {
      int seen = 0, drawn = 0;
      for (const Frame& f : kept) {
        if (f.step != step || ++seen <= 12) continue;  // the press feedback's frames first
        drawn += f.redrawnArea > 0;
        EXPECT_LE(f.redrawnArea, most) << step << ": " << f.redrawnArea / screen * 100 << " % of the screen redrawn";
      }
      if (most > 0) {
        EXPECT_GT(drawn, 0) << step << ": the pulse is drawn";
      }
    }
  }
}

}  // namespace
