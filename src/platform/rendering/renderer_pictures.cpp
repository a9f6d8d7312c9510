// Pictures: the renderer's copies of loaded pictures, and scaled draws of them blended with our own arithmetic.
#include "platform/rendering/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rendering/renderer_internal.h"

namespace platform {
using render_detail::to8;

SDL_Texture* Renderer::sdlTexture(const Texture& tex) {
  auto it = pictureCache_.find(tex.uid());
  if (it != pictureCache_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture.get();
  }
  SdlTexturePtr t;
  if (tex.format() == Texture::Format::RGB24) {
    // A picture without alpha (the capture) is drawn from an opaque 32-bit copy: the same pixels
    // through SDL's fast scaling blitter instead of its generic per-pixel one. The copy is written
    // straight into the texture, in one pass (SDL's conversion and upload took 20 ms for a screen).
    t.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tex.width(),
                              tex.height()));
    void* out = nullptr;
    int pitch = 0;
    if (t && SDL_LockTexture(t.get(), nullptr, &out, &pitch) == 0) {
      for (int y = 0; y < tex.height(); ++y) {
        const std::uint8_t* in = tex.pixels() + std::size_t(y) * std::size_t(tex.pitch());
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + std::size_t(y) * std::size_t(pitch));
        for (int x = 0; x < tex.width(); ++x, in += 3)
          row[x] = 0xff000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
      }
      SDL_UnlockTexture(t.get());
    } else {
      t.reset();
    }
  } else {
    t.reset(SDL_CreateTextureFromSurface(renderer_.get(), tex.surface()));
  }
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
  return (pictureCache_[tex.uid()] = CachedPicture{std::move(t), frame_}).texture.get();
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
  if (blitOwnPixels(tex, d, to8(c.r), to8(c.g), to8(c.b), to8(c.a))) return;
  SDL_Texture* t = sdlTexture(tex);
  if (!t) return;
  SDL_SetTextureColorMod(t, to8(c.r), to8(c.g), to8(c.b));
  SDL_SetTextureAlphaMod(t, to8(c.a));
  SDL_FRect dst{d[0], d[1], d[2], d[3]};
  SDL_RenderCopyF(renderer_.get(), t, nullptr, &dst);
}

bool Renderer::blitOwnPixels(const Texture& tex, const float dst[4], std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::uint8_t a) {
  // SDL's software renderer copies a texture by blitting the texture's surface: 1:1 when the sizes
  // match, else scaled to the nearest texel, with the texture's modulation and blend mode on that
  // surface and the renderer's clip on the screen's. The picture's own surface holds the same
  // pixels in the same format, so the same blit from it gives the same bytes without a copy of the
  // picture. Only where no other step of SDL's comes in: a nearest-texel texture (a window asks for
  // linear scaling), a rectangle wholly on the screen (SDL scales one reaching off it through an
  // intermediate surface) and a clip that is not empty.
  if (tex.format() != Texture::Format::RGBA32 || pictureCache_.count(tex.uid()) != 0) return false;
  if (const char* hint = SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY)) {
    const std::string q = hint;
    if (q != "0" && q != "nearest") return false;
  }
  SDL_Rect to{int(dst[0]), int(dst[1]), int(dst[2]), int(dst[3])};
  if (to.w <= 0 || to.h <= 0 || to.x < 0 || to.y < 0 || to.x + to.w > width_ || to.y + to.h > height_) return false;
  if (clip_.w <= 0 || clip_.h <= 0) return false;
  SDL_Surface* src = tex.surface();
  if (!src || src->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  SDL_RenderFlush(renderer_.get());  // queued drawing lands first
  Uint8 oldR = 255, oldG = 255, oldB = 255, oldA = 255;
  SDL_BlendMode oldBlend = SDL_BLENDMODE_BLEND;
  SDL_GetSurfaceColorMod(src, &oldR, &oldG, &oldB);
  SDL_GetSurfaceAlphaMod(src, &oldA);
  SDL_GetSurfaceBlendMode(src, &oldBlend);
  if ((r & g & b) != 0xff || a != 0xff) SDL_SetSurfaceRLE(src, 0);
  SDL_SetSurfaceColorMod(src, r, g, b);
  SDL_SetSurfaceAlphaMod(src, a);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  SDL_Surface* screen = screen_->surface();
  SDL_Rect oldClip{0, 0, 0, 0};
  SDL_GetClipRect(screen, &oldClip);
  SDL_Rect clip{clip_.x, clip_.y, clip_.w, clip_.h};
  SDL_SetClipRect(screen, &clip);
  SDL_Rect from{0, 0, tex.width(), tex.height()};
  if (to.w == from.w && to.h == from.h) SDL_BlitSurface(src, &from, screen, &to);
  else SDL_BlitScaled(src, &from, screen, &to);
  SDL_SetClipRect(screen, &oldClip);  // as the renderer left it
  SDL_SetSurfaceColorMod(src, oldR, oldG, oldB);
  SDL_SetSurfaceAlphaMod(src, oldA);
  SDL_SetSurfaceBlendMode(src, oldBlend);
  return true;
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
    if (SDL_GetTextureScaleMode(p->second.texture.get(), &mode) != 0) return false;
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
  SDL_RenderFlush(renderer_.get());  // queued drawing lands first
  if (it == scaledPictures_.end()) {
    warmSpent_ = warming_;
    // On a warming frame a large map is made in steps, a frame each; the picture's texels are
    // gathered in the frame after it is made.
    if (warming_ && !findScaledMap(tw, th, dst, clip) && stepScaledMap(tw, th, dst, area)) return true;
    map = scaledMap(tw, th, dst, clip, area);
    if (!map) return false;
    ScaledPicture p;
    p.uid = tex.uid();
    p.map = map;
    const auto* texels = reinterpret_cast<const std::uint32_t*>(tex.pixels());
    const std::size_t tp = std::size_t(tex.pitch() / 4);
    const PixelRect& ma = map->area;
    p.pixels.resize(std::size_t(std::max(ma.w, 0)) * std::size_t(std::max(ma.h, 0)));
    std::uint32_t white = 0x00ffffffu;
    for (int y = 0, k = 0; y < ma.h; ++y)
      for (int x = 0; x < ma.w; ++x, ++k) {
        const std::uint32_t v = map->at(x, y);
        const std::uint32_t px = v ? texels[std::size_t((v >> 12) & 0xfffu) * tp + (v & 0xfffu)] : 0u;
        p.pixels[std::size_t(k)] = px;
        white &= px >> 24 ? px : 0x00ffffffu;
      }
    if ((white & 0x00ffffffu) == 0x00ffffffu) {
      // White where it shows (a pixel of alpha 0 leaves the screen as it is): its alpha is enough.
      p.coverage.resize(p.pixels.size());
      for (std::size_t k = 0; k < p.pixels.size(); ++k) p.coverage[k] = std::uint8_t(p.pixels[k] >> 24);
      std::vector<std::uint32_t>().swap(p.pixels);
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
  std::uint32_t* to = screen + std::size_t(kept.y) * std::size_t(sp) + kept.x;
  // Run by run: a picture of one colour with a shape's alpha (a court area's mask) blends its
  // inside as one colour in vector lanes and skips its clear part; the same bytes as texel by texel.
  if (!it->coverage.empty()) blendCoverageRuns(it->coverage.data(), kept.w, 0xffffffu, to, sp, kept.w, kept.h, r, g, b, a);
  else blendPixelRuns(it->pixels.data(), kept.w, to, sp, kept.w, kept.h, r, g, b, a);
  return true;
}

Renderer::ScaledMap* Renderer::findScaledMap(int tw, int th, const float dst[4], const PixelRect& clip) {
  for (auto& m : scaledMaps_)
    if (m->tw == tw && m->th == th && std::memcmp(m->dst, dst, sizeof m->dst) == 0 && m->clip.x == clip.x &&
        m->clip.y == clip.y && m->clip.w == clip.w && m->clip.h == clip.h)
      return m.get();
  return nullptr;
}

namespace {
// A picture of tw x th whose opaque texels hold their own coordinates (0xffYYYXXX), for `renderer`.
SdlTexturePtr indexPicture(SDL_Renderer* renderer, int tw, int th) {
  SdlTexturePtr index(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th));
  void* out = nullptr;
  int pitch = 0;
  if (!index || SDL_LockTexture(index.get(), nullptr, &out, &pitch) != 0) return nullptr;
  for (int y = 0; y < th; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + std::size_t(y) * std::size_t(pitch));
    for (int x = 0; x < tw; ++x) row[x] = 0xff000000u | (std::uint32_t(y) << 12) | std::uint32_t(x);
  }
  SDL_UnlockTexture(index.get());
  SDL_SetTextureBlendMode(index.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(index.get(), SDL_ScaleModeNearest);
  return index;
}

// The texel SDL put at a pixel of a drawn index picture, or 0 where it drew nothing; false when it
// names no texel of the picture (SDL did not copy texels one to one).
bool texelAt(std::uint32_t drawn, int tw, int th, std::uint32_t& texel) {
  texel = drawn >> 24 == 255 ? drawn : 0u;
  return !texel || (((texel >> 12) & 0xfffu) < std::uint32_t(th) && (texel & 0xfffu) < std::uint32_t(tw));
}
}  // namespace

bool Renderer::stepScaledMap(int tw, int th, const float dst[4], const PixelRect& area) {
  // Only a rectangle wholly on the area drawn (so SDL clips it nowhere, on the screen or on the
  // area's own surface), starting at whole pixels at or right of the screen's edge, and worth it.
  const int x0 = int(dst[0]), y0 = int(dst[1]), w = std::max(int(dst[2]), 1), h = std::max(int(dst[3]), 1);
  if (dst[0] < 0 || dst[1] < 0 || area.x != x0 || area.y != y0 || area.w != w || area.h != h ||
      std::size_t(w) * std::size_t(h) < (std::size_t(1) << 18))
    return false;
  if (making_ && (making_->tw != tw || making_->th != th || std::memcmp(making_->dst, dst, sizeof making_->dst) != 0))
    making_.reset();  // another draw's: this one is the one wanted now
  if (!making_) {
    auto m = std::make_unique<MapInMaking>();
    m->tw = tw;
    m->th = th;
    std::memcpy(m->dst, dst, sizeof m->dst);
    m->area = area;
    making_ = std::move(m);
  }
  MapInMaking& mk = *making_;
  mk.lastStep = frame_;
  if (mk.step == 0) {
    // The area's surface (fresh pixels are 0) with a renderer of its own, and the index picture.
    mk.side = std::make_unique<Texture>(area.w, area.h, Texture::Format::RGBA32);
    mk.sideRenderer.reset(SDL_CreateSoftwareRenderer(mk.side->surface()));
    if (mk.sideRenderer) mk.index = indexPicture(mk.sideRenderer.get(), tw, th);
    if (!mk.index) {
      making_.reset();
      return false;
    }
    mk.step = 1;
    return true;
  }
  if (mk.step == 1) {
    // SDL's draw, moved by whole pixels to the area's corner.
    SDL_FRect f{dst[0] - float(area.x), dst[1] - float(area.y), dst[2], dst[3]};
    SDL_RenderCopyF(mk.sideRenderer.get(), mk.index.get(), nullptr, &f);
    SDL_RenderFlush(mk.sideRenderer.get());
    mk.index.reset();
    mk.step = 2;
    return true;
  }
  auto map = std::make_unique<ScaledMap>();
  map->tw = tw;
  map->th = th;
  std::memcpy(map->dst, dst, sizeof map->dst);
  map->clip = PixelRect{-1, -1, -1, -1};
  map->area = area;
  const auto* side = reinterpret_cast<const std::uint32_t*>(mk.side->pixels());
  const std::size_t sp = std::size_t(mk.side->pitch() / 4);
  bool inside = true;
  std::uint32_t texel = 0;
  for (int y = 0; y < area.h; ++y)
    for (int x = 0; x < area.w; ++x) inside &= texelAt(side[std::size_t(y) * sp + std::size_t(x)], tw, th, texel);
  if (inside) map->takeTexels(side, int(sp));
  making_.reset();
  if (!inside) return false;
  keepScaledMap(std::move(map));
  return true;
}

void Renderer::ScaledMap::takeTexels(const std::uint32_t* pixels, int pitch) {
  // SDL's scaling blitter steps through the picture's columns along a row and through its rows down
  // the rectangle: a pixel's texel is its column's and its row's. Taken from the first pixel of
  // each that names one, and kept so only when every pixel agrees; else pixel by pixel.
  const int w = area.w, h = area.h;
  auto named = [&](int x, int y) {
    const std::uint32_t v = pixels[std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
    return v >> 24 == 255 ? v : 0u;
  };
  std::vector<std::int32_t> cols(std::size_t(w), -1), rows(std::size_t(h), -1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (const std::uint32_t v = named(x, y)) {
        if (cols[std::size_t(x)] < 0) cols[std::size_t(x)] = std::int32_t(v & 0xfffu);
        if (rows[std::size_t(y)] < 0) rows[std::size_t(y)] = std::int32_t((v >> 12) & 0xfffu);
      }
  bool separable = true;
  for (int y = 0; y < h && separable; ++y)
    for (int x = 0; x < w; ++x) {
      const std::int32_t cx = cols[std::size_t(x)], ry = rows[std::size_t(y)];
      const std::uint32_t want = cx < 0 || ry < 0 ? 0u : 0xff000000u | (std::uint32_t(ry) << 12) | std::uint32_t(cx);
      if (named(x, y) != want) {
        separable = false;
        break;
      }
    }
  if (separable) {
    column = std::move(cols);
    row = std::move(rows);
    return;
  }
  texel.resize(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) texel[std::size_t(y) * std::size_t(w) + std::size_t(x)] = named(x, y);
}

Renderer::ScaledMap* Renderer::scaledMap(int tw, int th, const float dst[4], const PixelRect& clip,
                                         const PixelRect& area0) {
  if (ScaledMap* m = findScaledMap(tw, th, dst, clip)) return m;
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
    SdlTexturePtr index = indexPicture(renderer_.get(), tw, th);
    if (!index) return nullptr;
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
    SDL_RenderCopyF(renderer_.get(), index.get(), nullptr, &f);
    SDL_RenderFlush(renderer_.get());
    index.reset();  // only its pixels on the screen were wanted
    // What SDL wrote, read in place (an opaque index names a texel), before the pixels under it
    // are put back.
    std::uint32_t* base = screen + std::size_t(area.y) * std::size_t(sp) + area.x;
    bool inside = true;
    for (int y = 0; y < area.h; ++y) {
      const std::uint32_t* row = base + std::size_t(y) * std::size_t(sp);
      // Every texel named must be one of the picture's: anything else means SDL did not copy
      // texels one to one, and the picture stays with SDL.
      std::uint32_t texel = 0;
      for (int x = 0; x < area.w; ++x) inside &= texelAt(row[x], tw, th, texel);
    }
    if (inside) m->takeTexels(base, sp);
    for (int y = 0; y < area.h; ++y)
      std::copy(under.begin() + std::ptrdiff_t(y) * area.w, under.begin() + std::ptrdiff_t(y + 1) * area.w,
                base + std::size_t(y) * std::size_t(sp));
    if (!inside) return nullptr;
  }
  // A map being made in steps for this draw is no longer needed.
  if (making_ && making_->tw == tw && making_->th == th && std::memcmp(making_->dst, dst, sizeof making_->dst) == 0)
    making_.reset();
  return keepScaledMap(std::move(m));
}

Renderer::ScaledMap* Renderer::keepScaledMap(std::unique_ptr<ScaledMap> m) {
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

void Renderer::dropPictureFormsExcept(const std::vector<std::uint64_t>& keep, std::uint64_t since) {
  auto kept = [&](std::uint64_t uid) { return std::find(keep.begin(), keep.end(), uid) != keep.end(); };
  if (making_ && making_->lastStep < since) making_.reset();
  std::erase_if(scaledPictures_, [&](const ScaledPicture& p) { return !kept(p.uid); });
  std::erase_if(scaledMaps_, [&](const std::unique_ptr<ScaledMap>& m) {
    return m->lastUsed < since && std::none_of(scaledPictures_.begin(), scaledPictures_.end(),
                                               [&](const ScaledPicture& p) { return p.map == m.get(); });
  });
  for (auto it = pictureCache_.begin(); it != pictureCache_.end();) {
    if (!kept(it->first)) it = pictureCache_.erase(it);
    else ++it;
  }
}

std::size_t Renderer::pictureFormBytes() const {
  std::size_t n = 0;
  for (const ScaledPicture& p : scaledPictures_) n += p.pixels.size() * 4 + p.coverage.size();
  for (const auto& m : scaledMaps_) n += m->texel.size() * 4 + (m->column.size() + m->row.size()) * 4;
  for (const auto& [uid, pic] : pictureCache_) {
    int w = 0, h = 0;
    if (pic.texture && SDL_QueryTexture(pic.texture.get(), nullptr, nullptr, &w, &h) == 0) n += std::size_t(w) * std::size_t(h) * 4;
  }
  return n;
}

}  // namespace platform
