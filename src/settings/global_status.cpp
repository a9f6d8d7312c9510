#include "settings/global_status.h"

#include "platform/engine.h"

namespace app {
namespace {
platform::PrefStore& store() { return platform::Engine::current().prefs(); }
}  // namespace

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

void GlobalStatus::changeLeftColor(int no) {
  colorL = no;
  store().setInt("colorL", no);
}
void GlobalStatus::changeRightColor(int no) {
  colorR = no;
  store().setInt("colorR", no);
}
void GlobalStatus::changeScoreMode(bool) {}

void GlobalStatus::changeTimeSet(int no, int time) {
  if (no < 0 || no > 2) return;
  if (timeSet[std::size_t(no)] == time) return;
  timeSet[std::size_t(no)] = time;
  store().setInt("timeSet" + std::to_string(no + 1), time);
}

void GlobalStatus::loadData() {
  loadOption();
  colorL = store().getInt("colorL", 0);
  colorR = store().getInt("colorR", 1);
  timeSet[0] = store().getInt("timeSet1", 900);
  timeSet[1] = store().getInt("timeSet2", 300);
  timeSet[2] = store().getInt("timeSet3", 180);
}

void GlobalStatus::setOptionBGM(int value) {
  _optionBGM = value;
  optionWrite("BGM", value);
}
void GlobalStatus::setOptionSE(int value) {
  _optionSE = value;
  optionWrite("SE", value);
}

void GlobalStatus::optionWrite(const std::string& key, int data) {
  store().setInt("opt" + key, data);
  store().save();
}
int GlobalStatus::optionRead(const std::string& key, int def) { return store().getInt("opt" + key, def); }
void GlobalStatus::loadOption() {
  _optionBGM = optionRead("BGM", 1);
  _optionSE = optionRead("SE", 1);
}

void GlobalStatus::resetForTests() {
  scoreMode = FAST5;
  colorL = 0;
  colorR = 0;
  timeSet = {0, 0, 0};
  _optionBGM = 1;
  _optionSE = 1;
}

}  // namespace app
