#include "platform/core/overlays.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/rendering/renderer.h"
#include "platform/rendering/text_wrap.h"

namespace platform {

void Overlays::showNotice(std::string text, float seconds) {
  notice_ = std::move(text);
  noticeUntil_ = engine_.time() + double(seconds);
  noticeShort_ = true;
}

void Overlays::setLastingNotice(std::string text) {
  if (text == lastingNotice_) return;
  if (text.empty()) log::info("notice: cleared \"" + lastingNotice_ + "\"");
  else log::warning("notice: " + text);
  lastingNotice_ = std::move(text);
  if (!noticeShort_) notice_ = lastingNotice_;
}

void Overlays::beginFrame(double time) {
  if (noticeShort_ && time >= noticeUntil_) {
    noticeShort_ = false;
    notice_ = lastingNotice_;
  }
}

bool Overlays::changedSinceLastFrame() {
  auto banner = engine_.ads().visibleBanner();
  std::string key = (banner ? banner->toString() : "") + "\n" + notice_;
  if (auto ring = engine_.inputDispatch().focusRingArea()) {
    char where[96];
    std::snprintf(where, sizeof where, "\nring %.1f %.1f %.1f %.1f", ring->x, ring->y, ring->w, ring->h);
    key += where;
  }
  bool changed = key != lastKey_;
  lastKey_ = std::move(key);
  return changed;
}

bool Overlays::shown() const {
  return engine_.ads().visibleBanner() || !notice_.empty() || engine_.inputDispatch().focusRingArea();
}

std::optional<Rect> Overlays::bannerRect() const {
  auto b = engine_.ads().visibleBanner();
  if (!b) return std::nullopt;
  float d = engine_.design().density();
  float w = float(b->size().width) * d, h = float(b->size().height) * d;
  float x = (float(engine_.screenWidth()) - w) * 0.5f;
  float y = b->position() == AdPosition::Bottom ? 0 : float(engine_.screenHeight()) - h;
  return Rect{x, y, w, h};
}

namespace {

// A notice's text size and the distance between its lines, in design units.
constexpr float kNoticeTextUnits = 15, kNoticeLineUnits = 19;

// The notice's lines: a short notice is broken at spaces to fit the screen's width less the box's
// margins, so that a long one keeps its full text size on two or more lines. A lasting notice
// keeps to one line, the height of the banner's strip it stands over (shrunk if it must be), so
// that it never covers a control.
std::vector<std::string> noticeLines(Renderer& r, const std::string& text, bool wrap, float screenWidth, float d) {
  if (!wrap) return {text};
  const float px = kNoticeTextUnits * d;
  return wrapText(text, screenWidth - 16 * d - 20 * d, [&](const std::string& line) { return r.measureText(line, "bold", px).x; });
}

}  // namespace

std::optional<Rect> Overlays::noticeArea(Renderer& r) const {
  if (notice_.empty()) return std::nullopt;
  float d = engine_.design().density();
  float W = float(engine_.screenWidth()), H = float(engine_.screenHeight());
  const auto lines = noticeLines(r, notice_, noticeShort_, W, d);
  float widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, r.measureText(line, "bold", kNoticeTextUnits * d).x);
  const float extraLines = lines.empty() ? 0.0f : float(lines.size() - 1);
  float w = std::min(W - 16 * d, widest + 36 * d), h = kNoticeTextUnits * d + 28 * d + extraLines * kNoticeLineUnits * d;
  // A lasting notice stands at the foot of the screen, over the banner's strip, where it hides no
  // control for as long as it shows; a short one across the lower middle, its further lines
  // reaching down into the free space below it.
  if (!noticeShort_) return Rect{(W - w) * 0.5f, 4 * d, w, h};
  return Rect{(W - w) * 0.5f, H * 0.16f - extraLines * kNoticeLineUnits * d, w, h};
}

std::vector<Rect> Overlays::areas(Renderer* r) const {
  std::vector<Rect> out;
  if (auto b = bannerRect()) out.push_back(*b);
  if (r)
    if (auto n = noticeArea(*r)) out.push_back(*n);
  if (auto f = engine_.inputDispatch().focusRingArea()) out.push_back(*f);
  return out;
}

void Overlays::draw(Renderer& r) const {
  drawBanner(r);
  engine_.inputDispatch().drawFocusRing(r);
  drawNotice(r);
}

void Overlays::drawBanner(Renderer& r) const {
  AdSdk& ads = engine_.ads();
  auto b = ads.visibleBanner();
  auto at = bannerRect();
  if (!b || !at) return;
  float d = engine_.design().density();
  const float x = at->x, y = at->y, w = at->w, h = at->h;
  if (ads.bannerLook() == BannerLook::Quiet) {
    // No ad network: the banner's place as a plain strip with a hairline on the side of the screen,
    // in the screen's theme (a dark slab under the sun theme would read as a hole in the page).
    const Theme theme = engine_.theme();
    r.fillRect({x, y, w, h}, themedColor(Color{0.07f, 0.1f, 0.15f, 1}, theme));
    float edge = b->position() == AdPosition::Bottom ? y + h - d : y;
    r.fillRect({x, edge, w, d}, themedColor(Color{0.2f, 0.25f, 0.32f, 1}, theme));
    return;
  }
  r.fillRect({x, y, w, h}, Color{0.93f, 0.93f, 0.9f, 1});
  r.fillRect({x, y + h - 2 * d, w, 2 * d}, Color{0.98f, 0.75f, 0.1f, 1});
  r.drawText("AD", "bold", 14 * d, {x + 6 * d, y, 34 * d, h}, Text::Align::Left, Color{0.85f, 0.55f, 0.0f, 1});
  r.drawText("Test banner · placeholder, no ad served", "regular", 12 * d, {x + 40 * d, y, w - 46 * d, h},
             Text::Align::Left, Color{0.25f, 0.25f, 0.25f, 1});
}

void Overlays::drawNotice(Renderer& r) const {
  auto at = noticeArea(r);
  if (!at) return;
  float d = engine_.design().density();
  float px = kNoticeTextUnits * d;
  const float x = at->x, y = at->y, w = at->w, h = at->h;
  r.fillRect({x, y, w, h}, Color{0.98f, 0.75f, 0.1f, 1});
  r.fillRect({x + 2 * d, y + 2 * d, w - 4 * d, h - 4 * d}, Color{0.08f, 0.1f, 0.14f, 1});
  // The first line at the top (y grows upwards); one line stands centred in the box as before.
  const auto lines = noticeLines(r, notice_, noticeShort_, float(engine_.screenWidth()), d);
  const float line = kNoticeLineUnits * d;
  float top = y + h - 14 * d - (px + line) * 0.5f;
  for (const std::string& text : lines) {
    r.drawText(text, "bold", px, {x + 10 * d, top, w - 20 * d, line}, Text::Align::Center, Color{1, 1, 1, 1});
    top -= line;
  }
}

}  // namespace platform
