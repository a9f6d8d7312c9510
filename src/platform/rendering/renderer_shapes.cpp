// Shapes: rounded rectangles, circles and rings rasterised with soft edges, kept per size and tint.
#include "platform/rendering/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "platform/rendering/renderer_internal.h"

namespace platform {
using render_detail::to8;
namespace {

// Coverage of a pixel by a shape, from the signed distance (negative inside) in pixels.
float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

float roundedRectDistance(float px, float py, float hw, float hh, float r) {
  float qx = std::fabs(px) - (hw - r);
  float qy = std::fabs(py) - (hh - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

std::string Renderer::shapeKey(const Sprite& s, int w, int h, std::uint32_t tint) {
  std::string base = s.name + "\x1f" + std::to_string(w) + "x" + std::to_string(h);
  return tint == 0xffffff ? base : base + "\x1f" + std::to_string(tint);
}

namespace {

// A 32-bit ARGB surface with its pixels as allocated: SDL clears a new surface's pixels, which
// costs a pass over them for a picture that writes every one anyway. SDL frees them with it.
SdlSurfacePtr unclearedSurface(int w, int h) {
  const int pitch = w * 4;
  void* pixels = SDL_malloc(std::size_t(pitch) * std::size_t(h));
  if (!pixels) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    SDL_free(pixels);
    return nullptr;
  }
  s->flags &= ~Uint32(SDL_PREALLOC);  // the surface owns its pixels
  return SdlSurfacePtr(s);
}

}  // namespace

// A rounded rectangle in one colour, by rows. Inside both straight bands the distance is at most
// -r, so the coverage is exactly 1; in the band of the top and bottom edges it depends only on
// the row, in that of the side edges only on the column: those pixels take the value the formula
// gives one of them. Only the corners are computed pixel by pixel.
class Renderer::RoundedRows {
 public:
  RoundedRows(const Sprite& s, int w, int h, float radius, Uint32 fillRgb)
      : fillA_(s.fill.a), w_(w), h_(h), hw_(float(w) * 0.5f), hh_(float(h) * 0.5f), radius_(radius), rgb_(fillRgb),
        full_((Uint32(to8(s.fill.a)) << 24) | fillRgb), side_(std::size_t(w)), middle_(std::size_t(w)) {
    for (int x = 0; x < w; ++x) {
      float cx = float(x) + 0.5f - hw_;
      middle_[std::size_t(x)] = std::fabs(cx) - (hw_ - radius_) <= 0;
      side_[std::size_t(x)] = value(cx, 0.0f);
    }
    // The top-left corner's alphas, computed once: the other three corners are its mirror images
    // (the distance takes the offsets' magnitudes, and a pixel's offset from the centre and its
    // mirror's are exact negatives), so a draw looks its corner pixels up instead of taking a
    // distance and a square root for each one. A few kB: a corner's radius squared, a byte each.
    while (cornerRows_ < h / 2 && !inBand(cornerRows_)) ++cornerRows_;
    while (cornerCols_ < w / 2 && !middle_[std::size_t(cornerCols_)]) ++cornerCols_;
    corner_.resize(std::size_t(cornerRows_) * std::size_t(cornerCols_));
    for (int y = 0; y < cornerRows_; ++y)
      for (int x = 0; x < cornerCols_; ++x)
        corner_[std::size_t(y) * std::size_t(cornerCols_) + std::size_t(x)] =
            std::uint8_t(value(float(x) + 0.5f - hw_, float(y) + 0.5f - hh_) >> 24);
  }
  // Whether these are the rows of that shape.
  bool makes(const Sprite& s, int w, int h, float radius, Uint32 fillRgb) const {
    return w == w_ && float(h) * 0.5f == hh_ && radius == radius_ && fillRgb == rgb_ && s.fill.a == fillA_;
  }
  // Whether row y lies in the straight band between the corners (all such rows are the same).
  bool inBand(int y) const { return std::fabs(float(y) + 0.5f - hh_) - (hh_ - radius_) <= 0; }
  // Pixels x0 .. x0 + n - 1 of row y.
  void row(int y, int x0, int n, Uint32* out) const {
    if (inBand(y)) {
      for (int x = x0; x < x0 + n; ++x) out[x - x0] = middle_[std::size_t(x)] ? full_ : side_[std::size_t(x)];
      return;
    }
    const float cy = float(y) + 0.5f - hh_;
    const Uint32 edge = value(0.0f, cy);
    const int my = y < cornerRows_ ? y : h_ - 1 - y;  // the corner's row, mirrored from the bottom
    if (my < 0 || my >= cornerRows_) {
      for (int x = x0; x < x0 + n; ++x) out[x - x0] = middle_[std::size_t(x)] ? edge : value(float(x) + 0.5f - hw_, cy);
      return;
    }
    const std::uint8_t* alpha = corner_.data() + std::size_t(my) * std::size_t(cornerCols_);
    for (int x = x0; x < x0 + n; ++x) {
      const int mx = x < cornerCols_ ? x : w_ - 1 - x;  // mirrored from the right
      out[x - x0] = mx >= 0 && mx < cornerCols_ ? (Uint32(alpha[mx]) << 24) | rgb_ : edge;
    }
  }


 private:
  Uint32 value(float cx, float cy) const {
    return (Uint32(to8(coverage(roundedRectDistance(cx, cy, hw_, hh_, radius_)) * fillA_)) << 24) | rgb_;
  }
  float fillA_;
  int w_, h_;
  float hw_, hh_, radius_;
  Uint32 rgb_, full_;
  std::vector<Uint32> side_;   // value in the side bands, by column
  std::vector<char> middle_;   // the column lies within the straight band
  // The top-left corner's alphas: rows above the straight band by columns left of it.
  int cornerRows_ = 0, cornerCols_ = 0;
  std::vector<std::uint8_t> corner_;
};

namespace {

// The tint as SDL's colour modulation computes it, so both paths give the same pixels.
Uint32 tintedRgb(const Color& c, std::uint32_t tint) {
  const Uint8 tr = Uint8(tint >> 16), tg = Uint8(tint >> 8), tb = Uint8(tint);
  return (Uint32(to8(c.r) * tr / 255) << 16) | (Uint32(to8(c.g) * tg / 255) << 8) | Uint32(to8(c.b) * tb / 255);
}

bool plainRounded(const Sprite& s, float radius, float thick) {
  const bool ring = s.shape == Sprite::Shape::Ring || s.shape == Sprite::Shape::HalfRing;
  return !ring && !(s.border.a > 0 && thick > 0) && s.shape == Sprite::Shape::Rounded && radius >= 0.5f;
}

}  // namespace

void Renderer::drawRoundedDirect(CachedSurface& c, const Sprite& s, int w, int h, float designScale, std::uint32_t tint,
                                 int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const PixelRect area = clipped(PixelRect{x, y, w, h});
  if (area.w <= 0 || area.h <= 0 || a == 0) return;
  SDL_RenderFlush(renderer_.get());  // queued drawing lands first
  // Its columns are worked out once (a distance and a square root each), not on every draw; again
  // when the same size comes with another corner (an outline's corner grows with the element's
  // scale) or colour.
  const float radius = std::min({s.radius * designScale, float(w) * 0.5f, float(h) * 0.5f});
  const Uint32 rgb = tintedRgb(s.fill, tint);
  if (!c.rows || !c.rows->makes(s, w, h, radius, rgb)) c.rows = std::make_shared<const RoundedRows>(s, w, h, radius, rgb);
  const RoundedRows& shape = *c.rows;
  std::vector<Uint32> texels(std::size_t(area.w));
  const int sp = screen_->pitch() / 4;
  auto* screen = reinterpret_cast<std::uint32_t*>(screen_->pixels());
  bool bandMade = false;  // the rows between the corners are all the same: made once
  // The run of one texel across the row's middle, when it is opaque and unmodulated: written as a
  // plain fill (a panel's rows are mostly that), the rest blended as blendPixelRuns would.
  const bool modulated = r != 255 || g != 255 || b != 255 || a != 255;
  int m0 = 0, m1 = 0;
  for (int sy = area.y; sy < area.y + area.h; ++sy) {
    const int row = sy - y;
    const bool band = shape.inBand(row);
    if (!band || !bandMade) {
      shape.row(row, area.x - x, area.w, texels.data());
      m0 = m1 = area.w / 2;
      const std::uint32_t mid = texels[std::size_t(m0)];
      if (!modulated && mid >> 24 == 255) {
        while (m0 > 0 && texels[std::size_t(m0 - 1)] == mid) --m0;
        while (m1 < area.w && texels[std::size_t(m1)] == mid) ++m1;
      }
      if (m1 - m0 < 16) m0 = m1 = area.w;  // short: blended with the rest
    }
    bandMade = band;
    std::uint32_t* out = screen + std::size_t(sy) * std::size_t(sp) + area.x;
    blendPixelRuns(texels.data(), 0, out, 0, m0, 1, r, g, b, a);
    // One colour: filled (a copy of that many bytes would leave the module as a call to the page).
    if (m1 > m0) std::fill_n(out + m0, m1 - m0, texels[std::size_t(m0)]);
    blendPixelRuns(texels.data() + m1, 0, out + m1, 0, area.w - m1, 1, r, g, b, a);
  }
}

Renderer::CachedSurface* Renderer::shapeTexture(const Sprite& s, int w, int h, float designScale, std::uint32_t tint) {
  std::string key = shapeKey(s, w, h, tint);
  std::string base = shapeKey(s, w, h, 0xffffff);
  if (auto it = shapeCache_.find(key); it != shapeCache_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  if (tint != 0xffffff) {
    // A few colours per shape are kept pre-tinted; a shape whose colour keeps changing (a colour
    // animation) is not rasterised again on every frame but tinted while drawing.
    int& variants = tintVariants_[base];
    if (variants >= kMaxTintVariants) return nullptr;
    ++variants;
  }
  const Uint8 tr = Uint8(tint >> 16), tg = Uint8(tint >> 8), tb = Uint8(tint);
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return nullptr;
  float hw = w * 0.5f, hh = h * 0.5f;
  float radius = std::min({s.radius * designScale, hw, hh});
  float thick = s.thickness * designScale;
  // A one-colour rounded rectangle (a window's panel: megabytes at a phone's size) keeps no
  // picture: its rows are made as it is drawn, from a row of columns and its corners.
  if (plainRounded(s, radius, thick)) return &(shapeCache_[key] = CachedSurface{nullptr, w, h, frame_, true, {}, 0xffffff, nullptr});
  SdlSurfacePtr surf = unclearedSurface(w, h);  // every pixel is written below
  if (!surf) return nullptr;
  auto* px = static_cast<Uint32*>(surf->pixels);
  int stride = surf->pitch / 4;
  // The tint as SDL's colour modulation computes it, so both paths give the same pixels.
  auto tinted = [&](const Color& c) {
    return (Uint32(to8(c.r) * tr / 255) << 16) | (Uint32(to8(c.g) * tg / 255) << 8) | Uint32(to8(c.b) * tb / 255);
  };
  const bool ring = s.shape == Sprite::Shape::Ring || s.shape == Sprite::Shape::HalfRing;
  const bool plainFill = !ring && !(s.border.a > 0 && thick > 0);  // one colour, only the alpha varies
  const Uint32 fillRgb = tinted(s.fill);
  // A pixel's value follows from the coverage of its outer edge and of its inner one (the ring's
  // hole, or the border's inside) alone: along a row, the last pair's value is reused while the
  // pair stays (inside the shape, outside it, along a straight edge), so the blending below runs
  // only where the coverage changes.
  float lastOuter = -1, lastInner = -1;
  Uint32 lastValue = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float cx = x + 0.5f - hw, cy = y + 0.5f - hh;
      float d = 0;  // signed distance to the outer edge, negative inside
      switch (s.shape) {
        case Sprite::Shape::Rect: d = roundedRectDistance(cx, cy, hw, hh, 0); break;
        case Sprite::Shape::Rounded: d = roundedRectDistance(cx, cy, hw, hh, radius); break;
        case Sprite::Shape::Circle:
        case Sprite::Shape::Ring:
        case Sprite::Shape::HalfRing: {
          // Ellipse fitted to the rectangle (a circle for a square); the half ring is the upper half
          // of a circle whose centre sits on the bottom edge.
          float ex = cx / hw, ey = cy / hh;
          float rr = std::min(hw, hh);
          if (s.shape == Sprite::Shape::HalfRing) {
            float ccy = y + 0.5f - float(h);  // centre at the bottom edge (SDL rows run down)
            float dist = std::sqrt(cx * cx + ccy * ccy);
            rr = std::min(hw, float(h));
            d = dist - rr;
            if (ccy > 0) d = 1e9f;
          } else {
            d = (std::sqrt(ex * ex + ey * ey) - 1.0f) * rr;
          }
          break;
        }
        case Sprite::Shape::File: break;
      }
      float outer = coverage(d);
      // The ring's hole: covered outside the inner edge; the border's inside: 1 deep inside.
      const float inner = plainFill ? 0.0f : (ring ? coverage(-(d + thick)) : coverage(d + thick));
      if (outer == lastOuter && inner == lastInner) {
        px[y * stride + x] = lastValue;
        continue;
      }
      lastOuter = outer;
      lastInner = inner;
      if (plainFill) {
        px[y * stride + x] = lastValue = (Uint32(to8(outer * s.fill.a)) << 24) | fillRgb;
        continue;
      }
      Color c = s.fill;
      float a = outer * c.a;
      if (ring) {
        a = outer * inner * c.a;  // inside the outer edge, outside the inner one
      } else if (s.border.a > 0 && thick > 0) {
        float bw = (outer - inner);
        // Blend border over fill.
        float fa = inner * c.a, ba = std::max(bw, 0.0f) * s.border.a;
        float oa = ba + fa * (1 - ba);
        if (oa > 0) {
          c = Color{(s.border.r * ba + c.r * fa * (1 - ba)) / oa, (s.border.g * ba + c.g * fa * (1 - ba)) / oa,
                    (s.border.b * ba + c.b * fa * (1 - ba)) / oa, 1};
        }
        a = oa;
      }
      px[y * stride + x] = lastValue = (Uint32(to8(a)) << 24) | tinted(c);
    }
  }
  CachedSurface kept{std::move(surf), w, h, frame_, false, {}, 0xffffff, nullptr};
  keepAsCoverage(kept);
  return &(shapeCache_[key] = std::move(kept));
}

void Renderer::drawSprite(const Sprite& s, const Rect& r, const Color& tint, float designScale) {
  if (tint.a <= 0 || r.w < 0.5f || r.h < 0.5f) return;
  if (s.shape == Sprite::Shape::File) {
    if (s.picture) drawTexture(*s.picture, r, tint);
    return;
  }
  if (s.shape == Sprite::Shape::Rect && s.border.a <= 0) {
    Color c{s.fill.r * tint.r, s.fill.g * tint.g, s.fill.b * tint.b, s.fill.a * tint.a};
    fillRect(r, c);
    return;
  }
  int w = int(std::lround(r.w)), h = int(std::lround(r.h));
  // Drawing a pre-tinted picture skips the software renderer's slow colour-modulating blend.
  const std::uint32_t rgb = (std::uint32_t(to8(tint.r)) << 16) | (std::uint32_t(to8(tint.g)) << 8) | to8(tint.b);
  const int x = int(std::lround(r.x)), y = sdlY(std::round(r.y), float(h));
  if (const PixelRect on = clipped(PixelRect{x, y, w, h}); !warming_ && (on.w <= 0 || on.h <= 0)) {
    // Outside the clip (a screen drawn in parts): not rasterised now, but what it drew stays kept.
    for (std::uint32_t k : {rgb, 0xffffffu})
      if (auto it = shapeCache_.find(shapeKey(s, w, h, k)); it != shapeCache_.end()) it->second.lastUsed = frame_;
    return;
  }
  CachedSurface* t = shapeTexture(s, w, h, designScale, rgb);
  bool tinted = t != nullptr && rgb != 0xffffff;
  if (!t && rgb != 0xffffff) t = shapeTexture(s, w, h, designScale, 0xffffff);
  if (!t || warming_) return;
  if (t->direct) {
    if (tinted) drawRoundedDirect(*t, s, w, h, designScale, rgb, x, y, 255, 255, 255, to8(tint.a));
    else drawRoundedDirect(*t, s, w, h, designScale, 0xffffff, x, y, to8(tint.r), to8(tint.g), to8(tint.b), to8(tint.a));
    return;
  }
  if (tinted) blitSurface(*t, x, y, 255, 255, 255, to8(tint.a), true);
  else blitSurface(*t, x, y, to8(tint.r), to8(tint.g), to8(tint.b), to8(tint.a), true);
}

}  // namespace platform
