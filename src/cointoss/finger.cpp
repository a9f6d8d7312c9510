/*
 * Loops a swipe hint: a pause, the finger shown on, a slide from sPos to ePos, the finger off,
 * then a reset to the start. Each state change zeroes timerf, so every wait counts from its own
 * beginning.
 */
#include "cointoss/finger.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace app {

Finger::Finger() {
  ref("objOn", objOn);
  ref("objOff", objOff);
}

void Finger::awake() { reset(); }

void Finger::reset() {
  proc = START;
  timerf = 0;
  FingerOn(false);
  object().setLocalPosition(sPos);
}

void Finger::FingerOn(bool flg) {
  if (objOn) objOn->setActive(flg);
  if (objOff) objOff->setActive(!flg);
}

void Finger::update() {
  timerf += engine().deltaTime();
  switch (proc) {
    case START:
      if (timerf >= kStep) {
        proc = ON;
        timerf = 0;
        FingerOn(true);
      }
      break;
    case ON:
      if (timerf >= kStep) {
        proc = MOVE;
        timerf = 0;
      }
      break;
    case MOVE: {
      // The slide lasts a quarter second: 0.1 s gives t = 0.4.
      float t = timerf * 4;
      if (t >= 1) {
        proc = OFF;
        timerf = 0;
        FingerOn(false);
        // Keeps a late frame from overshooting ePos.
        t = 1;
      }
      object().setLocalPosition(sPos + (ePos - sPos) * t);
      break;
    }
    case OFF:
      if (timerf >= kStep) reset();
      break;
    default: break;
  }
}

// Sliding needs every frame; a waiting state needs one only when its step runs out.
double Finger::nextFrameIn() const { return proc == MOVE ? 0 : std::max(0.0, double(kStep - timerf)); }

}  // namespace app
