#pragma once
// The coin toss screen: the coin idles with the swipe hint; a touch spins it, the lift throws it,
// and once it lies still the camera moves in over it and the phone vibrates. A further touch, the
// back button or the Android back key returns to the mode select screen. One toss per visit.
#include "cointoss/obj_coin.h"
#include "platform/core/render.h"
#include "platform/core/scene.h"
#include "platform/core/ui.h"

namespace app {

class CoinToss : public platform::Behaviour {
 public:
  enum PROC { INFO = 0, READY = 1, THROW = 2, ZOOM = 3, RESULT = 4, END = 5 };
  static constexpr float ZOOM_TIME = 0.5f;

  CoinToss();
  void start() override;
  void update() override;
  double nextFrameIn() const override;
  void onSceneLoadFailed(const std::string& scene) override;

  void End();
  void Push(platform::SceneObject* obj);

  ObjCoin* scrCoin = nullptr;
  platform::SceneObject* objFinger = nullptr;
  int proc = INFO;
  platform::Vec2 sPos{0, 0};
  platform::Vec3 cPosF{0, 0, 0};
  platform::Vec3 cPosT{0, 0, 0};
  float timerf = 0;
  platform::Camera* cam = nullptr;
  // The state END was entered from, taken back when the hub could not be opened.
  int procBeforeEnd = INFO;
  platform::Text* txtTitle = nullptr;  // the instruction at the top: how to toss, then how to leave

  // The title once the result shows: a tap now leaves the screen.
  static constexpr const char* kResultTitle = "Tap to return";

 private:
  void zoomStep();
};

}  // namespace app
