// Blending onto the screen: fills, cached surfaces and pictures mixed in with SDL's own arithmetic.
#include "platform/rendering/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/rendering/renderer_internal.h"
#include "platform/rendering/triangles.h"

namespace platform {
using render_detail::to8;

void Renderer::fillPixels(const PixelRect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (area.w <= 0 || area.h <= 0 || a == 0) return;
  SDL_RenderFlush(renderer_.get());  // queued drawing lands first
  auto* base = static_cast<std::uint8_t*>(screen_->pixels());
  const int pitch = screen_->pitch();
  if (a == 255) {
    // An opaque fill is a plain store (the same pixels as blending at full alpha).
    const std::uint32_t v = 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
    for (int y = area.y; y < area.y + area.h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * std::size_t(pitch)) + area.x;
      std::fill(row, row + area.w, v);
    }
    return;
  }
  for (int y = area.y; y < area.y + area.h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * std::size_t(pitch)) + area.x;
    blendRow(row, row, area.w, r, g, b, a);
  }
}

namespace {

// blendRow's loop over `n` pixels, from `src` to `dst` (the same pixels, or apart).
inline void blendBytes(const std::uint8_t* src, std::uint8_t* dst, int n, std::uint16_t inva, const std::uint8_t add[4]) {
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      std::uint16_t v = std::uint16_t(inva * src[std::size_t(i) * 4 + std::size_t(k)]);
      dst[std::size_t(i) * 4 + std::size_t(k)] = std::uint8_t(((v + 1 + (v >> 8)) >> 8) + add[k]);
    }
  }
}

// The same over pixels blended in place: with one pointer the compiler needs no check that the
// two overlap (which in place they do, and it then took the loop a byte at a time).
void blendBytesInPlace(std::uint8_t* __restrict px, int n, std::uint16_t inva, const std::uint8_t add[4]) {
  blendBytes(px, px, n, inva, add);
}

}  // namespace

void blendRow(const std::uint32_t* in, std::uint32_t* out, int n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              std::uint8_t a) {
  // SDL's blended fill: the colour premultiplied by its alpha, each channel (alpha too) scaled by
  // the inverse alpha with a truncating division by 255. For v <= 255 * 255, v / 255 is exactly
  // (v + 1 + (v >> 8)) >> 8; byte by byte in 16 bits, the loop runs in vector registers.
  const std::uint16_t inva = std::uint16_t(255u - a);
  const std::uint8_t add[4] = {std::uint8_t(std::uint32_t(b) * a / 255u), std::uint8_t(std::uint32_t(g) * a / 255u),
                               std::uint8_t(std::uint32_t(r) * a / 255u), a};
  const auto* src = reinterpret_cast<const std::uint8_t*>(in);  // little-endian ARGB: B, G, R, A
  auto* dst = reinterpret_cast<std::uint8_t*>(out);
  if (src == dst) blendBytesInPlace(dst, n, inva, add);
  else blendBytes(src, dst, n, inva, add);
}

void Renderer::blitSurface(const CachedSurface& c, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a, bool runs) {
  const PixelRect area = clipped(PixelRect{x, y, c.w, c.h});
  if (area.w <= 0 || area.h <= 0 || a == 0) return;
  SDL_RenderFlush(renderer_.get());  // queued drawing lands first
  auto* dst = reinterpret_cast<std::uint32_t*>(screen_->pixels() + std::size_t(area.y) * std::size_t(screen_->pitch())) +
              area.x;
  if (!c.coverage.empty()) {
    const std::uint8_t* src = c.coverage.data() + std::size_t(area.y - y) * std::size_t(c.w) + std::size_t(area.x - x);
    // A shape run by run (its inside is one colour); a text's glyphs change too often along a row
    // for runs to pay.
    if (runs) blendCoverageRuns(src, c.w, c.coverageRgb, dst, screen_->pitch() / 4, area.w, area.h, r, g, b, a);
    else blendCoverage(src, c.w, c.coverageRgb, dst, screen_->pitch() / 4, area.w, area.h, r, g, b, a);
    return;
  }
  const SDL_Surface* s = c.surface.get();
  const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                           std::size_t(area.y - y) * std::size_t(s->pitch)) +
                    (area.x - x);
  if (runs) blendPixelRuns(src, s->pitch / 4, dst, screen_->pitch() / 4, area.w, area.h, r, g, b, a);
  else blendPixels(src, s->pitch / 4, dst, screen_->pitch() / 4, area.w, area.h, r, g, b, a);
}

namespace {

// Rows of long runs of one texel (a drawn shape: clear outside, one colour inside) blended run by
// run: a run clear (the pixels stay), opaque without a modulation (copied), or one colour blended
// as SDL's modulating blitter blends it (the colour modulated, then blended with the modulated
// alpha: blendRow's arithmetic is the same truncating division); the rest pixel by pixel through
// `blendSpan(first, out, n)`. `texel(v)` is a source value's 32-bit ARGB.
template <typename T, typename Texel, typename Span>
void blendRuns(const T* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h, std::uint8_t modR,
               std::uint8_t modG, std::uint8_t modB, std::uint8_t modA, Texel texel, Span blendSpan) {
  // Runs shorter than this are blended with their neighbours.
  constexpr int kLongRun = 16;
  const bool modulated = modR != 255 || modG != 255 || modB != 255 || modA != 255;
  using raster::div255;
  for (int y = 0; y < h; ++y) {
    const T* in = src + std::size_t(y) * std::size_t(srcPitch);
    std::uint32_t* out = dst + std::size_t(y) * std::size_t(dstPitch);
    int pending = 0;  // texels before x not blended yet (short runs)
    for (int x = 0; x < w;) {
      const T v = in[x];
      int n = 1;
      while (x + n < w && in[x + n] == v) ++n;
      const std::uint32_t s = texel(v), a = s >> 24;
      const bool sameAsOne = a == 0 || (a == 255 && !modulated) || modulated;
      if (n < kLongRun || !sameAsOne) {
        pending += n;
        x += n;
        continue;
      }
      if (pending > 0) blendSpan(in + (x - pending), out + (x - pending), pending);
      pending = 0;
      if (a == 255 && !modulated) {
        std::fill(out + x, out + x + n, s);
      } else if (a != 0) {
        const std::uint32_t sa = div255(a * modA);
        const std::uint32_t sr = div255(((s >> 16) & 0xffu) * modR), sg = div255(((s >> 8) & 0xffu) * modG);
        const std::uint32_t sb = div255((s & 0xffu) * modB);
        if (sa == 255) std::fill(out + x, out + x + n, 0xff000000u | (sr << 16) | (sg << 8) | sb);
        else if (sa > 0) blendRow(out + x, out + x, n, std::uint8_t(sr), std::uint8_t(sg), std::uint8_t(sb), std::uint8_t(sa));
      }
      x += n;
    }
    if (pending > 0) blendSpan(in + (w - pending), out + (w - pending), pending);
  }
}

}  // namespace

void blendPixelRuns(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
                    std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA) {
  blendRuns(src, srcPitch, dst, dstPitch, w, h, modR, modG, modB, modA, [](std::uint32_t v) { return v; },
            [&](const std::uint32_t* in, std::uint32_t* out, int n) {
              blendPixels(in, srcPitch, out, dstPitch, n, 1, modR, modG, modB, modA);
            });
}

void blendCoverageRuns(const std::uint8_t* src, int srcPitch, std::uint32_t rgb, std::uint32_t* dst, int dstPitch,
                       int w, int h, std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA) {
  rgb &= 0x00ffffffu;
  blendRuns(src, srcPitch, dst, dstPitch, w, h, modR, modG, modB, modA,
            [rgb](std::uint8_t v) { return (std::uint32_t(v) << 24) | rgb; },
            [&](const std::uint8_t* in, std::uint32_t* out, int n) {
              blendCoverage(in, srcPitch, rgb, out, dstPitch, n, 1, modR, modG, modB, modA);
            });
}

namespace {

// SDL's two blitters for a source of pixels: `texel(y)` gives the source row y, `at(row, x)` its
// pixel x as 32-bit ARGB.
template <typename Row, typename At>
void blendRows(Row texel, At at, std::uint32_t* dst, int dstPitch, int w, int h, std::uint8_t modR,
               std::uint8_t modG, std::uint8_t modB, std::uint8_t modA) {
  const bool modColour = modR != 255 || modG != 255 || modB != 255, modAlpha = modA != 255;
  for (int y = 0; y < h; ++y) {
    const auto* in = texel(y);
    std::uint32_t* out = dst + std::size_t(y) * std::size_t(dstPitch);
    if (!modColour && !modAlpha) {
      // The per-pixel alpha blitter: opaque texels copied, clear ones skipped, the others blended
      // with shifts by 8 (the alpha channel weighted by 255). Written without branches (every
      // pixel blended, then the texel or the old pixel chosen), so that it runs in vector lanes.
      for (int x = 0; x < w; ++x) {
        const std::uint32_t s = at(in, x), a = s >> 24;
        // Red and blue side by side in one multiply; no channel can pass 254, so nothing carries.
        const std::uint32_t d = out[x], ia = 255 - a;
        const std::uint32_t rb = (((s & 0x00ff00ffu) * a) >> 8 & 0x00ff00ffu) + (((d & 0x00ff00ffu) * ia) >> 8 & 0x00ff00ffu);
        const std::uint32_t g = ((((s >> 8) & 0xffu) * a) >> 8) + ((((d >> 8) & 0xffu) * ia) >> 8);
        const std::uint32_t al = ((a * 255) >> 8) + (((d >> 24) * ia) >> 8);
        const std::uint32_t blended = (al << 24) | rb | (g << 8);
        out[x] = a == 0 ? d : (a == 255 ? s : blended);
      }
      continue;
    }
    // The modulating blitter: modulate, premultiply, blend, all with divisions by 255 (exact,
    // without a division), branch-free like the one above.
    using raster::div255;
    const std::uint32_t mr = modR, mg = modG, mb = modB, ma = modA;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t s = at(in, x), d = out[x];
      const std::uint32_t sa = div255((s >> 24) * ma);
      std::uint32_t sr = div255(((s >> 16) & 0xffu) * mr), sg = div255(((s >> 8) & 0xffu) * mg), sb = div255((s & 0xffu) * mb);
      const std::uint32_t opaque = 0xff000000u | (sr << 16) | (sg << 8) | sb;
      const std::uint32_t ia = 255 - sa;
      sr = div255(sr * sa), sg = div255(sg * sa), sb = div255(sb * sa);
      const std::uint32_t dr = sr + div255(ia * ((d >> 16) & 0xffu)), dg = sg + div255(ia * ((d >> 8) & 0xffu));
      const std::uint32_t db = sb + div255(ia * (d & 0xffu)), da = sa + div255(ia * (d >> 24));
      const std::uint32_t blended = (da << 24) | (dr << 16) | (dg << 8) | db;
      out[x] = sa == 0 ? d : (sa == 255 ? opaque : blended);  // at 0 the formula leaves the pixel
    }
  }
}

}  // namespace

void blendPixels(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
                 std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA) {
  blendRows([&](int y) { return src + std::size_t(y) * std::size_t(srcPitch); },
            [](const std::uint32_t* row, int x) { return row[x]; }, dst, dstPitch, w, h, modR, modG, modB, modA);
}

void blendCoverage(const std::uint8_t* src, int srcPitch, std::uint32_t rgb, std::uint32_t* dst, int dstPitch, int w,
                   int h, std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA) {
  rgb &= 0x00ffffffu;
  blendRows([&](int y) { return src + std::size_t(y) * std::size_t(srcPitch); },
            [rgb](const std::uint8_t* row, int x) { return (std::uint32_t(row[x]) << 24) | rgb; }, dst, dstPitch, w, h,
            modR, modG, modB, modA);
}

void Renderer::blendFrom(const Texture& t, const Color& c, const std::optional<Rect>& area) {
  SDL_RenderFlush(renderer_.get());
  PixelRect a{0, 0, width_, height_};
  if (area) {
    int x0 = std::max(0, int(std::floor(area->x))), y1 = std::min(height_, int(std::ceil(area->y + area->h)));
    int x1 = std::min(width_, int(std::ceil(area->x + area->w))), y0 = std::max(0, int(std::floor(area->y)));
    if (x1 <= x0 || y1 <= y0) return;
    a = PixelRect{x0, height_ - y1, x1 - x0, y1 - y0};
  }
  const Uint8 r = to8(c.r), g = to8(c.g), b = to8(c.b), al = c.a <= 0 ? 0 : to8(c.a);
  const auto* src = t.pixels();
  auto* dst = static_cast<std::uint8_t*>(screen_->pixels());
  const int sp = t.pitch(), dp = screen_->pitch();
  const std::uint32_t opaque = 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
  for (int y = a.y; y < a.y + a.h; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * std::size_t(dp)) + a.x;
    const auto* in = reinterpret_cast<const std::uint32_t*>(src + std::size_t(y) * std::size_t(sp)) + a.x;
    if (al == 255) {
      std::fill(out, out + a.w, opaque);
      continue;
    }
    if (al > 0) blendRow(in, out, a.w, r, g, b, al);
    else std::copy(in, in + a.w, out);
  }
}

}  // namespace platform
