// Tint changes of the compositor: an element whose colour alone changed (a pulsing mask) is drawn
// again over a kept picture of what lies under it, so such a frame costs a copy and the element's
// own blend instead of everything under it (background, court, lines, labels) drawn again.
#include <algorithm>
#include <cmath>

#include "platform/core/compositor.h"
#include "platform/core/engine.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "platform/rendering/renderer.h"

namespace platform {

namespace {
// 0..1 to 0..255 as every drawing path of the renderer rounds a colour's channel (halves up).
int channel8(float v) { return int(double(std::clamp(v, 0.0f, 1.0f) * 255.0f) + 0.5); }

bool sameBytes(const Color& a, const Color& b) {
  return channel8(a.r) == channel8(b.r) && channel8(a.g) == channel8(b.g) && channel8(a.b) == channel8(b.b) &&
         channel8(a.a) == channel8(b.a) && (a.a > 0) == (b.a > 0);
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Kept pictures of what lies under tinted elements: at most half a screen of pixels in all.
constexpr double kMostBackdropShare = 0.5;
}  // namespace

bool Compositor::drawsTheSame(const Image& img, const Color& a, const Color& b) const {
  // Only where the colour reaches the pixels unchanged but for its rounding: the dark theme's
  // colours, no outline (whose alpha is the product of two).
  if (theme_ != Theme::Dark || img.outline.width > 0) return false;
  const Sprite* sp = img.sprite();
  if (sp && sp->shape == Sprite::Shape::Rect && sp->border.a <= 0) {
    // A plain rectangle is filled with its fill times the tint.
    auto times = [&](const Color& t) { return Color{sp->fill.r * t.r, sp->fill.g * t.g, sp->fill.b * t.b, sp->fill.a * t.a}; };
    return sameBytes(times(a), times(b));
  }
  // Shapes, pictures and plain fills take each channel of the tint rounded.
  return sameBytes(a, b);
}

void Compositor::markTinted(const Graphic& g, const Color& before) {
  const SceneObject& obj = g.object();
  if (dirty_) return;
  // Not on screen: showing it later marks it.
  if (!obj.destroyed() && !obj.activeInHierarchy()) return;
  const auto* img = dynamic_cast<const Image*>(&g);
  if (!img || obj.destroyed() || !renderer_ || img->fillScreen || !obj.children().empty()) {
    markChanged(obj);
    return;
  }
  if (drawsTheSame(*img, before, img->color())) return;
  auto r = subtreeBounds(obj);
  if (!r) {
    markChanged(obj);
    return;
  }
  if (r->w <= 0 || r->h <= 0) return;
  tinted_.push_back(&g);
  tintRects_.push_back(*r);
}

void Compositor::takeTinted() {
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  if (!tintRects_.empty()) {
    // A frame that draws the whole screen, a screen still in bands or drawn small, objects shown
    // over the frame, or other changes within the areas: the tint changes are drawn with the rest.
    bool alone = renderer_ && !dirty_ && !alwaysRedraw_ && !worldScaled_ && !worldLayer_ && !screenPartial_ &&
                 partsToDraw_.empty() && shown_.empty();
    double pixels = 0;
    for (const Rect& r : tintRects_) {
      const Rect on = r.meet(screen);
      pixels += double(on.w) * double(on.h);
      for (const Rect& d : dirtyRects_) alone = alone && !overlap(d, r);
    }
    alone = alone && pixels <= kMostBackdropShare * double(screen.w) * double(screen.h);
    if (!alone) {
      dirtyRects_.insert(dirtyRects_.end(), tintRects_.begin(), tintRects_.end());
      visibleRects_.insert(visibleRects_.end(), tintRects_.begin(), tintRects_.end());
      if (dirtyRects_.size() > 64) dirty_ = dirtyByOther_ = true;
      tinted_.clear();
      tintRects_.clear();
    }
  }
  // What else changed (the tints drawn with it included): the kept pictures it reaches are no
  // longer what lies there.
  if (dirty_ || alwaysRedraw_ || !renderer_) {
    backdrops_.clear();
    return;
  }
  std::erase_if(backdrops_, [&](const Backdrop& b) {
    return b.load != engine_.sceneLoads() ||
           std::any_of(dirtyRects_.begin(), dirtyRects_.end(), [&](const Rect& d) { return overlap(d, b.area); });
  });
}

bool Compositor::firstCameraCoversScreen() const {
  const Camera* first = nullptr;
  for (Camera* c : engine_.findComponents<Camera>())
    if (c->object().activeInHierarchy() && (!first || c->depth < first->depth)) first = c;
  const Rect vp = first ? first->pixelViewport(screenWidth(), screenHeight()) : Rect{};
  return first && first->clear && vp.x <= 0 && vp.y <= 0 && vp.x + vp.w >= float(screenWidth()) &&
         vp.y + vp.h >= float(screenHeight());
}

void Compositor::drawSharpWorld() {
  // A camera that clears the whole screen first covers the black clear: it is skipped.
  if (!firstCameraCoversScreen()) renderer_->clear(Color::black());
  drawWorld(*renderer_, screenWidth(), screenHeight(), 1);
}

std::vector<Rect> Compositor::drawTinted() {
  std::vector<Rect> drawn;
  if (tintRects_.empty()) return drawn;
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  std::erase_if(items, [](Graphic* g) { return !g->object().activeInHierarchy(); });
  std::vector<Rect> areas;
  for (const Rect& r : disjointPixelRects(tintRects_, screen)) areas.push_back(r);
  // Joined again where they touch, so an area is one picture; still apart from one another.
  std::vector<Rect> joined;
  for (const Rect& r : areas) {
    bool merged = false;
    for (Rect& o : joined)
      if (o.x == r.x && o.w == r.w && (o.y + o.h == r.y || r.y + r.h == o.y)) {
        const float y0 = std::min(o.y, r.y), y1 = std::max(o.y + o.h, r.y + r.h);
        o = Rect{o.x, y0, o.w, y1 - y0};
        merged = true;
        break;
      }
    if (!merged) joined.push_back(r);
  }
  for (const Rect& area : joined) {
    // The first tinted element drawn in this area.
    std::size_t first = items.size();
    for (std::size_t i = 0; i < items.size() && first == items.size(); ++i)
      for (std::size_t k = 0; k < tinted_.size(); ++k)
        if (tinted_[k] == items[i] && overlap(tintRects_[k], area)) {
          first = i;
          break;
        }
    if (first == items.size()) continue;
    // A kept picture of this area holds everything before an element at or before it.
    std::size_t from = items.size();
    Backdrop* kept = nullptr;
    for (Backdrop& b : backdrops_) {
      if (!(b.area == area) || b.load != engine_.sceneLoads()) continue;
      auto at = std::find(items.begin(), items.end(), b.first);
      if (at == items.end() || std::size_t(at - items.begin()) > first) continue;
      kept = &b;
      from = std::size_t(at - items.begin());
      break;
    }
    const std::vector<Graphic*> under(items.begin(), items.begin() + long(kept ? from : first));
    if (kept) {
      putKeptPixels(area, kept->pixels);
      // Drawn into nothing, the elements under count as on screen for the renderer's caches.
      renderer_->setBaseClip(Rect{0, 0, 0, 0});
      drawUiItems(under);
    } else {
      std::erase_if(backdrops_, [&](const Backdrop& b) { return overlap(b.area, area); });
      renderer_->setBaseClip(area);
      drawSharpWorld();
      drawUiItems(under);
      Backdrop b{area, items[first], engine_.sceneLoads(), {}};
      keepPixels(area, b.pixels);
      backdrops_.push_back(std::move(b));
      from = first;
    }
    renderer_->setBaseClip(area);
    drawUiItems(std::vector<Graphic*>(items.begin() + long(from), items.end()));
    drawn.push_back(area);
  }
  renderer_->setBaseClip(std::nullopt);
  tinted_.clear();
  tintRects_.clear();
  return drawn;
}

}  // namespace platform
