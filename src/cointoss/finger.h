#pragma once
// The swipe hint of the coin toss screen: a fingertip that, in an endless one-second cycle, rests,
// presses, slides up and lifts. Two looks, pressed (objOn) and lifted (objOff), one shown at a time.
#include "platform/core/scene.h"

namespace app {

class Finger : public platform::Behaviour {
 public:
  enum PROC { START = 0, ON = 1, MOVE = 2, OFF = 3 };
  static constexpr float kStep = 0.25f;

  Finger();
  void awake() override;
  void update() override;
  // Frames only while it slides; its rests are timed.
  double nextFrameIn() const override;
  void FingerOn(bool flg);

  platform::SceneObject* objOn = nullptr;
  platform::SceneObject* objOff = nullptr;
  int proc = START;
  float timerf = 0;
  platform::Vec3 sPos{240, -300, 0};
  platform::Vec3 ePos{240, 200, 0};

 private:
  void reset();
};

}  // namespace app
