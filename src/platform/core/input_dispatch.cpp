// Touches to buttons, hit tests, and keyboard focus: Tab and Shift-Tab move a ring over the
// screen's active controls in reading order, Enter or Space presses the one in the ring as a finger
// would (a touch down and up at its centre, so the press feedback, the sound and the handler run
// exactly as for a tap).
#include "platform/core/input_dispatch.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/reading_order.h"
#include "platform/rendering/renderer.h"

namespace platform {

namespace {
// The finger a key's press is made with: apart from the app's one finger (0), so a key pressed
// while a finger is down does not lift it.
constexpr int kKeyFinger = 77;
}  // namespace

void InputDispatch::dispatch() {
  processKeys();
  for (const Touch& t : engine_.input().touches()) {
    if (t.phase == TouchPhase::Began) {
      Button* b = buttonAt(t.position);
      if (b) pressedButton_[t.fingerId] = b->id();
      else pressedButton_.erase(t.fingerId);
    } else if (t.phase == TouchPhase::Ended) {
      auto it = pressedButton_.find(t.fingerId);
      if (it == pressedButton_.end()) continue;
      ObjectId pressed = it->second;
      pressedButton_.erase(it);
      Button* b = buttonAt(t.position);
      if (b && b->id() == pressed) b->press();
    } else if (t.phase == TouchPhase::Canceled) {
      pressedButton_.erase(t.fingerId);
    }
  }
}

InputDispatch::HitTargets InputDispatch::hitTargets() const {
  std::vector<Graphic*> items;
  engine_.collectUi(items);
  HitTargets t;
  for (Graphic* g : items) {
    if (!g->raycastTarget || !g->object().activeInHierarchy()) continue;
    if (auto* img = dynamic_cast<Image*>(g); img && img->fillScreen) continue;
    if (auto r = engine_.screenRect(g->object())) t.items.emplace_back(g, *r);
  }
  return t;
}

Graphic* InputDispatch::raycast(Vec2 pixel, const HitTargets& targets) const {
  for (auto it = targets.items.rbegin(); it != targets.items.rend(); ++it)
    if (it->second.contains(pixel.x, pixel.y)) return it->first;
  return nullptr;
}

Graphic* InputDispatch::raycast(Vec2 pixel) const { return raycast(pixel, hitTargets()); }

Button* InputDispatch::buttonAt(Vec2 pixel, const HitTargets& targets) const {
  Graphic* g = raycast(pixel, targets);
  for (SceneObject* o = g ? &g->object() : nullptr; o; o = o->parent())
    if (auto* b = o->getComponent<Button>(); b && b->interactable) return b;
  return nullptr;
}

Button* InputDispatch::buttonAt(Vec2 pixel) const { return buttonAt(pixel, hitTargets()); }

std::vector<Button*> InputDispatch::focusableButtons() const {
  struct Item {
    Button* button;
    Rect rect;
  };
  std::vector<Item> items;
  const HitTargets targets = hitTargets();
  for (Button* b : engine_.findComponents<Button>()) {
    if (!b->interactable || !b->object().activeInHierarchy()) continue;
    auto r = engine_.screenRect(b->object());
    if (!r || r->w <= 0 || r->h <= 0) continue;
    // Only a control a finger can reach: the one hit at its centre (a window over it hides it).
    Vec2 centre{r->x + r->w * 0.5f, r->y + r->h * 0.5f};
    if (buttonAt(centre, targets) != b) continue;
    items.push_back({b, *r});
  }
  sortReadingOrder(items);
  std::vector<Button*> out;
  out.reserve(items.size());
  for (const Item& item : items) out.push_back(item.button);
  return out;
}

Button* InputDispatch::focusedButton() const { return focusShown_ ? focusHolder() : nullptr; }

Button* InputDispatch::focusHolder() const {
  if (focused_ == 0) return nullptr;
  auto* b = dynamic_cast<Button*>(engine_.componentById(focused_));
  if (!b || !b->interactable || !b->object().activeInHierarchy()) return nullptr;
  // A window opened over it: the ring goes, and the next Tab starts in the window.
  auto r = engine_.screenRect(b->object());
  if (!r || buttonAt(Vec2{r->x + r->w * 0.5f, r->y + r->h * 0.5f}) != b) return nullptr;
  return b;
}

void InputDispatch::moveFocus(int step) {
  std::vector<Button*> order = focusableButtons();
  if (order.empty()) {
    focused_ = 0;
    return;
  }
  auto it = std::find(order.begin(), order.end(), focusHolder());
  std::ptrdiff_t n = std::ptrdiff_t(order.size());
  std::ptrdiff_t at;
  if (it == order.end()) at = step > 0 ? 0 : n - 1;
  else at = ((it - order.begin()) + step + n) % n;
  focused_ = order[std::size_t(at)]->id();
  focusShown_ = true;
}

void InputDispatch::processKeys() {
  for (Key k : engine_.input().takeKeys()) {
    switch (k) {
      case Key::FocusNext: moveFocus(1); break;
      case Key::FocusPrevious: moveFocus(-1); break;
      case Key::Press:
        if (Button* b = focusedButton()) pressThroughTouch(*b);
        break;
    }
  }
  // A finger on the screen puts the ring away (it comes back at the next Tab, where it was).
  for (const Touch& t : engine_.input().touches())
    if (t.fingerId != kKeyFinger && t.phase == TouchPhase::Began) focusShown_ = false;
}

bool InputDispatch::pressThroughTouch(Button& b) {
  if (engine_.input().fingerDown(kKeyFinger)) return false;
  auto r = engine_.screenRect(b.object());
  if (!r) return false;
  Vec2 centre{r->x + r->w * 0.5f, r->y + r->h * 0.5f};
  // Down now, up on a later frame: the button sees a tap, with its Began frame.
  engine_.input().pushDown(kKeyFinger, centre);
  engine_.input().pushUp(kKeyFinger, centre);
  return true;
}

bool InputDispatch::pressControl(ObjectId id) {
  for (Button* b : focusableButtons())
    if (b->id() == id) return pressThroughTouch(*b);
  return false;
}

std::optional<Rect> InputDispatch::focusRingArea() const {
  Button* b = focusedButton();
  if (!b) return std::nullopt;
  auto r = engine_.screenRect(b->object());
  if (!r) return std::nullopt;
  // The control's own size (a press shrinks it for a moment; the ring stays where it is).
  const Vec3 sc = b->object().localScale();
  const float kx = std::fabs(sc.x) > 0.01f ? 1 / std::fabs(sc.x) : 1, ky = std::fabs(sc.y) > 0.01f ? 1 / std::fabs(sc.y) : 1;
  const float w = r->w * kx, h = r->h * ky;
  const float pad = 6 * engine_.design().density();
  Rect out{r->x + r->w * 0.5f - w * 0.5f - pad, r->y + r->h * 0.5f - h * 0.5f - pad, w + 2 * pad, h + 2 * pad};
  return out.meet(Rect{0, 0, float(engine_.screenWidth()), float(engine_.screenHeight())});
}

void InputDispatch::drawFocusRing(Renderer& r) const {
  auto at = focusRingArea();
  if (!at || at->empty()) return;
  const float d = engine_.design().density();
  const float edge = 2 * d, band = 4 * d;
  const Rect a = *at;
  auto frame = [&](Rect q, float t, Color c) {
    r.fillRect({q.x, q.y, q.w, t}, c);
    r.fillRect({q.x, q.y + q.h - t, q.w, t}, c);
    r.fillRect({q.x, q.y + t, t, q.h - 2 * t}, c);
    r.fillRect({q.x + q.w - t, q.y + t, t, q.h - 2 * t}, c);
  };
  auto inset = [](Rect q, float t) { return Rect{q.x + t, q.y + t, q.w - 2 * t, q.h - 2 * t}; };
  // A white band between two near-black edges: seen on the dark screens and the light ones alike,
  // and unlike the amber outline that marks a selected preset.
  const Color dark{0.02f, 0.03f, 0.05f, 1}, light{1, 1, 1, 1};
  frame(a, edge, dark);
  frame(inset(a, edge), band, light);
  frame(inset(a, edge + band), edge, dark);
}

}  // namespace platform
