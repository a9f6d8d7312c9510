// The window's picture per presented frame, at 1080x2340 into the window bench-rest opens under
// Xvfb (434x940): the part the position guide's pulse changes (its three masks' area) scaled on its
// own, the whole window scaled, and beside them SDL's software renderer scaling the whole frame
// into a window-sized surface as the window did before (the changed part uploaded, clear, copy).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/backends/sdl/window_picture.h"

using platform::Rect;
using platform::WindowPicture;

namespace {

constexpr int kW = 1080, kH = 2340, kWindowW = 434, kWindowH = 940;
// The guide's masks with C chosen: the centre and the two outer thirds beside it.
const Rect kMasks{197, 484, 686, 1372};

struct Frames {
  std::vector<std::uint32_t> screen, window;
  Frames() : screen(std::size_t(kW) * kH), window(std::size_t(kWindowW) * kWindowH) {
    std::mt19937 rng(3);
    for (auto& p : screen) p = rng() | 0xff000000u;
  }
  WindowPicture::Screen source() const {
    return {{reinterpret_cast<const std::uint8_t*>(screen.data()), kW, kH, kW * 4}, {}, {}};
  }
  WindowPicture::Pixels target() { return {reinterpret_cast<std::uint8_t*>(window.data()), kWindowW, kWindowH, kWindowW * 4}; }
};

void BM_WindowPictureMasks(benchmark::State& state) {
  Frames f;
  WindowPicture picture;
  picture.makeWhole(f.source(), f.target());
  for (auto _ : state) {
    auto made = picture.makeParts(f.source(), f.target(), {kMasks});
    benchmark::DoNotOptimize(made.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WindowPictureMasks)->Unit(benchmark::kMillisecond);

void BM_WindowPictureWhole(benchmark::State& state) {
  Frames f;
  WindowPicture picture;
  for (auto _ : state) {
    picture.makeWhole(f.source(), f.target());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WindowPictureWhole)->Unit(benchmark::kMillisecond);

// SDL's software renderer as the window used it: the masks' area uploaded into the kept frame,
// then the window cleared and the whole frame scaled into it (linear).
void BM_WindowPictureSdlWholeScale(benchmark::State& state) {
  Frames f;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  SDL_Texture* tex = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH) : nullptr;
  if (!tex) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  SDL_UpdateTexture(tex, nullptr, f.screen.data(), kW * 4);
  const SDL_Rect area{int(kMasks.x), kH - int(kMasks.y + kMasks.h), int(kMasks.w), int(kMasks.h)};
  const std::uint32_t* from = f.screen.data() + std::size_t(area.y) * kW + std::size_t(area.x);
  const SDL_Rect dst{0, 0, kWindowW, kWindowH};  // 1080x2340 into 434x940: the fit fills it (rounded)
  for (auto _ : state) {
    SDL_UpdateTexture(tex, &area, from, kW * 4);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, tex, nullptr, &dst);
    SDL_RenderPresent(r);
    benchmark::DoNotOptimize(surface->pixels);
  }
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_WindowPictureSdlWholeScale)->Unit(benchmark::kMillisecond);

}  // namespace
