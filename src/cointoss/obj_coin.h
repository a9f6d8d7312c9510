#pragma once
// The coin of the coin toss screen. Until the throw it turns its own scene object (idle half turns,
// then an ever faster spin about x while the finger is down); the throw hands it to the physics
// engine with one force and one torque, and the coin reports when its body has come to rest.
#include "platform/core/rigid_body.h"
#include "platform/core/scene.h"

namespace app {

class ObjCoin : public platform::Behaviour {
 public:
  enum PROC { NONE = 0, INFO = 1, READY = 2, THROW = 3, RESULT = 4 };

  static constexpr platform::Vec3 kStartPosition{0, 0, -8};
  static constexpr float kMaxAngularVelocity = 25;  // rad/s
  static constexpr float kSpinStart = 800;          // degrees per second
  static constexpr float kSpinGain = 100;           // degrees per second, each second
  static constexpr float kSpinMax = 1500;
  static constexpr platform::Vec3 kCamOffset{0, 2.5f, -2};
  // Damping that takes over once the coin first touches the surface, so it settles quickly
  // instead of rolling about; the flight itself is undamped.
  static constexpr float kLandingLinearDamping = 0.8f;
  static constexpr float kLandingAngularDamping = 0.95f;

  static constexpr float kRimRounding = 0.95f;  // rim radius as a share of the half thickness
  // A coin lying still more than this far from flat is on its rim and is tipped over (its body's
  // topple), with a spin a little above the body's sleeping threshold.
  static constexpr float kEdgeTiltDegrees = 20;
  static constexpr float kToppleKick = 1.5f;  // rad/s

  ObjCoin();
  void awake() override;
  void start() override;
  void update() override;
  double nextFrameIn() const override;

  void Restart();
  void Ready();
  void Throw(float speed);
  bool IsStop() const { return proc == RESULT; }
  platform::Vec3 GetCamPos() const;

  // The visible coin: the child "Coin" (falls back to the coin's own object).
  platform::SceneObject* coinObject() const;

  // For runs that throw the one loaded coin many times (the fairness test, the benchmark): puts the
  // visible coin and its body back where the scene placed them, at rest, and runs Restart. The
  // screen never calls it: there is one throw per visit.
  void resetForNextThrow();

  platform::RigidBody* rig = nullptr;
  int proc = NONE;
  int mode = 0;
  float timerf = 0;
  platform::Vec3 rot{0, 0, 0};
  platform::Vec3 add{0, 0, 0};

 private:
  void idleStep(float dt);
  void spinStep(float dt);

  // The child "Coin"'s pose as the scene placed it (the physics moves it during a throw).
  platform::Vec3 coinLocalPosition_{0, 0, 0};
  glm::quat coinLocalRotation_{1, 0, 0, 0};
};

}  // namespace app
