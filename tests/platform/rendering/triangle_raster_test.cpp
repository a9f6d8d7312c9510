// The renderer's own triangle rasteriser against SDL's software geometry path, the drawing it
// replaces: random triangles (textured with straight alpha, one colour or three, and opaque
// untextured ones), clipped or not, over a random picture, give the same bytes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/rendering/renderer.h"

namespace {

// Runs 400 rounds, and in each lays one random background under both renderers, draws the same
// triangles with each, and compares the two pictures pixel by pixel. The texture and both targets
// are made once and shared by all rounds. The generator's seed is fixed, so a failing round can be
// repeated; an added or removed draw from it changes all later rounds.
TEST(TriangleRaster, SameBytesAsSdlsGeometry) {
  constexpr int W = 160, H = 120;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  // Positions run past every edge of the 160 by 120 picture, so triangles are also cut by its
  // borders.
  std::uniform_real_distribution<float> pos(-60, 220), uv(0, 1);
  // A texture with opaque, transparent and partly transparent texels.
  auto tex = std::make_shared<platform::Texture>(37, 23, platform::Texture::Format::RGBA32);
  for (int y = 0; y < tex->height(); ++y) {
    auto* p = reinterpret_cast<std::uint32_t*>(tex->pixels() + y * tex->pitch());
    for (int x = 0; x < tex->width(); ++x) {
      std::uint32_t a = (x + y) % 3 == 0 ? 255u : std::uint32_t(byte(rng));
      p[x] = (a << 24) | (std::uint32_t(byte(rng)) << 16) | (std::uint32_t(byte(rng)) << 8) | std::uint32_t(byte(rng));
    }
  }
  SDL_Surface* texSurface = static_cast<SDL_Surface*>(tex->surface());
  SDL_Surface* sdlScreen = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(sdlScreen);
  // SDL copies the texels here, so the texture has to be filled before this call.
  SDL_Texture* sdlTex = SDL_CreateTextureFromSurface(sdl, texSurface);
  SDL_SetTextureBlendMode(sdlTex, SDL_BLENDMODE_BLEND);
  // SDL blends untextured geometry by the renderer's mode and textured geometry by the texture's,
  // so both are set.
  SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
  platform::Renderer mine(W, H, "/nonexistent");
  auto background = std::make_shared<platform::Texture>(W, H, platform::Texture::Format::RGBA32);
  for (int round = 0; round < 400; ++round) {
    for (int y = 0; y < H; ++y) {
      auto* p = reinterpret_cast<std::uint32_t*>(background->pixels() + y * background->pitch());
      // The pattern is at most 159 * 97 + 119 = 15542, below 2^24, so the exclusive or leaves
      // alpha at 255.
      for (int x = 0; x < W; ++x) p[x] = 0xff000000u | ((std::uint32_t(byte(rng)) * 0x010101u) ^ std::uint32_t(x * 97 + y));
      std::memcpy(static_cast<std::uint8_t*>(sdlScreen->pixels) + y * sdlScreen->pitch, p, W * 4);
    }
    mine.copyFrom(*background);
    // Untextured rounds (3, 7, 11) are all odd, so their vertices each draw a colour of their own.
    const bool textured = round % 4 != 3;
    const bool oneColour = round % 2 == 0;
    std::vector<platform::Vertex2D> tris;
    const int count = 1 + round % 5;
    for (int i = 0; i < count * 3; ++i) {
      platform::Color c{1, 1, 1, 1};
      if (!oneColour || i == 0) {
        c = {float(byte(rng)) / 255, float(byte(rng)) / 255, float(byte(rng)) / 255,
             textured ? float(byte(rng)) / 255 : 1.0f};
        // The bytes are drawn first all the same; these rounds are textured and show the texels
        // untinted.
        if (round % 8 == 0) c = {1, 1, 1, 1};
      } else {
        c = tris.front().color;
      }
      tris.push_back({{pos(rng), pos(rng)}, c, {uv(rng), uv(rng)}});
    }
    std::optional<platform::Rect> clip;
    if (round % 3 == 1) clip = platform::Rect{float(round % 40), float(round % 30), 70.5f, 50.25f};
    mine.setClip(clip);
    mine.drawTriangles(tris, textured ? tex.get() : nullptr);
    mine.flush();
    if (clip) {
      int x0 = int(std::floor(clip->x)), y0 = int(std::floor(clip->y));
      int x1 = int(std::ceil(clip->x + clip->w)), y1 = int(std::ceil(clip->y + clip->h));
      // The clip grows outwards to whole pixels and is flipped, as SDL counts y from the top:
      // round 1 has x 1 to 71.5 and y 1 to 51.25, giving {1, 68, 71, 51}.
      SDL_Rect cr{x0, H - y1, x1 - x0, y1 - y0};
      SDL_RenderSetClipRect(sdl, &cr);
    } else {
      SDL_RenderSetClipRect(sdl, nullptr);
    }
    auto to8 = [](float v) { return Uint8(int(double(v * 255.0f) + 0.5)); };
    std::vector<SDL_Vertex> v;
    for (auto& p : tris)
      v.push_back({{p.position.x, float(H) - p.position.y}, {to8(p.color.r), to8(p.color.g), to8(p.color.b), to8(p.color.a)},
                   {p.uv.x, p.uv.y}});
    SDL_RenderGeometry(sdl, textured ? sdlTex : nullptr, v.data(), int(v.size()), nullptr, 0);
    // SDL may queue the geometry, so it is flushed before the surface is read.
    SDL_RenderFlush(sdl);
    int differing = 0;
    for (int y = 0; y < H; ++y) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(mine.screen().pixels() + y * mine.screen().pitch());
      const auto* b = reinterpret_cast<const std::uint32_t*>(static_cast<std::uint8_t*>(sdlScreen->pixels) + y * sdlScreen->pitch);
      for (int x = 0; x < W; ++x) differing += a[x] != b[x];
    }
    ASSERT_EQ(differing, 0) << "round " << round << (textured ? " textured" : " untextured")
                            << (oneColour ? " one colour" : " three colours") << (clip ? " clipped" : "");
  }
  // The renderer draws into sdlScreen, so the surface goes last.
  SDL_DestroyTexture(sdlTex);
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(sdlScreen);
}

}  // namespace
