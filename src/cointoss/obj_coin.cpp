#include "cointoss/obj_coin.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/base/log.h"

namespace app {

using platform::Vec3;

ObjCoin::ObjCoin() { ref("rig", rig); }

// The body floats from the very first physics step (which runs before start()): a step with
// gravity would leave it sinking, since Restart keeps the body's velocities.
void ObjCoin::awake() {
  if (auto* c = coinObject(); c != &object()) {
    coinLocalPosition_ = c->localPosition();
    coinLocalRotation_ = c->localRotation();
  }
  if (!rig) return;
  rig->setUseGravity(false);
  // A round rim: the thin coin topples off its edge instead of standing on a flat one. The body
  // awakes after this (it sits on the child "Coin"), so the shape takes it.
  if (!rig->started() && rig->shape == platform::RigidBody::Shape::Cylinder)
    rig->margin = rig->halfExtents.y * kRimRounding;
}

void ObjCoin::start() {
  if (rig) {
    rig->setContactDamping(kLandingLinearDamping, kLandingAngularDamping);
    // The faces are the ends of the body's cylinder, across its local y axis.
    if (rig->shape == platform::RigidBody::Shape::Cylinder) rig->setToppleWhenTilted({0, 1, 0}, kEdgeTiltDegrees, kToppleKick);
  }
  Restart();
}

void ObjCoin::Restart() {
  proc = INFO;
  mode = 0;
  timerf = 0;
  object().setLocalPosition(kStartPosition);
  rot = {0, 0, 0};
  object().setLocalEulerAngles(rot);
  if (rig) {
    rig->setMaxAngularVelocity(kMaxAngularVelocity);
    rig->setUseGravity(false);
  }
}

void ObjCoin::resetForNextThrow() {
  add = {0, 0, 0};
  Restart();
  if (auto* c = coinObject(); c != &object()) {
    c->setLocalPosition(coinLocalPosition_);
    c->setLocalRotation(coinLocalRotation_);
  }
  if (rig) rig->resetMotion();
}

void ObjCoin::Ready() {
  proc = READY;
  timerf = kSpinStart;
  add = Vec3(kSpinStart, 0, 0) * engine().deltaTime();
}

void ObjCoin::Throw(float speed) {
  float s = speed * 0.5f;
  if (s > 50) s = engine().device().randomRange(48, 50);
  else if (s < 10) s = engine().device().randomRange(10, 15);
  char line[96];
  std::snprintf(line, sizeof line, "ObjCoin: thrown at %.1f from a last move of %.1f design units", double(s), double(speed));
  platform::log::info(line);
  proc = THROW;
  if (!rig) {
    platform::log::error("ObjCoin: no rigid body to throw");
    return;
  }
  rig->setUseGravity(true);
  rig->addForce({0, s, 50}, platform::ForceMode::Force);
  add = add / 3.1415927f;
  rig->addTorque(add, platform::ForceMode::Force);
}

platform::SceneObject* ObjCoin::coinObject() const {
  if (auto* c = object().findChild("Coin")) return c;
  return &object();
}

Vec3 ObjCoin::GetCamPos() const { return coinObject()->worldPosition() + kCamOffset; }

void ObjCoin::update() {
  float dt = engine().deltaTime();
  switch (proc) {
    case INFO: idleStep(dt); break;
    case READY: spinStep(dt); break;
    case THROW:
      if (rig && rig->isSleeping()) proc = RESULT;
      break;
    default: break;
  }
}

void ObjCoin::idleStep(float dt) {
  timerf += dt;
  if (mode == 0 || mode == 2) {
    if (timerf >= 1.0f) {
      mode += 1;
      timerf = 0;
    }
    return;
  }
  // Modes 1 and 3: a half turn about y in 0.25 s. The end test comes first, so the last frame of a
  // turn lands exactly on 180 or 360 degrees.
  float t = timerf * 4;
  Vec3 from = mode == 1 ? Vec3(0, 0, 0) : Vec3(0, 180, 0);
  Vec3 to = mode == 1 ? Vec3(0, 180, 0) : Vec3(0, 360, 0);
  if (t >= 1) {
    t = 1;
    mode = mode == 1 ? 2 : 0;
    timerf = 0;
  }
  rot = from + (to - from) * t;
  object().setLocalEulerAngles(rot);
}

void ObjCoin::spinStep(float dt) {
  timerf = std::min(timerf + dt * kSpinGain, kSpinMax);
  add = Vec3(timerf * dt, 0, 0);
  rot = rot + add;
  object().setLocalEulerAngles(rot);
}

double ObjCoin::nextFrameIn() const {
  // At rest once it has landed (or before it is shown); while it waits for the throw it turns
  // (modes 1 and 3) and holds still for a second between the turns.
  if (proc == RESULT || proc == NONE) return platform::kNoFrameNeeded;
  if (proc == INFO && (mode == 0 || mode == 2)) return std::max(0.0, double(1.0f - timerf));
  return 0;
}

}  // namespace app
