// The screen for a screen reader: its controls and texts in reading order, and the announcements
// of what a press changed.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/reading_order.h"
#include "platform/core/ui.h"

namespace platform {

namespace {

bool inside(const SceneObject& o, const SceneObject& ancestor) {
  for (const SceneObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

const Button* buttonOf(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->parent())
    if (auto* b = p->getComponent<Button>()) return b;
  return nullptr;
}

// The texts a control shows, in reading order, joined by spaces.
std::string shownText(const Engine& e, const SceneObject& control) {
  std::vector<std::pair<Rect, std::string>> parts;
  std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
    if (!o.activeSelf()) return;
    if (auto* t = o.getComponent<Text>(); t && !t->text().empty() && t->color().a > 0)
      if (auto r = e.screenRect(o)) parts.emplace_back(*r, t->text());
    for (auto& c : o.children()) walk(*c);
  };
  walk(control);
  std::stable_sort(parts.begin(), parts.end(), [](auto& a, auto& b) { return a.first.y + a.first.h > b.first.y + b.first.h; });
  std::string out;
  for (auto& [r, s] : parts) out += (out.empty() ? "" : " ") + s;
  return out;
}

// "ButtonPosition" -> "Position", "PointGSL" -> "Point GSL": a last resort for an unnamed control.
std::string fromObjectName(std::string n) {
  if (n.rfind("Button", 0) == 0 && n.size() > 6) n = n.substr(6);
  std::string out;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(n[i])) && std::islower(static_cast<unsigned char>(n[i - 1])))
      out += ' ';
    out += n[i];
  }
  return out;
}

}  // namespace

std::vector<SemanticNode> Engine::semantics() const {
  std::vector<SemanticNode> nodes;
  std::vector<Button*> controls = dispatch_.focusableButtons();
  for (Button* b : controls) {
    SemanticNode n;
    n.kind = SemanticNode::Kind::Button;
    n.id = b->id();
    n.rect = *screenRect(b->object());
    if (accessibleName) n.label = accessibleName(b->object());
    if (n.label.empty()) n.label = shownText(*this, b->object());
    if (n.label.empty()) n.label = fromObjectName(b->object().name());
    nodes.push_back(std::move(n));
  }
  // Read-only texts: shown, outside every control, and not under something drawn over them (a
  // window's dimming, a panel).
  std::vector<Graphic*> items;
  collectUi(items);
  const InputDispatch::HitTargets targets = dispatch_.hitTargets();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* t = dynamic_cast<Text*>(items[i]);
    if (!t || t->text().empty() || t->color().a <= 0 || !t->object().activeInHierarchy() || buttonOf(t->object())) continue;
    auto r = screenRect(t->object());
    if (!r || r->w <= 0 || r->h <= 0) continue;
    if (Graphic* top = dispatch_.raycast(Vec2{r->x + r->w * 0.5f, r->y + r->h * 0.5f}, targets)) {
      auto at = std::find(items.begin(), items.end(), top);
      if (at != items.end() && std::size_t(at - items.begin()) > i && !inside(t->object(), top->object())) continue;
    }
    SemanticNode n;
    n.kind = SemanticNode::Kind::Text;
    n.label = t->text();
    n.rect = *r;
    nodes.push_back(std::move(n));
  }
  sortReadingOrder(nodes);  // as the focus ring goes
  return nodes;
}

void Engine::announce(std::string text) {
  if (text.empty()) return;
  lastAnnouncement_ = text;
  announcements_.push_back(std::move(text));
  if (announcements_.size() > 16) announcements_.erase(announcements_.begin());
}

}  // namespace platform
