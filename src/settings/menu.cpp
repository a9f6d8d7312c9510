#include "settings/menu.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "scoreboard/live_session.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "settings/colour_vision.h"
#include "settings/global_status.h"
#include "util/app_settings.h"
#include "util/digit_wheel.h"
#include "util/team_name.h"
#include "util/util.h"

namespace app {

namespace {
constexpr float kPushSize = 0.7f;
constexpr float kPushTime = 0.2f;
constexpr float kBlinkStep = 0.25f;
const char* const kNoCallback = "CompleteHandler";
// A broker address is at most this long (what live follow takes).
constexpr std::size_t kMaxBrokerChars = 512;

void play(const char* key) { Sound::PlaySE(key, -1, 1.0f); }

// The preset slot of a preset button, -1 for any other name.
int presetSlot(const std::string& name) {
  if (name == "TimeSet1") return 0;
  if (name == "TimeSet2") return 1;
  if (name == "TimeSet3") return 2;
  return -1;
}

// The break of a break button: 0 between quarters, 1 half-time, -1 for any other name.
int breakSlot(const std::string& name) {
  if (name == "BreakSetQuarter") return 0;
  if (name == "BreakSetHalf") return 1;
  return -1;
}

constexpr const char* kPresetTitle = "SET GAME LENGTH";
constexpr const char* kPresetHint = "minutes : seconds";
constexpr const char* kBreakTitle[2] = {"QUARTER BREAK", "HALF-TIME BREAK"};
constexpr const char* kBreakHint = "0:00 = no break, at most 20:00";

// The colour index a swatch stands for: its name carries index + 1 from the sixth character on.
// -1 when the name carries no number of a swatch (1..8).
int swatchIndex(const std::string& name) {
  if (name.size() <= 5) return -1;
  int n = 0;
  const char* first = name.data() + 5;
  const char* last = name.data() + name.size();
  auto [p, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || p != last || n < 1 || n > 8) return -1;
  return n - 1;
}
}  // namespace

Menu::Menu() {
  ref("objWindow", objWindow);
  ref("objModeNormal", objModeNormal);
  ref("objModeSimple", objModeSimple);
  ref("objTimeButtonOK", objTimeButtonOK);
  ref("objWindowColor", objWindowColor);
  ref("objColor", objColor);
  ref("objColorCursor", objColorCursor);
  ref("objColorWarning", objColorWarning);
  ref("imgColorL", imgColorL);
  ref("imgColorR", imgColorR);
  ref("txtTimer", txtTimer);
  ref("txtBreak", txtBreak);
  ref("txtWindowTitle", txtWindowTitle);
  ref("txtWindowHint", txtWindowHint);
  ref("txtVersion", txtVersion);
  ref("txtSound", txtSound);
  ref("txtNameL", txtNameL);
  ref("txtNameR", txtNameR);
  ref("txtBroker", txtBroker);
  ref("txtBrokerProblem", txtBrokerProblem);
  ref("txtMotion", txtMotion);
  ref("txtTheme", txtTheme);
  ref("objColorVisionWarning", objColorVisionWarning);

  handle("PushTimeSet", &Menu::PushTimeSet);
  handle("PushTimeOK", &Menu::PushTimeOK);
  handle("PushTimeNG", &Menu::PushTimeNG);
  handle("PushTimeUp", &Menu::PushTimeUp);
  handle("PushTimeDown", &Menu::PushTimeDown);
  handle("PushColor", &Menu::PushColor);
  handle("PushSelectColor", &Menu::PushSelectColor);
  handle("PushMode", &Menu::PushMode);
  handle("PushBack", &Menu::PushBack);
  handle("PushName", &Menu::PushName);
  handle("OpenTimeWindow", &Menu::OpenTimeWindow);
  handle("CloseTimeWindow", &Menu::CloseTimeWindow);
  handle("OpenColorWindow", &Menu::OpenColorWindow);
  handle("CloseColorWindow", &Menu::CloseColorWindow);
  handle("CallBack", &Menu::CallBack);
}

std::string Menu::timeLabel(int seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  return buf;
}

std::string Menu::breakLabel(int seconds) { return seconds == 0 ? "OFF" : timeLabel(seconds); }

void Menu::start() {
  flgEnd = false;
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ng", "se21");
  GlobalStatus::loadData();

  objWindow->setActive(false);
  objWindowColor->setActive(false);

  for (int i = 0; i < 3; ++i) txtTimer[std::size_t(i)]->setText(timeLabel(GlobalStatus::timeSet[std::size_t(i)]));
  for (int i = 0; i < 2; ++i) txtBreak[std::size_t(i)]->setText(breakLabel(GlobalStatus::breakSet[std::size_t(i)]));

  imgColorL->setColor(GlobalStatus::getLeftColor());
  imgColorR->setColor(GlobalStatus::getRightColor());
  ShowColorWarning();
  editing_ = NameField::None;
  ShowNames();
  ShowBroker();
  if (txtBrokerProblem) txtBrokerProblem->object().setActive(false);

  for (int i = 0; i < 8; ++i) {
    platform::SceneObject* swatch = objColor[std::size_t(i)];
    platform::SceneObject* paint = swatch->findChild("Color");
    platform::Image* img = paint ? paint->getComponent<platform::Image>() : nullptr;
    if (img) img->setColor(GlobalStatus::getColor(i));
    else platform::log::warning("Menu: swatch \"" + swatch->name() + "\" has no \"Color\" image");
  }

  txtVersion->setText("Ver:" + engine().device().version());
  SetSound();
  SetMotion();
  SetTheme();
}

void Menu::update() {
  platform::Input& in = engine().input();
  if (editing_ != NameField::None) {
    // The back key while typing closes the field (keeping the name), as a phone's keyboard does.
    const bool back = in.backKeyDown();
    FollowNameEntry();
    if (back && editing_ != NameField::None) {
      KeepTypedName(in.entryText());
      return;
    }
    if (back) return;
  }
  if (!flgEnd && in.isAndroid() && in.backKeyDown()) {
    play("push_ok");
    flgEnd = true;
    fadeTo("main");
    return;
  }
  if (objWindowColor->activeSelf()) {
    blinkTimer += engine().deltaTime();
    if (blinkTimer >= kBlinkStep) {
      blinkTimer -= kBlinkStep;
      objColorCursor->setActive(!objColorCursor->activeSelf());
    }
  }
}

// --- presets and the time window

void Menu::PushTimeSet(platform::SceneObject* obj) {
  if (!obj) return;
  const std::string& name = obj->name();
  if (int slot = presetSlot(name); slot >= 0) {
    play("push_ok");
    ChangeTimeSet(slot);
    feedback(obj, "OpenTimeWindow");
  } else if (int b = breakSlot(name); b >= 0) {
    play("push_ok");
    ChangeBreakSet(b);
    feedback(obj, "OpenTimeWindow");
  } else if (name == "SoundSet") {
    GlobalStatus::setOptionSE(GlobalStatus::optionSE() == 0 ? 1 : 0);
    SetSound();
    // After the switch: turning the effects on clicks, turning them off is silent.
    play("push_ok");
    feedback(obj, nullptr);
  } else if (name == "MotionSet") {
    // Round the three: follow the system, reduced, full.
    GlobalStatus::setOptionMotion((GlobalStatus::optionMotion() + 1) % 3);
    SetMotion();
    play("push_ok");
    feedback(obj, nullptr);
  } else if (name == "ThemeSet") {
    GlobalStatus::setOptionTheme(GlobalStatus::optionTheme() == 0 ? 1 : 0);
    SetTheme();
    play("push_ok");
    feedback(obj, nullptr);
  }
}

void Menu::ChangeTimeSet(int no) {
  selectTimeSet = no;
  selectBreakSet = -1;
  txtWindowTitle->setText(kPresetTitle);
  txtWindowHint->setText(kPresetHint);
  // The wheels hold 0:00 to 99:59; a stored length beyond that (a hand-edited store) is shown clamped.
  int t = std::clamp(GlobalStatus::timeSet[std::size_t(no)], 0, 5999);
  digit_wheel::show(*objWindow, t / 600, (t / 60) % 10, (t % 60) / 10, t % 10);
}

void Menu::ChangeBreakSet(int no) {
  selectBreakSet = no;
  txtWindowTitle->setText(kBreakTitle[no]);
  txtWindowHint->setText(kBreakHint);
  int t = std::clamp(GlobalStatus::breakSet[std::size_t(no)], 0, GlobalStatus::kMaxBreak);
  digit_wheel::show(*objWindow, t / 600, (t / 60) % 10, (t % 60) / 10, t % 10);
}

bool Menu::LengthAccepted() {
  int t = CalcNewTime();
  return selectBreakSet >= 0 ? t <= GlobalStatus::kMaxBreak : t != 0;
}

void Menu::OpenTimeWindow() {
  ChangeButtonOK();
  objWindow->setActive(true);
}

void Menu::CloseTimeWindow() { objWindow->setActive(false); }

int Menu::CalcNewTime() { return digit_wheel::seconds(*objWindow); }

void Menu::PushTimeUp(platform::SceneObject* obj) {
  if (!obj) return;
  play("push_ok");
  feedback(obj->findChild("ButtonUp"), nullptr);
  digit_wheel::step(*objWindow, obj->name(), +1);
  ChangeButtonOK();
}

void Menu::PushTimeDown(platform::SceneObject* obj) {
  if (!obj) return;
  play("push_ok");
  feedback(obj->findChild("ButtonDown"), nullptr);
  digit_wheel::step(*objWindow, obj->name(), -1);
  ChangeButtonOK();
}

void Menu::ChangeButtonOK() { ChangeButtonColor(objTimeButtonOK, LengthAccepted() ? 1 : 0, 47, 255, 100); }

void Menu::ChangeButtonColor(platform::SceneObject* obj, int flg, float r, float g, float b) {
  if (!obj) return;
  auto* img = obj->getComponentInChildren<platform::Image>();
  auto* txt = obj->getComponentInChildren<platform::Text>();
  const platform::Color grey{0.5f, 0.5f, 0.5f, 1};
  if (flg != 0) {
    if (img) img->setColor({r / 255.0f, g / 255.0f, b / 255.0f, 1});
    if (txt) txt->setColor({1, 1, 1, 1});
  } else {
    if (img) img->setColor(grey);
    if (txt) txt->setColor(grey);
  }
}

void Menu::PushTimeOK(platform::SceneObject* obj) {
  if (!LengthAccepted()) return;
  int seconds = CalcNewTime();
  play("push_ok");
  if (selectBreakSet >= 0) {
    GlobalStatus::changeBreakSet(selectBreakSet, seconds);
    txtBreak[std::size_t(selectBreakSet)]->setText(breakLabel(GlobalStatus::breakSet[std::size_t(selectBreakSet)]));
    feedback(obj, "CloseTimeWindow");
    return;
  }
  GlobalStatus::changeTimeSet(selectTimeSet, seconds);
  txtTimer[std::size_t(selectTimeSet)]->setText(timeLabel(GlobalStatus::timeSet[std::size_t(selectTimeSet)]));
  feedback(obj, "CloseTimeWindow");
}

void Menu::PushTimeNG(platform::SceneObject* obj) {
  play("push_ng");
  feedback(obj, "CloseTimeWindow");
}

// --- team colours and the colour window

void Menu::PushColor(platform::SceneObject* obj) {
  if (!obj) return;
  isLeftColor = obj->name() == "ColorL";
  int index = isLeftColor ? GlobalStatus::colorL : GlobalStatus::colorR;
  // A stored index without a swatch (a preference file written by something else) shows black on
  // the team image, so the cursor goes to the black swatch, the last one.
  if (index < 0 || index >= int(objColor.size())) index = int(objColor.size()) - 1;
  objColorCursor->setLocalPosition(objColor[std::size_t(index)]->localPosition());
  blinkTimer = 0;
  objColorCursor->setActive(true);
  feedback(obj, "OpenColorWindow");
  play("push_ok");
}

void Menu::OpenColorWindow() { objWindowColor->setActive(true); }

void Menu::CloseColorWindow() { objWindowColor->setActive(false); }

void Menu::PushSelectColor(platform::SceneObject* obj) {
  if (!obj) return;
  int n = swatchIndex(obj->name());
  if (n < 0) {
    platform::log::warning("Menu: \"" + obj->name() + "\" is not a colour swatch");
    return;
  }
  if (isLeftColor) {
    GlobalStatus::changeLeftColor(n);
    imgColorL->setColor(GlobalStatus::getLeftColor());
  } else {
    GlobalStatus::changeRightColor(n);
    imgColorR->setColor(GlobalStatus::getRightColor());
  }
  ShowColorWarning();
  play("push_ok");
  feedback(obj, "CloseColorWindow");
  feedback(objColorCursor, nullptr);
}

// --- team names

void Menu::ShowNames() {
  auto show = [&](platform::Text* t, const std::string& name) {
    if (!t) return;
    t->setColor(platform::Color::white());
    Util::setFittedText(t, name);
  };
  show(txtNameL, GlobalStatus::leftName());
  show(txtNameR, GlobalStatus::rightName());
}

void Menu::PushName(platform::SceneObject* obj) {
  if (!obj || flgEnd) return;
  const NameField field = obj->name() == "NameL"        ? NameField::Left
                          : obj->name() == "NameR"      ? NameField::Right
                          : obj->name() == "LiveBroker" ? NameField::Broker
                                                        : NameField::None;
  if (field == NameField::None || field == editing_) return;
  play("push_ok");
  platform::Input& in = engine().input();
  if (editing_ != NameField::None) KeepTypedName(in.entryText());
  if (field == NameField::Broker) {
    // The address as shown (a login's password is never put in the field); left as it is, it
    // keeps the broker it shows.
    brokerAtEntry_ = live::brokerShown();
    const auto rect = engine().screenRect(*obj);
    in.beginTextEntry(brokerAtEntry_, rect.value_or(platform::Rect{}), kMaxBrokerChars);
    editing_ = field;
    shownEntry_ = 0;
    FollowNameEntry();
    return;
  }
  // The field starts with the typed name (selected, so typing replaces it); a team still named
  // after its colour starts empty.
  const bool left = field == NameField::Left;
  const std::string typed = left ? GlobalStatus::leftName() : GlobalStatus::rightName();
  const bool ownName = typed != colourName(left ? GlobalStatus::colorL : GlobalStatus::colorR);
  const auto rect = engine().screenRect(*obj);
  in.beginTextEntry(ownName ? typed : std::string(), rect.value_or(platform::Rect{}), kMaxTeamNameChars);
  editing_ = field;
  shownEntry_ = 0;
  FollowNameEntry();
}

void Menu::FollowNameEntry() {
  platform::Input& in = engine().input();
  if (auto typed = in.takeEnteredText()) {
    KeepTypedName(*typed);
    return;
  }
  if (in.takeEntryCancelled() || !in.textEntryActive()) {
    editing_ = NameField::None;
    ShowNames();
    ShowBroker();
    return;
  }
  // A finger going down anywhere but on the field ends the typing, keeping the name.
  platform::SceneObject* field = editedText()->object().parent();
  for (const platform::Touch& t : in.touches()) {
    if (t.phase != platform::TouchPhase::Began) continue;
    const auto rect = field ? engine().screenRect(*field) : std::nullopt;
    if (!rect || !rect->contains(t.position.x, t.position.y)) {
      KeepTypedName(in.entryText());
      return;
    }
  }
  if (in.entryVersion() == shownEntry_) return;
  shownEntry_ = in.entryVersion();
  platform::Text* t = editedText();
  // The text as typed, the IME's composition after it, and a caret; the start of a long text
  // gives way so the caret stays in sight.
  const std::string shown = in.entryText() + in.entryComposition();
  t->setColor({1, 0.85f, 0.3f, 1});
  Util::setFittedText(t, shown + "|");
  if (!t->text().empty() && t->text() != shown + "|") {
    // Too long for the field: its end, with the ellipsis at the start.
    const int n = utf8Length(shown);
    for (int drop = 1; drop < n; ++drop) {
      std::string tail = shown;
      std::size_t cut = utf8Prefix(shown, std::size_t(drop)).size();
      tail = "\u2026" + shown.substr(cut) + "|";
      Util::setFittedText(t, tail);
      if (t->text() == tail) break;
    }
  }
}

void Menu::KeepTypedName(const std::string& typed) {
  platform::Input& in = engine().input();
  const NameField field = editing_;
  editing_ = NameField::None;
  in.endTextEntry();
  if (field == NameField::Broker) {
    KeepTypedBroker(typed);
    return;
  }
  if (field == NameField::Left) GlobalStatus::changeLeftName(typed);
  else if (field == NameField::Right) GlobalStatus::changeRightName(typed);
  ShowNames();
}

platform::Text* Menu::editedText() const {
  switch (editing_) {
    case NameField::Left: return txtNameL;
    case NameField::Right: return txtNameR;
    default: return txtBroker;
  }
}

// --- the live-follow broker

void Menu::ShowBroker() {
  if (!txtBroker) return;
  const std::string shown = live::brokerShown();
  txtBroker->setColor(platform::Color::white());
  Util::setFittedText(txtBroker, shown.empty() ? "NONE: LIVE FOLLOW IS OFF" : shown, 16);
}

void Menu::KeepTypedBroker(const std::string& typed) {
  std::string problem, kept;
  if (typed == brokerAtEntry_) {
    // Left as it was shown.
  } else if (live::chooseBroker(typed, problem, kept)) {
    GlobalStatus::changeLiveBroker(kept);
    // A publisher on the broker that was replaced stops; the LIVE control starts it on the new one.
    if (live::Publisher::instance().on()) live::Publisher::instance().stop();
    problem.clear();
  } else {
    problem = "\u26a0 Not kept: " + problem;
    platform::log::warning("Menu: the typed broker address is not kept (" + problem.substr(std::string("\u26a0 Not kept: ").size()) + ")");
  }
  if (txtBrokerProblem) {
    txtBrokerProblem->object().setActive(!problem.empty());
    Util::setFittedText(txtBrokerProblem, problem, 14);
  }
  ShowBroker();
}

// --- sound, navigation

// Two teams in one colour cannot be told apart on the scoreboard: said next to the colours. Indices
// that show the same colour (every index outside the palette is black) count as the same. Two
// colours that differ but look alike to a colour-blind scorer get the other warning in its place.
void Menu::ShowColorWarning() {
  const platform::Color l = GlobalStatus::getLeftColor(), r = GlobalStatus::getRightColor();
  const bool same = l == r;
  objColorWarning->setActive(same);
  objColorVisionWarning->setActive(!same && colour_vision::hardToTellApart(l, r).has_value());
}

void Menu::SetSound() { txtSound->setText(GlobalStatus::optionSE() != 0 ? "ON" : "OFF"); }

const char* Menu::motionLabel(int value) {
  switch (value) {
    case 1: return "REDUCED";
    case 2: return "FULL";
    default: return "SYSTEM";
  }
}

void Menu::SetMotion() { txtMotion->setText(motionLabel(GlobalStatus::optionMotion())); }

void Menu::SetTheme() { txtTheme->setText(GlobalStatus::optionTheme() == 1 ? "SUN" : "DARK"); }

void Menu::PushBack(platform::SceneObject* obj) {
  if (flgEnd || !obj) return;
  feedback(obj, nullptr);
  play("push_ok");
  const std::string& name = obj->name();
  if (name == "ButtonBack") {
    flgEnd = true;
    fadeTo("select");
  } else if (name == "ButtonPolicy") {
    openPrivacyPolicy(engine().device());
  } else {
    flgEnd = true;
    fadeTo("position");
  }
}

void Menu::PushMode(platform::SceneObject*) {}

void Menu::ChangeModeColor() {}

void Menu::ChangeModeColorSize(platform::SceneObject* obj, platform::Color col, float size) {
  if (!obj) return;
  if (platform::SceneObject* child = obj->findChild("Image"))
    if (auto* img = child->getComponent<platform::Image>()) img->setColor(col);
  platform::Vec3 s = obj->localScale();
  obj->setLocalScale({size, size, s.z});
}

// The screen it asked for could not be opened: the buttons and the back key work again.
void Menu::onSceneLoadFailed(const std::string&) { flgEnd = false; }

void Menu::CallBack() { fadeTo("main"); }

void Menu::fadeTo(const std::string& scene) {
  if (editing_ != NameField::None) KeepTypedName(engine().input().entryText());
  if (FadeManager* fader = FadeManager::Instance()) fader->LoadLevel(scene, 0.3f, {0, 0, 0, 1});
}

void Menu::feedback(platform::SceneObject* obj, const char* callbackName) {
  if (!obj) return;
  if (callbackName) Util::pushAnim(obj, &object(), callbackName, kPushSize, kPushTime);
  else Util::pushAnim(obj, nullptr, kNoCallback, kPushSize, kPushTime);
}

double Menu::nextFrameIn() const {
  // A name field open: the platform's text entry comes through every frame.
  if (editing_ != NameField::None) return 0;
  // The colour window's cursor blinks.
  if (objWindowColor && objWindowColor->activeSelf()) return std::max(0.0, double(kBlinkStep - blinkTimer));
  return platform::kNoFrameNeeded;
}

}  // namespace app
