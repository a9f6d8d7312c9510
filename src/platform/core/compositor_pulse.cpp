// A pulse laid by the presenter. Images whose tint alone changes frame after frame (a position's
// masks shading in and out) cost a blend of their whole area on every new shade when the frame
// draws them. A presenter that composes the frame itself (the page) lays them as a layer of its
// own instead: the frame leaves them out, their pixels at full shade are handed over once, and a
// new shade only sets the layer's opacity, so such a frame draws and puts no pixels. Laid only
// while nothing else is drawn over them; any other change there gives the frame its blend back.
#include <algorithm>
#include <cmath>

#include "platform/core/compositor.h"
#include "platform/core/engine.h"
#include "platform/core/overlays.h"
#include "platform/core/ui.h"
#include "platform/rendering/renderer.h"

namespace platform {

namespace {
int channel8(float v) { return int(double(std::clamp(v, 0.0f, 1.0f) * 255.0f) + 0.5); }

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A plain image the layer can hold: a picture or a rectangle of one tint, no outline, no children.
bool layable(const Image& img) {
  const Sprite* sp = img.sprite();
  return !img.fillScreen && img.outline.width <= 0 && img.object().children().empty() &&
         (!sp || sp->shape == Sprite::Shape::File || (sp->shape == Sprite::Shape::Rect && sp->border.a <= 0));
}

bool sameTint(const Color& a, const Color& b) {
  return channel8(a.r) == channel8(b.r) && channel8(a.g) == channel8(b.g) && channel8(a.b) == channel8(b.b) &&
         channel8(a.a) == channel8(b.a);
}

// Premultiplied 32-bit ARGB (as drawn over clear pixels) to straight-alpha RGBA bytes.
std::uint32_t straightRgba(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return un((p >> 16) & 0xffu) | (un((p >> 8) & 0xffu) << 8) | (un(p & 0xffu) << 16) | (a << 24);
}
}  // namespace

bool Compositor::inLaidPulse(const Graphic* g) const {
  return std::find(laidPulse_.begin(), laidPulse_.end(), g) != laidPulse_.end();
}

void Compositor::drawPulseImages(Renderer& out, bool fullShade) {
  // No clip: the area holds the images whole (and a clip left on a surface would also cut the
  // next copy into it).
  const float s = engine_.design().scale();
  for (const Image* img : laidPulse_) {
    auto r = engine_.screenRect(img->object());
    if (!r) continue;
    Color c = img->color();
    if (fullShade) c.a = 1;
    // As the frame draws them (the dark theme's colours).
    if (const Sprite* sp = img->sprite()) out.drawSprite(*sp, *r, c, s);
    else out.fillRect(*r, themedColor(c, theme_));
  }
  out.flush();
}

void Compositor::dropPulse() {
  if (laidPulse_.empty()) return;
  // The frame draws the images itself again.
  if (pulseLoad_ == engine_.sceneLoads() && !dirty_) {
    dirtyRects_.push_back(pulseArea_);
    visibleRects_.push_back(pulseArea_);
  }
  laidPulse_.clear();
  pulseChanged_ = true;
}

void Compositor::takePulse() {
  pulseChanged_ = false;
  std::vector<std::uint32_t>().swap(pulsePixels_);  // handed to the presenter with the last frame
  const bool may = policy_.presenterLaysPulse && renderer_ && theme_ == Theme::Dark && !dirty_ && !alwaysRedraw_ &&
                   !worldScaled_ && !worldLayer_ && !screenPartial_ && partsToDraw_.empty() && !laidDimmer_ &&
                   (gui_.empty() || (policy_.presenterDrawsCovers && isCover(gui_)));
  if (!laidPulse_.empty() && pulseLoad_ != engine_.sceneLoads()) {
    // Another screen: its images are gone with it.
    laidPulse_.clear();
    pulseChanged_ = true;
  }
  if (!may) return dropPulse();
  // Anything else that changes over the layer (its images hidden or moved, what lies under or
  // over them), the banner or a notice over it: the frame's own blend.
  auto changedOver = [&](const Rect& area) {
    for (const Rect& d : dirtyRects_)
      if (overlap(d, area)) return true;
    for (const SceneObject* o : shown_)
      if (auto b = subtreeBounds(*o); !b || overlap(*b, area)) return true;
    for (const Rect& o : overlayAreas())
      if (overlap(o, area)) return true;
    return false;
  };
  if (!laidPulse_.empty() && changedOver(pulseArea_)) return dropPulse();
  // No new shade: nothing to look at (the UI is not walked on a frame that changes no tint).
  if (tinted_.empty()) return;
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  std::erase_if(items, [](Graphic* g) { return !g->object().activeInHierarchy(); });
  // The images to lay: this frame's tint changes when the layer is new, the laid ones after.
  std::vector<const Image*> images;
  if (laidPulse_.empty()) {
    for (const Graphic* g : tinted_) {
      const auto* img = dynamic_cast<const Image*>(g);
      if (!img || std::find(items.begin(), items.end(), g) == items.end() || !layable(*img)) return;
      images.push_back(img);
    }
  } else {
    for (const Image* img : laidPulse_)
      if (std::find(items.begin(), items.end(), img) == items.end()) return dropPulse();
    images = laidPulse_;
    // A tint change of another element: drawn by the frame with the rest.
    for (const Graphic* g : tinted_)
      if (std::find(images.begin(), images.end(), g) == images.end()) return dropPulse();
  }
  if (images.empty()) return;
  const Color tint = images.front()->color();
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  std::vector<Rect> rects;
  for (const Image* img : images) {
    auto r = engine_.screenRect(img->object());
    if (!r || !sameTint(img->color(), tint)) return dropPulse();
    rects.push_back(*r);
    x0 = std::min(x0, r->x), y0 = std::min(y0, r->y), x1 = std::max(x1, r->x + r->w), y1 = std::max(y1, r->y + r->h);
  }
  Rect area{std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0)};
  area = area.meet(screen);
  if (area.empty()) return dropPulse();
  if (!laidPulse_.empty() && !(area == pulseArea_)) return dropPulse();
  if (changedOver(area)) return dropPulse();
  const float opacity = float(channel8(tint.a)) / 255.0f;
  if (!laidPulse_.empty()) {
    pulseChanged_ = pulseChanged_ || opacity != pulseOpacity_;
    pulseOpacity_ = opacity;
  } else {
    // Made: the images at full shade over clear pixels give their premultiplied colours. What is
    // drawn after them in their area may only lie where they leave the pixels clear.
    std::vector<std::uint32_t> saved;
    renderer_->takePixels(area, saved);
    renderer_->putPixels(area, std::vector<std::uint32_t>(saved.size(), 0u));
    laidPulse_ = images;
    pulseArea_ = area;
    drawPulseImages(*renderer_, true);
    std::vector<std::uint32_t> layer;
    renderer_->takePixels(area, layer);
    renderer_->putPixels(area, saved);
    const int w = int(area.w), h = int(area.h);
    const std::size_t first = std::size_t(std::find(items.begin(), items.end(), images.front()) - items.begin());
    bool clearUnder = true;
    for (std::size_t i = first + 1; i < items.size() && clearUnder; ++i) {
      if (std::find(images.begin(), images.end(), items[i]) != images.end()) continue;
      auto r = engine_.screenRect(items[i]->object());
      if (!r) continue;
      const Rect m = r->meet(area);
      if (m.empty()) continue;
      const int mx0 = int(std::floor(m.x - area.x)), mx1 = std::min(w, int(std::ceil(m.x + m.w - area.x)));
      const int top = std::max(0, int(std::floor(area.y + area.h - (m.y + m.h)))), bottom = std::min(h, int(std::ceil(area.y + area.h - m.y)));
      for (int y = top; y < bottom && clearUnder; ++y)
        for (int x = mx0; x < mx1; ++x)
          if (layer[std::size_t(y) * std::size_t(w) + std::size_t(x)] >> 24) {
            clearUnder = false;
            break;
          }
    }
    if (!clearUnder) {
      laidPulse_.clear();
      return;
    }
    pulsePixels_.resize(layer.size());
    std::transform(layer.begin(), layer.end(), pulsePixels_.begin(), straightRgba);
    pulseLoad_ = engine_.sceneLoads();
    pulseOpacity_ = opacity;
    pulseChanged_ = true;
    // The frame under the layer is drawn again without the images.
    dirtyRects_.push_back(area);
    visibleRects_.push_back(area);
  }
  // Their tint changes are the layer's opacity now, not pixels of the frame.
  for (std::size_t k = tinted_.size(); k-- > 0;)
    if (inLaidPulse(tinted_[k])) {
      tinted_.erase(tinted_.begin() + long(k));
      tintRects_.erase(tintRects_.begin() + long(k));
    }
}

std::optional<Compositor::PulseLayer> Compositor::presentPulse() const {
  if (laidPulse_.empty()) return std::nullopt;
  return PulseLayer{pulseArea_, pulsePixels_.empty() ? nullptr : &pulsePixels_, pulseOpacity_};
}

}  // namespace platform
