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

namespace {

// A pixel's four bytes in four 16-bit lanes, and back: each lane's arithmetic then has room for a
// byte times a weight of 0-256.
inline std::uint64_t spread(std::uint32_t p) {
  std::uint64_t x = p;
  x = (x | (x << 16)) & 0x0000ffff0000ffffull;
  return (x | (x << 8)) & 0x00ff00ff00ff00ffull;
}
inline std::uint32_t gather(std::uint64_t x) {
  x &= 0x00ff00ff00ff00ffull;
  x = (x | (x >> 8)) & 0x0000ffff0000ffffull;
  return std::uint32_t(x | (x >> 16));
}
// a and b weighed (256 - w) : w, rounded, per lane.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b, std::uint64_t w) {
  return ((a * (256 - w) + b * w + 0x0080008000800080ull) >> 8) & 0x00ff00ff00ff00ffull;
}

}  // namespace

void WindowPicture::scale(const ScreenPixels& screen, const Pixels& window, int x0, int y0, int x1, int y1) const {
  for (int y = y0; y < y1; ++y) {
    const auto* top = reinterpret_cast<const std::uint32_t*>(screen.data + std::size_t(rows_.first[std::size_t(y)]) *
                                                                               std::size_t(screen.pitch));
    const auto* bottom = reinterpret_cast<const std::uint32_t*>(screen.data + std::size_t(rows_.second[std::size_t(y)]) *
                                                                                  std::size_t(screen.pitch));
    const std::uint64_t wy = std::uint64_t(rows_.weight[std::size_t(y)]);
    auto* out = reinterpret_cast<std::uint32_t*>(window.data + std::size_t(fit_.y + y) * std::size_t(window.pitch)) + fit_.x;
    for (int x = x0; x < x1; ++x) {
      const std::size_t a = std::size_t(columns_.first[std::size_t(x)]), b = std::size_t(columns_.second[std::size_t(x)]);
      const std::uint64_t wx = std::uint64_t(columns_.weight[std::size_t(x)]);
      const std::uint64_t upper = mix(spread(top[a]), spread(top[b]), wx);
      const std::uint64_t lower = mix(spread(bottom[a]), spread(bottom[b]), wx);
      out[x] = gather(mix(upper, lower, wy));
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
