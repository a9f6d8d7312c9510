#pragma once
// The logo splash: two logos fade in together, hold, fade out, and the app moves on to the hub.
#include "platform/core/render.h"
#include "platform/core/scene.h"

namespace app {

class Signature : public platform::Behaviour {
 public:
  // The steps of the sequence, in the order they run.
  enum PROC : int { WAIT = 4, FADEIN = 5, HOLD = 6, FADEOUT = 7, LASTWAIT = 8, DONE = 9 };

  Signature();
  void awake() override;
  void start() override;
  void update() override;
  void onSceneLoadFailed(const std::string& scene) override;

  platform::SceneObject* t1 = nullptr;
  platform::SceneObject* t2 = nullptr;
  platform::SpriteRenderer* spr1 = nullptr;
  platform::SpriteRenderer* spr2 = nullptr;
  int proc = WAIT;
  float timerf = 0;
  float fadeTime = 0.5f;
  float stopTime = 0.5f;
  // After the hub could not be opened, the splash asks again after this long (doubling each time,
  // up to a minute), so a passing fault heals and a lasting one does not flood the log.
  float retryDelay = 2.0f;
  platform::Camera* cam = nullptr;

 private:
  void setAlpha(float a);
};

}  // namespace app
