#pragma once
// The values that outlive a screen: scoring mode, team colours, preset lengths and the sound
// switches, with the colour palette and the preference keys.
#include <array>
#include <set>
#include <string>

#include "platform/base/types.h"

namespace app {

class GlobalStatus {
 public:
  enum SCORE_MODE : int { NORMAL = 0, SIMPLE = 1, FAST5 = 2 };

  static inline SCORE_MODE scoreMode = FAST5;
  static inline int colorL = 0;
  static inline int colorR = 0;
  static inline std::array<int, 3> timeSet{0, 0, 0};
  // The kept match the hub's resume line asked the scoreboard to open ("" for a fresh board); the
  // scoreboard takes it when its scene starts.
  static inline std::string resumeMatchId;
  // The breaks in seconds, 0 (none) to kMaxBreak: [0] between quarters (after Q1 and Q3), [1] at
  // half-time (after Q2). Stored under "breakSet1" and "breakSet2".
  static constexpr int kMaxBreak = 20 * 60;
  static inline std::array<int, 2> breakSet{0, 0};

  static platform::Color getColor(int col);
  // The palette colour's name as said to a screen reader ("red" ... "orange"; "black" otherwise).
  static const char* colorName(int col);
  static platform::Color getLeftColor() { return getColor(colorL); }
  static platform::Color getRightColor() { return getColor(colorR); }
  static void changeLeftColor(int no);
  static void changeRightColor(int no);
  static void changeScoreMode(bool flg);

  // The team names: what the scorer typed ("nameL", "nameR" in the preferences), or the colour's
  // name ("RED", "BLUE", ...) while none is typed.
  static std::string leftName();
  static std::string rightName();
  // The names as typed: "" for a team named after its colour.
  static const std::string& typedLeftName() { return _nameL; }
  static const std::string& typedRightName() { return _nameR; }
  // Keeps a typed name, trimmed and cut to 20 characters; an empty one goes back to the colour's
  // name. Returns the name as kept.
  static std::string changeLeftName(const std::string& typed);
  static std::string changeRightName(const std::string& typed);
  // The preference keys that hold texts.
  static std::set<std::string> prefTextKeys() { return {"nameL", "nameR", "liveBrokerUrl"}; }
  // The live-follow broker chosen in the options ("liveBrokerUrl"; "" for none, when the settings'
  // applies): handed on to live follow when the preferences are read. Keeps what
  // live::chooseBroker accepted.
  static void changeLiveBroker(const std::string& url);
  static void changeTimeSet(int no, int time);
  static void changeBreakSet(int no, int time);
  // The break after quarter index q (0..2) ends: half-time after the second quarter.
  static int breakAfter(int q) { return q == 1 ? breakSet[1] : breakSet[0]; }
  static void loadData();

  // The switches: reading returns the field; writing stores under "opt" + name with an explicit save.
  static int optionBGM() { return _optionBGM; }
  static void setOptionBGM(int value);
  static int optionSE() { return _optionSE; }
  static void setOptionSE(int value);
  // Motion: 0 follows the system, 1 reduced, 2 full ("optMotion"); handed on to the device, which
  // the fades, the press feedback and the animations ask.
  static int optionMotion() { return _optionMotion; }
  static void setOptionMotion(int value);
  // Theme: 0 dark, 1 sun, a light ground for direct sunlight ("optTheme"); handed on to the engine,
  // which draws every screen in it.
  static int optionTheme() { return _optionTheme; }
  static void setOptionTheme(int value);

  // Puts every field back to its first-use value (tests).
  static void resetForTests();

 private:
  static void optionWrite(const std::string& key, int data);
  static int optionRead(const std::string& key, int def);
  static void loadOption();
  static inline int _optionBGM = 1;
  static inline int _optionSE = 1;
  static inline std::string _nameL, _nameR;  // "" while none is typed
  static std::string changeName(const char* key, std::string& field, const std::string& typed);
  static std::string loadName(const char* key);
  static inline int _optionMotion = 0;
  static inline int _optionTheme = 0;
  static void applyMotion();
  static void applyTheme();
};

}  // namespace app
