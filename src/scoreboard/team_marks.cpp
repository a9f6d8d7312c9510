// The team marks on the score buttons: a team is never told by the colour of its strips alone.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "platform/core/engine.h"
#include "platform/rendering/renderer.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace app {

using platform::SceneObject;

namespace {

// The gap between a mark and its strip, and the least of the strip that stays, in design units.
constexpr float kMarkGap = 8;
constexpr float kMinStrip = 24;

// "L" / "R" for a team still named after its colour (the scorer's board sends the colour's name
// as the team's name while none is typed), else the team's name.
std::string markText(const std::string& name, int colour, const char* side) {
  std::string colourName = GlobalStatus::colorName(colour);
  std::transform(colourName.begin(), colourName.end(), colourName.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return name.empty() || name == colourName ? side : name;
}

// The mark's width as drawn, in design units: measured where the app draws, else a fair estimate.
float markWidth(const platform::Text& t) {
  if (t.text().empty()) return 0;
  if (platform::Renderer* r = platform::Engine::current().renderer()) {
    constexpr float kScale = 4;  // whole pixels that do not round the width away
    return r->measureText(t.text(), t.font, t.fontSize * kScale).x / kScale;
  }
  return 0.62f * t.fontSize * float(t.text().size());
}

// Puts the mark in the button's "Team" text (fitted to its box, the left part of the strip's row)
// and lets the strip take the rest of the row, its right end where the scene put it.
// A mark is fitted from its size in the scene each time, so a shorter name after a long one (a
// follower's board renamed) stands at full size again.
void markButton(SceneObject* button, const std::string& text, std::map<const SceneObject*, float>& sceneSize) {
  SceneObject* team = button ? button->findChild("Team") : nullptr;
  SceneObject* strip = button ? button->findChild("Color") : nullptr;
  auto* label = team ? team->getComponent<platform::Text>() : nullptr;
  if (!label || !strip) return;
  label->fontSize = sceneSize.try_emplace(team, label->fontSize).first->second;
  Util::setFittedText(label, text, 14);
  const float left = team->localPosition().x - team->size().x * 0.5f;
  const float right = strip->localPosition().x + strip->size().x * 0.5f;
  const float from = std::min(left + std::min(markWidth(*label), team->size().x) + kMarkGap, right - kMinStrip);
  strip->setSize({right - from, strip->size().y});
  strip->setLocalPosition({(from + right) * 0.5f, strip->localPosition().y, strip->localPosition().z});
}

}  // namespace

void Main::MarkTeams(const std::string& nameL, const std::string& nameR) {
  const std::string left = markText(nameL, GlobalStatus::colorL, "L");
  const std::string right = markText(nameR, GlobalStatus::colorR, "R");
  // Fitting measures the text at every size it tries: a follower's board, repainted with every
  // message, does it only when a mark or the size of its place changes.
  std::string key = left + '\n' + right + (platform::Engine::current().renderer() ? "\nmeasured" : "\nestimated");
  for (SceneObject* o : {objPointGSL, objPointF51L, objPointGSR, objPointF51R})
    if (SceneObject* team = o ? o->findChild("Team") : nullptr)
      key += "\n" + std::to_string(team->size().x) + "x" + std::to_string(team->size().y);
  if (key == markedFor_) return;
  markedFor_ = std::move(key);
  for (SceneObject* o : {objPointGSL, objPointGAL, objPointF51L, objPointF52L, objPointF53L, objPointF5PL})
    markButton(o, left, markFontSize_);
  for (SceneObject* o : {objPointGSR, objPointGAR, objPointF51R, objPointF52R, objPointF53R, objPointF5PR})
    markButton(o, right, markFontSize_);
}

}  // namespace app
