// Text: the opened fonts, and each (text, font, size, outline) rasterised once and kept within a budget.
#include "platform/rendering/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "platform/backends/backend.h"
#include "platform/base/log.h"
#include "platform/rendering/renderer_internal.h"

namespace platform {
using render_detail::to8;
namespace {

const char* fontFile(const std::string& name) {
  if (name == "bold") return "DejaVuSans-Bold.ttf";
  if (name == "mono") return "DejaVuSansMono.ttf";
  if (name == "monobold") return "DejaVuSansMono-Bold.ttf";
  return "DejaVuSans.ttf";
}

}  // namespace

// A font file's bytes in memory, once per process: FreeType reads a face's tables and each glyph
// from them instead of through a FILE with a seek and a read per glyph (a new screen's texts paid
// milliseconds of system calls for that). Mapped read-only, so only the pages read count; where
// the backend maps no files (the page, whose files are in memory already) the fonts open as files.
struct Renderer::FontBytes {
  const void* data = nullptr;
  std::size_t size = 0;
  ~FontBytes() { backend::unmapFile(data, size); }
};

std::shared_ptr<const Renderer::FontBytes> Renderer::fontBytes(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const FontBytes>> files;
  std::lock_guard lock(mutex);
  std::weak_ptr<const FontBytes>& slot = files[file.string()];
  if (auto kept = slot.lock()) return kept;
  auto bytes = std::make_shared<FontBytes>();
  bytes->data = backend::mapFile(file.string(), bytes->size);
  if (!bytes->data) return nullptr;
  slot = bytes;
  return bytes;
}

TTF_Font* Renderer::openFont(const std::filesystem::path& file, int px) {
  if (auto bytes = fontBytes(file)) {
    if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data, int(bytes->size))) {
      if (TTF_Font* f = TTF_OpenFontRW(rw, 1, px)) {
        if (std::find(fontFiles_.begin(), fontFiles_.end(), bytes) == fontFiles_.end()) fontFiles_.push_back(bytes);
        return f;
      }
    }
  }
  return TTF_OpenFont(file.c_str(), px);
}

TTF_Font* Renderer::font(const std::string& name, int px, int outline) {
  if (!fontsOk_) return nullptr;
  auto key = std::make_tuple(name, px, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    it->second.lastUsed = frame_;
    return it->second.font.get();
  }
  std::filesystem::path file = fontDir_ / fontFile(name);
  TtfFontPtr f(openFont(file, px));
  if (!f) {
    // Fall back to the regular face, then give up on text with one message.
    f.reset(openFont(fontDir_ / "DejaVuSans.ttf", px));
    if (!f && !warnedFont_) {
      log::error("no font found in " + fontDir_.string() + ": texts are not drawn (" + TTF_GetError() + ")");
      warnedFont_ = true;
    }
  }
  // An outline is a setting of the opened face: each width has its own.
  if (f && outline > 0) TTF_SetFontOutline(f.get(), outline);
  if (f && outline == 0) lineHeights_[{name, px}] = TTF_FontHeight(f.get());
  return (fonts_[key] = OpenFont{std::move(f), frame_}).font.get();
}

int Renderer::lineHeight(const std::string& name, int px) {
  if (auto it = lineHeights_.find({name, px}); it != lineHeights_.end()) return it->second;
  TTF_Font* f = font(name, px);
  return f ? TTF_FontHeight(f) : -1;
}

void Renderer::closeIdleFonts() {
  // One a frame: closing a face costs tens of microseconds, and a screen left behind has dozens.
  for (auto it = fonts_.begin(); it != fonts_.end(); ++it)
    if (it->second.font && frame_ - it->second.lastUsed > kFontIdleFrames) {
      fonts_.erase(it);
      return;
    }
}

Vec2 Renderer::measureText(const std::string& text, const std::string& fontName, float pixelSize) {
  int px = std::max(1, int(std::lround(pixelSize)));
  TTF_Font* f = font(fontName, px);
  if (!f || text.empty()) return {0, 0};
  int w = 0, h = 0;
  TTF_SizeUTF8(f, text.c_str(), &w, &h);
  return {float(w), float(h)};
}

std::string Renderer::textKey(const std::string& text, const std::string& fontName, int px, int outline) {
  return fontName + "\x1f" + std::to_string(px) + (outline > 0 ? "\x1eo" + std::to_string(outline) : "") + "\x1f" + text;
}

Renderer::CachedSurface* Renderer::textTexture(const std::string& text, const std::string& fontName, int px, int outline) {
  std::string key = textKey(text, fontName, px, outline);
  if (auto it = textCache_.find(key); it != textCache_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  TTF_Font* f = font(fontName, px, outline);
  if (!f) return nullptr;
  SdlSurfacePtr s(text.find('\n') == std::string::npos
                      ? TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})
                      : TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, 0));
  if (!s) return nullptr;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    s.reset(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!s) return nullptr;
  }
  const int w = s->w, h = s->h;
  ++textsRasterised_;
  CachedSurface kept{std::move(s), w, h, frame_, false, {}, 0xffffff, nullptr};
  keepAsCoverage(kept);
  textBytes_ += kept.bytes();
  return &(textCache_[key] = std::move(kept));
}

void Renderer::drawText(const std::string& text, const std::string& fontName, float pixelSize, const Rect& r,
                        TextAlign align, const Color& c, float outlinePx, const Color& outlineColor) {
  if (!warming_) drew_ = true;
  if (text.empty() || c.a <= 0 || pixelSize < 1) return;
  int px = int(std::lround(pixelSize));
  int outline = outlineColor.a > 0 ? int(std::lround(outlinePx)) : 0;
  if (!warming_ && textOutsideClip(text, fontName, pixelSize, r, outline)) return;
  CachedSurface* t = textTexture(text, fontName, px);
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
    if (CachedSurface* o = textTexture(text, fontName, px, outline))
      blitSurface(*o, dx - outline, dy - outline, to8(outlineColor.r), to8(outlineColor.g), to8(outlineColor.b),
                  to8(outlineColor.a * c.a));
  }
  blitSurface(*t, dx, dy, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
}

bool Renderer::textOutsideClip(const std::string& text, const std::string& fontName, float pixelSize, const Rect& r,
                               int outline) {
  if (text.find('\n') != std::string::npos) return false;
  const int px = int(std::lround(pixelSize));
  const int height = lineHeight(fontName, px);
  if (height < 0) return false;
  // A line is as tall as the font's height with its outline, centred on the rectangle, and stays
  // within the rectangle's width when it has one (shrunk to fit).
  const float half = float(height) * 0.5f + float(outline) + 2.0f;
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
    if (it == textCache_.end()) return static_cast<CachedSurface*>(nullptr);
    it->second.lastUsed = frame_;
    return &it->second;
  };
  if (CachedSurface* t = touch(px, 0); t && sized && float(t->w) + 2.0f * float(outline) > r.w) {
    const float k = r.w / (float(t->w) + 2.0f * float(outline));
    const int px2 = std::max(1, int(std::floor(pixelSize * k)));
    touch(px2, 0);
    if (outline > 0) touch(px2, int(std::lround(float(outline) * k)));
  } else if (outline > 0) {
    touch(px, outline);
  }
  return true;
}

void Renderer::keepAsCoverage(CachedSurface& c) {
  // Texts are drawn in white, and most shapes in one colour: every pixel that shows has that colour
  // and only its alpha tells (one of alpha 0 leaves the screen as it is, whatever its colour).
  // Pixels of more than one colour (a shape with a border, another build of SDL_ttf) stay 32-bit.
  const SDL_Surface* s = c.surface.get();
  if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888 || c.w <= 0 || c.h <= 0) return;
  auto row = [s](int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                  std::size_t(y) * std::size_t(s->pitch));
  };
  std::uint32_t rgb = 0xffffffu;  // the first shown pixel's
  for (int y = 0, found = 0; y < c.h && !found; ++y)
    for (int x = 0; x < c.w; ++x)
      if (row(y)[x] >> 24) {
        rgb = row(y)[x] & 0x00ffffffu;
        found = 1;
        break;
      }
  std::vector<std::uint8_t> alpha(std::size_t(c.w) * std::size_t(c.h));
  std::uint32_t other = 0;  // any colour bit a shown pixel has apart from rgb's
  for (int y = 0; y < c.h; ++y) {
    const std::uint32_t* in = row(y);
    std::uint8_t* out = alpha.data() + std::size_t(y) * std::size_t(c.w);
    // Without a branch, so that it runs in vector lanes (a new text every frame of a clock below a
    // minute passes through here).
    for (int x = 0; x < c.w; ++x) {
      const std::uint32_t v = in[x], a = v >> 24;
      out[x] = std::uint8_t(a);
      other |= (a ? v ^ rgb : 0u) & 0x00ffffffu;
    }
  }
  if (other) return;
  c.coverage = std::move(alpha);
  c.coverageRgb = rgb;
  c.surface.reset();
}

void Renderer::dropText(std::map<std::string, CachedSurface>::iterator it) {
  textBytes_ -= it->second.bytes();
  textCache_.erase(it);
}

}  // namespace platform
