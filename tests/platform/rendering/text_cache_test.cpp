// The renderer keeps rasterised texts for reuse, within a budget: a running clock makes a new text
// every second for a whole match, and the texts on screen must never be the ones dropped.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/rendering/renderer.h"
#include "platform/rendering/renderer_internal.h"
#include "platform/rendering/sdl_ptrs.h"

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

std::vector<std::uint32_t> pixelsOf(const platform::Texture& t) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < t.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(t.pixels() + y * t.pitch());
    out.insert(out.end(), row, row + t.width());
  }
  return out;
}

// A text is kept as its alpha, a byte a pixel, and drawn to the bytes SDL's blit of the 32-bit
// picture SDL_ttf makes of it gives, tinted and faded.
TEST(TextCache, ATextIsKeptAsOneBytePerPixelAndDrawnAsSdlBlitsIt) {
  constexpr int W = 420, H = 120;
  const Color colour{0.9f, 0.5f, 0.2f, 0.8f}, ground{0.1f, 0.2f, 0.3f, 1};
  const std::string text = "Attacking third";
  const Rect box{10, 20, 400, 80};
  Renderer r(W, H, platform::EngineConfig{}.fontDir);
  ASSERT_TRUE(r.fontsAvailable());
  r.clear(ground);
  r.drawText(text, "bold", 40, box, Text::Align::Left, colour);
  r.flush();
  const platform::Vec2 size = r.measureText(text, "bold", 40);
  EXPECT_EQ(r.textCacheBytes(), std::size_t(size.x) * std::size_t(size.y)) << "one byte a pixel of the text";

  // SDL's own drawing of it: the white glyphs blitted with the colour and alpha as modulation, at
  // the pixel drawText places a left-aligned text.
  platform::TtfFontPtr font(TTF_OpenFont((platform::EngineConfig{}.fontDir / "DejaVuSans-Bold.ttf").c_str(), 40));
  ASSERT_NE(font, nullptr);
  platform::SdlSurfacePtr glyphs(TTF_RenderUTF8_Blended(font.get(), text.c_str(), SDL_Color{255, 255, 255, 255}));
  ASSERT_NE(glyphs, nullptr);
  platform::SdlSurfacePtr argb(SDL_ConvertSurfaceFormat(glyphs.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  platform::SdlSurfacePtr screen(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
  using platform::render_detail::to8;
  SDL_FillRect(screen.get(), nullptr, SDL_MapRGBA(screen->format, to8(ground.r), to8(ground.g), to8(ground.b), 255));
  SDL_SetSurfaceBlendMode(argb.get(), SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceColorMod(argb.get(), to8(colour.r), to8(colour.g), to8(colour.b));
  SDL_SetSurfaceAlphaMod(argb.get(), to8(colour.a));
  const float top = box.y + (box.h - float(argb->h)) * 0.5f;
  SDL_Rect at{int(std::lround(box.x)), int(std::lround(float(H) - (std::round(top) + float(argb->h)))), argb->w, argb->h};
  ASSERT_EQ(SDL_BlitSurface(argb.get(), nullptr, screen.get(), &at), 0);
  const std::vector<std::uint32_t> mine = pixelsOf(r.screen());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(mine[std::size_t(y * W + x)],
                reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch)[x])
          << "pixel " << x << "," << y;
}

// A face not used for a while is closed: a text kept on screen still draws (its line's height
// known without the face), and a new text of that face and size opens it again, with the pixels
// of a renderer that never closed it.
TEST(TextCache, AFaceClosedWhileIdleDrawsTheSameTextsAfterwards) {
  auto draw = [](Renderer& r, const std::string& text) {
    r.clear(Color::black());
    r.drawText(text, "regular", 30, {0, 0, 300, 60}, Text::Align::Center, Color{1, 1, 1, 1});
    r.flush();
    return pixelsOf(r.screen());
  };
  Renderer idle(300, 60, platform::EngineConfig{}.fontDir);
  ASSERT_TRUE(idle.fontsAvailable());
  const auto first = draw(idle, "Centre third");
  for (int i = 0; i < 400; ++i) idle.endFrame();
  EXPECT_EQ(draw(idle, "Centre third"), first) << "the kept text";
  for (int i = 0; i < 400; ++i) idle.endFrame();
  Renderer fresh(300, 60, platform::EngineConfig{}.fontDir);
  EXPECT_EQ(draw(idle, "Goal circle"), draw(fresh, "Goal circle")) << "a new text after the face was closed";
  EXPECT_GT(idle.measureText("Goal circle", "regular", 30).x, 0.0f);
}

}  // namespace
