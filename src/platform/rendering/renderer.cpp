#include "platform/rendering/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/rendering/triangles.h"

namespace platform {
namespace {

SDL_Renderer* R(void* p) { return static_cast<SDL_Renderer*>(p); }

// 0..1 to 0..255, rounding halves up: the same as std::lround on the scaled float (the sum is exact
// in double), without the library call, which the shape rasteriser makes for every pixel.
Uint8 to8(float v) { return Uint8(int(double(std::clamp(v, 0.0f, 1.0f) * 255.0f) + 0.5)); }

const char* fontFile(const std::string& name) {
  if (name == "bold") return "DejaVuSans-Bold.ttf";
  if (name == "mono") return "DejaVuSansMono.ttf";
  if (name == "monobold") return "DejaVuSansMono-Bold.ttf";
  return "DejaVuSans.ttf";
}

// Coverage of a pixel by a shape, from the signed distance (negative inside) in pixels.
float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

float roundedRectDistance(float px, float py, float hw, float hh, float r) {
  float qx = std::fabs(px) - (hw - r);
  float qy = std::fabs(py) - (hh - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

Renderer::Renderer(int width, int height, std::filesystem::path fontDir)
    : width_(width), height_(height), fontDir_(std::move(fontDir)) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    log::error(std::string("text output unavailable: ") + TTF_GetError());
    fontsOk_ = false;
  }
  screen_ = std::make_unique<Texture>(width, height, Texture::Format::RGBA32);
  renderer_ = SDL_CreateSoftwareRenderer(static_cast<SDL_Surface*>(screen_->surface()));
  if (!renderer_) throw std::runtime_error(std::string("cannot create the renderer: ") + SDL_GetError());
  SDL_SetRenderDrawBlendMode(R(renderer_), SDL_BLENDMODE_BLEND);
  clip_ = PixelRect{0, 0, width_, height_};
}

Renderer::~Renderer() {
  auto freeAll = [](auto& cache) {
    for (auto& [k, v] : cache) release(v);
    cache.clear();
  };
  freeAll(textCache_);
  freeAll(shapeCache_);
  freeAll(pictureCache_);
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(static_cast<TTF_Font*>(f));
  if (renderer_) SDL_DestroyRenderer(R(renderer_));
}

void Renderer::clear(const Color& c) {
  drew_ = true;
  // Within a base clip only that rectangle is cleared; otherwise the whole screen.
  setClip(std::nullopt);
  fillPixels(baseClip_ ? clip_ : PixelRect{0, 0, width_, height_}, to8(c.r), to8(c.g), to8(c.b), 255);
}

void Renderer::setBaseClip(const std::optional<Rect>& r) {
  baseClip_ = r;
  setClip(std::nullopt);
}

void Renderer::setClip(const std::optional<Rect>& r0) {
  std::optional<Rect> r = r0;
  if (baseClip_) {
    if (!r) {
      r = baseClip_;
    } else {
      float x0 = std::max(r->x, baseClip_->x), y0 = std::max(r->y, baseClip_->y);
      float x1 = std::min(r->x + r->w, baseClip_->x + baseClip_->w), y1 = std::min(r->y + r->h, baseClip_->y + baseClip_->h);
      r = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
  }
  if (!r) {
    SDL_RenderSetClipRect(R(renderer_), nullptr);
    clip_ = PixelRect{0, 0, width_, height_};
    return;
  }
  // Whole pixels covering the rectangle.
  int x0 = int(std::floor(r->x)), y0 = int(std::floor(r->y));
  int x1 = int(std::ceil(r->x + r->w)), y1 = int(std::ceil(r->y + r->h));
  SDL_Rect c{x0, height_ - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  if (c.w == 0 || c.h == 0) c = SDL_Rect{0, 0, 0, 0};
  SDL_RenderSetClipRect(R(renderer_), &c);
  clip_ = PixelRect{0, 0, width_, height_};
  clip_ = clipped(PixelRect{c.x, c.y, c.w, c.h});
}

void Renderer::fillRect(const Rect& r, const Color& c) {
  if (c.a <= 0 || warming_) return;
  // The pixels SDL's software renderer fills for this rectangle: corner and size truncated
  // separately, at least one pixel each way.
  const float top = float(height_) - (r.y + r.h);
  fillPixels(clipped(PixelRect{int(r.x), int(top), std::max(int(r.w), 1), std::max(int(r.h), 1)}), to8(c.r), to8(c.g),
             to8(c.b), to8(c.a));
}

Renderer::PixelRect Renderer::clipped(PixelRect r) const { return clipped(r, clip_); }

Renderer::PixelRect Renderer::clipped(PixelRect r, const PixelRect& clip) {
  int x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
  int x1 = std::min(r.x + r.w, clip.x + clip.w), y1 = std::min(r.y + r.h, clip.y + clip.h);
  if (x1 <= x0 || y1 <= y0) return PixelRect{0, 0, 0, 0};
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

void Renderer::fillPixels(const PixelRect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (area.w <= 0 || area.h <= 0 || a == 0) return;
  SDL_RenderFlush(R(renderer_));  // queued drawing lands first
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
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      std::uint16_t v = std::uint16_t(inva * src[std::size_t(i) * 4 + std::size_t(k)]);
      dst[std::size_t(i) * 4 + std::size_t(k)] = std::uint8_t(((v + 1 + (v >> 8)) >> 8) + add[k]);
    }
  }
}

void* Renderer::font(const std::string& name, int px, int outline) {
  if (!fontsOk_) return nullptr;
  auto key = std::make_tuple(name, px, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  std::filesystem::path file = fontDir_ / fontFile(name);
  TTF_Font* f = TTF_OpenFont(file.c_str(), px);
  if (!f) {
    // Fall back to the regular face, then give up on text with one message.
    f = TTF_OpenFont((fontDir_ / "DejaVuSans.ttf").c_str(), px);
    if (!f && !warnedFont_) {
      log::error("no font found in " + fontDir_.string() + ": texts are not drawn (" + TTF_GetError() + ")");
      warnedFont_ = true;
    }
  }
  // An outline is a setting of the opened face: each width has its own.
  if (f && outline > 0) TTF_SetFontOutline(f, outline);
  fonts_[key] = f;
  return f;
}

Vec2 Renderer::measureText(const std::string& text, const std::string& fontName, float pixelSize) {
  int px = std::max(1, int(std::lround(pixelSize)));
  auto* f = static_cast<TTF_Font*>(font(fontName, px));
  if (!f || text.empty()) return {0, 0};
  int w = 0, h = 0;
  TTF_SizeUTF8(f, text.c_str(), &w, &h);
  return {float(w), float(h)};
}

std::string Renderer::textKey(const std::string& text, const std::string& fontName, int px, int outline) {
  return fontName + "\x1f" + std::to_string(px) + (outline > 0 ? "\x1eo" + std::to_string(outline) : "") + "\x1f" + text;
}

Renderer::CachedTexture* Renderer::textTexture(const std::string& text, const std::string& fontName, int px, int outline) {
  std::string key = textKey(text, fontName, px, outline);
  if (auto it = textCache_.find(key); it != textCache_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  auto* f = static_cast<TTF_Font*>(font(fontName, px, outline));
  if (!f) return nullptr;
  SDL_Surface* s = text.find('\n') == std::string::npos
                       ? TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})
                       : TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!s) return nullptr;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    s = converted;
    if (!s) return nullptr;
  }
  CachedTexture c{s, s->w, s->h, frame_, true};
  ++textsRasterised_;
  textBytes_ += std::size_t(c.w) * std::size_t(c.h) * 4;
  return &(textCache_[key] = c);
}

void Renderer::drawText(const std::string& text, const std::string& fontName, float pixelSize, const Rect& r,
                        TextAlign align, const Color& c, float outlinePx, const Color& outlineColor) {
  if (!warming_) drew_ = true;
  if (text.empty() || c.a <= 0 || pixelSize < 1) return;
  int px = int(std::lround(pixelSize));
  int outline = outlineColor.a > 0 ? int(std::lround(outlinePx)) : 0;
  if (!warming_ && textOutsideClip(text, fontName, pixelSize, r, outline)) return;
  CachedTexture* t = textTexture(text, fontName, px);
  if (!t) return;
  float w = float(t->w), h = float(t->h);
  if (r.w > 0 && w + 2.0f * float(outline) > r.w) {
    // Shrink to fit the element's width rather than spill over its neighbours.
    float k = r.w / (w + 2.0f * float(outline));
    int px2 = std::max(1, int(std::floor(pixelSize * k)));
    outline = int(std::lround(float(outline) * k));
    px = px2;
    t = textTexture(text, fontName, px2);
    if (!t) return;
    w = float(t->w);
    h = float(t->h);
  }
  if (warming_) {
    if (outline > 0) textTexture(text, fontName, px, outline);
    return;
  }
  float x = r.x + (r.w - w) * 0.5f;
  if (align == TextAlign::Left) x = r.x + float(outline);
  if (align == TextAlign::Right) x = r.x + r.w - w - float(outline);
  float y = r.y + (r.h - h) * 0.5f;
  const int dx = int(std::lround(x)), dy = sdlY(std::round(y), h);
  if (outline > 0) {
    // The outline's picture is the glyphs' grown by `outline` on every side; drawn first, the glyphs
    // cover its inner part.
    if (CachedTexture* o = textTexture(text, fontName, px, outline))
      blitSurface(*o, dx - outline, dy - outline, to8(outlineColor.r), to8(outlineColor.g), to8(outlineColor.b),
                  to8(outlineColor.a * c.a));
  }
  blitSurface(*t, dx, dy, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
}

bool Renderer::textOutsideClip(const std::string& text, const std::string& fontName, float pixelSize, const Rect& r,
                               int outline) {
  if (text.find('\n') != std::string::npos) return false;
  const int px = int(std::lround(pixelSize));
  auto* f = static_cast<TTF_Font*>(font(fontName, px));
  if (!f) return false;
  // A line is as tall as the font's height with its outline, centred on the rectangle, and stays
  // within the rectangle's width when it has one (shrunk to fit).
  const float half = float(TTF_FontHeight(f)) * 0.5f + float(outline) + 2.0f;
  const float cy = float(height_) - (r.y + r.h * 0.5f);  // rows run down
  const bool sized = r.w > 0;
  const float margin = float(outline) + 2.0f;
  const float x0 = sized ? r.x - margin : -1e9f, x1 = sized ? r.x + r.w + margin : 1e9f;
  const bool outside = cy + half <= float(clip_.y) || cy - half >= float(clip_.y + clip_.h) ||
                       x1 <= float(clip_.x) || x0 >= float(clip_.x + clip_.w) || clip_.w <= 0 || clip_.h <= 0;
  if (!outside) return false;
  // Not drawn now, still on screen: its pictures stay kept (the size shrunk to fit among them).
  auto touch = [&](int size, int o) {
    auto it = textCache_.find(textKey(text, fontName, size, o));
    if (it == textCache_.end()) return static_cast<CachedTexture*>(nullptr);
    it->second.lastUsed = frame_;
    return &it->second;
  };
  if (CachedTexture* t = touch(px, 0); t && sized && float(t->w) + 2.0f * float(outline) > r.w) {
    const float k = r.w / (float(t->w) + 2.0f * float(outline));
    const int px2 = std::max(1, int(std::floor(pixelSize * k)));
    touch(px2, 0);
    if (outline > 0) touch(px2, int(std::lround(float(outline) * k)));
  } else if (outline > 0) {
    touch(px, outline);
  }
  return true;
}

void Renderer::release(CachedTexture& c) {
  if (!c.texture) return;
  if (c.surface) SDL_FreeSurface(static_cast<SDL_Surface*>(c.texture));
  else SDL_DestroyTexture(static_cast<SDL_Texture*>(c.texture));
  c.texture = nullptr;
}

void Renderer::blitSurface(const CachedTexture& c, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a) {
  const PixelRect area = clipped(PixelRect{x, y, c.w, c.h});
  if (area.w <= 0 || area.h <= 0 || a == 0) return;
  SDL_RenderFlush(R(renderer_));  // queued drawing lands first
  const auto* s = static_cast<const SDL_Surface*>(c.texture);
  const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                           std::size_t(area.y - y) * std::size_t(s->pitch)) +
                    (area.x - x);
  auto* dst = reinterpret_cast<std::uint32_t*>(screen_->pixels() + std::size_t(area.y) * std::size_t(screen_->pitch())) +
              area.x;
  blendPixels(src, s->pitch / 4, dst, screen_->pitch() / 4, area.w, area.h, r, g, b, a);
}

std::string Renderer::shapeKey(const Sprite& s, int w, int h, std::uint32_t tint) {
  std::string base = s.name + "\x1f" + std::to_string(w) + "x" + std::to_string(h);
  return tint == 0xffffff ? base : base + "\x1f" + std::to_string(tint);
}

namespace {

// A 32-bit ARGB surface with its pixels as allocated: SDL clears a new surface's pixels, which
// costs a pass over them for a picture that writes every one anyway. SDL frees them with it.
SDL_Surface* unclearedSurface(int w, int h) {
  const int pitch = w * 4;
  void* pixels = SDL_malloc(std::size_t(pitch) * std::size_t(h));
  if (!pixels) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    SDL_free(pixels);
    return nullptr;
  }
  s->flags &= ~Uint32(SDL_PREALLOC);  // the surface owns its pixels
  return s;
}

// A rounded rectangle in one colour, by rows. Inside both straight bands the distance is at most
// -r, so the coverage is exactly 1; in the band of the top and bottom edges it depends only on
// the row, in that of the side edges only on the column: those pixels take the value the formula
// gives one of them. Only the corners are computed pixel by pixel.
class RoundedFill {
 public:
  RoundedFill(const Sprite& s, int w, int h, float radius, Uint32 fillRgb)
      : s_(s), w_(w), hw_(float(w) * 0.5f), hh_(float(h) * 0.5f), radius_(radius), rgb_(fillRgb),
        full_((Uint32(to8(s.fill.a)) << 24) | fillRgb), side_(std::size_t(w)), middle_(std::size_t(w)) {
    for (int x = 0; x < w; ++x) {
      float cx = float(x) + 0.5f - hw_;
      middle_[std::size_t(x)] = std::fabs(cx) - (hw_ - radius_) <= 0;
      side_[std::size_t(x)] = value(cx, 0.0f);
    }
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
    for (int x = x0; x < x0 + n; ++x) out[x - x0] = middle_[std::size_t(x)] ? edge : value(float(x) + 0.5f - hw_, cy);
  }

 private:
  Uint32 value(float cx, float cy) const {
    return (Uint32(to8(coverage(roundedRectDistance(cx, cy, hw_, hh_, radius_)) * s_.fill.a)) << 24) | rgb_;
  }
  const Sprite& s_;
  int w_;
  float hw_, hh_, radius_;
  Uint32 rgb_, full_;
  std::vector<Uint32> side_;   // value in the side bands, by column
  std::vector<char> middle_;   // the column lies within the straight band
};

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

void Renderer::drawRoundedDirect(const Sprite& s, int w, int h, float designScale, std::uint32_t tint, int x, int y,
                                 std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const PixelRect area = clipped(PixelRect{x, y, w, h});
  if (area.w <= 0 || area.h <= 0 || a == 0) return;
  SDL_RenderFlush(R(renderer_));  // queued drawing lands first
  const float radius = std::min({s.radius * designScale, float(w) * 0.5f, float(h) * 0.5f});
  const RoundedFill shape(s, w, h, radius, tintedRgb(s.fill, tint));
  std::vector<Uint32> texels(std::size_t(area.w));
  const int sp = screen_->pitch() / 4;
  auto* screen = reinterpret_cast<std::uint32_t*>(screen_->pixels());
  bool bandMade = false;  // the rows between the corners are all the same: made once
  for (int sy = area.y; sy < area.y + area.h; ++sy) {
    const int row = sy - y;
    const bool band = shape.inBand(row);
    if (!band || !bandMade) shape.row(row, area.x - x, area.w, texels.data());
    bandMade = band;
    blendPixels(texels.data(), 0, screen + std::size_t(sy) * std::size_t(sp) + area.x, 0, area.w, 1, r, g, b, a);
  }
}

Renderer::CachedTexture* Renderer::shapeTexture(const Sprite& s, int w, int h, float designScale, std::uint32_t tint) {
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
  if (plainRounded(s, radius, thick)) return &(shapeCache_[key] = CachedTexture{nullptr, w, h, frame_, true, true});
  SDL_Surface* surf = unclearedSurface(w, h);  // every pixel is written below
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
      if (plainFill) {
        px[y * stride + x] = (Uint32(to8(outer * s.fill.a)) << 24) | fillRgb;
        continue;
      }
      Color c = s.fill;
      float a = outer * c.a;
      if (ring) {
        a = outer * coverage(-(d + thick)) * c.a;  // inside the outer edge, outside the inner one
      } else if (s.border.a > 0 && thick > 0) {
        float inner = coverage(d + thick);  // 1 deep inside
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
      px[y * stride + x] = (Uint32(to8(a)) << 24) | tinted(c);
    }
  }
  return &(shapeCache_[key] = CachedTexture{surf, w, h, frame_, true});
}

void* Renderer::sdlTexture(const Texture& tex) {
  auto it = pictureCache_.find(tex.uid());
  if (it != pictureCache_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  auto* surface = static_cast<SDL_Surface*>(tex.surface());
  SDL_Texture* t = nullptr;
  if (tex.format() == Texture::Format::RGB24) {
    // A picture without alpha (the capture) is drawn from an opaque 32-bit copy: the same pixels
    // through SDL's fast scaling blitter instead of its generic per-pixel one. The copy is written
    // straight into the texture, in one pass (SDL's conversion and upload took 20 ms for a screen).
    t = SDL_CreateTexture(R(renderer_), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tex.width(), tex.height());
    void* out = nullptr;
    int pitch = 0;
    if (t && SDL_LockTexture(t, nullptr, &out, &pitch) == 0) {
      for (int y = 0; y < tex.height(); ++y) {
        const std::uint8_t* in = tex.pixels() + std::size_t(y) * std::size_t(tex.pitch());
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + std::size_t(y) * std::size_t(pitch));
        for (int x = 0; x < tex.width(); ++x, in += 3)
          row[x] = 0xff000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
      }
      SDL_UnlockTexture(t);
    } else if (t) {
      SDL_DestroyTexture(t);
      t = nullptr;
    }
  } else {
    t = SDL_CreateTextureFromSurface(R(renderer_), surface);
  }
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  pictureCache_[tex.uid()] = CachedTexture{t, tex.width(), tex.height(), frame_};
  return t;
}

void Renderer::drawTexture(const Texture& tex, const Rect& r, const Color& c) {
  if (c.a <= 0 || r.w <= 0 || r.h <= 0 || (warming_ && (warmSpent_ || !tex.decoded()))) return;
  const float d[4] = {r.x, float(height_) - (r.y + r.h), r.w, r.h};
  if (warming_) {
    // A picture about to fade in: its scaled texels made now, whatever its tint will be.
    drawScaledKept(tex, d, 255, 255, 255, 254);
    return;
  }
  // Drawn from its kept texels, a picture needs no copy of SDL's.
  if (drawScaledKept(tex, d, to8(c.r), to8(c.g), to8(c.b), to8(c.a))) return;
  auto* t = static_cast<SDL_Texture*>(sdlTexture(tex));
  if (!t) return;
  SDL_SetTextureColorMod(t, to8(c.r), to8(c.g), to8(c.b));
  SDL_SetTextureAlphaMod(t, to8(c.a));
  SDL_FRect dst{d[0], d[1], d[2], d[3]};
  SDL_RenderCopyF(R(renderer_), t, nullptr, &dst);
}

bool Renderer::drawScaledKept(const Texture& tex, const float dst[4], std::uint8_t r, std::uint8_t g,
                              std::uint8_t b, std::uint8_t a) {
  // SDL's software renderer draws a scaled copy with a modulation through its generic scaling
  // blitter: for each screen pixel it picks one texel and blends it with divisions by 255, the
  // formula blendPixels uses for a modulated copy. Without a modulation it blends with shifts, and
  // a 1:1 copy takes other blitters: those stay with SDL.
  if (tex.format() != Texture::Format::RGBA32 || (r == 255 && g == 255 && b == 255 && a == 255)) return false;
  const int tw = tex.width(), th = tex.height();
  if (tw <= 0 || th <= 0 || tw > 4096 || th > 4096) return false;
  // The rectangle as SDL's renderer takes it: corner and size truncated, at least one pixel.
  const PixelRect full{int(dst[0]), int(dst[1]), std::max(int(dst[2]), 1), std::max(int(dst[3]), 1)};
  if (full.w == tw && full.h == th) return false;
  // The map below is SDL's nearest-texel choice; a picture that SDL would filter (a window's renderer
  // asks for linear scaling, which the software renderer then applies to every texture) stays with SDL.
  // Without a copy yet, the mode SDL would give it now (its hint for new textures).
  SDL_ScaleMode mode = SDL_ScaleModeNearest;
  if (auto p = pictureCache_.find(tex.uid()); p != pictureCache_.end()) {
    if (SDL_GetTextureScaleMode(static_cast<SDL_Texture*>(p->second.texture), &mode) != 0) return false;
  } else if (const char* hint = SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY)) {
    const std::string q = hint;
    if (q != "0" && q != "nearest") mode = SDL_ScaleModeLinear;
  }
  if (mode != SDL_ScaleModeNearest) return false;
  // A clip that leaves the whole rectangle on screen does not change what SDL draws: those draws
  // share one map, whatever the clip. A clip that cuts the picture (a redrawn rectangle of the
  // clock over it, a different one from frame to frame) stays with SDL: a map per clip would be
  // made again and again.
  const PixelRect area = clipped(full);
  const PixelRect onScreen = clipped(full, PixelRect{0, 0, width_, height_});
  if (area.x != onScreen.x || area.y != onScreen.y || area.w != onScreen.w || area.h != onScreen.h) return false;
  const PixelRect clip{-1, -1, -1, -1};
  ScaledMap* map = nullptr;
  auto it = std::find_if(scaledPictures_.begin(), scaledPictures_.end(), [&](const ScaledPicture& p) {
    return p.uid == tex.uid() && p.map->tw == tw && p.map->th == th && std::memcmp(p.map->dst, dst, sizeof p.map->dst) == 0 &&
           p.map->clip.x == clip.x && p.map->clip.y == clip.y && p.map->clip.w == clip.w && p.map->clip.h == clip.h;
  });
  SDL_RenderFlush(R(renderer_));  // queued drawing lands first
  if (it == scaledPictures_.end()) {
    warmSpent_ = warming_;
    map = scaledMap(tw, th, dst, clip, area);
    if (!map) return false;
    ScaledPicture p;
    p.uid = tex.uid();
    p.map = map;
    const auto* texels = reinterpret_cast<const std::uint32_t*>(tex.pixels());
    const std::size_t tp = std::size_t(tex.pitch() / 4);
    p.pixels.resize(map->texel.size());
    for (std::size_t k = 0; k < p.pixels.size(); ++k) {
      const std::uint32_t v = map->texel[k];
      p.pixels[k] = v ? texels[std::size_t((v >> 12) & 0xfffu) * tp + (v & 0xfffu)] : 0u;
    }
    if (scaledPictures_.size() >= kMaxScaledPictures)
      scaledPictures_.erase(std::min_element(scaledPictures_.begin(), scaledPictures_.end(),
                                             [](const ScaledPicture& l, const ScaledPicture& m) { return l.lastUsed < m.lastUsed; }));
    scaledPictures_.push_back(std::move(p));
    it = scaledPictures_.end() - 1;
  }
  it->lastUsed = frame_;
  it->map->lastUsed = frame_;
  const PixelRect& kept = it->map->area;
  if (kept.w <= 0 || kept.h <= 0 || warming_) return true;  // nothing of it on screen, or only made
  auto* screen = reinterpret_cast<std::uint32_t*>(screen_->pixels());
  const int sp = screen_->pitch() / 4;
  blendPixels(it->pixels.data(), kept.w, screen + std::size_t(kept.y) * std::size_t(sp) + kept.x, sp, kept.w, kept.h, r,
              g, b, a);
  return true;
}

Renderer::ScaledMap* Renderer::scaledMap(int tw, int th, const float dst[4], const PixelRect& clip,
                                         const PixelRect& area0) {
  for (auto& m : scaledMaps_)
    if (m->tw == tw && m->th == th && std::memcmp(m->dst, dst, sizeof m->dst) == 0 && m->clip.x == clip.x &&
        m->clip.y == clip.y && m->clip.w == clip.w && m->clip.h == clip.h)
      return m.get();
  // Which texel SDL picks for each pixel: a picture of the same size whose opaque texels hold
  // their own coordinates, drawn by SDL in the same rectangle and clip over cleared pixels (the
  // pixels under it put back after). Blended and unmodulated, opaque texels land unchanged through
  // the same scaling blitter.
  auto m = std::make_unique<ScaledMap>();
  m->tw = tw;
  m->th = th;
  std::memcpy(m->dst, dst, sizeof m->dst);
  m->clip = clip;
  m->area = area0;
  if (m->area.w > 0 && m->area.h > 0) {
    SDL_Texture* index = SDL_CreateTexture(R(renderer_), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
    void* out = nullptr;
    int pitch = 0;
    if (!index || SDL_LockTexture(index, nullptr, &out, &pitch) != 0) {
      if (index) SDL_DestroyTexture(index);
      return nullptr;
    }
    for (int y = 0; y < th; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + std::size_t(y) * std::size_t(pitch));
      for (int x = 0; x < tw; ++x) row[x] = 0xff000000u | (std::uint32_t(y) << 12) | std::uint32_t(x);
    }
    SDL_UnlockTexture(index);
    SDL_SetTextureBlendMode(index, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(index, SDL_ScaleModeNearest);
    auto* screen = reinterpret_cast<std::uint32_t*>(screen_->pixels());
    const int sp = screen_->pitch() / 4;
    const PixelRect& area = m->area;
    std::vector<std::uint32_t> under(std::size_t(area.w) * std::size_t(area.h));
    for (int y = 0; y < area.h; ++y) {
      std::uint32_t* row = screen + std::size_t(area.y + y) * std::size_t(sp) + area.x;
      std::copy(row, row + area.w, under.begin() + std::ptrdiff_t(y) * area.w);
      std::fill(row, row + area.w, 0u);
    }
    SDL_FRect f{dst[0], dst[1], dst[2], dst[3]};
    SDL_RenderCopyF(R(renderer_), index, nullptr, &f);
    SDL_RenderFlush(R(renderer_));
    SDL_DestroyTexture(index);
    m->texel.resize(under.size());
    bool inside = true;
    for (int y = 0; y < area.h; ++y) {
      std::uint32_t* row = screen + std::size_t(area.y + y) * std::size_t(sp) + area.x;
      for (int x = 0; x < area.w; ++x) {
        const std::uint32_t v = row[x] >> 24 == 255 ? row[x] : 0u;
        // Every texel named must be one of the picture's: anything else means SDL did not copy
        // texels one to one, and the picture stays with SDL.
        if (v && (((v >> 12) & 0xfffu) >= std::uint32_t(th) || (v & 0xfffu) >= std::uint32_t(tw))) inside = false;
        m->texel[std::size_t(y) * std::size_t(area.w) + std::size_t(x)] = v;
      }
      std::copy(under.begin() + std::ptrdiff_t(y) * area.w, under.begin() + std::ptrdiff_t(y + 1) * area.w, row);
    }
    if (!inside) return nullptr;
  }
  if (scaledMaps_.size() >= kMaxScaledMaps) {
    auto oldest = std::min_element(scaledMaps_.begin(), scaledMaps_.end(),
                                   [](const auto& l, const auto& r) { return l->lastUsed < r->lastUsed; });
    // The pictures blended through it go with it.
    const ScaledMap* gone = oldest->get();
    scaledPictures_.erase(std::remove_if(scaledPictures_.begin(), scaledPictures_.end(),
                                         [gone](const ScaledPicture& p) { return p.map == gone; }),
                          scaledPictures_.end());
    scaledMaps_.erase(oldest);
  }
  m->lastUsed = frame_;
  scaledMaps_.push_back(std::move(m));
  return scaledMaps_.back().get();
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
  CachedTexture* t = shapeTexture(s, w, h, designScale, rgb);
  bool tinted = t != nullptr && rgb != 0xffffff;
  if (!t && rgb != 0xffffff) t = shapeTexture(s, w, h, designScale, 0xffffff);
  if (!t || warming_) return;
  if (t->direct) {
    if (tinted) drawRoundedDirect(s, w, h, designScale, rgb, x, y, 255, 255, 255, to8(tint.a));
    else drawRoundedDirect(s, w, h, designScale, 0xffffff, x, y, to8(tint.r), to8(tint.g), to8(tint.b), to8(tint.a));
    return;
  }
  if (tinted) blitSurface(*t, x, y, 255, 255, 255, to8(tint.a));
  else blitSurface(*t, x, y, to8(tint.r), to8(tint.g), to8(tint.b), to8(tint.a));
}

namespace {

// Whether SDL's software renderer would take two triangles in a row of this batch as one upright
// rectangle (two shared corners, two distinct x and two distinct y among the four corners) and draw
// it as a rectangle copy instead of triangles.
bool sdlTakesAsRectangle(const std::vector<SDL_Vertex>& v) {
  for (std::size_t i = 3; i + 2 < v.size(); i += 3) {
    SDL_FPoint pts[6];
    for (int k = 0; k < 6; ++k) pts[k] = v[i - 3 + std::size_t(k)].position;
    int shared = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = 3; b < 6; ++b) shared += pts[a].x == pts[b].x && pts[a].y == pts[b].y;
    if (shared < 2) continue;
    float xs[2], ys[2];
    int nx = 0, ny = 0;
    bool upright = true;
    for (auto& p : pts) {
      if (std::find(xs, xs + nx, p.x) == xs + nx) {
        if (nx == 2) upright = false;
        else xs[nx++] = p.x;
      }
      if (std::find(ys, ys + ny, p.y) == ys + ny) {
        if (ny == 2) upright = false;
        else ys[ny++] = p.y;
      }
    }
    if (upright) return true;
  }
  return false;
}

}  // namespace

void Renderer::drawTriangles(const std::vector<Vertex2D>& vertices, const Texture* texture) {
  if (vertices.empty()) return;
  std::vector<SDL_Vertex> v;
  v.reserve(vertices.size());
  bool own = !texture || texture->format() == Texture::Format::RGBA32;
  for (auto& p : vertices) {
    v.push_back(SDL_Vertex{SDL_FPoint{p.position.x, float(height_) - p.position.y},
                           SDL_Color{to8(p.color.r), to8(p.color.g), to8(p.color.b), to8(p.color.a)},
                           SDL_FPoint{p.uv.x, p.uv.y}});
    const SDL_Vertex& q = v.back();
    // Corners far outside any screen (or not numbers) stay with SDL.
    if (!(std::fabs(q.position.x) < 1e8f && std::fabs(q.position.y) < 1e8f)) own = false;
  }
  // SDL's copy of the texture, made only when SDL draws with it.
  auto sdlTex = [&] { return texture ? static_cast<SDL_Texture*>(sdlTexture(*texture)) : nullptr; };
  if (!own || v.size() % 3 != 0 || sdlTakesAsRectangle(v)) {
    SDL_Texture* t = sdlTex();
    if (!texture || t) SDL_RenderGeometry(R(renderer_), t, v.data(), int(v.size()), nullptr, 0);
    return;
  }
  // Our own rasteriser, straight into the screen: SDL's queued drawing lands first.
  SDL_RenderFlush(R(renderer_));
  raster::Target target{reinterpret_cast<std::uint32_t*>(screen_->pixels()), screen_->pitch() / 4, width_, height_,
                        clip_.x, clip_.y, clip_.w, clip_.h};
  raster::Source source;
  if (texture) {
    source = raster::Source{reinterpret_cast<const std::uint32_t*>(texture->pixels()), texture->pitch() / 4,
                            texture->width(), texture->height()};
  }
  for (std::size_t i = 0; i < v.size(); i += 3) {
    raster::Corner c[3];
    for (int k = 0; k < 3; ++k) {
      const SDL_Vertex& q = v[i + std::size_t(k)];
      c[k].x = int(q.position.x);
      c[k].y = int(q.position.y);
      if (texture) {
        c[k].u = int(q.tex_coord.x * float(texture->width()));
        c[k].v = int(q.tex_coord.y * float(texture->height()));
      }
      c[k].r = q.color.r, c[k].g = q.color.g, c[k].b = q.color.b, c[k].a = q.color.a;
    }
    if (!raster::drawTriangle(target, texture ? &source : nullptr, c[0], c[1], c[2])) {
      SDL_Texture* t = sdlTex();
      if (texture && !t) continue;
      SDL_RenderGeometry(R(renderer_), t, &v[i], 3, nullptr, 0);
      SDL_RenderFlush(R(renderer_));
    }
  }
}

std::shared_ptr<Texture> Renderer::readRgb24(const Rect& r) const {
  int w = int(r.w), h = int(r.h);
  auto out = std::make_shared<Texture>(w, h, Texture::Format::RGB24);
  SDL_Rect src{int(r.x), int(float(height_) - (r.y + r.h)), w, h};
  SDL_RenderFlush(R(renderer_));
  // The buffer is exactly the rectangle read.
  if (SDL_RenderReadPixels(R(renderer_), &src, SDL_PIXELFORMAT_RGB24, out->pixels(), out->pitch()) != 0) {
    log::error(std::string("screen read-back failed: ") + SDL_GetError());
  }
  return out;
}

void Renderer::copyFrom(const Texture& t, const std::optional<Rect>& area) {
  SDL_RenderFlush(R(renderer_));
  auto* src = static_cast<SDL_Surface*>(t.surface());
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  if (!area) {
    SDL_BlitSurface(src, nullptr, static_cast<SDL_Surface*>(screen_->surface()), nullptr);
    return;
  }
  // The whole pixels that cover the area (bottom-left origin), as blendFrom takes them.
  int x0 = std::max(0, int(std::floor(area->x))), y1 = std::min(height_, int(std::ceil(area->y + area->h)));
  int x1 = std::min(width_, int(std::ceil(area->x + area->w))), y0 = std::max(0, int(std::floor(area->y)));
  if (x1 <= x0 || y1 <= y0) return;
  SDL_Rect r{x0, height_ - y1, x1 - x0, y1 - y0};
  SDL_Rect to = r;
  SDL_BlitSurface(src, &r, static_cast<SDL_Surface*>(screen_->surface()), &to);
}

void blendPixels(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
                 std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA) {
  const bool modColour = modR != 255 || modG != 255 || modB != 255, modAlpha = modA != 255;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* in = src + std::size_t(y) * std::size_t(srcPitch);
    std::uint32_t* out = dst + std::size_t(y) * std::size_t(dstPitch);
    if (!modColour && !modAlpha) {
      // The per-pixel alpha blitter: opaque texels copied, clear ones skipped, the others blended
      // with shifts by 8 (the alpha channel weighted by 255). Written without branches (every
      // pixel blended, then the texel or the old pixel chosen), so that it runs in vector lanes.
      for (int x = 0; x < w; ++x) {
        const std::uint32_t s = in[x], a = s >> 24;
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
      const std::uint32_t s = in[x], d = out[x];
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

void Renderer::scaleFrom(const Texture& t) {
  SDL_RenderFlush(R(renderer_));
  const int tw = t.width(), th = t.height();
  if (tw <= 0 || th <= 0) return;
  const PixelRect a = clipped(PixelRect{0, 0, width_, height_});
  if (a.w <= 0 || a.h <= 0) return;
  std::vector<int> column(std::size_t(a.w));
  for (int x = 0; x < a.w; ++x) column[std::size_t(x)] = std::min(tw - 1, int(std::int64_t(a.x + x) * tw / width_));
  auto* dst = static_cast<std::uint8_t*>(screen_->pixels());
  const int dp = screen_->pitch(), sp = t.pitch();
  const auto* src = t.pixels();
  int lastSy = -1;
  const std::uint32_t* lastRow = nullptr;
  for (int y = a.y; y < a.y + a.h; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * std::size_t(dp)) + a.x;
    const int sy = std::min(th - 1, int(std::int64_t(y) * th / height_));
    if (sy == lastSy && lastRow) {
      std::copy(lastRow, lastRow + a.w, out);  // the row above took the same texels
    } else {
      const auto* in = reinterpret_cast<const std::uint32_t*>(src + std::size_t(sy) * std::size_t(sp));
      for (int x = 0; x < a.w; ++x) out[x] = in[column[std::size_t(x)]];
    }
    lastSy = sy;
    lastRow = out;
  }
}

void Renderer::blendFrom(const Texture& t, const Color& c, const std::optional<Rect>& area) {
  SDL_RenderFlush(R(renderer_));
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

void Renderer::flush() { SDL_RenderFlush(R(renderer_)); }

void Renderer::endFrame() {
  SDL_RenderFlush(R(renderer_));
  // Every text on screen is drawn in a drawn frame (dirty rectangles only clip), so a text not used
  // in it is not on screen: those go, least recently drawn first, while the texts are over budget.
  if (drew_) {
    while (textBytes_ > textCacheBudget()) {
      auto oldest = textCache_.end();
      for (auto it = textCache_.begin(); it != textCache_.end(); ++it)
        if (it->second.lastUsed < frame_ && (oldest == textCache_.end() || it->second.lastUsed < oldest->second.lastUsed))
          oldest = it;
      if (oldest == textCache_.end()) break;  // all on screen
      dropText(oldest);
    }
  }
  drew_ = false;
  ++frame_;
  // A deleted texture's copy goes at once: each visit of a screen loads its pictures anew, and
  // their copies would otherwise pile up until the time-based pruning below.
  for (auto it = pictureCache_.begin(); it != pictureCache_.end();) {
    if (!Texture::alive(it->first)) {
      SDL_DestroyTexture(static_cast<SDL_Texture*>(it->second.texture));
      it = pictureCache_.erase(it);
    } else {
      ++it;
    }
  }
  scaledPictures_.erase(std::remove_if(scaledPictures_.begin(), scaledPictures_.end(),
                                      [this](const ScaledPicture& p) {
                                        return frame_ - p.lastUsed > 600 || !Texture::alive(p.uid);
                                      }),
                        scaledPictures_.end());
  for (auto m = scaledMaps_.begin(); m != scaledMaps_.end();) {
    if (frame_ - (*m)->lastUsed <= 600) {
      ++m;
      continue;
    }
    const ScaledMap* gone = m->get();
    scaledPictures_.erase(std::remove_if(scaledPictures_.begin(), scaledPictures_.end(),
                                         [gone](const ScaledPicture& p) { return p.map == gone; }),
                          scaledPictures_.end());
    m = scaledMaps_.erase(m);
  }
  if (frame_ % 600 != 0) return;
  auto prune = [this](auto& cache) {
    for (auto it = cache.begin(); it != cache.end();) {
      if (frame_ - it->second.lastUsed > 600) {
        release(it->second);
        it = cache.erase(it);
      } else {
        ++it;
      }
    }
  };
  for (auto it = textCache_.begin(); it != textCache_.end();) {
    auto next = std::next(it);
    if (frame_ - it->second.lastUsed > 600) dropText(it);
    it = next;
  }
  prune(shapeCache_);
  tintVariants_.clear();
  for (auto& [key, cached] : shapeCache_)
    if (std::count(key.begin(), key.end(), '\x1f') == 2) ++tintVariants_[key.substr(0, key.rfind('\x1f'))];
  prune(pictureCache_);
}

void Renderer::dropText(std::map<std::string, CachedTexture>::iterator it) {
  release(it->second);
  textBytes_ -= std::size_t(it->second.w) * std::size_t(it->second.h) * 4;
  textCache_.erase(it);
}

}  // namespace platform
