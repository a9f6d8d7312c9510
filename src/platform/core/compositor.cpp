// The frame on screen: what changed (the areas to redraw), drawing the world and the UI into the
// screen, the GUI pass over it, the overlays over that, and the frame as the presenters and
// captures take it. The frame's order itself is runFrame's, in engine.cpp.
#include "platform/core/compositor.h"

#include <algorithm>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/rendering/renderer.h"

namespace platform {

// Strip by strip between the rectangles' edges: the spans covered in each, joined with the same
// span in the strip below.
std::vector<Rect> disjointPixelRects(const std::vector<Rect>& rects, const Rect& bounds) {
  std::vector<Rect> in;
  std::vector<float> ys;
  for (const Rect& r : rects) {
    if (r.empty()) continue;
    const float x0 = std::max(bounds.x, std::floor(r.x)), x1 = std::min(bounds.x + bounds.w, std::ceil(r.x + r.w));
    const float y0 = std::max(bounds.y, std::floor(r.y)), y1 = std::min(bounds.y + bounds.h, std::ceil(r.y + r.h));
    if (x1 <= x0 || y1 <= y0) continue;
    in.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
    ys.push_back(y0);
    ys.push_back(y1);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Rect> out;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const float y0 = ys[i], y1 = ys[i + 1];
    std::vector<std::pair<float, float>> spans;
    for (const Rect& r : in)
      if (r.y <= y0 && r.y + r.h >= y1) spans.emplace_back(r.x, r.x + r.w);
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 0; k < spans.size();) {
      float a = spans[k].first, b = spans[k].second;
      for (++k; k < spans.size() && spans[k].first <= b; ++k) b = std::max(b, spans[k].second);
      bool joined = false;
      for (Rect& o : out)
        if (o.x == a && o.x + o.w == b && o.y + o.h == y0) {
          o.h += y1 - y0;
          joined = true;
          break;
        }
      if (!joined) out.push_back(Rect{a, y0, b - a, y1 - y0});
    }
  }
  return out;
}

Compositor::Compositor(Engine& engine) : engine_(engine) {}
Compositor::~Compositor() = default;

void Compositor::setRenderer(std::unique_ptr<Renderer> renderer) {
  renderer_ = std::move(renderer);
}

void Compositor::setPolicy(const PresentationPolicy& policy) {
  // Where the frame draws a dimmer changes: the frame drawn so far does not count.
  if (policy.presenterDrawsDimmers != policy_.presenterDrawsDimmers) markDirty();
  if (policy.presenterLaysPulse != policy_.presenterLaysPulse) markDirty();
  policy_ = policy;
  policy_.movingWorldScale = std::clamp(policy.movingWorldScale, 0.25f, 1.0f);
}

int Compositor::screenWidth() const { return engine_.screenWidth(); }
int Compositor::screenHeight() const { return engine_.screenHeight(); }

// --- what changed

std::optional<Rect> Compositor::subtreeBounds(const SceneObject& obj) const {
  auto r = engine_.screenRect(obj);
  if (!r) return std::nullopt;
  float x0 = r->x, y0 = r->y, x1 = r->x + r->w, y1 = r->y + r->h;
  if (auto* t = obj.getComponent<Text>()) {
    // Text may stand out of its rectangle: as tall as its font's line (DejaVu's is 1.17 em; 1.25 em
    // leaves room) and its outline, as wide as the screen when unsized.
    float k = engine_.design().scale();
    for (const SceneObject* o = &obj; o; o = o->parent()) k *= std::fabs(o->localScale().y);
    float h = (t->fontSize + 2 * t->outline.width) * k * 1.25f;
    float cy = (y0 + y1) * 0.5f;
    y0 = std::min(y0, cy - h * 0.5f);
    y1 = std::max(y1, cy + h * 0.5f);
    if (r->w <= 0) {
      x0 = 0;
      x1 = float(screenWidth());
    }
  }
  if (auto* img = obj.getComponent<Image>(); img && img->outline.width > 0) {
    float k = engine_.design().scale();
    for (const SceneObject* o = &obj; o; o = o->parent()) k *= std::fabs(o->localScale().y);
    float grow = img->outline.width * k + 1;
    x0 -= grow;
    y0 -= grow;
    x1 += grow;
    y1 += grow;
  }
  if (auto* img = obj.getComponent<Image>(); img && img->fillScreen)
    return mayLayDimmer(obj) ? dimmerHole(obj) : Rect{0, 0, float(screenWidth()), float(screenHeight())};
  bool any = r->w > 0 || r->h > 0 || obj.getComponent<Graphic>();
  // A window that a dimmer the presenter may lay fills draws no more than its children do.
  if (any && !obj.getComponent<Graphic>() &&
      std::any_of(obj.children().begin(), obj.children().end(), [&](auto& c) { return mayLayDimmer(*c); }))
    any = false;
  for (auto& c : obj.children()) {
    // A dimmer the presenter may lay: it and what comes after it draw within its hole.
    const bool dimmer = mayLayDimmer(*c);
    auto cr = dimmer ? std::optional<Rect>(dimmerHole(*c)) : subtreeBounds(*c);
    if (dimmer && cr->empty()) break;
    if (!cr) continue;
    if (!any) {
      x0 = cr->x, y0 = cr->y, x1 = cr->x + cr->w, y1 = cr->y + cr->h;
      any = true;
    } else {
      x0 = std::min(x0, cr->x);
      y0 = std::min(y0, cr->y);
      x1 = std::max(x1, cr->x + cr->w);
      y1 = std::max(y1, cr->y + cr->h);
    }
    if (dimmer) break;
  }
  if (!any) return Rect{0, 0, 0, 0};
  // One pixel of margin for anti-aliased edges and rounding.
  return Rect{x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2};
}

std::optional<Rect> Compositor::worldBounds(const SceneObject& obj) const {
  if (!renderer_) return std::nullopt;
  // The meshes below the object, as drawWorld places them; a camera or a world sprite among them
  // changes the whole picture.
  std::vector<const MeshRenderer*> meshes;
  bool whole = false;
  std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
    for (auto& c : o.components()) {
      if (c->destroyed()) continue;
      if (dynamic_cast<const Camera*>(c.get()) || dynamic_cast<const SpriteRenderer*>(c.get())) whole = true;
      if (auto* m = dynamic_cast<const MeshRenderer*>(c.get())) meshes.push_back(m);
    }
    for (auto& ch : o.children()) walk(*ch);
  };
  walk(obj);
  if (whole) return std::nullopt;
  const int W = screenWidth(), H = screenHeight();
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  auto cams = engine_.findComponents<Camera>();
  for (const MeshRenderer* mr : meshes) {
    Vec3 lo(1e30f), hi(-1e30f);
    for (auto& part : mr->mesh.parts)
      for (auto& v : part.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
      }
    if (lo.x > hi.x) continue;
    const Vec3 op = mr->object().worldPosition();
    const glm::quat oq = mr->object().worldRotation();
    const Vec3 os = mr->object().localScale();
    for (Camera* cam : cams) {
      if (!cam->object().activeInHierarchy()) continue;
      for (int k = 0; k < 8; ++k) {
        Vec3 corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
        Vec3 s = cam->worldToScreen(op + oq * (os * corner), W, H);
        if (s.z <= cam->nearClip) return std::nullopt;  // reaches behind the camera
        x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
      }
    }
  }
  if (x0 > x1) return Rect{0, 0, 0, 0};  // nothing drawn
  // Two pixels of margin for the rasteriser's rounding.
  return Rect{x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4};
}

void Compositor::markChanged(const SceneObject& obj) {
  const bool visible = obj.destroyed() || obj.activeInHierarchy();
  if (dirty_) return;
  if (obj.destroyed()) {
    dirty_ = true;
    dirtyByOther_ = true;
    return;
  }
  auto r = subtreeBounds(obj);
  const bool inWorld = !r;
  if (!r) r = worldBounds(obj);  // not on a canvas: where its meshes are on screen
  if (!r) {
    dirty_ = true;
    dirtyByWorld_ = true;  // a camera or the world's picture moved
    return;
  }
  // A world object's change no longer reaches the kept tiles once its meshes are movers.
  const bool mover = inWorld && noteWorldMovers(obj);
  if (r->w <= 0 || r->h <= 0) return;
  dirtyRects_.push_back(*r);
  if (inWorld && !mover) worldRects_.push_back(*r);
  if (visible) visibleRects_.push_back(*r);
  if (dirtyRects_.size() > 64) dirty_ = dirtyByOther_ = true;
}

void Compositor::markTextChanged(const Text& text, const std::string& before) {
  const SceneObject& obj = text.object();
  const std::string& now = text.text();
  std::size_t same = 0;
  while (same < now.size() && same < before.size() && now[same] == before[same]) ++same;
  while (same > 0 && same < now.size() && (static_cast<unsigned char>(now[same]) & 0xC0u) == 0x80u) --same;
  auto r = dirty_ || !renderer_ || same == 0 || now.size() != before.size() || !obj.children().empty() ||
                   !obj.activeInHierarchy()
               ? std::nullopt
               : engine_.screenRect(obj);
  auto whole = r ? subtreeBounds(obj) : std::nullopt;
  if (!r || !whole || r->w <= 0) {
    markChanged(obj);
    return;
  }
  // Placed as drawText places it: the same width keeps every glyph before the change in place.
  float k = engine_.design().scale();
  for (const SceneObject* o = &obj; o; o = o->parent()) k *= std::fabs(o->localScale().y);
  const float px = text.fontSize * k;
  const float outline = text.outline.color.a > 0 ? std::round(text.outline.width * k) : 0.0f;
  const float w = renderer_->measureText(now, text.font, px).x;
  if (w <= 0 || w != renderer_->measureText(before, text.font, px).x || w + 2 * outline > r->w) {
    markChanged(obj);
    return;
  }
  float x = r->x + (r->w - w) * 0.5f;
  if (text.align == Text::Align::Left) x = r->x + outline;
  if (text.align == Text::Align::Right) x = r->x + r->w - w - outline;
  // Room for a glyph reaching back over its neighbour, kerning and the outline.
  const float from = x + renderer_->measureText(now.substr(0, same), text.font, px).x - 0.35f * px - outline - 2;
  const float x0 = std::max(whole->x, std::floor(from));
  const float x1 = std::min(whole->x + whole->w, std::ceil(x + w + outline + 0.35f * px + 2));
  if (x1 <= x0) return;
  dirtyRects_.push_back(Rect{x0, whole->y, x1 - x0, whole->h});
  visibleRects_.push_back(dirtyRects_.back());
  if (dirtyRects_.size() > 64) dirty_ = dirtyByOther_ = true;
}

// --- the frame

void Compositor::beginFrame(std::int64_t frameStartMicros) {
  drewPart_ = false;
  frameStartMicros_ = frameStartMicros;
}

void Compositor::guiDrawTexture(const Rect& r, const Texture* texture) {
  gui_.push_back(GuiCommand{r, guiColor_, texture ? texture->uid() : 0, texture});
}

namespace {
// The areas to redraw: overlapping ones merged; many small ones become their bounding box.
std::vector<Rect> mergedAreas(const std::vector<Rect>& dirty) {
  std::vector<Rect> rects;
  for (Rect r : dirty) {
    bool merged = true;
    while (merged) {
      merged = false;
      for (std::size_t i = 0; i < rects.size(); ++i) {
        Rect& o = rects[i];
        if (r.x <= o.x + o.w && o.x <= r.x + r.w && r.y <= o.y + o.h && o.y <= r.y + r.h) {
          float x0 = std::min(r.x, o.x), y0 = std::min(r.y, o.y);
          float x1 = std::max(r.x + r.w, o.x + o.w), y1 = std::max(r.y + r.h, o.y + o.h);
          r = Rect{x0, y0, x1 - x0, y1 - y0};
          rects.erase(rects.begin() + long(i));
          merged = true;
          break;
        }
      }
    }
    rects.push_back(r);
  }
  if (rects.size() > 6) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto& r : rects) {
      x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
    }
    rects = {Rect{x0, y0, x1 - x0, y1 - y0}};
  }
  return rects;
}
}  // namespace

void Compositor::drawFrame() {
  // The overlays' change is judged after the GUI pass, as the frame's scripts left them.
  overlaysChanged_ = engine_.overlays().changedSinceLastFrame();
  noteSceneForPictures();
  takeDimmer();
  takePulse();
  takeTinted();
  takeWorldChanges();
  // The scene (world and UI) is drawn into the renderer's screen, and only where it changed; the
  // GUI pass goes over a copy of it, so a fade changes no pixel of the scene and costs one pass.
  // A presenter that lays covers itself gets the scene and the cover apart (no pass at all).
  coverDeferred_ = policy_.presenterDrawsCovers && isCover(gui_);
  if (coverDeferred_) {
    cover_ = gui_.front().color;
    gui_.clear();
  }
  bool guiChanged = gui_ != lastGui_;
  drewLastFrame_ = false;
  lastRedrawn_.clear();
  // A world redrawn whole frame after frame (a moving camera) may be drawn at a lower resolution;
  // the first frame after the motion draws it in full again.
  const bool whole = dirty_ || alwaysRedraw_;
  // The first frame of a motion already when only the world's motion asks for a whole redraw.
  const bool worldMotionOnly = dirty_ && dirtyByWorld_ && !dirtyByOther_;
  const bool scaleWorld = renderer_ && policy_.movingWorldScale < 1 && whole && (prevWhole_ || worldMotionOnly) &&
                          !alwaysRedraw_ && !engine_.findComponents<MeshRenderer>().empty();
  // The world sharp again after the motion (with, at most, a few parts of the UI changed).
  const bool sharpen = worldScaled_ && !scaleWorld && !dirty_;
  if (worldScaled_ && !scaleWorld) dirty_ = true;
  prevWhole_ = whole;
  worldScaled_ = scaleWorld;
  // A screen drawn in parts is drawn whole when all of it changed again; one behind a cover is
  // finished at once when the cover goes (a slow device: the fade ended first).
  if (!partsToDraw_.empty() && (dirty_ || alwaysRedraw_)) partsToDraw_.clear();
  std::vector<Rect> partsDrawn;
  if (!partsToDraw_.empty() && partsUnderCover_ && !coverDeferred_) partsDrawn = drawParts(true, false);
  bool partsStarted = false, drewWhole = false;
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  if (renderer_ && (dirty_ || alwaysRedraw_ || !dirtyRects_.empty())) {
    const bool newScreenCovered = coverDeferred_ && cover_.a >= 0.5f && coveredLoad_ != engine_.sceneLoads() && !worldScaled_;
    if (dirty_ && !alwaysRedraw_ && policy_.drawInPartsBudgetMs && (newScreenCovered || sharpen)) {
      // The first drawing of a new screen behind a fade, or the sharp world over its scaled
      // picture: in bands, over the frames to come.
      if (newScreenCovered) coveredLoad_ = engine_.sceneLoads();
      partsUnderCover_ = newScreenCovered;
      partsStarted = true;
      lastBandMicros_ = 0;
      const int bands = 16, H = screenHeight();
      for (int i = 0; i < bands; ++i) {
        const int top = H - H * i / bands, bottom = H - H * (i + 1) / bands;  // from the top down
        partsToDraw_.push_back(Rect{0, float(bottom), float(screenWidth()), float(top - bottom)});
      }
      // What else changed is drawn now (sharp, over the scaled picture), not when its band comes.
      for (const Rect& r : dirtyRects_)
        if (Rect on = r.meet(screen); !on.empty()) lastRedrawn_.push_back(on);
    } else if (dirty_ || alwaysRedraw_) {
      lastRedrawn_.push_back(Rect{0, 0, float(screenWidth()), float(screenHeight())});
    } else {
      for (auto& r : mergedAreas(dirtyRects_))
        if (Rect on = r.meet(screen); !on.empty()) lastRedrawn_.push_back(on);
    }
    const bool over = shownOverFrame();
    if (over) drawShownFrame();
    // Parts of the UI redrawn over a world that did not change take the world from its kept tiles.
    keptWorldOn_ = !dirty_ && !alwaysRedraw_;
    for (const Rect& r : over ? std::vector<Rect>{} : lastRedrawn_) {
      bool full = r.w >= float(screenWidth()) && r.h >= float(screenHeight());
      if (full) screenPartial_ = false;
      drewWhole = drewWhole || full;
      renderer_->setBaseClip(full ? std::nullopt : std::optional<Rect>(r));
      render();
    }
    keptWorldOn_ = false;
    renderer_->setBaseClip(std::nullopt);
    drewLastFrame_ = !lastRedrawn_.empty();
  }
  if (!tintRects_.empty()) {
    if (dirty_ || alwaysRedraw_ || !renderer_) {
      // Drawn whole already (the world's motion asked for it after the tints were taken).
      tinted_.clear();
      tintRects_.clear();
      backdrops_.clear();
    } else {
      const std::vector<Rect> tinted = drawTinted();
      lastRedrawn_.insert(lastRedrawn_.end(), tinted.begin(), tinted.end());
      drewLastFrame_ = drewLastFrame_ || !tinted.empty();
    }
  }
  if (!partsToDraw_.empty()) partsDrawn = drawParts(false, partsStarted);
  if (!partsDrawn.empty()) {
    // Each band is presented as it is drawn, under the opaque cover.
    lastRedrawn_.insert(lastRedrawn_.end(), partsDrawn.begin(), partsDrawn.end());
    drewLastFrame_ = true;
  }
  if (partsFinishedForPicture_) {
    partsFinishedForPicture_ = false;
    lastRedrawn_.assign(1, Rect{0, 0, float(screenWidth()), float(screenHeight())});
    drewLastFrame_ = true;
  }
  dropLeftPictures(drewWhole || partsStarted);
  trackWorldLayer();
  if (renderer_ && (guiChanged || (drewLastFrame_ && !gui_.empty()))) {
    if (!gui_.empty()) composeGui(guiChanged);
    if (guiChanged) lastRedrawn_.assign(1, Rect{0, 0, float(screenWidth()), float(screenHeight())});
    drewLastFrame_ = true;
  }
  dirtyRects_.clear();
  worldRects_.clear();
  shown_.clear();
  visibleRects_.clear();
  lastGui_ = gui_;
  dirty_ = false;
  dirtyByWorld_ = dirtyByOther_ = false;
}

void Compositor::presentFrame() {
  // A cover the presenter lays is presented whenever it changes, even over an unchanged scene.
  const Color coverNow = shownCover();
  bool coverChanged = coverDeferred_ != lastCoverDeferred_ || (coverDeferred_ && !(coverNow == lastCover_)) || dimmerChanged_ || pulseChanged_;
  lastCoverDeferred_ = coverDeferred_;
  lastCover_ = coverNow;
  if (renderer_ && (drewLastFrame_ || overlaysChanged_ || coverChanged)) {
    // New overlays change their part of the presented frame: the whole frame counts as redrawn.
    if (overlaysChanged_) lastRedrawn_.assign(1, Rect{0, 0, float(screenWidth()), float(screenHeight())});
    drewLastFrame_ = true;
    if (presentPending_.size() + lastRedrawn_.size() > 16) presentWhole_ = true;
    if (!presentWhole_) presentPending_.insert(presentPending_.end(), lastRedrawn_.begin(), lastRedrawn_.end());
    if (engine_.onPresent) engine_.onPresent();
  }
  if (renderer_) renderer_->endFrame();
}

// --- drawing and presenting

void Compositor::drawWorld(Renderer& out, int W, int H, float scale, WorldPart part) {
  auto cams = engine_.findComponents<Camera>();
  std::erase_if(cams, [](Camera* c) { return !c->object().activeInHierarchy(); });
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  // The movers alone go over the still world as drawn already: no clear, no sprites.
  auto sprites = part == WorldPart::Movers ? std::vector<SpriteRenderer*>{} : engine_.findComponents<SpriteRenderer>();
  auto meshes = engine_.findComponents<MeshRenderer>();
  if (part != WorldPart::Whole)
    std::erase_if(meshes, [&](MeshRenderer* mr) { return isMover(mr) != (part == WorldPart::Movers); });
  for (Camera* cam : cams) {
    Rect vp = cam->pixelViewport(W, H);
    out.setClip(vp);
    if (cam->clear && part != WorldPart::Movers)
      out.fillRect(vp, themedColor(Color{cam->clearColor.r, cam->clearColor.g, cam->clearColor.b, 1}, theme_));
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](SpriteRenderer* a, SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });
    for (SpriteRenderer* sr : sprites) {
      if (!sr->object().activeInHierarchy() || !sr->sprite()) continue;
      Vec3 p = cam->worldToScreen(sr->object().worldPosition(), W, H);
      float ppu = cam->orthographic ? vp.h / (2 * cam->orthographicSize) : 100;
      Vec2 ws = sr->worldSize;
      if (sr->sprite()->picture)
        ws = Vec2(sr->sprite()->picture->width(), sr->sprite()->picture->height()) / sr->sprite()->pixelsPerUnit;
      Vec3 sc = sr->object().localScale();
      Vec2 size = ws * Vec2(std::fabs(sc.x), std::fabs(sc.y)) * ppu;
      out.drawSprite(*sr->sprite(), Rect{p.x - size.x / 2, p.y - size.y / 2, size.x, size.y}, sr->color(),
                            engine_.design().scale() * scale);
    }
    // Meshes: lit triangles, back faces culled, drawn far to near.
    struct Tri {
      Vertex2D v[3];
      float depth;
      const Texture* tex;
      int order;
    };
    std::vector<Tri> tris;
    Vec3 camPos = cam->object().worldPosition();
    Vec3 light = glm::normalize(engine_.lighting.direction);
    for (MeshRenderer* mr : meshes) {
      if (!mr->object().activeInHierarchy()) continue;
      Vec3 op = mr->object().worldPosition();
      glm::quat oq = mr->object().worldRotation();
      Vec3 os = mr->object().localScale();
      for (auto& part : mr->mesh.parts) {
        // Scenery follows the theme; a plain white tint stays white over its themed picture.
        const bool sun = part.themed && theme_ == Theme::Sun;
        if (sun && part.texture && !part.sunTexture) part.sunTexture = themedTexture(part.texture, theme_);
        const Color colour = sun && !part.texture ? themedColor(part.color, theme_) : part.color;
        const Texture* texture = sun && part.sunTexture ? part.sunTexture.get() : part.texture.get();
        for (std::size_t i = 0; i + 2 < part.vertices.size(); i += 3) {
          Vec3 w[3];
          for (int k = 0; k < 3; ++k) w[k] = op + oq * (os * part.vertices[i + std::size_t(k)].position);
          Vec3 n = glm::normalize(oq * part.vertices[i].normal + oq * part.vertices[i + 1].normal +
                                  oq * part.vertices[i + 2].normal);
          Vec3 centre = (w[0] + w[1] + w[2]) / 3.0f;
          if (glm::dot(n, centre - camPos) >= 0) continue;
          Tri t{};
          bool behind = false;
          float depth = 0;
          for (int k = 0; k < 3; ++k) {
            Vec3 vn = glm::normalize(oq * part.vertices[i + std::size_t(k)].normal);
            float shade = engine_.lighting.ambient + engine_.lighting.diffuse * std::max(0.0f, glm::dot(vn, -light));
            Vec3 s = cam->worldToScreen(w[k], W, H);
            if (s.z <= cam->nearClip) behind = true;
            depth += s.z;
            t.v[k] = Vertex2D{{s.x, s.y},
                              Color{std::min(1.0f, colour.r * shade), std::min(1.0f, colour.g * shade),
                                    std::min(1.0f, colour.b * shade), colour.a},
                              part.vertices[i + std::size_t(k)].uv};
          }
          if (behind) continue;
          t.depth = depth / 3;
          t.tex = texture;
          t.order = mr->order;
          tris.push_back(t);
        }
      }
    }
    std::stable_sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) {
      return a.order != b.order ? a.order < b.order : a.depth > b.depth;
    });
    // A batch ends where the texture or the order changes, so the movers (of a higher order than
    // the still world) are drawn in the same batches alone as with everything.
    std::vector<Vertex2D> batch;
    const Texture* batchTex = nullptr;
    int batchOrder = 0;
    for (auto& t : tris) {
      if (!batch.empty() && (t.tex != batchTex || t.order != batchOrder)) {
        out.drawTriangles(batch, batchTex);
        batch.clear();
      }
      batchTex = t.tex;
      batchOrder = t.order;
      batch.insert(batch.end(), t.v, t.v + 3);
    }
    if (!batch.empty()) out.drawTriangles(batch, batchTex);
    out.setClip(std::nullopt);
  }
}

namespace {
bool atOrBelow(const SceneObject& obj, const std::vector<const SceneObject*>& tops) {
  for (const SceneObject* o = &obj; o; o = o->parent())
    if (std::find(tops.begin(), tops.end(), o) != tops.end()) return true;
  return false;
}

// The parts of a rectangle outside others (all in whole pixels): disjoint rectangles.
std::vector<Rect> withoutRects(const Rect& r, const std::vector<Rect>& holes) {
  std::vector<Rect> parts{r};
  for (const Rect& h : holes) {
    std::vector<Rect> next;
    for (const Rect& p : parts) {
      const float x0 = std::max(p.x, h.x), x1 = std::min(p.x + p.w, h.x + h.w);
      const float y0 = std::max(p.y, h.y), y1 = std::min(p.y + p.h, h.y + h.h);
      if (x1 <= x0 || y1 <= y0) {
        next.push_back(p);
        continue;
      }
      if (y0 > p.y) next.push_back(Rect{p.x, p.y, p.w, y0 - p.y});
      if (p.y + p.h > y1) next.push_back(Rect{p.x, y1, p.w, p.y + p.h - y1});
      if (x0 > p.x) next.push_back(Rect{p.x, y0, x0 - p.x, y1 - y0});
      if (p.x + p.w > x1) next.push_back(Rect{x1, y0, p.x + p.w - x1, y1 - y0});
    }
    parts = std::move(next);
  }
  return parts;
}
}  // namespace

void Compositor::markShown(const SceneObject& obj, std::size_t visibleMarksBefore) {
  // Its own marks are what it draws, drawn over the frame.
  if (visibleRects_.size() > visibleMarksBefore) visibleRects_.resize(visibleMarksBefore);
  shown_.push_back(&obj);
}

bool Compositor::shownOverFrame() {
  // The frame under must be whole and the screen's own: no world drawn small, no bands left.
  if (shown_.empty() || dirty_ || alwaysRedraw_ || worldScaled_ || worldLayer_ || screenPartial_ ||
      !partsToDraw_.empty())
    return false;
  // The shown elements come last in the drawing order, so nothing drawn after them changes.
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  bool any = false;
  for (Graphic* g : items) {
    if (!g->object().activeInHierarchy()) continue;
    if (atOrBelow(g->object(), shown_)) any = true;
    else if (any) return false;
  }
  return any;
}

void Compositor::drawShownFrame() {
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  // Where something else changed, everything is drawn again (the shown objects with it); the
  // rest, in whole pixels that no two rectangles share (a blend drawn twice would show), gets
  // only the shown objects over what it has.
  const std::vector<Rect> others = disjointPixelRects(visibleRects_, screen);
  for (const Rect& r : others) {
    renderer_->setBaseClip(r);
    render();
  }
  for (const Rect& r : disjointPixelRects(lastRedrawn_, screen))
    for (const Rect& part : withoutRects(r, others)) drawShownOver(part);
  renderer_->setBaseClip(std::nullopt);
}

void Compositor::drawShownOver(const Rect& clip) {
  // The elements under keep their pixels; drawn with nothing to draw into, their pictures and
  // texts count as on screen for the caches.
  renderer_->setBaseClip(Rect{0, 0, 0, 0});
  drawUi(&shown_, false);
  renderer_->setBaseClip(clip);
  drawUi(&shown_, true);
}

void Compositor::drawUi(const std::vector<const SceneObject*>* only, bool inShown) {
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  std::erase_if(items, [&](Graphic* g) {
    return !g->object().activeInHierarchy() || (only && atOrBelow(g->object(), *only) != inShown);
  });
  drawUiItems(items);
}

bool Compositor::warmingLeft() const {
  return renderer_ && (warmedLoad_ != engine_.sceneLoads() || warmNext_ < warmItems_.size());
}

void Compositor::warmHiddenUi() {
  if (warmedLoad_ != engine_.sceneLoads()) {
    // The elements of hidden windows (an inactive object on a shown parent), in drawing order.
    warmedLoad_ = engine_.sceneLoads();
    warmNext_ = 0;
    warmItems_.clear();
    std::vector<Graphic*> all;
    std::vector<const SceneObject*> hidden;
    for (auto& r : engine_.roots())
      if (r->getComponent<Canvas>() && r->activeInHierarchy()) {
        std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
          for (auto& c : o.children()) {
            if (!c->activeSelf()) hidden.push_back(c.get());
            else walk(*c);
          }
        };
        walk(*r);
      }
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
      if (o.destroyed()) return;
      for (auto& c : o.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !c->destroyed()) warmItems_.push_back(g);
      for (auto& ch : o.children())
        if (ch->activeSelf()) collect(*ch);
    };
    for (const SceneObject* h : hidden) collect(*const_cast<SceneObject*>(h));
  }
  if (warmNext_ >= warmItems_.size()) return;
  // A few milliseconds of an idle frame, at least one element.
  const auto begun = std::chrono::steady_clock::now();
  renderer_->setWarming(true);
  do {
    Graphic* g = warmItems_[warmNext_++];
    if (!g->destroyed() && !g->object().destroyed() && !g->object().activeInHierarchy()) drawUiItems({g});
  } while (warmNext_ < warmItems_.size() && std::chrono::steady_clock::now() - begun < std::chrono::milliseconds(3));
  renderer_->setWarming(false);
}

bool Compositor::warmHiddenWorld() {
  // World pictures waiting at alpha 0 (the splash's logos): their copies and scaled texels made
  // one at a time on cheap frames, so the frame they first show in only blends them.
  auto sprites = engine_.findComponents<SpriteRenderer>();
  std::erase_if(sprites, [](SpriteRenderer* sr) {
    return !sr->object().activeInHierarchy() || !sr->sprite() || !sr->sprite()->picture || sr->color().a > 0;
  });
  if (sprites.empty()) return false;
  auto cams = engine_.findComponents<Camera>();
  std::erase_if(cams, [](Camera* c) { return !c->object().activeInHierarchy(); });
  const int W = screenWidth(), H = screenHeight();
  renderer_->setWarming(true);
  for (Camera* cam : cams) {
    Rect vp = cam->pixelViewport(W, H);
    renderer_->setClip(vp);
    for (SpriteRenderer* sr : sprites) {
      if (renderer_->warmSpent()) break;
      // Placed as drawWorld places it.
      Vec3 p = cam->worldToScreen(sr->object().worldPosition(), W, H);
      float ppu = cam->orthographic ? vp.h / (2 * cam->orthographicSize) : 100;
      const Texture& pic = *sr->sprite()->picture;
      Vec2 ws = Vec2(pic.width(), pic.height()) / sr->sprite()->pixelsPerUnit;
      Vec3 sc = sr->object().localScale();
      Vec2 size = ws * Vec2(std::fabs(sc.x), std::fabs(sc.y)) * ppu;
      Color c = sr->color();
      c.a = 0.5f;
      renderer_->drawSprite(*sr->sprite(), Rect{p.x - size.x / 2, p.y - size.y / 2, size.x, size.y}, c,
                            engine_.design().scale());
    }
  }
  const bool more = renderer_->warmSpent() || std::any_of(sprites.begin(), sprites.end(), [](SpriteRenderer* sr) {
                      return !sr->sprite()->picture->decoded();
                    });
  renderer_->setClip(std::nullopt);
  renderer_->setWarming(false);
  return more;
}

void Compositor::idleWork(bool drewNothing, std::clock_t frameBegun) {
  if (!renderer_ || worldScaled_ || !partsToDraw_.empty()) return;
  if (drewNothing) warmHiddenUi();
  if (worldWarmedLoad_ != engine_.sceneLoads() && double(std::clock() - frameBegun) < 0.003 * CLOCKS_PER_SEC &&
      !warmHiddenWorld())
    worldWarmedLoad_ = engine_.sceneLoads();
}

void Compositor::drawUiItems(const std::vector<Graphic*>& items) {
  float s = engine_.design().scale();
  for (Graphic* g : items) {
    auto r = engine_.screenRect(g->object());
    if (!r || (!laidPulse_.empty() && inLaidPulse(g))) continue;
    if (auto* img = dynamic_cast<Image*>(g)) {
      if (img->fillScreen && img == laidDimmer_) {
        for (const Rect& part : fillAreas(*img)) renderer_->fillRect(part, themedColor(img->color(), theme_));
        continue;
      }
      Rect rr = img->fillScreen ? Rect{0, 0, float(screenWidth()), float(screenHeight())} : *r;
      if (img->outline.width > 0 && img->color().a > 0 && !img->fillScreen) drawImageOutline(*img, rr, s);
      const Sprite* sp = img->sprite();
      if (sp && theme_ != Theme::Dark && sp->shape != Sprite::Shape::File) {
        // A drawn shape in the theme: its fill and border as tinted, each turned as a plain colour
        // would be (a picture keeps its own colours).
        const Color t = img->color();
        // (Judged at the alpha it is seen with, a veil's or not; the element's alpha stays its tint's.)
        auto turned = [&](const Color& c) {
          Color out = themedColor(Color{c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a}, theme_);
          out.a = t.a > 0 ? out.a / t.a : c.a;
          return out;
        };
        Sprite themed = *sp;
        themed.fill = turned(sp->fill);
        themed.border = turned(sp->border);
        char key[64];
        auto b8 = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        std::snprintf(key, sizeof key, "\x1e%02x%02x%02x%02x%02x%02x%02x%02x", b8(themed.fill.r), b8(themed.fill.g),
                      b8(themed.fill.b), b8(themed.fill.a), b8(themed.border.r), b8(themed.border.g), b8(themed.border.b),
                      b8(themed.border.a));
        themed.name += key;
        renderer_->drawSprite(themed, rr, Color{1, 1, 1, t.a}, s);
      } else if (sp) {
        renderer_->drawSprite(*sp, rr, img->color(), s);
      } else {
        renderer_->fillRect(rr, themedColor(img->color(), theme_));
      }
    } else if (auto* raw = dynamic_cast<RawImage*>(g)) {
      if (raw->texture()) renderer_->drawTexture(*raw->texture(), *r, raw->color());
      else renderer_->fillRect(*r, themedColor(raw->color(), theme_));
    } else if (auto* txt = dynamic_cast<Text*>(g)) {
      Vec3 sc = txt->object().localScale();
      float k = 1;
      for (const SceneObject* o = &txt->object(); o; o = o->parent()) k *= std::fabs(o->localScale().y);
      (void)sc;
      // An outlined text turns with its outline: a light text in a dark line becomes a dark text in
      // a light one.
      renderer_->drawText(txt->text(), txt->font, txt->fontSize * s * k, *r, txt->align,
                          themedTextColor(txt->color(), theme_), txt->outline.width * s * k,
                          themedColor(txt->outline.color, theme_));
    }
  }
}

void Compositor::drawImageOutline(const Image& img, const Rect& r, float designScale) {
  // The element's shape grown by the outline's width on every side, in the outline's own colour;
  // the element drawn over it leaves the outline as a ring around it.
  float k = 1;
  for (const SceneObject* o = &img.object(); o; o = o->parent()) k *= std::fabs(o->localScale().y);
  const float grow = img.outline.width * designScale * k;
  const Rect outer{r.x - grow, r.y - grow, r.w + 2 * grow, r.h + 2 * grow};
  Color c = themedColor(img.outline.color, theme_);
  c.a *= img.color().a;
  const Sprite* sp = img.sprite();
  if (!sp || sp->shape == Sprite::Shape::File) {
    renderer_->fillRect(outer, c);
    return;
  }
  // The same shape with its corners grown too (so the ring is even), white and untinted: the
  // outline's colour is the tint. Its own name keeps its rasterised picture apart from the shape's.
  Sprite grown;
  grown.name = sp->name + "\x1eoutline" + std::to_string(img.outline.width);
  grown.shape = sp->shape;
  grown.radius = sp->radius > 0 ? sp->radius + img.outline.width * k : 0;
  grown.thickness = sp->thickness > 0 ? sp->thickness + 2 * img.outline.width * k : 0;
  grown.fill = Color{1, 1, 1, sp->fill.a};
  renderer_->drawSprite(grown, outer, c, designScale);
}

std::pair<int, int> Compositor::movingWorldSize() const {
  return {std::max(1, int(std::ceil(float(screenWidth()) * policy_.movingWorldScale))),
          std::max(1, int(std::ceil(float(screenHeight()) * policy_.movingWorldScale)))};
}

void Compositor::render() {
  // A camera that clears the whole screen first covers the black clear: it is skipped.
  const bool covered = firstCameraCoversScreen();
  if (!worldScaled_) {
    if (!keptWorldOn_ || !drawKeptWorld()) {
      if (!covered) renderer_->clear(Color::black());
      drawWorld(*renderer_, screenWidth(), screenHeight(), 1);
    }
  } else {
    // The moving world at a fraction of the resolution, scaled up; the UI over it stays sharp.
    const auto [w, h] = movingWorldSize();
    if (!worldRenderer_ || worldRenderer_->width() != w || worldRenderer_->height() != h)
      worldRenderer_ = std::make_unique<Renderer>(w, h, engine_.config().fontDir);
    Renderer& low = *worldRenderer_;
    if (!covered) low.clear(Color::black());
    drawWorld(low, w, h, float(w) / float(screenWidth()));
    low.flush();
    if (policy_.presenterShowsWorldLayer) {
      // The presenter shows the world from its own picture: the screen is made only where it
      // shows sharp (the UI over the world), and whole only for a picture of it.
      sharpAreas_ = sharpUiAreas();
      for (const Rect& a : sharpAreas_) {
        renderer_->setBaseClip(a);
        renderer_->scaleFrom(low.screen());
        drawUi();
      }
      renderer_->setBaseClip(std::nullopt);
      screenPartial_ = true;
      return;
    }
    renderer_->scaleFrom(low.screen());
  }
  drawUi();
}

void Compositor::composeGui(bool whole) {
  // Kept parts of the screen lent it pixels since the last pass: they go, and all of it is written.
  whole = whole || guiScreenLent_;
  dropKeptPixels();
  Renderer& out = guiScreen();
  const Texture& scene = renderer_->screen();
  renderer_->flush();
  const float H = float(screenHeight());
  const GuiCommand& g0 = gui_.front();
  if (isCover(gui_)) {
    // A cover over the whole screen (a fade): one blend pass from the scene, over the whole screen
    // when the cover changed, else where the scene was redrawn.
    if (whole) {
      out.blendFrom(scene, g0.color, std::nullopt);
    } else {
      for (const Rect& r : lastRedrawn_) out.blendFrom(scene, g0.color, r);
    }
    return;
  }
  out.copyFrom(scene);
  for (auto& g : gui_) {
    Rect r{g.rect.x, H - (g.rect.y + g.rect.h), g.rect.w, g.rect.h};
    if (g.tex) out.drawTexture(*g.tex, r, g.color);
    else out.fillRect(r, g.color);
  }
  out.endFrame();
}

bool Compositor::isCover(const std::vector<GuiCommand>& gui) const {
  if (gui.size() != 1 || gui[0].tex) return false;
  const Rect& r = gui[0].rect;
  return r.x <= 0 && r.y <= 0 && r.x + r.w >= float(screenWidth()) && r.y + r.h >= float(screenHeight());
}

Renderer& Compositor::frameRenderer() {
  return gui_.empty() || !guiRenderer_ ? *renderer_ : *guiRenderer_;
}

Renderer& Compositor::seenFrame() {
  makeScreenWhole();
  if (!coverDeferred_ && !laidDimmer_ && laidPulse_.empty()) return frameRenderer();
  // The presenter lays this frame's cover, dimmer or pulse: a picture of what is seen is made with
  // them.
  dropKeptPixels();
  Renderer& out = guiScreen();
  renderer_->flush();
  if (!laidDimmer_ && laidPulse_.empty()) {
    out.blendFrom(renderer_->screen(), cover_, std::nullopt);
    return out;
  }
  out.copyFrom(renderer_->screen());
  // Nothing drawn over the laid images shows where they do: drawn last, they give the frame's bytes.
  if (!laidPulse_.empty()) drawPulseImages(out, false);
  drawLaidDimmer(out);
  if (coverDeferred_) {
    out.fillRect(Rect{0, 0, float(screenWidth()), float(screenHeight())}, cover_);
    out.flush();
  }
  return out;
}

std::vector<Rect> Compositor::overlayAreas() {
  return engine_.overlays().areas(renderer_.get());
}

std::vector<Rect> Compositor::drawParts(bool all, bool startedNow) {
  std::vector<Rect> drawn;
  const double budget = policy_.drawInPartsBudgetMs.value_or(0) * 1000;
  for (bool firstOfFrame = true; !partsToDraw_.empty(); firstOfFrame = false) {
    // A frame that goes on drawing the screen draws a band at least; the one that began it (and
    // did the screen's start) only as far as its budget goes. A band is begun only when one as
    // long as the last still fits.
    const bool must = all || (firstOfFrame && !startedNow);
    const std::int64_t begun = engine_.clock().nowMicros();
    if (!must && (budget <= 0 || double(begun - frameStartMicros_ + lastBandMicros_) > budget)) break;
    renderer_->setBaseClip(partsToDraw_.front());
    render();
    drewPart_ = true;
    lastBandMicros_ = engine_.clock().nowMicros() - begun;
    drawn.push_back(partsToDraw_.front());
    partsToDraw_.erase(partsToDraw_.begin());
    if (partsToDraw_.empty()) screenPartial_ = false;  // all of it drawn again since
  }
  renderer_->setBaseClip(std::nullopt);
  return drawn;
}

void Compositor::makeScreenWhole() {
  if (!partsToDraw_.empty()) {
    drawParts(true, false);
    partsFinishedForPicture_ = true;  // not presented yet: the next frame presents the whole screen
  }
  if (!screenPartial_ || !renderer_) return;
  // Made only over the sharp parts: the scaled frame again, whole.
  const bool layer = policy_.presenterShowsWorldLayer;
  policy_.presenterShowsWorldLayer = false;
  renderer_->setBaseClip(std::nullopt);
  render();
  policy_.presenterShowsWorldLayer = layer;
  screenPartial_ = false;
}

std::vector<Rect> Compositor::sharpUiAreas() {
  // The UI and the overlays, as far as they may reach.
  std::vector<Rect> out = overlayAreas();
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  for (Graphic* g : items) {
    if (!g->object().activeInHierarchy()) continue;
    if (auto* img = dynamic_cast<Image*>(g); img && img->color().a <= 0) continue;
    auto r = subtreeBounds(g->object());
    if (r && r->w > 0 && r->h > 0) out.push_back(*r);
  }
  return disjointPixelRects(out, Rect{0, 0, float(screenWidth()), float(screenHeight())});
}

void Compositor::trackWorldLayer() {
  if (worldScaled_) {
    worldLayer_ = true;
    if (!screenPartial_) sharpAreas_ = sharpUiAreas();  // else render made them this frame
    return;
  }
  if (!worldLayer_) return;
  if (partsToDraw_.empty() || partsUnderCover_) {
    worldLayer_ = false;  // whole again (or drawn whole)
    sharpAreas_.clear();
    return;
  }
  std::vector<Rect> sharp = sharpAreas_;
  sharp.insert(sharp.end(), lastRedrawn_.begin(), lastRedrawn_.end());
  sharpAreas_ = disjointPixelRects(sharp, Rect{0, 0, float(screenWidth()), float(screenHeight())});
}

std::optional<Compositor::WorldLayer> Compositor::presentedWorldLayer() const {
  if (!worldLayer_ || !worldRenderer_) return std::nullopt;
  return WorldLayer{&worldRenderer_->screen(), sharpAreas_};
}

Color Compositor::shownCover() const {
  if (partsToDraw_.empty() || !partsUnderCover_) return cover_;
  return Color{cover_.r, cover_.g, cover_.b, 1};
}

std::optional<Compositor::Cover> Compositor::presentCover() {
  if (!coverDeferred_) return std::nullopt;
  return Cover{shownCover(), overlayAreas()};
}

Renderer& Compositor::keptPresentFrame(const Renderer& frame) {
  if (!presentRenderer_) {
    presentRenderer_ = std::make_unique<Renderer>(screenWidth(), screenHeight(), engine_.config().fontDir);
    // A presenter that takes the scene and the overlays apart writes only the overlays' areas of it:
    // the rest of its pages are never made.
    presentRenderer_->preferSmallPages();
    presentWhole_ = true;
  }
  if (presentSource_ != &frame) presentWhole_ = true;
  presentSource_ = &frame;
  return *presentRenderer_;
}

void Compositor::redrawOverlays(Renderer& out, const Renderer& frame, const std::vector<Rect>& areas) {
  for (const Rect& r : areas) {
    out.copyFrom(frame.screen(), r);
    out.setBaseClip(r);
    engine_.overlays().draw(out);
  }
  out.setBaseClip(std::nullopt);
}

Compositor::PresentParts Compositor::presentedParts() {
  PresentParts parts;
  if (!renderer_) return parts;
  Renderer& frame = frameRenderer();
  frame.flush();
  parts.scene = &frame.screen();
  if (!engine_.overlays().shown()) {
    presentWhole_ = true;
    presentPending_.clear();
    return parts;
  }
  Renderer& out = keptPresentFrame(frame);
  parts.overlayAreas = overlayAreas();
  // The kept frame is brought up to date over the overlays only (the presenter takes the rest from
  // the scene): where they are, as far as the frame changed there.
  std::vector<Rect> todo;
  for (const Rect& a : parts.overlayAreas) {
    if (presentWhole_) {
      todo.push_back(a);
      continue;
    }
    for (const Rect& r : presentPending_)
      if (Rect m = a.meet(r); !m.empty()) todo.push_back(m);
  }
  redrawOverlays(out, frame, todo);
  if (!todo.empty()) out.endFrame();
  presentPending_.clear();
  presentWhole_ = false;
  keptOverlaysOnly_ = true;
  parts.overlays = &out.screen();
  return parts;
}

std::shared_ptr<Texture> Compositor::captureScreen() {
  if (!renderer_) {
    auto t = std::make_shared<Texture>(screenWidth(), screenHeight(), Texture::Format::RGB24);
    return t;
  }
  return seenFrame().readRgb24({0, 0, float(screenWidth()), float(screenHeight())});
}

const Texture* Compositor::presentedScreen() {
  if (!renderer_) return nullptr;
  makeScreenWhole();
  Renderer& frame = frameRenderer();
  frame.flush();
  if (!engine_.overlays().shown()) {
    presentWhole_ = true;
    presentPending_.clear();
    return &frame.screen();
  }
  if (keptOverlaysOnly_) presentWhole_ = true;
  keptOverlaysOnly_ = false;
  Renderer& out = keptPresentFrame(frame);
  if (presentWhole_) {
    out.copyFrom(frame.screen());
    engine_.overlays().draw(out);
  } else if (!presentPending_.empty()) {
    // Only where the frame changed: copied, and the overlays drawn again over just that part.
    redrawOverlays(out, frame, presentPending_);
  } else {
    return &out.screen();
  }
  presentWhole_ = false;
  presentPending_.clear();
  out.endFrame();
  return &out.screen();
}

std::shared_ptr<Texture> Compositor::presentedFrame() {
  makeScreenWhole();
  if (!renderer_ || !engine_.overlays().shown()) return captureScreen();
  if (coverDeferred_ || laidDimmer_ || !laidPulse_.empty()) {
    // The kept presented frame has no cover: the picture is made in it, and the kept one anew.
    Renderer& out = keptPresentFrame(frameRenderer());
    out.copyFrom(seenFrame().screen());
    engine_.overlays().draw(out);
    out.endFrame();
    presentWhole_ = true;
    return out.readRgb24({0, 0, float(screenWidth()), float(screenHeight())});
  }
  presentedScreen();
  return presentRenderer_->readRgb24({0, 0, float(screenWidth()), float(screenHeight())});
}

}  // namespace platform
