// Scenery pictures under the sun theme: plain colours turned over, a team's or a signal's colour and
// each texel's coverage kept, one copy per picture.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/engine.h"
#include "platform/rendering/texture.h"

namespace {

using platform::Texture;
using platform::Theme;

// A texel of a 32-bit ARGB picture (blue, green, red, alpha in memory).
struct Texel {
  int r, g, b, a;
};
void put(Texture& t, int x, Texel c) {
  std::uint8_t* p = t.pixels() + x * 4;
  p[0] = std::uint8_t(c.b);
  p[1] = std::uint8_t(c.g);
  p[2] = std::uint8_t(c.r);
  p[3] = std::uint8_t(c.a);
}
Texel get(const Texture& t, int x) {
  const std::uint8_t* p = t.pixels() + x * 4;
  return {p[2], p[1], p[0], p[3]};
}
double lightness(Texel c) { return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 510.0; }

TEST(ThemedTexture, TheSunTurnsPlainTexelsOverAndKeepsColoursAndCoverage) {
  auto floor = std::make_shared<Texture>(4, 1, Texture::Format::RGBA32);
  put(*floor, 0, {46, 79, 74, 255});    // the court's dark green ground
  put(*floor, 1, {115, 153, 145, 255});  // its light lines
  put(*floor, 2, {230, 20, 20, 255});    // a team's red
  put(*floor, 3, {46, 79, 74, 128});     // a half-covered edge texel
  EXPECT_EQ(platform::themedTexture(floor, Theme::Dark), floor) << "the dark theme draws the picture itself";

  const auto sun = platform::themedTexture(floor, Theme::Sun);
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(sun, floor);
  EXPECT_GT(lightness(get(*sun, 0)), 0.8) << "the dark ground turns light";
  EXPECT_LT(lightness(get(*sun, 1)), 0.3) << "the light lines turn dark";
  const Texel red = get(*sun, 2);
  EXPECT_EQ(red.r, 230);
  EXPECT_EQ(red.g, 20);
  EXPECT_EQ(red.b, 20);
  EXPECT_EQ(get(*sun, 3).a, 128) << "a texel's coverage is not a veil";
  EXPECT_GT(lightness(get(*sun, 3)), 0.8);
  EXPECT_EQ(get(*floor, 0).g, 79) << "the picture itself is left as it was";

  EXPECT_EQ(platform::themedTexture(floor, Theme::Sun), sun) << "every tile shares one copy";
  EXPECT_EQ(platform::themedTexture(nullptr, Theme::Sun), nullptr);
}

}  // namespace
