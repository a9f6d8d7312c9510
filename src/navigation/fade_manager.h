#pragma once
// The one fader of the run: covers the screen with a colour that grows opaque over an interval,
// loads the scene while covered, then uncovers it. Drawn on the GUI pass above everything.
#include <string>

#include "platform/core/scene.h"
#include "platform/base/types.h"

namespace app {

class FadeManager : public platform::Behaviour {
 public:
  static FadeManager* Instance();
  void LoadLevel(const std::string& scene, float interval, platform::Color col);

  void awake() override;
  void onGUI() override;
  double nextFrameIn() const override { return isFading ? 0 : platform::kNoFrameNeeded; }
  // The scene it was asked for could not be loaded: a short message over the screen that stays.
  void onSceneLoadFailed(const std::string& scene) override;
  static constexpr const char* kLoadFailedNotice = "The screen could not be opened";

  float fadeAlpha = 0;
  bool isFading = false;
  platform::Color fadeColor{0, 0, 0, 1};

  static void resetForTests() { instance = nullptr; instanceId = 0; }

 private:
  void TransScene(const std::string& scene, float interval, platform::Color col);
  static inline FadeManager* instance = nullptr;
  static inline platform::ObjectId instanceId = 0;
  static inline const void* instanceEngine = nullptr;
};

}  // namespace app
