// The renderer's own filled rectangles and fade pass against SDL's software renderer, the drawing
// they replace: the same bytes for every alpha and every screen value, and the same pixels covered
// for rectangles of fractional corners and sizes, clipped or not.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/rendering/renderer.h"
#include "platform/rendering/renderer_internal.h"
#include "platform/rendering/sdl_ptrs.h"

namespace {

struct SdlCanvas {
  platform::SdlSurfacePtr held;
  platform::SdlRendererPtr heldRenderer;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SdlCanvas(int w, int h)
      : held(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
        heldRenderer(SDL_CreateSoftwareRenderer(held.get())),
        surface(held.get()),
        renderer(heldRenderer.get()) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  }
  std::uint32_t* row(int y) const {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
  }
};

TEST(RendererFill, BlendRowIsSdlsBlendedFillForEveryAlphaAndScreenValue) {
  // Row y holds every byte value in every channel; one SDL fill per alpha and colour.
  SdlCanvas sdl(256, 1);
  std::vector<std::uint32_t> in(256), mine(256);
  for (std::uint32_t v = 0; v < 256; ++v) in[v] = (((v * 7) & 0xffu) << 24) | (v << 16) | ((255 - v) << 8) | ((v * 13) & 0xffu);
  const std::uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {13, 27, 42}, {250, 128, 3}};
  for (const auto& c : colours) {
    for (int a = 1; a < 255; ++a) {
      std::memcpy(sdl.row(0), in.data(), 256 * 4);
      SDL_SetRenderDrawColor(sdl.renderer, c[0], c[1], c[2], Uint8(a));
      SDL_RenderFillRect(sdl.renderer, nullptr);
      SDL_RenderFlush(sdl.renderer);
      platform::blendRow(in.data(), mine.data(), 256, c[0], c[1], c[2], std::uint8_t(a));
      for (int x = 0; x < 256; ++x)
        ASSERT_EQ(mine[std::size_t(x)], sdl.row(0)[x]) << "alpha " << a << " screen value " << x << " colour " << int(c[0])
                                                       << "," << int(c[1]) << "," << int(c[2]);
    }
  }
}

TEST(RendererFill, RectanglesCoverSdlsPixels) {
  constexpr int W = 97, H = 61;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-20, 110), size(0, 70);
  std::uniform_int_distribution<int> byte(0, 255);
  platform::Renderer mine(W, H, "/nonexistent");
  SdlCanvas sdl(W, H);
  auto background = std::make_shared<platform::Texture>(W, H, platform::Texture::Format::RGBA32);
  for (int i = 0; i < 300; ++i) {
    for (int y = 0; y < H; ++y) {
      auto* p = reinterpret_cast<std::uint32_t*>(background->pixels() + y * background->pitch());
      for (int x = 0; x < W; ++x) p[x] = 0xff000000u | std::uint32_t(x * 2 + y * 3) * 0x010203u;
      std::memcpy(sdl.row(y), p, W * 4);
    }
    mine.copyFrom(*background);
    platform::Rect r{pos(rng), pos(rng), size(rng), size(rng)};
    if (i % 10 == 0) r.w = 0.4f;  // thinner than a pixel
    const bool opaque = i % 3 == 0;
    platform::Color c{float(byte(rng)) / 255, float(byte(rng)) / 255, float(byte(rng)) / 255,
                      opaque ? 1.0f : float(byte(rng) % 254 + 1) / 255};
    std::optional<platform::Rect> clip;
    if (i % 2 == 0) clip = platform::Rect{float(i % 30), float(i % 20), 50.5f, 30.25f};
    mine.setClip(clip);
    mine.fillRect(r, c);
    mine.flush();
    // The same through SDL: bottom-left rectangle to top-left rows, the clip as whole pixels.
    if (clip) {
      int x0 = int(std::floor(clip->x)), y0 = int(std::floor(clip->y));
      int x1 = int(std::ceil(clip->x + clip->w)), y1 = int(std::ceil(clip->y + clip->h));
      SDL_Rect cr{x0, H - y1, x1 - x0, y1 - y0};
      SDL_RenderSetClipRect(sdl.renderer, &cr);
    } else {
      SDL_RenderSetClipRect(sdl.renderer, nullptr);
    }
    auto to8 = [](float v) { return Uint8(int(double(v * 255.0f) + 0.5)); };
    SDL_SetRenderDrawBlendMode(sdl.renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl.renderer, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
    SDL_FRect f{r.x, float(H) - (r.y + r.h), r.w, r.h};
    SDL_RenderFillRectF(sdl.renderer, &f);
    SDL_RenderFlush(sdl.renderer);
    int differing = 0;
    for (int y = 0; y < H; ++y) {
      const auto* p = reinterpret_cast<const std::uint32_t*>(mine.screen().pixels() + y * mine.screen().pitch());
      for (int x = 0; x < W; ++x) differing += p[x] != sdl.row(y)[x];
    }
    ASSERT_EQ(differing, 0) << "rectangle " << i << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h
                            << (clip ? " clipped" : "") << (opaque ? " opaque" : " blended");
  }
}

}  // namespace

namespace {

// A texture copied 1:1 over the screen: every source alpha, with and without colour and alpha
// modulation, the same bytes as SDL's blit of a blended surface.
TEST(RendererBlit, BlendPixelsIsSdlsBlendedBlit) {
  constexpr int W = 256, H = 24;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255);
  platform::SdlSurfacePtr srcHeld(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
  platform::SdlSurfacePtr dstHeld(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
  SDL_Surface* src = srcHeld.get();
  SDL_Surface* dst = dstHeld.get();
  std::vector<std::uint32_t> before(W * H), mine(W * H), in(W * H);
  const std::uint8_t mods[][4] = {{255, 255, 255, 255}, {255, 255, 255, 128}, {200, 100, 50, 255},
                                  {13, 250, 99, 7},     {255, 255, 255, 1},   {0, 0, 0, 255}};
  for (const auto& m : mods) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Column x has source alpha x; the colours vary.
        in[std::size_t(y * W + x)] = (std::uint32_t(x) << 24) | (std::uint32_t(byte(rng)) << 16) |
                                     (std::uint32_t(byte(rng)) << 8) | std::uint32_t(byte(rng));
        before[std::size_t(y * W + x)] = (std::uint32_t(y % 2 ? 255 : byte(rng)) << 24) |
                                         (std::uint32_t(byte(rng)) << 16) | (std::uint32_t(byte(rng)) << 8) |
                                         std::uint32_t(byte(rng));
      }
    for (int y = 0; y < H; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch, &in[std::size_t(y * W)], W * 4);
      std::memcpy(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch, &before[std::size_t(y * W)], W * 4);
    }
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceColorMod(src, m[0], m[1], m[2]);
    SDL_SetSurfaceAlphaMod(src, m[3]);
    ASSERT_EQ(SDL_BlitSurface(src, nullptr, dst, nullptr), 0);
    mine = before;
    platform::blendPixels(in.data(), W, mine.data(), W, W, H, m[0], m[1], m[2], m[3]);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        std::uint32_t want = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch)[x];
        ASSERT_EQ(mine[std::size_t(y * W + x)], want)
            << std::hex << "source " << in[std::size_t(y * W + x)] << " over " << before[std::size_t(y * W + x)]
            << std::dec << " modulation " << int(m[0]) << "," << int(m[1]) << "," << int(m[2]) << "," << int(m[3]);
      }
  }
}

}  // namespace

namespace {

// A drawn shape's rows blended run by run: the same bytes as texel by texel, for every kind of run
// (clear, opaque, one blended texel, short and long, at the row's ends) and every modulation.
TEST(RendererBlit, BlendPixelRunsIsBlendPixels) {
  constexpr int W = 300;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  auto random = [&] {
    return (std::uint32_t(byte(rng)) << 24) | (std::uint32_t(byte(rng)) << 16) | (std::uint32_t(byte(rng)) << 8) |
           std::uint32_t(byte(rng));
  };
  // Rows as runs of (length, texel); texel 1 stands for a random texel per pixel.
  using Runs = std::vector<std::pair<int, std::uint32_t>>;
  const std::vector<Runs> rows = {
      {{40, 0}, {3, 0x80ffffffu}, {200, 0xffffffffu}, {2, 0x40ffffffu}, {55, 0}},  // a white shape's row
      {{300, 0xffffffffu}},                                                        // inside it
      {{300, 0}},                                                                  // outside it
      {{15, 0xffffffffu}, {1, 1}, {16, 0xffffffffu}, {17, 0x7f102030u}, {251, 1}},  // runs about the threshold
      {{120, 0xff2a7f62u}, {60, 0x01ffffffu}, {120, 0xfe000000u}},                  // other colours, faint, dark
      {{300, 1}},                                                                  // no runs at all
  };
  const std::uint8_t mods[][4] = {{255, 255, 255, 255}, {255, 255, 255, 51}, {255, 255, 255, 128},
                                  {200, 100, 50, 255},  {13, 250, 99, 7},    {0, 0, 0, 255}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::uint32_t> in;
    for (auto [n, texel] : rows[r])
      for (int k = 0; k < n; ++k) in.push_back(texel == 1 ? random() : texel);
    ASSERT_EQ(in.size(), std::size_t(W)) << "row " << r;
    std::vector<std::uint32_t> before(W);
    for (auto& p : before) p = random();
    for (const auto& m : mods) {
      std::vector<std::uint32_t> each = before, runs = before;
      platform::blendPixels(in.data(), W, each.data(), W, W, 1, m[0], m[1], m[2], m[3]);
      platform::blendPixelRuns(in.data(), W, runs.data(), W, W, 1, m[0], m[1], m[2], m[3]);
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(runs[std::size_t(x)], each[std::size_t(x)])
            << std::hex << "row " << r << " x " << std::dec << x << " source " << std::hex << in[std::size_t(x)]
            << " modulation " << std::dec << int(m[0]) << "," << int(m[1]) << "," << int(m[2]) << "," << int(m[3]);
    }
  }
}

}  // namespace

namespace {

// Every byte of every texel drawn from `rng`.
void fillRandomly(platform::Texture& t, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < t.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(t.pixels() + y * t.pitch());
    for (int x = 0; x < t.width(); ++x)
      row[x] = (std::uint32_t(byte(rng)) << 24) | (std::uint32_t(byte(rng)) << 16) | (std::uint32_t(byte(rng)) << 8) |
               std::uint32_t(byte(rng));
  }
}

// A picture drawn scaled with an alpha or colour modulation (drawn twice: the second draw takes
// the kept pixels; then another picture of its size in the same place), against SDL's software renderer drawing the same: fractional rectangles,
// shrunk and grown, partly off the screen, within a clip, the same bytes.
TEST(RendererBlit, ScaledModulatedPictureIsSdlsCopy) {
  constexpr int W = 160, H = 120;
  std::mt19937 rng(11);
  auto randomPixels = [&](platform::Texture& t) { fillRandomly(t, rng); };
  platform::Texture picture(37, 23, platform::Texture::Format::RGBA32);
  randomPixels(picture);
  platform::Texture other(37, 23, platform::Texture::Format::RGBA32);
  randomPixels(other);
  platform::Texture background(W, H, platform::Texture::Format::RGBA32);
  randomPixels(background);
  struct Case {
    platform::Rect r;  // bottom-left origin
    std::uint8_t mod[4];
    bool clip;
  };
  const Case cases[] = {
      {{10.3f, 7.6f, 90.4f, 61.2f}, {255, 255, 255, 128}, false},
      {{-12.5f, 80.2f, 70.7f, 55.1f}, {255, 255, 255, 51}, false},   // off the left and top edges
      {{100.9f, -5.5f, 20.2f, 14.9f}, {200, 90, 30, 255}, false},   // shrunk, off the bottom
      {{3.0f, 3.0f, 150.0f, 110.0f}, {13, 250, 99, 7}, true},
      {{40.0f, 30.0f, 37.0f, 46.0f}, {255, 255, 255, 200}, true},    // one side 1:1
  };
  SDL_Surface* srcSurface = static_cast<SDL_Surface*>(picture.surface());
  for (const Case& c : cases) {
    SdlCanvas sdl(W, H);
    const platform::SdlTexturePtr held[2] = {platform::SdlTexturePtr(SDL_CreateTextureFromSurface(sdl.renderer, srcSurface)),
                                              platform::SdlTexturePtr(SDL_CreateTextureFromSurface(sdl.renderer, other.surface()))};
    SDL_Texture* textures[2] = {held[0].get(), held[1].get()};
    for (SDL_Texture* tex : textures) {
      ASSERT_NE(tex, nullptr);
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureColorMod(tex, c.mod[0], c.mod[1], c.mod[2]);
      SDL_SetTextureAlphaMod(tex, c.mod[3]);
    }
    for (int y = 0; y < H; ++y) std::memcpy(sdl.row(y), background.pixels() + y * background.pitch(), W * 4);
    platform::Renderer mine(W, H, "");
    mine.copyFrom(background);
    const platform::Rect clip{20, 15, 90, 70};
    if (c.clip) {
      SDL_Rect sc{20, H - (15 + 70), 90, 70};
      SDL_RenderSetClipRect(sdl.renderer, &sc);
      mine.setClip(clip);
    }
    const platform::Color tint{c.mod[0] / 255.0f, c.mod[1] / 255.0f, c.mod[2] / 255.0f, c.mod[3] / 255.0f};
    for (int pass = 0; pass < 3; ++pass) {
      SDL_FRect dst{c.r.x, float(H) - (c.r.y + c.r.h), c.r.w, c.r.h};
      ASSERT_EQ(SDL_RenderCopyF(sdl.renderer, textures[pass / 2], nullptr, &dst), 0);
      SDL_RenderFlush(sdl.renderer);
      mine.drawTexture(pass < 2 ? picture : other, c.r, tint);
      mine.flush();
      const platform::Texture& screen = mine.screen();
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(screen.pixels() + y * screen.pitch())[x], sdl.row(y)[x])
              << "pixel " << x << "," << y << " pass " << pass << " rectangle " << c.r.x << "," << c.r.y << " "
              << c.r.w << "x" << c.r.h;
    }
  }
}

}  // namespace

namespace {

// A large picture waiting to show (the splash's logo) gets its scaled texels on warming frames, a
// step a frame, so that no frame pays for the whole job: then drawn, it must be SDL's copy, as a
// picture whose texels were made at once is (grown, shrunk, at fractional corners, and partly off
// the screen, where the texels are made at once).
TEST(RendererBlit, ScaledPictureWarmedInStepsIsSdlsCopy) {
  constexpr int W = 700, H = 620;
  std::mt19937 rng(5);
  auto randomPixels = [&](platform::Texture& t) { fillRandomly(t, rng); };
  platform::Texture background(W, H, platform::Texture::Format::RGBA32);
  randomPixels(background);
  struct Case {
    int tw, th;
    platform::Rect r;  // bottom-left origin
    std::uint8_t alpha;
    bool inSteps;  // wholly on the screen: made over several frames
  };
  const Case cases[] = {
      {320, 240, {30.0f, 40.0f, 640.0f, 480.0f}, 128, true},      // grown twice, whole pixels
      {333, 211, {12.7f, 55.3f, 611.9f, 503.4f}, 37, true},       // grown, fractional corner and size
      {900, 800, {50.5f, 20.25f, 600.6f, 520.2f}, 250, true},     // shrunk
      {320, 240, {-40.5f, 100.0f, 700.0f, 480.0f}, 128, false},   // off the left edge
  };
  for (const Case& c : cases) {
    platform::Texture picture(c.tw, c.th, platform::Texture::Format::RGBA32);
    randomPixels(picture);
    SdlCanvas sdl(W, H);
    platform::SdlTexturePtr tex(SDL_CreateTextureFromSurface(sdl.renderer, picture.surface()));
    ASSERT_NE(tex, nullptr);
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(tex.get(), c.alpha);
    for (int y = 0; y < H; ++y) std::memcpy(sdl.row(y), background.pixels() + y * background.pitch(), W * 4);
    SDL_FRect dst{c.r.x, float(H) - (c.r.y + c.r.h), c.r.w, c.r.h};
    ASSERT_EQ(SDL_RenderCopyF(sdl.renderer, tex.get(), nullptr, &dst), 0);
    SDL_RenderFlush(sdl.renderer);

    platform::Renderer mine(W, H, "");
    mine.copyFrom(background);
    const platform::Color tint{1, 1, 1, c.alpha / 255.0f};
    // Warming frames until one does nothing more; count those that did a job.
    int jobs = 0;
    for (int frame = 0; frame < 20; ++frame) {
      mine.setWarming(true);
      mine.drawTexture(picture, c.r, tint);
      const bool spent = mine.warmSpent();
      mine.setWarming(false);
      mine.endFrame();
      if (!spent) break;
      ++jobs;
    }
    if (c.inSteps) EXPECT_GE(jobs, 4) << "the texels of " << c.tw << "x" << c.th << " made in one frame";
    else EXPECT_EQ(jobs, 1);
    mine.drawTexture(picture, c.r, tint);
    mine.flush();
    const platform::Texture& screen = mine.screen();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(screen.pixels() + y * screen.pitch())[x], sdl.row(y)[x])
            << "pixel " << x << "," << y << " picture " << c.tw << "x" << c.th << " at " << c.r.x << "," << c.r.y
            << " " << c.r.w << "x" << c.r.h;
  }
}

}  // namespace

namespace {

std::vector<std::uint32_t> screenPixels(const platform::Renderer& r) {
  const platform::Texture& t = r.screen();
  std::vector<std::uint32_t> out;
  for (int y = 0; y < t.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(t.pixels() + y * t.pitch());
    out.insert(out.end(), row, row + t.width());
  }
  return out;
}

}  // namespace

// One-colour rounded rectangles are drawn row by row, with no picture kept: drawn in clipped bands
// and pieces (a screen redrawn in parts, a window over a changed button) they must give the same
// pixels as drawn whole, tinted or not, faded or not, cut by the screen's edges. (That whole
// drawing is the rasterised picture's, byte for byte: the reference renders.)
TEST(RendererBlit, RoundedRectanglesDrawnInPartsMatchOneDrawnWhole) {
  constexpr int W = 200, H = 160;
  struct Case {
    platform::Rect r;  // bottom-left origin
    float radius;
    platform::Color fill, tint;
  };
  const Case cases[] = {
      {{20.4f, 15.7f, 150.2f, 120.6f}, 18, {0.1f, 0.15f, 0.23f, 1}, {1, 1, 1, 1}},
      {{-30.0f, 40.0f, 120.0f, 50.0f}, 40, {1, 1, 1, 0.8f}, {0.9f, 0.3f, 0.2f, 1}},     // a pill off the left edge
      {{60.5f, -20.5f, 90.0f, 70.0f}, 6, {0.3f, 0.9f, 0.4f, 1}, {1, 1, 1, 0.45f}},      // faded, off the bottom
      {{5.0f, 100.0f, 190.0f, 80.0f}, 12, {1, 1, 1, 0.6f}, {0.2f, 0.2f, 0.9f, 0.7f}},   // off the top, both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r.x);
    platform::Sprite s;
    s.name = "panel";
    s.shape = platform::Sprite::Shape::Rounded;
    s.radius = c.radius;
    s.fill = c.fill;
    platform::Renderer whole(W, H, ""), parts(W, H, "");
    for (platform::Renderer* r : {&whole, &parts}) r->clear(platform::Color{0.5f, 0.4f, 0.3f, 1});
    whole.drawSprite(s, c.r, c.tint, 1.0f);
    // Bands of uneven heights, one of them split in two side by side.
    const platform::Rect pieces[] = {{0, 0, float(W), 37}, {0, 37, 83, 51}, {83, 37, float(W) - 83, 51},
                                     {0, 88, float(W), 1}, {0, 89, float(W), float(H) - 89}};
    for (const platform::Rect& p : pieces) {
      parts.setBaseClip(p);
      parts.drawSprite(s, c.r, c.tint, 1.0f);
    }
    parts.setBaseClip(std::nullopt);
    whole.flush();
    parts.flush();
    EXPECT_TRUE(screenPixels(whole) == screenPixels(parts)) << "drawn in parts differs from drawn whole";
  }
}

// A one-colour rounded rectangle keeps its rows' arithmetic between draws: drawn again at the
// same size under the same name with another corner (an outline's corner grows with its element's
// scale), fill or tint, it draws what a renderer that never drew the first one draws.
TEST(RendererBlit, RoundedRectangleDrawnAgainWithAnotherCornerOrColourIsDrawnAnew) {
  constexpr int W = 120, H = 90;
  const platform::Rect r{10, 10, 100, 70};
  struct Look {
    float radius;
    platform::Color fill, tint;
  };
  struct Case {
    const char* name;
    Look first, then;
  };
  const platform::Color white{1, 1, 1, 1}, grey{0.25f, 0.35f, 0.45f, 1};
  const Case cases[] = {
      {"a larger corner", {8, white, grey}, {14, white, grey}},
      {"another fill alpha", {10, {1, 1, 1, 0.9f}, grey}, {10, {1, 1, 1, 0.4f}, grey}},
      {"another fill colour", {10, {0.2f, 0.6f, 0.9f, 1}, white}, {10, {0.9f, 0.2f, 0.1f, 1}, white}},
      {"another tint", {10, white, {1, 0, 0, 1}}, {10, white, {0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sprite = [](const Look& l) {
      platform::Sprite s;
      s.name = "swatch";
      s.shape = platform::Sprite::Shape::Rounded;
      s.radius = l.radius;
      s.fill = l.fill;
      return s;
    };
    platform::Renderer again(W, H, ""), fresh(W, H, "");
    again.clear(platform::Color::black());
    again.drawSprite(sprite(c.first), r, c.first.tint, 1.0f);
    for (platform::Renderer* out : {&again, &fresh}) {
      out->clear(platform::Color::black());
      out->drawSprite(sprite(c.then), r, c.then.tint, 1.0f);
      out->flush();
    }
    EXPECT_TRUE(screenPixels(again) == screenPixels(fresh)) << "the first drawing's rows were drawn again";
  }
}

// A one-colour rounded rectangle's pixel is its coverage at the pixel's centre (from the signed
// distance to the rounded edge) times the fill's alpha, blended over the screen as a picture is:
// checked against that formula, pixel by pixel, for odd and even sizes, corners smaller than,
// equal to and larger than half a side (pills, a circle), so every corner and edge row and column
// of all four corners is the one the formula gives.
TEST(RendererBlit, RoundedRectanglesArePixelsOfTheirDistanceToTheEdge) {
  struct Case {
    int w, h;
    float radius;
    float alpha;
  };
  const Case cases[] = {
      {40, 30, 9, 1},    {41, 31, 9, 1},     {41, 30, 12.5f, 0.8f}, {40, 31, 7.3f, 1},
      {60, 20, 10, 1},   {60, 21, 10.5f, 1}, {21, 60, 10.5f, 0.6f}, {33, 33, 16.5f, 1},
      {34, 34, 40, 1},   {50, 9, 0.5f, 1},   {3, 3, 1.5f, 1},       {1, 7, 3, 1},
  };
  constexpr int W = 80, H = 70;
  const platform::Color fill{0.2f, 0.55f, 0.9f, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " r" + std::to_string(c.radius));
    platform::Sprite s;
    s.name = "swatch";
    s.shape = platform::Sprite::Shape::Rounded;
    s.radius = c.radius;
    s.fill = platform::Color{fill.r, fill.g, fill.b, c.alpha};
    platform::Renderer r(W, H, "");
    const platform::Color ground{0.5f, 0.4f, 0.3f, 1};
    r.clear(ground);
    const int x0 = 7, top = 5;  // top-left corner, top-left origin
    const platform::Rect at{float(x0), float(H - top - c.h), float(c.w), float(c.h)};
    r.drawSprite(s, at, platform::Color{1, 1, 1, 1}, 1.0f);
    // Twice: the second draw comes from the rows kept by the first.
    r.flush();
    const std::vector<std::uint32_t> first = screenPixels(r);
    r.clear(ground);
    r.drawSprite(s, at, platform::Color{1, 1, 1, 1}, 1.0f);
    r.flush();
    EXPECT_TRUE(first == screenPixels(r)) << "the second draw differs from the first";
    // The expected picture, blended over the same screen.
    const float hw = float(c.w) * 0.5f, hh = float(c.h) * 0.5f;
    const float radius = std::min({c.radius, hw, hh});
    const std::uint32_t rgb = (std::uint32_t(platform::render_detail::to8(fill.r)) << 16) |
                              (std::uint32_t(platform::render_detail::to8(fill.g)) << 8) |
                              platform::render_detail::to8(fill.b);
    std::vector<std::uint32_t> picture(std::size_t(c.w) * std::size_t(c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const float qx = std::fabs(float(x) + 0.5f - hw) - (hw - radius), qy = std::fabs(float(y) + 0.5f - hh) - (hh - radius);
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        const float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        picture[std::size_t(y) * std::size_t(c.w) + std::size_t(x)] =
            (std::uint32_t(platform::render_detail::to8(cover * c.alpha)) << 24) | rgb;
      }
    platform::Renderer expected(W, H, "");
    expected.clear(ground);
    expected.flush();
    std::vector<std::uint32_t> want = screenPixels(expected);
    platform::blendPixels(picture.data(), c.w, want.data() + std::size_t(top) * W + x0, W, c.w, c.h, 255, 255,
                          255, 255);
    const std::vector<std::uint32_t> got = screenPixels(r);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(got[std::size_t(y) * W + std::size_t(x)], want[std::size_t(y) * W + std::size_t(x)])
            << "pixel " << x - x0 << "," << y - top << " of the shape";
  }
}

namespace {

// Pixels of one colour kept as their alpha alone (texts, one-colour shapes, white masks) blend to
// the bytes their 32-bit pixels blend to: every alpha, with and without modulation.
TEST(RendererBlit, CoverageBlendsAsItsThirtyTwoBitPixels) {
  constexpr int W = 256, H = 8;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> alpha(W * H);
  std::vector<std::uint32_t> before(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      alpha[std::size_t(y * W + x)] = std::uint8_t(x);
      before[std::size_t(y * W + x)] = (std::uint32_t(y % 2 ? 255 : byte(rng)) << 24) | (std::uint32_t(byte(rng)) << 16) |
                                       (std::uint32_t(byte(rng)) << 8) | std::uint32_t(byte(rng));
    }
  const std::uint32_t colours[] = {0xffffff, 0x000000, 0x415a77, 0xfa8003};
  const std::uint8_t mods[][4] = {{255, 255, 255, 255}, {255, 255, 255, 128}, {200, 100, 50, 255}, {13, 250, 99, 7}};
  for (std::uint32_t rgb : colours)
    for (const auto& m : mods) {
      std::vector<std::uint32_t> full(W * H), want = before, got = before;
      for (std::size_t k = 0; k < full.size(); ++k) full[k] = (std::uint32_t(alpha[k]) << 24) | rgb;
      platform::blendPixels(full.data(), W, want.data(), W, W, H, m[0], m[1], m[2], m[3]);
      platform::blendCoverage(alpha.data(), W, rgb, got.data(), W, W, H, m[0], m[1], m[2], m[3]);
      for (std::size_t k = 0; k < want.size(); ++k)
        ASSERT_EQ(got[k], want[k]) << std::hex << "colour " << rgb << " alpha " << int(alpha[k]) << std::dec
                                   << " modulation " << int(m[0]) << "," << int(m[1]) << "," << int(m[2]) << ","
                                   << int(m[3]);
    }
}

// Alpha-only pixels (a text, a one-colour shape) blended run by run: the same bytes as pixel by
// pixel, for clear, opaque and faint runs, short and long ones about the threshold, at the row's
// ends, in every colour and modulation.
TEST(RendererBlit, CoverageRunsBlendAsCoverage) {
  constexpr int W = 300;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  // Rows as runs of (length, alpha); -1 stands for a random alpha per pixel.
  using Runs = std::vector<std::pair<int, int>>;
  const std::vector<Runs> rows = {
      {{40, 0}, {3, 128}, {200, 255}, {2, 64}, {55, 0}},     // a shape's row
      {{300, 0}},                                            // a text's clear line
      {{300, 255}},                                          // inside a shape
      {{15, 0}, {1, -1}, {16, 0}, {17, 31}, {16, 255}, {235, -1}},  // runs about the threshold
      {{7, -1}, {20, 0}, {5, -1}, {30, 0}, {3, 255}, {235, -1}},    // glyphs and the gaps between them
      {{150, 1}, {150, 254}},                                // faint and nearly opaque
      {{300, -1}},                                           // no runs at all
  };
  const std::uint32_t colours[] = {0xffffff, 0x000000, 0x415a77};
  const std::uint8_t mods[][4] = {{255, 255, 255, 255}, {255, 255, 255, 51}, {201, 214, 227, 255},
                                  {13, 250, 99, 7},     {0, 0, 0, 255}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::uint8_t> in;
    for (auto [n, alpha] : rows[r])
      for (int k = 0; k < n; ++k) in.push_back(std::uint8_t(alpha < 0 ? byte(rng) : alpha));
    ASSERT_EQ(in.size(), std::size_t(W)) << "row " << r;
    std::vector<std::uint32_t> before(W);
    for (auto& p : before)
      p = (std::uint32_t(byte(rng)) << 24) | (std::uint32_t(byte(rng)) << 16) | (std::uint32_t(byte(rng)) << 8) |
          std::uint32_t(byte(rng));
    for (std::uint32_t rgb : colours)
      for (const auto& m : mods) {
        std::vector<std::uint32_t> each = before, runs = before;
        platform::blendCoverage(in.data(), W, rgb, each.data(), W, W, 1, m[0], m[1], m[2], m[3]);
        platform::blendCoverageRuns(in.data(), W, rgb, runs.data(), W, W, 1, m[0], m[1], m[2], m[3]);
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(runs[std::size_t(x)], each[std::size_t(x)])
              << "row " << r << " x " << x << " alpha " << int(in[std::size_t(x)]) << std::hex << " colour " << rgb
              << std::dec << " modulation " << int(m[0]) << "," << int(m[1]) << "," << int(m[2]) << "," << int(m[3]);
      }
  }
}

// A picture the renderer blits from its own pixels (no copy of SDL's made) against SDL's software
// renderer copying it: plain and modulated, 1:1 and scaled, clipped through the picture or not.
TEST(RendererBlit, PictureBlittedFromItsOwnPixelsIsSdlsCopy) {
  constexpr int W = 150, H = 110;
  std::mt19937 rng(17);
  auto randomPixels = [&](platform::Texture& t) { fillRandomly(t, rng); };
  platform::Texture picture(41, 29, platform::Texture::Format::RGBA32);
  randomPixels(picture);
  platform::Texture background(W, H, platform::Texture::Format::RGBA32);
  randomPixels(background);
  struct Case {
    const char* name;
    platform::Rect r;  // bottom-left origin
    std::uint8_t mod[4];
    std::optional<platform::Rect> clip;
  };
  const std::optional<platform::Rect> none;
  const Case cases[] = {
      {"1:1 plain", {12.0f, 9.0f, 41.0f, 29.0f}, {255, 255, 255, 255}, none},
      {"1:1 faded, clipped through it", {30.6f, 40.2f, 41.0f, 29.0f}, {255, 255, 255, 90}, platform::Rect{45, 20, 60, 40}},
      {"grown plain", {5.5f, 6.25f, 97.3f, 70.9f}, {255, 255, 255, 255}, none},
      {"grown plain, clipped through it", {5.5f, 6.25f, 97.3f, 70.9f}, {255, 255, 255, 255}, platform::Rect{33.5f, 21, 40, 31.5f}},
      {"shrunk tinted, clipped through it", {60.0f, 50.0f, 23.7f, 17.1f}, {200, 90, 30, 255}, platform::Rect{65, 55, 9, 30}},
      {"grown faded, clipped through it", {0.0f, 0.0f, 150.0f, 110.0f}, {255, 255, 255, 51}, platform::Rect{70, 10, 30, 80}},
  };
  for (const Case& c : cases) {
    SdlCanvas sdl(W, H);
    const platform::SdlTexturePtr tex(SDL_CreateTextureFromSurface(sdl.renderer, picture.surface()));
    ASSERT_NE(tex, nullptr);
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex.get(), c.mod[0], c.mod[1], c.mod[2]);
    SDL_SetTextureAlphaMod(tex.get(), c.mod[3]);
    for (int y = 0; y < H; ++y) std::memcpy(sdl.row(y), background.pixels() + y * background.pitch(), W * 4);
    platform::Renderer mine(W, H, "");
    mine.copyFrom(background);
    if (c.clip) {
      SDL_Rect sc{int(std::floor(c.clip->x)), H - int(std::ceil(c.clip->y + c.clip->h)),
                  int(std::ceil(c.clip->x + c.clip->w)) - int(std::floor(c.clip->x)),
                  int(std::ceil(c.clip->y + c.clip->h)) - int(std::floor(c.clip->y))};
      SDL_RenderSetClipRect(sdl.renderer, &sc);
      mine.setClip(c.clip);
    }
    SDL_FRect dst{c.r.x, float(H) - (c.r.y + c.r.h), c.r.w, c.r.h};
    ASSERT_EQ(SDL_RenderCopyF(sdl.renderer, tex.get(), nullptr, &dst), 0);
    SDL_RenderFlush(sdl.renderer);
    mine.drawTexture(picture, c.r, platform::Color{c.mod[0] / 255.0f, c.mod[1] / 255.0f, c.mod[2] / 255.0f, c.mod[3] / 255.0f});
    // A fill after it lands inside the renderer's own clip, as after SDL's own copy.
    mine.fillRect(platform::Rect{0, 0, float(W), float(H)}, platform::Color{0.2f, 0.4f, 0.6f, 0.5f});
    SDL_SetRenderDrawColor(sdl.renderer, platform::render_detail::to8(0.2f), platform::render_detail::to8(0.4f),
                           platform::render_detail::to8(0.6f), platform::render_detail::to8(0.5f));
    SDL_RenderFillRect(sdl.renderer, nullptr);
    SDL_RenderFlush(sdl.renderer);
    mine.flush();
    const platform::Texture& screen = mine.screen();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(screen.pixels() + y * screen.pitch())[x], sdl.row(y)[x])
            << c.name << ": pixel " << x << "," << y;
  }
}

}  // namespace
