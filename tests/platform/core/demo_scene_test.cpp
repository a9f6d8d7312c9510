#include <gtest/gtest.h>

#include "support/test_app.h"

using testing_support::TestApp;

// The engine's demo scene: a button press reaches its handler through the input path and the
// press feedback's completion arrives by name when the tween ends.
TEST(DemoScene, TapCountsAndFeedbackCompletes) {
  TestApp app;
  ASSERT_TRUE(app.load("demo"));
  app.frame();
  auto* button = app.object("ButtonCount");
  app.tap(button);
  auto* count = app.object("Canvas/Count")->getComponent<platform::Text>();
  EXPECT_EQ(count->text(), "1");
  EXPECT_FALSE(app.logged("press feedback ended"));
  app.run(0.25f);
  EXPECT_TRUE(app.logged("press feedback ended"));
  EXPECT_EQ(button->localScale(), platform::Vec3(1, 1, 1));
}
