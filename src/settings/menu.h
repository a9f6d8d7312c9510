#pragma once
// The options screen (scene "menu"): the three preset lengths, typed on four digit wheels; the
// colours of both teams, picked from eight swatches; the effects switch; the version, the
// privacy-policy page and the way back to the hub or on to the position guide.
#include <array>
#include <cstdint>
#include <string>

#include "platform/core/scene.h"
#include "platform/base/types.h"
#include "platform/core/ui.h"

namespace app {

class Menu : public platform::Behaviour {
 public:
  Menu();

  void start() override;
  void update() override;
  double nextFrameIn() const override;
  void onSceneLoadFailed(const std::string& scene) override;

  // Buttons.
  void PushTimeSet(platform::SceneObject* obj);
  void PushTimeOK(platform::SceneObject* obj);
  void PushTimeNG(platform::SceneObject* obj);
  void PushTimeUp(platform::SceneObject* obj);
  void PushTimeDown(platform::SceneObject* obj);
  void PushColor(platform::SceneObject* obj);
  void PushSelectColor(platform::SceneObject* obj);
  void PushMode(platform::SceneObject* obj);
  void PushBack(platform::SceneObject* obj);
  // A tap on a team's name field (NameL, NameR) or on the broker's (LiveBroker) opens text entry
  // for it; Enter, a tap elsewhere or leaving the screen keeps what was typed, Escape drops it. A
  // broker address is kept only when live follow takes it (ws://, wss://, natively also mqtt://
  // and mqtts://); else the field keeps the broker it had and says why under it.
  void PushName(platform::SceneObject* obj);

  // Completions of the press feedback.
  void OpenTimeWindow();
  void CloseTimeWindow();
  void OpenColorWindow();
  void CloseColorWindow();

  // The preset label of a length in seconds: minutes, ":", two-digit seconds (900 -> "15:00").
  static std::string timeLabel(int seconds);
  // A break's label: "OFF" for none, else as a preset's.
  static std::string breakLabel(int seconds);

  // Scene references.
  platform::SceneObject* objWindow = nullptr;
  platform::SceneObject* objModeNormal = nullptr;  // held; nothing uses it
  platform::SceneObject* objModeSimple = nullptr;  // held; nothing uses it
  platform::SceneObject* objTimeButtonOK = nullptr;
  platform::SceneObject* objWindowColor = nullptr;
  std::array<platform::SceneObject*, 8> objColor{};
  platform::SceneObject* objColorCursor = nullptr;
  platform::SceneObject* objColorWarning = nullptr;  // shown while both teams have the same colour
  platform::Image* imgColorL = nullptr;
  platform::Image* imgColorR = nullptr;
  std::array<platform::Text*, 3> txtTimer{};
  // The break labels (between quarters, half-time), and the time window's title and hint, which
  // say whether a preset or a break is being set.
  std::array<platform::Text*, 2> txtBreak{};
  platform::Text* txtWindowTitle = nullptr;
  platform::Text* txtWindowHint = nullptr;

 private:
  int selectTimeSet = 0;
  // The break (0, 1) the time window edits, -1 while it edits a preset.
  int selectBreakSet = -1;
  bool isLeftColor = true;
  float blinkTimer = 0;
  bool flgEnd = false;

 public:
  platform::Text* txtVersion = nullptr;
  platform::Text* txtSound = nullptr;
  platform::Text* txtNameL = nullptr;
  platform::Text* txtNameR = nullptr;
  // The live-follow broker's field (LiveBroker) and, under it, why a typed address was not kept.
  platform::Text* txtBroker = nullptr;
  platform::Text* txtBrokerProblem = nullptr;
  platform::Text* txtMotion = nullptr;  // "SYSTEM", "REDUCED" or "FULL"
  platform::Text* txtTheme = nullptr;   // "DARK" or "SUN"
  // Shown while the two colours differ but look alike to a colour-blind scorer.
  platform::SceneObject* objColorVisionWarning = nullptr;

  // The motion switch's label for a stored value (0 follows the system, 1 reduced, 2 full).
  static const char* motionLabel(int value);

 private:
  void ChangeTimeSet(int no);
  void ChangeBreakSet(int no);
  // Whether OK would store the wheels' length: a preset needs more than 0:00, a break at most 20:00.
  bool LengthAccepted();
  int CalcNewTime();
  void ChangeButtonOK();
  void ChangeButtonColor(platform::SceneObject* obj, int flg, float r, float g, float b);
  void SetSound();
  void SetMotion();
  void SetTheme();
  void ShowColorWarning();
  void CallBack();
  void ChangeModeColor();
  void ChangeModeColorSize(platform::SceneObject* obj, platform::Color col, float size);

  void ShowNames();
  void ShowBroker();
  void KeepTypedBroker(const std::string& typed);
  platform::Text* editedText() const;
  // While a name is typed: follows the field, keeps the name at Enter or a tap elsewhere.
  void FollowNameEntry();
  void KeepTypedName(const std::string& typed);
  enum class NameField { None, Left, Right, Broker };
  NameField editing_ = NameField::None;
  std::uint64_t shownEntry_ = 0;
  std::string brokerAtEntry_;  // the broker's field as the entry began with it

  void fadeTo(const std::string& scene);
  void feedback(platform::SceneObject* obj, const char* callbackName);
};

}  // namespace app
