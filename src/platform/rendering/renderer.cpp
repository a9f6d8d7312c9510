// The renderer: its screen surface, clips, fills, triangles, copies of the screen and the caches' upkeep.
#include "platform/rendering/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/rendering/renderer_internal.h"
#include "platform/rendering/triangles.h"

namespace platform {
using render_detail::to8;

Renderer::Renderer(int width, int height, std::filesystem::path fontDir)
    : width_(width), height_(height), fontDir_(std::move(fontDir)) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    log::error(std::string("text output unavailable: ") + TTF_GetError());
    fontsOk_ = false;
  }
  screen_ = std::make_unique<Texture>(width, height, Texture::Format::RGBA32);
  renderer_.reset(SDL_CreateSoftwareRenderer(screen_->surface()));
  if (!renderer_) throw std::runtime_error(std::string("cannot create the renderer: ") + SDL_GetError());
  SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
  clip_ = PixelRect{0, 0, width_, height_};
}

// The holders free the caches, the fonts, the renderer and the screen, in that order.
Renderer::~Renderer() = default;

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
    SDL_RenderSetClipRect(renderer_.get(), nullptr);
    clip_ = PixelRect{0, 0, width_, height_};
    return;
  }
  // Whole pixels covering the rectangle.
  int x0 = int(std::floor(r->x)), y0 = int(std::floor(r->y));
  int x1 = int(std::ceil(r->x + r->w)), y1 = int(std::ceil(r->y + r->h));
  SDL_Rect c{x0, height_ - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  if (c.w == 0 || c.h == 0) c = SDL_Rect{0, 0, 0, 0};
  SDL_RenderSetClipRect(renderer_.get(), &c);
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
  auto sdlTex = [&] { return texture ? sdlTexture(*texture) : nullptr; };
  if (!own || v.size() % 3 != 0 || sdlTakesAsRectangle(v)) {
    SDL_Texture* t = sdlTex();
    if (!texture || t) SDL_RenderGeometry(renderer_.get(), t, v.data(), int(v.size()), nullptr, 0);
    return;
  }
  // Our own rasteriser, straight into the screen: SDL's queued drawing lands first.
  SDL_RenderFlush(renderer_.get());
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
      SDL_RenderGeometry(renderer_.get(), t, &v[i], 3, nullptr, 0);
      SDL_RenderFlush(renderer_.get());
    }
  }
}

std::shared_ptr<Texture> Renderer::readRgb24(const Rect& r) const {
  int w = int(r.w), h = int(r.h);
  auto out = std::make_shared<Texture>(w, h, Texture::Format::RGB24);
  SDL_Rect src{int(r.x), int(float(height_) - (r.y + r.h)), w, h};
  SDL_RenderFlush(renderer_.get());
  // The buffer is exactly the rectangle read.
  if (SDL_RenderReadPixels(renderer_.get(), &src, SDL_PIXELFORMAT_RGB24, out->pixels(), out->pitch()) != 0) {
    log::error(std::string("screen read-back failed: ") + SDL_GetError());
  }
  return out;
}

void Renderer::copyFrom(const Texture& t, const std::optional<Rect>& area) {
  SDL_RenderFlush(renderer_.get());
  SDL_Surface* src = t.surface();
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  if (!area) {
    SDL_BlitSurface(src, nullptr, screen_->surface(), nullptr);
    return;
  }
  // The whole pixels that cover the area (bottom-left origin), as blendFrom takes them.
  int x0 = std::max(0, int(std::floor(area->x))), y1 = std::min(height_, int(std::ceil(area->y + area->h)));
  int x1 = std::min(width_, int(std::ceil(area->x + area->w))), y0 = std::max(0, int(std::floor(area->y)));
  if (x1 <= x0 || y1 <= y0) return;
  SDL_Rect r{x0, height_ - y1, x1 - x0, y1 - y0};
  SDL_Rect to = r;
  SDL_BlitSurface(src, &r, screen_->surface(), &to);
}

namespace {
struct PixelSpan {
  int x = 0, top = 0, w = 0, h = 0;
};
PixelSpan spanOf(const Rect& a, int width, int height) {
  const int x0 = std::max(0, int(std::floor(a.x))), x1 = std::min(width, int(std::ceil(a.x + a.w)));
  const int y0 = std::max(0, int(std::floor(a.y))), y1 = std::min(height, int(std::ceil(a.y + a.h)));
  if (x1 <= x0 || y1 <= y0) return {};
  return PixelSpan{x0, height - y1, x1 - x0, y1 - y0};
}
}  // namespace

void Renderer::takePixels(const Rect& area, std::vector<std::uint32_t>& out) {
  SDL_RenderFlush(renderer_.get());
  const PixelSpan s = spanOf(area, width_, height_);
  out.resize(std::size_t(s.w) * std::size_t(s.h));
  const auto* src = static_cast<const std::uint8_t*>(screen_->pixels());
  for (int y = 0; y < s.h; ++y)
    std::memcpy(out.data() + std::size_t(y) * std::size_t(s.w),
                src + std::size_t(s.top + y) * std::size_t(screen_->pitch()) + std::size_t(s.x) * 4, std::size_t(s.w) * 4);
}

void Renderer::putPixels(const Rect& area, const std::vector<std::uint32_t>& in) {
  const PixelSpan s = spanOf(area, width_, height_);
  if (in.size() != std::size_t(s.w) * std::size_t(s.h)) return;
  putPixels(area, in.data(), s.w);
}

void Renderer::putPixels(const Rect& area, const std::uint32_t* in, int inPitch) {
  SDL_RenderFlush(renderer_.get());
  const PixelSpan s = spanOf(area, width_, height_);
  auto* dst = static_cast<std::uint8_t*>(screen_->pixels());
  for (int y = 0; y < s.h; ++y)
    std::memcpy(dst + std::size_t(s.top + y) * std::size_t(screen_->pitch()) + std::size_t(s.x) * 4,
                in + std::size_t(y) * std::size_t(inPitch), std::size_t(s.w) * 4);
  drew_ = true;
}

void Renderer::scaleFrom(const Texture& t) {
  SDL_RenderFlush(renderer_.get());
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

void Renderer::flush() { SDL_RenderFlush(renderer_.get()); }

void Renderer::endFrame() {
  SDL_RenderFlush(renderer_.get());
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
    if (!Texture::alive(it->first)) it = pictureCache_.erase(it);
    else ++it;
  }
  scaledPictures_.erase(std::remove_if(scaledPictures_.begin(), scaledPictures_.end(),
                                      [this](const ScaledPicture& p) {
                                        return frame_ - p.lastUsed > 600 || !Texture::alive(p.uid);
                                      }),
                        scaledPictures_.end());
  // A map whose making stopped (its picture no longer waits to show) holds its surfaces for nothing.
  if (making_ && frame_ - making_->lastStep > 60) making_.reset();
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
  closeIdleFonts();
  if (frame_ % 600 != 0) return;
  auto prune = [this](auto& cache) {
    for (auto it = cache.begin(); it != cache.end();) {
      if (frame_ - it->second.lastUsed > 600) it = cache.erase(it);
      else ++it;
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

}  // namespace platform
