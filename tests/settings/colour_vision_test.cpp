// The colour-pair warning: every pair of palette colours, as protanopes, deuteranopes and
// tritanopes see them, and what the options screen shows for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "settings/colour_vision.h"
#include "settings/global_status.h"
#include "support/test_app.h"

using app::GlobalStatus;
namespace cv = app::colour_vision;

namespace {
const char* const kNames[8] = {"red", "blue", "green", "magenta", "cyan", "yellow", "orange", "black"};
}

TEST(ColourVision, EveryPalettePair) {
  // The pairs a scorer with one of the deficiencies would have to guess at, and under which
  // deficiency they come closest; every other pair differs by 30 or more under all three.
  struct Alike {
    int a, b;
    cv::Deficiency worst;
  };
  const Alike alike[] = {
      {0, 2, cv::Deficiency::Deuteranopia},  // red, green
      {0, 6, cv::Deficiency::Deuteranopia},  // red, orange
      {2, 4, cv::Deficiency::Tritanopia},    // green, cyan
      {2, 5, cv::Deficiency::Protanopia},    // green, yellow
      {2, 6, cv::Deficiency::Deuteranopia},  // green, orange
      {5, 6, cv::Deficiency::Deuteranopia},  // yellow, orange
  };
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) {
      if (a == b) continue;
      SCOPED_TRACE(std::string(kNames[a]) + " / " + kNames[b]);
      const platform::Color ca = GlobalStatus::getColor(a), cb = GlobalStatus::getColor(b);
      std::optional<cv::Deficiency> expected;
      for (const Alike& p : alike)
        if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) expected = p.worst;
      const auto got = cv::hardToTellApart(ca, cb);
      EXPECT_EQ(got.has_value(), expected.has_value());
      if (got && expected) {
        EXPECT_EQ(*got, *expected) << cv::name(*got);
      }
      // Symmetric, and a colour is never told apart from itself.
      for (cv::Deficiency d : cv::kAll) EXPECT_NEAR(cv::difference(ca, cb, d), cv::difference(cb, ca, d), 1e-9);
    }
  for (int a = 0; a < 8; ++a) EXPECT_TRUE(cv::hardToTellApart(GlobalStatus::getColor(a), GlobalStatus::getColor(a)));
}

TEST(ColourVision, KnownDifferences) {
  // Red and green: far apart to the trichromat's eye, close for a deuteranope, and apart again
  // for a tritanope, whose confusion lies along blue and yellow.
  const platform::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow = GlobalStatus::getColor(5);
  EXPECT_NEAR(cv::difference(red, green, cv::Deficiency::Deuteranopia), 27.8, 0.5);
  EXPECT_GT(cv::difference(red, green, cv::Deficiency::Tritanopia), 100);
  EXPECT_NEAR(cv::difference(green, yellow, cv::Deficiency::Protanopia), 1.4, 0.5);
  EXPECT_GT(cv::difference(blue, yellow, cv::Deficiency::Protanopia), 150);
  // Black is black to everyone.
  EXPECT_NEAR(cv::difference({0, 0, 0, 1}, {0, 0, 0, 1}, cv::Deficiency::Tritanopia), 0, 1e-9);
}

TEST(ColourVision, TheOptionsScreenWarns) {
  struct Case {
    int left, right;
    bool same, alike;
  };
  const Case cases[] = {{0, 1, false, false}, {0, 2, false, true}, {5, 2, false, true}, {1, 1, true, false}, {3, 6, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kNames[c.left]) + " / " + kNames[c.right]);
    testing_support::TestApp a;
    a.engine().prefs().setInt("colorL", c.left);
    a.engine().prefs().setInt("colorR", c.right);
    ASSERT_TRUE(a.load("menu"));
    a.frames(2);
    EXPECT_EQ(a.object("ColorWarning")->activeSelf(), c.same);
    EXPECT_EQ(a.object("ColorVisionWarning")->activeSelf(), c.alike);
  }
  // A new pick updates it: red and blue, then the right team green.
  testing_support::TestApp a;
  a.engine().prefs().setInt("colorL", 0);
  a.engine().prefs().setInt("colorR", 1);
  ASSERT_TRUE(a.load("menu"));
  a.frames(2);
  a.tap(a.object("ColorR"));
  a.run(0.5f);
  a.tap(a.object("Color3"));
  a.run(0.5f);
  EXPECT_EQ(GlobalStatus::colorR, 2);
  EXPECT_TRUE(a.object("ColorVisionWarning")->activeSelf());
  EXPECT_FALSE(a.object("ColorWarning")->activeSelf());
}
