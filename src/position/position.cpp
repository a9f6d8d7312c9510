#include "position/position.h"

#include <algorithm>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "util/util.h"

namespace app {

using platform::Image;
using platform::SceneObject;
using platform::Sprite;

namespace {
constexpr float kBlinkStep = 0.25f;      // txtDir: 0.25 s shown, 0.25 s hidden
constexpr float kPulseFrom = 0.5f;       // mask alpha at the start of the outward leg
constexpr float kPulseTo = 0.2f;         // mask alpha at its end
constexpr float kPulseLeg = 0.5f;        // seconds per leg
// A new shade of the masks at most 32 times a second: a slow pulse looks as smooth, and the
// frames between cost nothing.
constexpr float kPulseStep = 1.0f / 32.0f;
const platform::Color kSelected{1, 0, 0, 1};
const platform::Color kUnselected{1, 1, 1, 1};
}  // namespace

std::array<bool, Position::kMaskCount> Position::MasksFor(std::int32_t id) {
  //                     attack+circle  attack  centre  defend  defend+circle
  switch (id) {
    case GS: return {true, false, false, false, false};
    case GA: return {true, false, true, false, false};
    case WA: return {false, true, true, false, false};
    case C: return {false, true, true, true, false};
    case WD: return {false, false, true, true, false};
    case GD: return {false, false, true, false, true};
    case GK: return {false, false, false, false, true};
    default: return {false, false, false, false, false};
  }
}

Position::ID Position::IdOfName(const std::string& name) {
  if (name == "ButtonGS") return GS;
  if (name == "ButtonGA") return GA;
  if (name == "ButtonWA") return WA;
  if (name == "ButtonC") return C;
  if (name == "ButtonWD") return WD;
  if (name == "ButtonGD") return GD;
  if (name == "ButtonGK") return GK;
  return NONE;
}

Position::Position() {
  ref("objMask01", objMask01);
  ref("objMask02", objMask02);
  ref("objMask03", objMask03);
  ref("objMask04", objMask04);
  ref("objMask05", objMask05);
  ref("txtDir", txtDir);
  ref("objButtonGS", objButtonGS);
  ref("objButtonGA", objButtonGA);
  ref("objButtonWA", objButtonWA);
  ref("objButtonC", objButtonC);
  ref("objButtonWD", objButtonWD);
  ref("objButtonGD", objButtonGD);
  ref("objButtonGK", objButtonGK);
  ref("sprButtonOn", sprButtonOn);
  ref("sprButtonOff", sprButtonOff);
  handle("PushGS", &Position::PushGS);
  handle("PushBack", &Position::PushBack);
  handle("procEnd", &Position::procEnd);
}

std::array<SceneObject*, Position::kMaskCount> Position::masks() const {
  return {objMask01, objMask02, objMask03, objMask04, objMask05};
}

std::array<Image*, Position::kMaskCount> Position::maskImages() const {
  return {imgMask01, imgMask02, imgMask03, imgMask04, imgMask05};
}

SceneObject* Position::buttonOf(std::int32_t id) const {
  switch (id) {
    case GS: return objButtonGS;
    case GA: return objButtonGA;
    case WA: return objButtonWA;
    case C: return objButtonC;
    case WD: return objButtonWD;
    case GD: return objButtonGD;
    case GK: return objButtonGK;
    default: return nullptr;
  }
}

void Position::start() {
  Sound::LoadSE("push_ok", "se20");

  std::array<Image**, kMaskCount> images{&imgMask01, &imgMask02, &imgMask03, &imgMask04, &imgMask05};
  auto objects = masks();
  for (int i = 0; i < kMaskCount; ++i) {
    SceneObject* m = objects[std::size_t(i)];
    *images[std::size_t(i)] = m ? m->getComponent<Image>() : nullptr;
    if (m && !*images[std::size_t(i)])
      platform::log::warning("Position: mask " + m->path() + " has no image; it cannot pulse");
  }

  for (SceneObject* m : objects)
    if (m) m->setActive(false);
  if (txtDir) txtDir->setActive(false);

  flgEnd = false;
  selectID = NONE;

  // Reduced motion: the areas are shaded steadily, half way between the pulse's ends.
  if (engine().device().reducedMotion()) ValueChange((kPulseFrom + kPulseTo) * 0.5f);
  else engine().tweens().valueTo(object(), kPulseFrom, kPulseTo, kPulseLeg, true, [this](float v) { ValueChange(v); },
                                       kPulseStep);
}

void Position::ValueChange(float value) {
  for (Image* img : maskImages())
    if (img) img->setColor({1, 1, 1, value});
}

void Position::ChangeButtonImage(SceneObject* obj, Sprite* spr) {
  Image* img = obj ? obj->getComponent<Image>() : nullptr;
  if (!img) return;
  img->setSprite(spr);
  img->setColor(spr == sprButtonOn ? kSelected : kUnselected);
}

void Position::ChangePushButtonImage(Sprite* img) {
  if (selectID == NONE) return;
  ChangeButtonImage(buttonOf(selectID), img);
}

void Position::ChangeMask() {
  auto shown = MasksFor(selectID);
  auto objects = masks();
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i]) objects[i]->setActive(shown[i]);
}

void Position::PushGS(SceneObject* obj) {
  // Only the seven position buttons select; a press from anything else changes nothing.
  ID id = obj ? IdOfName(obj->name()) : NONE;
  if (id == NONE) return;

  ChangePushButtonImage(sprButtonOff);
  if (id == selectID) {
    if (txtDir) txtDir->setActive(false);
    id = NONE;
  } else {
    ChangeButtonImage(obj, sprButtonOn);
    if (selectID == NONE) {
      if (txtDir) txtDir->setActive(true);
      blinkTimer = 0;
    }
  }
  Sound::PlaySE("push_ok", -1, 1.0f);
  selectID = id;
  ChangeMask();
}

void Position::PushBack(SceneObject* obj) {
  if (flgEnd) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  flgEnd = true;
  // The fade starts from "procEnd" once the button has sprung back; without a pressed object there
  // is nothing to animate, so it starts at once rather than never.
  if (!obj || obj->destroyed()) {
    procEnd();
    return;
  }
  Util::pushAnim(obj, &object(), "procEnd", 0.7f, 0.2f);
}

void Position::procEnd() {
  if (FadeManager* fader = FadeManager::Instance()) fader->LoadLevel("select", 0.3f, {0, 0, 0, 1});
}

// The hub could not be opened: the back button and the back key work again.
void Position::onSceneLoadFailed(const std::string&) { flgEnd = false; }

void Position::update() {
  auto& input = engine().input();
  if (!flgEnd && input.isAndroid() && input.backKeyDown()) {
    Sound::PlaySE("push_ok", -1, 1.0f);
    flgEnd = true;
    procEnd();
    return;
  }
  if (selectID != NONE && engine().device().reducedMotion()) {
    if (txtDir && !txtDir->activeSelf()) txtDir->setActive(true);  // steady, not blinking
  } else if (selectID != NONE) {
    blinkTimer += engine().deltaTime();
    if (blinkTimer >= kBlinkStep) {
      blinkTimer -= kBlinkStep;
      if (txtDir) txtDir->setActive(!txtDir->activeInHierarchy());
    }
  }
}

double Position::nextFrameIn() const {
  // The selected position's direction text blinks (steady under reduced motion).
  if (selectID != NONE && !engine().device().reducedMotion()) return std::max(0.0, double(kBlinkStep - blinkTimer));
  return platform::kNoFrameNeeded;
}

}  // namespace app

