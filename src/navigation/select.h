#pragma once
// The hub: opens the scoreboard in a scoring mode, the position guide, the coin toss and the
// options screen, opens the privacy-policy page, requests the bottom banner; the Android back key
// returns to the logo splash.
#include <string>

#include "platform/core/scene.h"

namespace app {

class Select : public platform::Behaviour {
 public:
  Select();
  void start() override;
  void update() override;
  void onSceneLoadFailed(const std::string& scene) override;

  void Push(platform::SceneObject* obj);
  void PushNext(platform::SceneObject* obj, const std::string& next);
  void Next();

  bool flgEnd = false;
  std::string next;
  platform::SceneObject* objUpdateReady = nullptr;  // "Update ready: tap to restart", under the title
  platform::SceneObject* objHint = nullptr;

 private:
  void showUpdateLine();
  bool updateShown_ = false;
};

}  // namespace app
