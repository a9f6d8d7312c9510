// A window's dimmer laid by the presenter. A window dims its screen with a veil over the whole of
// it; drawn by the frame, opening the window blends the veil into every pixel and presents them
// all. A presenter that composes the frame itself (the page) lays the veil over the frame instead,
// open where the window is: the frame draws the veil only there, under the window, so opening,
// closing or changing the window touches only the window's area. What changes under the veil
// outside it (a running clock) is drawn undimmed and shows dimmed through the presenter's veil.
#include <algorithm>
#include <cmath>

#include "platform/core/compositor.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/rendering/renderer.h"

namespace platform {

namespace {
bool below(const SceneObject& obj, const SceneObject* top) {
  for (const SceneObject* o = &obj; o; o = o->parent())
    if (o == top) return true;
  return false;
}

// Draws nothing of its own and has nothing below it (a transparent touch blocker).
bool drawsNothing(const SceneObject& obj) {
  if (!obj.children().empty()) return false;
  for (auto& c : obj.components()) {
    if (c->destroyed()) continue;
    if (auto* img = dynamic_cast<const Image*>(c.get())) {
      if (img->color().a > 0) return false;
    } else if (dynamic_cast<const Graphic*>(c.get())) {
      return false;
    }
  }
  return true;
}

// Calls `f` with each element drawn over the dimmer (its later siblings that draw), until `f`
// says it has seen enough.
template <class F>
void eachOver(const SceneObject& dimmer, F f) {
  bool after = false;
  for (auto& c : dimmer.parent()->children()) {
    if (c.get() == &dimmer) {
      after = true;
      continue;
    }
    if (!after || !c->activeSelf() || c->destroyed() || drawsNothing(*c)) continue;
    if (f(*c)) return;
  }
}
}  // namespace

bool Compositor::mayLayDimmer(const SceneObject& obj) const {
  if (!policy_.presenterDrawsDimmers || !renderer_ || !obj.parent()) return false;
  const auto* img = obj.getComponent<Image>();
  return img && img->fillScreen && !img->sprite() && themedColor(img->color(), theme_).a < 1;
}

Rect Compositor::dimmerHole(const SceneObject& dimmer) const {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  eachOver(dimmer, [&](const SceneObject& c) {
    auto r = subtreeBounds(c);
    if (r && r->w > 0 && r->h > 0)
      x0 = std::min(x0, r->x), y0 = std::min(y0, r->y), x1 = std::max(x1, r->x + r->w), y1 = std::max(y1, r->y + r->h);
    return false;
  });
  if (x0 > x1) return Rect{0, 0, 0, 0};
  // Whole pixels: the veil the presenter lays meets the one drawn here without a seam.
  const float W = float(screenWidth()), H = float(screenHeight());
  x0 = std::clamp(std::floor(x0), 0.0f, W), x1 = std::clamp(std::ceil(x1), 0.0f, W);
  y0 = std::clamp(std::floor(y0), 0.0f, H), y1 = std::clamp(std::ceil(y1), 0.0f, H);
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

std::vector<Rect> Compositor::fillAreas(const Image& img) const {
  if (&img == laidDimmer_) return laidFill_;
  return {Rect{0, 0, float(screenWidth()), float(screenHeight())}};
}

std::vector<Rect> Compositor::coveredByPanel(const SceneObject& dimmer) const {
  std::vector<Rect> covered;
  eachOver(dimmer, [&](const SceneObject& c) {
    // The first element drawn over the dimmer: a plain rectangle or rounded one, opaque.
    const auto* img = c.getComponent<Image>();
    const Sprite* sp = img ? img->sprite() : nullptr;
    auto r = engine_.screenRect(c);
    if (!img || img->fillScreen || img->outline.width > 0 || !r || themedColor(img->color(), theme_).a < 1 || !sp ||
        (sp->shape != Sprite::Shape::Rect && sp->shape != Sprite::Shape::Rounded) || sp->fill.a < 1 ||
        (sp->border.a > 0 && sp->thickness > 0))
      return true;
    // Within its straight edges, clear of the corners' curves and the edges' anti-aliasing.
    const float corner = sp->shape == Sprite::Shape::Rounded ? sp->radius * engine_.design().scale() : 0.0f;
    const float x0 = std::ceil(r->x) + 2, x1 = std::floor(r->x + r->w) - 2;
    const float y0 = std::ceil(r->y + corner) + 2, y1 = std::floor(r->y + r->h - corner) - 2;
    if (x1 > x0 && y1 > y0) covered.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
    // And between the corners' columns, over the rows of the corners (all but the edges' own).
    const float cx0 = std::ceil(r->x + corner) + 2, cx1 = std::floor(r->x + r->w - corner) - 2;
    const float cy0 = std::ceil(r->y) + 2, cy1 = std::floor(r->y + r->h) - 2;
    if (corner > 0 && cx1 > cx0 && cy1 > cy0) covered.push_back(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0});
    return true;
  });
  return covered;
}

void Compositor::takeDimmer() {
  dimmerChanged_ = false;
  const Image* wasLaid = laidDimmer_;
  const Rect wasHole = laidHole_;
  const Color wasColor = laidColor_;
  laidDimmer_ = nullptr;
  if (!policy_.presenterDrawsDimmers || !renderer_) {
    fills_.clear();
    dimmerChanged_ = wasLaid != nullptr;
    return;
  }
  // A new screen is drawn whole: nothing of the last one's state counts.
  if (fillsLoad_ != engine_.sceneLoads()) {
    fills_.clear();
    fillsLoad_ = engine_.sceneLoads();
  }
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  std::vector<FillState> now;
  std::size_t topAt = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* img = dynamic_cast<const Image*>(items[i]);
    if (!img || !img->fillScreen || !img->object().activeInHierarchy()) continue;
    FillState f{img, mayLayDimmer(img->object()), false, Rect{}, img->color()};
    if (f.dimmer) f.hole = dimmerHole(img->object());
    now.push_back(f);
    topAt = i;
  }
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  if (!now.empty() && now.back().dimmer && themedColor(now.back().color, theme_).a > 0) {
    // Laid only when all that is drawn over it is its window's (within the hole), with no GUI
    // pass over the frame and no world shown from a picture of its own.
    FillState& top = now.back();
    const SceneObject* window = top.image->object().parent();
    bool alone = true;
    for (std::size_t j = topAt + 1; j < items.size() && alone; ++j)
      if (items[j]->object().activeInHierarchy() && !below(items[j]->object(), window)) alone = false;
    const bool guiOver = !gui_.empty() && !(policy_.presenterDrawsCovers && isCover(gui_));
    const bool whole = top.hole.meet(screen) == screen;
    top.laid = alone && !guiOver && !worldScaled_ && !worldLayer_ && !whole && !top.hole.empty();
  }

  // The marks a dimmer's own change made cover its hole only (what it draws when laid): where the
  // frame's pixels outside the hole change too, the whole frame is drawn.
  auto outside = [&](const FillState* f) -> std::optional<Color> {
    if (!f || !f->dimmer || f->laid || themedColor(f->color, theme_).a <= 0) return std::nullopt;
    return f->color;  // drawn over the whole screen
  };
  auto find = [](std::vector<FillState>& in, const Image* img) -> FillState* {
    for (FillState& f : in)
      if (f.image == img) return &f;
    return nullptr;
  };
  bool whole = false;
  std::vector<Rect> holes;
  for (FillState& n : now) {
    FillState* l = find(fills_, n.image);
    if (l && l->dimmer != n.dimmer) whole = true;
    if (outside(l) != outside(&n)) whole = true;
    if (l && l->dimmer && n.dimmer && !(l->hole == n.hole)) {
      holes.push_back(l->hole);
      holes.push_back(n.hole);
    }
  }
  for (FillState& l : fills_)
    if (!find(now, l.image) && outside(&l)) whole = true;
  if (whole) {
    markDirty();
  } else if (!dirty_) {
    for (const Rect& r : holes)
      if (!r.empty()) {
        dirtyRects_.push_back(r);
        visibleRects_.push_back(r);
      }
  }
  fills_ = std::move(now);
  for (const FillState& f : fills_)
    if (f.laid) {
      laidDimmer_ = f.image;
      laidHole_ = f.hole;
      laidColor_ = themedColor(f.color, theme_);
      // Under the panel's opaque part the dimmer would be drawn over: it is left out there.
      laidFill_ = {laidHole_};
      for (const Rect& covered : coveredByPanel(f.image->object())) {
        std::vector<Rect> left;
        for (const Rect& a : laidFill_) {
          const Rect band = covered.meet(a);
          if (band.empty()) {
            left.push_back(a);
            continue;
          }
          for (const Rect& p : {Rect{a.x, band.y + band.h, a.w, a.y + a.h - (band.y + band.h)}, Rect{a.x, a.y, a.w, band.y - a.y},
                                Rect{a.x, band.y, band.x - a.x, band.h},
                                Rect{band.x + band.w, band.y, a.x + a.w - (band.x + band.w), band.h}})
            if (!p.empty()) left.push_back(p);
        }
        laidFill_ = std::move(left);
      }
    }
  dimmerChanged_ = laidDimmer_ != wasLaid || (laidDimmer_ && (!(laidHole_ == wasHole) || !(laidColor_ == wasColor)));
}

void Compositor::drawLaidDimmer(Renderer& out) {
  if (!laidDimmer_) return;
  const float W = float(screenWidth()), H = float(screenHeight());
  const Rect& h = laidHole_;
  const Rect parts[] = {Rect{0, h.y + h.h, W, H - (h.y + h.h)}, Rect{0, 0, W, h.y}, Rect{0, h.y, h.x, h.h},
                        Rect{h.x + h.w, h.y, W - (h.x + h.w), h.h}};
  out.setBaseClip(std::nullopt);
  for (const Rect& p : parts)
    if (!p.empty()) out.fillRect(p, laidColor_);
  out.flush();
}

std::optional<Compositor::Cover> Compositor::presentDimmer() {
  if (!laidDimmer_) return std::nullopt;
  std::vector<Rect> open = overlayAreas();
  open.push_back(laidHole_);
  return Cover{laidColor_, disjointPixelRects(open, Rect{0, 0, float(screenWidth()), float(screenHeight())})};
}

}  // namespace platform
