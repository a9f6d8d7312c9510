// A screen left keeps its decoded pictures in the picture store for a return, but not what was made
// to draw them (scaled texels, their maps, SDL's copies): once the next screen is drawn whole, the
// renderer holds what a fresh visit to that screen holds, and the screen left looks the same again
// when the user comes back.
#include <gtest/gtest.h>

#include <string>

#include "platform/rendering/renderer.h"
#include "support/test_app.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;
using testing_support::screenBytes;

namespace {

constexpr int kW = 1080, kH = 2340;
constexpr float kStay = 2.0f;

struct Visit {
  std::size_t formBytes = 0;
  std::string pixels;
};

// A visit of a while; on the position guide a position is chosen, so its masks show, scaled.
Visit stay(TestApp& app, const std::string& scene) {
  EXPECT_TRUE(app.load(scene)) << scene;
  app.run(kStay / 2);
  if (scene == "position") {
    if (platform::SceneObject* c = app.object("ButtonC")) app.tap(c);
    else ADD_FAILURE() << "no ButtonC";
  }
  app.run(kStay / 2);
  return Visit{app.engine().renderer()->pictureFormBytes(), screenBytes(app.engine())};
}

TEST(LeftPictures, TheNextScreenHoldsOnlyItsOwnAndTheScreenLeftLooksTheSameOnReturn) {
  const struct {
    const char* from;
    const char* to;
  } journeys[] = {
      {"position", "select"},
      {"position", "cointoss"},
      {"position", "history"},
  };
  for (const auto& j : journeys) {
    SCOPED_TRACE(std::string(j.from) + " -> " + j.to + " -> " + j.from);
    TestApp fresh(TestAppOptions::drawing(kW, kH));
    const Visit freshTo = stay(fresh, j.to);

    TestApp app(TestAppOptions::drawing(kW, kH));
    const Visit first = stay(app, j.from);
    // The screen left drew pictures through kept forms: there is something to let go of.
    ASSERT_GT(first.formBytes, 0u);
    const Visit to = stay(app, j.to);
    EXPECT_EQ(to.formBytes, freshTo.formBytes) << "the forms of " << j.from << " are still held";
    EXPECT_TRUE(to.pixels == freshTo.pixels);
    const Visit back = stay(app, j.from);
    EXPECT_TRUE(back.pixels == first.pixels) << j.from << " looks different on return";
  }
}

}  // namespace
