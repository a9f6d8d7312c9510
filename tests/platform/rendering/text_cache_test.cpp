// The renderer keeps rasterised texts for reuse, within a budget: a running clock makes a new text
// every second for a whole match, and the texts on screen must never be the ones dropped.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/rendering/renderer.h"

namespace {

using platform::Color;
using platform::Rect;
using platform::Renderer;
using platform::Text;

// One drawn frame: the fixed labels, and the clock showing `second`. With `clipToClock` only the
// clock's area is redrawn, as the dirty rectangles do; the labels are still drawn, clipped away.
void drawFrame(Renderer& r, int second, bool clipToClock) {
  const Rect clock{20, 300, 320, 120};
  r.setBaseClip(clipToClock ? std::optional<Rect>(clock) : std::nullopt);
  r.clear(Color::black());
  for (const char* label : {"HOME", "AWAY", "QUARTER", "PAUSE"})
    r.drawText(label, "bold", 40, {20, 40, 320, 60}, Text::Align::Center, Color{1, 1, 1, 1});
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", second / 60, second % 60);
  r.drawText(text, "monobold", 96, clock, Text::Align::Center, Color{1, 1, 1, 1});
  r.setBaseClip(std::nullopt);
  r.endFrame();
}

TEST(TextCache, AClockRunningForAQuarterStaysWithinTheBudgetAndKeepsTheLabels) {
  Renderer r(360, 640, platform::EngineConfig{}.fontDir);
  ASSERT_TRUE(r.fontsAvailable());
  drawFrame(r, 900, false);
  const auto firstFrame = r.textsRasterised();
  ASSERT_EQ(firstFrame, 5u);  // four labels and the clock
  std::size_t most = 0;
  for (int second = 899; second >= 0; --second) {
    drawFrame(r, second, second % 60 != 0);  // a full redraw once a minute
    for (int still = 0; still < 3; ++still) r.endFrame();  // frames in which nothing changed
    most = std::max(most, r.textCacheBytes());
  }
  // Every clock value was rasterised once, the labels only at the start.
  EXPECT_EQ(r.textsRasterised(), firstFrame + 900);
  EXPECT_LE(most, r.textCacheBudget() + 96 * 96 * 8 * 4) << "one text over the budget at most, for one frame";
  EXPECT_GT(most, r.textCacheBudget() / 2) << "the budget is used, not emptied at every frame";
}

TEST(TextCache, TextsOnScreenStayEvenWhenTheyAloneExceedTheBudget) {
  Renderer r(64, 64, platform::EngineConfig{}.fontDir);  // a 16 kB budget
  ASSERT_TRUE(r.fontsAvailable());
  auto frame = [&] {
    r.clear(Color::black());
    r.drawText("WIDE LABEL", "bold", 60, {0, 0, 64, 64}, Text::Align::Left, Color{1, 1, 1, 1});
    r.drawText("SECOND", "bold", 60, {0, 0, 64, 64}, Text::Align::Left, Color{1, 1, 1, 1});
    r.endFrame();
  };
  frame();
  ASSERT_GT(r.textCacheBytes(), r.textCacheBudget());
  const auto made = r.textsRasterised();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(r.textsRasterised(), made) << "texts drawn in every frame are never dropped";
}

}  // namespace
