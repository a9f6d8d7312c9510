/*
 * Scales the phone screen into the window's pixels, mixing four neighbouring screen pixels for
 * each one. The fit and the tables of neighbours and weights are worked out once per pair of
 * sizes, and both public drawing paths refresh them before anything reads them. A full draw also
 * clears the bands; a partial one rewrites just the window pixels that a changed area can affect.
 * Overlay pixels replace the scene's before scaling, so edges are filtered as one picture.
 */
#include "platform/backends/sdl/window_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// For each window pixel, the two screen pixels it lies between and the second one's weight in
// 256ths. Two screen pixels over four window pixels give the weights 0, 64, 192 and 0; the last
// has both taps on screen pixel 1.
WindowPicture::Taps WindowPicture::tapsFor(int screenSize, int fitSize) {
  Taps t;
  t.first.resize(std::size_t(fitSize));
  t.second.resize(std::size_t(fitSize));
  t.weight.resize(std::size_t(fitSize));
  t.pairs.resize(std::size_t(fitSize));
  const double step = double(screenSize) / double(fitSize);
  for (int d = 0; d < fitSize; ++d) {
    // The window pixel's centre, in screen pixels.
    const double s = std::clamp((double(d) + 0.5) * step - 0.5, 0.0, double(screenSize - 1));
    const int a = std::min(int(s), screenSize - 1);
    t.first[std::size_t(d)] = a;
    t.second[std::size_t(d)] = std::min(a + 1, screenSize - 1);
    const int w = int(std::lround((s - double(a)) * 256.0));
    t.weight[std::size_t(d)] = w;
    // Four lanes of the first pixel's weight, then four of the second's, in the order the SSE2
    // path loads two adjacent pixels.
    auto& pair = t.pairs[std::size_t(d)];
    for (int k = 0; k < 4; ++k) {
      pair[std::size_t(k)] = std::uint16_t(256 - w);
      pair[std::size_t(k + 4)] = std::uint16_t(w);
    }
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
  // Keeps the fit inside the window, since scaling writes to it without checking bounds.
  fit_.w = std::max(0, std::min(fit_.w, windowW - fit_.x));
  fit_.h = std::max(0, std::min(fit_.h, windowH - fit_.y));
  columns_ = tapsFor(screenW, fit_.w);
  rows_ = tapsFor(screenH, fit_.h);
}

namespace {

// A pixel's four bytes in four 16-bit lanes, and back: each lane's arithmetic then has room for a
// byte times a weight of 0-256.
inline std::uint64_t spread(std::uint32_t p) {
  // 0x11223344 becomes 0x0011002200330044.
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
  // A lane reaches at most 255 * 256 + 128 = 65408, so nothing carries into its neighbour. With
  // 10, 20 and a weight of 64: (1920 + 1280 + 128) >> 8 = 13.
  return ((a * (256 - w) + b * w + 0x0080008000800080ull) >> 8) & 0x00ff00ff00ff00ffull;
}

}  // namespace

// The range x0..x1, y0..y1 counts from the fit's corner, not the window's. left and top are the
// screen position of the source's first pixel, so a source cut out of the screen works as long as
// it holds every tap of the range.
void WindowPicture::scale(const ScreenPixels& from, int left, int top, const Pixels& window, int x0, int y0, int x1,
                          int y1) const {
  for (int y = y0; y < y1; ++y) {
    const auto* upperRow = reinterpret_cast<const std::uint32_t*>(
        from.data + std::size_t(rows_.first[std::size_t(y)] - top) * std::size_t(from.pitch));
    const auto* lowerRow = reinterpret_cast<const std::uint32_t*>(
        from.data + std::size_t(rows_.second[std::size_t(y)] - top) * std::size_t(from.pitch));
    const std::uint64_t wy = std::uint64_t(rows_.weight[std::size_t(y)]);
    auto* out = reinterpret_cast<std::uint32_t*>(window.data + std::size_t(fit_.y + y) * std::size_t(window.pitch)) + fit_.x;
#if defined(__SSE2__)
    // The same arithmetic on both neighbours at once: a pixel and the next as eight 16-bit lanes.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i down = _mm_set1_epi16(std::int16_t(256 - wy)), up = _mm_set1_epi16(std::int16_t(wy));
#endif
    for (int x = x0; x < x1; ++x) {
      const std::size_t a = std::size_t(columns_.first[std::size_t(x)] - left);
      const std::size_t b = std::size_t(columns_.second[std::size_t(x)] - left);
#if defined(__SSE2__)
      // The load takes eight bytes, two pixels side by side. At the screen's last column both taps
      // are the same pixel and a load there would run past the row, so the plain path below
      // handles it.
      if (b == a + 1) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns_.pairs[std::size_t(x)].data()));
        __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upperRow + a)), zero), w);
        __m128i u = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lowerRow + a)), zero), w);
        // The shift by eight bytes brings the second pixel's products onto the first's lanes, and
        // the sum is the horizontal mix. Sums may pass 32767, so the right shift has to be the
        // unsigned one.
        t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), half), 8);
        u = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(u, _mm_srli_si128(u, 8)), half), 8);
        const __m128i r =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, down), _mm_mullo_epi16(u, up)), half), 8);
        out[x] = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
        continue;
      }
#endif
      const std::uint64_t wx = std::uint64_t(columns_.weight[std::size_t(x)]);
      const std::uint64_t upper = mix(spread(upperRow[a]), spread(upperRow[b]), wx);
      const std::uint64_t lower = mix(spread(lowerRow[a]), spread(lowerRow[b]), wx);
      out[x] = gather(mix(upper, lower, wy));
    }
  }
}

namespace {

// A rectangle of screen pixels (bottom-left origin) as whole pixel columns and rows, rows top first.
struct Span {
  int x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};
Span spanOf(const Rect& r, int W, int H) {
  const int x0 = std::max(0, int(std::floor(r.x))), x1 = std::min(W, int(std::ceil(r.x + r.w)));
  const int y0 = std::max(0, int(std::floor(r.y))), y1 = std::min(H, int(std::ceil(r.y + r.h)));
  return {x0, H - y1, x1, H - y0};
}
// Areas that do not overlap give an inverted span, which empty() reports.
Span meet(const Span& a, const Span& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The window pixels [first, last) whose taps reach screen pixels [from, to): the taps grow with the
// window pixel, so the span is found by two searches.
std::pair<int, int> reached(const std::vector<int>& first, const std::vector<int>& second, int from, int to) {
  // The first pixel whose second tap is at or past `from`, up to the first whose first tap is at
  // or past `to`. With first taps 0,0,0,1 and second taps 1,1,1,1, screen pixel 0 is reached by
  // window pixels 0 to 2.
  const auto begin = std::lower_bound(second.begin(), second.end(), from);
  const auto end = std::lower_bound(first.begin(), first.end(), to);
  return {int(begin - second.begin()), int(end - first.begin())};
}

}  // namespace

// The range must not be empty, because its first and last pixels are looked up in the tables.
void WindowPicture::make(const Screen& screen, const Pixels& window, int x0, int y0, int x1, int y1) {
  const ScreenPixels& scene = screen.scene;
  // The screen pixels these window pixels take from.
  const Span taps{columns_.first[std::size_t(x0)], rows_.first[std::size_t(y0)], columns_.second[std::size_t(x1 - 1)] + 1,
                  rows_.second[std::size_t(y1 - 1)] + 1};
  std::vector<Span> over;
  if (screen.overlays.data)
    for (const Rect& a : screen.overlayAreas)
      if (Span m = meet(spanOf(a, scene.width, scene.height), taps); !m.empty()) over.push_back(m);
  // Without an overlay among the taps the scene is scaled directly, with no copy.
  if (over.empty()) {
    scale(scene, 0, 0, window, x0, y0, x1, y1);
    return;
  }
  const int w = taps.x1 - taps.x0, h = taps.y1 - taps.y0;
  part_.resize(std::size_t(w) * std::size_t(h));
  auto copy = [&](const ScreenPixels& from, const Span& s) {
    for (int y = s.y0; y < s.y1; ++y)
      std::memcpy(&part_[std::size_t(y - taps.y0) * std::size_t(w) + std::size_t(s.x0 - taps.x0)],
                  from.data + std::size_t(y) * std::size_t(from.pitch) + std::size_t(s.x0) * 4, std::size_t(s.x1 - s.x0) * 4);
  };
  // The order matters: the overlay areas are copied over the scene, replacing it without blending.
  copy(scene, taps);
  for (const Span& s : over) copy(screen.overlays, s);
  scale({reinterpret_cast<const std::uint8_t*>(part_.data()), w, h, w * 4}, taps.x0, taps.y0, window, x0, y0, x1, y1);
  // A whole screen's part is not kept between frames.
  if (part_.size() > std::size_t(scene.width) * std::size_t(scene.height) / 4) std::vector<std::uint32_t>().swap(part_);
}

void WindowPicture::makeWhole(const Screen& screen, const Pixels& window) {
  const ScreenPixels& scene = screen.scene;
  prepare(scene.width, scene.height, window.width, window.height);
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
  // Checked after the clearing, so a window with no room for the picture is still blanked.
  if (fit_.w <= 0 || fit_.h <= 0) return;
  // The scene everywhere, then again where the banner or the notice are among the taps.
  scale(scene, 0, 0, window, 0, 0, fit_.w, fit_.h);
  if (screen.overlays.data) makeParts(screen, window, screen.overlayAreas);
}

// Returns the window rectangles it rewrote, one per area that reached a pixel, not merged where
// they overlap. The rest of the window is left alone, so it must already hold a picture made for
// the same sizes.
std::vector<FitRect> WindowPicture::makeParts(const Screen& screen, const Pixels& window, const std::vector<Rect>& changed) {
  const int W = screen.scene.width, H = screen.scene.height;
  prepare(W, H, window.width, window.height);
  std::vector<FitRect> made;
  for (const Rect& r : changed) {
    const Span s = spanOf(r, W, H);
    if (s.empty()) continue;
    const auto [x0, x1] = reached(columns_.first, columns_.second, s.x0, s.x1);
    const auto [y0, y1] = reached(rows_.first, rows_.second, s.y0, s.y1);
    // When shrinking, an area can fall between the taps: with 8 screen pixels on 2, the taps are
    // 1, 2 and 5, 6, so a change to pixel 3 alone shows nowhere.
    if (x1 <= x0 || y1 <= y0) continue;
    make(screen, window, x0, y0, x1, y1);
    made.push_back({fit_.x + x0, fit_.y + y0, x1 - x0, y1 - y0});
  }
  return made;
}

}  // namespace platform
