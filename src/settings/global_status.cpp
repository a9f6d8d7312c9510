/*
 * Holds the settings in static fields that the whole program shares and mirrors them in the
 * engine's preference store. Setters update the field and write the store, while loadData fills
 * the fields from it, so until that has run the getters return the initial values. Names, lengths,
 * breaks, motion and theme are checked on loading, and an unusable value is replaced in memory
 * only. Motion and theme are also pushed to the engine, both on loading and on each change.
 */
#include "settings/global_status.h"

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "scoreboard/live_session.h"
#include "util/team_name.h"

namespace app {
namespace {
platform::PrefStore& store() { return platform::Engine::current().prefs(); }
}  // namespace

// Any index outside 0..6 gives opaque black, so a stray stored colour still draws. The order must
// match the names in colorName.
platform::Color GlobalStatus::getColor(int col) {
  switch (col) {
    case 0: return {1, 0, 0, 1};
    case 1: return {0, 0, 1, 1};
    case 2: return {0, 1, 0, 1};
    case 3: return {1, 0, 1, 1};
    case 4: return {0, 1, 1, 1};
    case 5: return {1, 0.92156863f, 0.015686275f, 1};
    case 6: return {1, 0.6f, 0, 1};
    default: return {0, 0, 0, 1};
  }
}

const char* GlobalStatus::colorName(int col) {
  static const char* const kNames[] = {"red", "blue", "green", "magenta", "cyan", "yellow", "orange"};
  return col >= 0 && col < 7 ? kNames[col] : "black";
}

// The index is kept unchecked, since getColor and colorName both accept any int.
void GlobalStatus::changeLeftColor(int no) {
  colorL = no;
  store().setInt("colorL", no);
}
void GlobalStatus::changeRightColor(int no) {
  colorR = no;
  store().setInt("colorR", no);
}
void GlobalStatus::changeScoreMode(bool) {}

// Resolved on each call, so a team without a typed name is renamed as soon as its colour changes.
std::string GlobalStatus::leftName() { return _nameL.empty() ? colourName(colorL) : _nameL; }
std::string GlobalStatus::rightName() { return _nameR.empty() ? colourName(colorR) : _nameR; }

std::string GlobalStatus::changeName(const char* key, std::string& field, const std::string& typed) {
  field = cleanTeamName(typed);
  // Deleting the key makes the next load read "" and so use the colour's name again.
  if (field.empty()) store().deleteKey(key);
  else store().setText(key, field);
  return field;
}
std::string GlobalStatus::changeLeftName(const std::string& typed) {
  changeName("nameL", _nameL, typed);
  // Returns leftName() and not changeName's result, which would be "" after the name is cleared.
  return leftName();
}
std::string GlobalStatus::changeRightName(const std::string& typed) {
  changeName("nameR", _nameR, typed);
  return rightName();
}

void GlobalStatus::changeLiveBroker(const std::string& url) {
  if (url.empty()) store().deleteKey("liveBrokerUrl");
  else store().setText("liveBrokerUrl", url);
}

std::string GlobalStatus::loadName(const char* key) {
  // A stored name that is not one the options screen keeps (empty, too long, untrimmed, control
  // characters) is not used: the colour's name applies and the file keeps its value.
  const std::string stored = store().getText(key, "");
  if (stored.empty()) return {};
  // A name that cleaning would alter cannot have come from changeName, which stores only cleaned
  // text.
  if (cleanTeamName(stored) != stored) {
    platform::log::warning(std::string("GlobalStatus: ignoring the stored \"") + key + "\" (" +
                           std::to_string(stored.size()) + " bytes; not a team name of at most 20 characters)");
    return {};
  }
  return stored;
}

void GlobalStatus::changeTimeSet(int no, int time) {
  if (no < 0 || no > 2) return;
  if (timeSet[std::size_t(no)] == time) return;
  timeSet[std::size_t(no)] = time;
  // Slots count from 0 but keys from 1: slot 2 is stored as "timeSet3".
  store().setInt("timeSet" + std::to_string(no + 1), time);
}

void GlobalStatus::changeBreakSet(int no, int time) {
  // Zero passes, as it means no break; the upper limit of 1200 seconds is itself allowed.
  if (no < 0 || no > 1 || time < 0 || time > kMaxBreak) return;
  if (breakSet[std::size_t(no)] == time) return;
  breakSet[std::size_t(no)] = time;
  store().setInt("breakSet" + std::to_string(no + 1), time);
}

void GlobalStatus::loadData() {
  loadOption();
  colorL = store().getInt("colorL", 0);
  // The defaults differ, 0 (red) and 1 (blue), so a first run starts with two distinguishable
  // teams.
  colorR = store().getInt("colorR", 1);
  _nameL = loadName("nameL");
  _nameR = loadName("nameR");
  live::setBrokerPreference(store().getText("liveBrokerUrl", ""));
  // A stored length the wheels cannot show (0, negative, above 99:59) would leave a preset that
  // cannot run or a remaining time below zero: such a value falls back to that preset's default
  // (nothing is written back).
  static constexpr int kDefaults[3] = {900, 300, 180};
  for (int i = 0; i < 3; ++i) {
    int v = store().getInt("timeSet" + std::to_string(i + 1), kDefaults[i]);
    // 5999 is 99 * 60 + 59, the longest length accepted; a stored 6000 in the first slot becomes
    // 900.
    timeSet[std::size_t(i)] = (v >= 1 && v <= 5999) ? v : kDefaults[i];
  }
  // A break outside 0:00..20:00 is no break.
  for (int i = 0; i < 2; ++i) {
    int v = store().getInt("breakSet" + std::to_string(i + 1), 0);
    breakSet[std::size_t(i)] = (v >= 0 && v <= kMaxBreak) ? v : 0;
  }
}

void GlobalStatus::setOptionBGM(int value) {
  _optionBGM = value;
  optionWrite("BGM", value);
}
void GlobalStatus::setOptionSE(int value) {
  _optionSE = value;
  optionWrite("SE", value);
}

void GlobalStatus::setOptionMotion(int value) {
  // Limited before it is stored, because applyMotion casts the number straight to the device's
  // enum: 3 becomes 0.
  _optionMotion = (value >= 0 && value <= 2) ? value : 0;
  optionWrite("Motion", _optionMotion);
  applyMotion();
}

void GlobalStatus::setOptionTheme(int value) {
  _optionTheme = value == 1 ? 1 : 0;
  optionWrite("Theme", _optionTheme);
  applyTheme();
}

void GlobalStatus::applyTheme() {
  // Without a current engine this does nothing, and the field still holds the choice.
  if (auto* e = platform::Engine::currentOrNull()) e->setTheme(_optionTheme == 1 ? platform::Theme::Sun : platform::Theme::Dark);
}

void GlobalStatus::applyMotion() {
  if (auto* e = platform::Engine::currentOrNull()) e->device().setMotion(platform::Device::Motion(_optionMotion));
}

void GlobalStatus::optionWrite(const std::string& key, int data) {
  store().setInt("opt" + key, data);
  // Saved at once, so a switch does not depend on a later save.
  store().save();
}
int GlobalStatus::optionRead(const std::string& key, int def) { return store().getInt("opt" + key, def); }
void GlobalStatus::loadOption() {
  _optionBGM = optionRead("BGM", 1);
  _optionSE = optionRead("SE", 1);
  // A value no switch position stands for (a file written by something else) follows the system.
  int motion = optionRead("Motion", 0);
  _optionMotion = (motion >= 0 && motion <= 2) ? motion : 0;
  applyMotion();
  _optionTheme = optionRead("Theme", 0) == 1 ? 1 : 0;
  applyTheme();
}

// Changes memory only: the store keeps its values, and motion and theme are not applied to the
// engine.
void GlobalStatus::resetForTests() {
  scoreMode = FAST5;
  colorL = 0;
  colorR = 0;
  timeSet = {0, 0, 0};
  breakSet = {0, 0};
  _optionBGM = 1;
  _optionSE = 1;
  _nameL.clear();
  _nameR.clear();
  _optionMotion = 0;
  _optionTheme = 0;
}

}  // namespace app
