#pragma once
// The hub: opens the scoreboard in a scoring mode, the position guide, the coin toss and the
// options screen, opens the privacy-policy page, requests the bottom banner; the Android back key
// returns to the logo splash. Under each mode's button, the match in progress in that mode.
#include <array>
#include <string>

#include "platform/core/scene.h"

namespace app {

class Select : public platform::Behaviour {
 public:
  Select();
  void start() override;
  void update() override;
  // Its clocks ask for their frames (wakeWithin); otherwise it waits for a press.
  double nextFrameIn() const override;
  void onSceneLoadFailed(const std::string& scene) override;

  void Push(platform::SceneObject* obj);
  void PushNext(platform::SceneObject* obj, const std::string& next);
  void Next();

  bool flgEnd = false;
  std::string next;
  // The kept match each resume line opens, by scoring mode ("" when the line is hidden).
  std::array<std::string, 3> resumeIds;
  std::array<platform::SceneObject*, 3> objResume{};
  platform::SceneObject* objUpdateReady = nullptr;  // "Update ready: tap to restart", under the title
  platform::SceneObject* objHint = nullptr;

 private:
  // Under each mode whose latest match is unfinished and not empty: "5-5 Q2 7:12", a control that
  // opens the scoreboard with that match restored.
  void ShowResumeLines();
  // The clock of a running match's line, counted on while the hub shows it.
  void FollowResumeClocks();
  void showUpdateLine();
  bool updateShown_ = false;
};

}  // namespace app
