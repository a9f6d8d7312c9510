#include "platform/backends/sdl/window_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

WindowPicture::Taps WindowPicture::tapsFor(int screenSize, int fitSize) {
  Taps t;
  t.first.resize(std::size_t(fitSize));
  t.second.resize(std::size_t(fitSize));
  t.weight.resize(std::size_t(fitSize));
  const double step = double(screenSize) / double(fitSize);
  for (int d = 0; d < fitSize; ++d) {
    // The window pixel's centre, in screen pixels.
    const double s = std::clamp((double(d) + 0.5) * step - 0.5, 0.0, double(screenSize - 1));
    const int a = std::min(int(s), screenSize - 1);
    t.first[std::size_t(d)] = a;
    t.second[std::size_t(d)] = std::min(a + 1, screenSize - 1);
    t.weight[std::size_t(d)] = int(std::lround((s - double(a)) * 256.0));
  }
  return t;
}

void WindowPicture::prepare(int screenW, int screenH, int windowW, int windowH) {
  if (screenW == screenW_ && screenH == screenH_ && windowW == windowW_ && windowH == windowH_) return;
  screenW_ = screenW;
  screenH_ = screenH;
  windowW_ = windowW;
  windowH_ = windowH;
  fit_ = fitScreen(windowW, windowH, screenW, screenH);
  fit_.w = std::max(0, std::min(fit_.w, windowW - fit_.x));
  fit_.h = std::max(0, std::min(fit_.h, windowH - fit_.y));
  columns_ = tapsFor(screenW, fit_.w);
  rows_ = tapsFor(screenH, fit_.h);
}

void WindowPicture::scale(const ScreenPixels& screen, const Pixels& window, int x0, int y0, int x1, int y1) const {
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* top = screen.data + std::size_t(rows_.first[std::size_t(y)]) * std::size_t(screen.pitch);
    const std::uint8_t* bottom = screen.data + std::size_t(rows_.second[std::size_t(y)]) * std::size_t(screen.pitch);
    const unsigned wy = unsigned(rows_.weight[std::size_t(y)]);
    std::uint8_t* out = window.data + std::size_t(fit_.y + y) * std::size_t(window.pitch) + std::size_t(fit_.x) * 4;
    for (int x = x0; x < x1; ++x) {
      const std::size_t a = std::size_t(columns_.first[std::size_t(x)]) * 4;
      const std::size_t b = std::size_t(columns_.second[std::size_t(x)]) * 4;
      const unsigned wx = unsigned(columns_.weight[std::size_t(x)]);
      std::uint8_t* o = out + std::size_t(x) * 4;
      for (int c = 0; c < 4; ++c) {
        const unsigned upper = unsigned(top[a + std::size_t(c)]) * (256 - wx) + unsigned(top[b + std::size_t(c)]) * wx;
        const unsigned lower = unsigned(bottom[a + std::size_t(c)]) * (256 - wx) + unsigned(bottom[b + std::size_t(c)]) * wx;
        o[c] = std::uint8_t((upper * (256 - wy) + lower * wy + 32768) >> 16);
      }
    }
  }
}

void WindowPicture::makeWhole(const ScreenPixels& screen, const Pixels& window) {
  prepare(screen.width, screen.height, window.width, window.height);
  for (int y = 0; y < window.height; ++y) {
    std::uint8_t* row = window.data + std::size_t(y) * std::size_t(window.pitch);
    if (y < fit_.y || y >= fit_.y + fit_.h) {
      std::memset(row, 0, std::size_t(window.width) * 4);
      continue;
    }
    std::memset(row, 0, std::size_t(fit_.x) * 4);
    const int right = fit_.x + fit_.w;
    std::memset(row + std::size_t(right) * 4, 0, std::size_t(window.width - right) * 4);
  }
  scale(screen, window, 0, 0, fit_.w, fit_.h);
}

namespace {

// The window pixels [first, last) whose taps reach screen pixels [from, to): the taps grow with the
// window pixel, so the span is found by two searches.
std::pair<int, int> reached(const std::vector<int>& first, const std::vector<int>& second, int from, int to) {
  const auto begin = std::lower_bound(second.begin(), second.end(), from);
  const auto end = std::lower_bound(first.begin(), first.end(), to);
  return {int(begin - second.begin()), int(end - first.begin())};
}

}  // namespace

std::vector<FitRect> WindowPicture::makeParts(const ScreenPixels& screen, const Pixels& window,
                                              const std::vector<Rect>& changed) {
  prepare(screen.width, screen.height, window.width, window.height);
  std::vector<FitRect> made;
  const int W = screen.width, H = screen.height;
  for (const Rect& r : changed) {
    const int sx0 = std::max(0, int(std::floor(r.x))), sx1 = std::min(W, int(std::ceil(r.x + r.w)));
    const int sy0 = std::max(0, int(std::floor(r.y))), sy1 = std::min(H, int(std::ceil(r.y + r.h)));
    if (sx1 <= sx0 || sy1 <= sy0) continue;
    // Screen rows top first.
    const auto [x0, x1] = reached(columns_.first, columns_.second, sx0, sx1);
    const auto [y0, y1] = reached(rows_.first, rows_.second, H - sy1, H - sy0);
    if (x1 <= x0 || y1 <= y0) continue;
    scale(screen, window, x0, y0, x1, y1);
    made.push_back({fit_.x + x0, fit_.y + y0, x1 - x0, y1 - y0});
  }
  return made;
}

}  // namespace platform
