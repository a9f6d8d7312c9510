#pragma once
// 3D rigid bodies on Bullet. The world steps at a fixed 0.02 s inside the frame loop, whatever the
// frame rate; bodies write their pose back to their scene objects after the steps.
#include <memory>
#include <functional>

#include "platform/base/types.h"

namespace platform {

enum class ForceMode {
  Force,          // acts over one fixed step: impulse = force x step
  Impulse,        // a change of momentum, at once
  VelocityChange  // a change of velocity, at once, ignoring mass
};

// What the world asks of each body it steps (the scene's RigidBody): the world knows Bullet, the
// body knows its scene object.
class PhysicsBody {
 public:
  virtual void beforeStep() = 0;        // clamps the spin, applies pending forces
  virtual void noteContact() = 0;       // touched something in this step
  virtual void toppleIfBalanced() = 0;
  virtual void afterStep() = 0;         // writes the pose back
  virtual void applyGravitySetting() = 0;  // the world's gravity changed

 protected:
  ~PhysicsBody() = default;
};

class PhysicsWorld {
 public:
  static constexpr float kFixedStep = 0.02f;
  PhysicsWorld();
  ~PhysicsWorld();
  // Also applies to the bodies already in the world that use gravity.
  void setGravity(const Vec3& g);
  Vec3 gravity() const;
  // Runs as many fixed steps as the accumulated frame time holds.
  int stepFrame(float dt);
  void stepOnce();  // one fixed step, whatever has accumulated
  void* world() const;  // btDiscreteDynamicsWorld*, for platform/physics only
  // Called after every fixed step (before poses are written back).
  void setTickCallback(std::function<void()> cb) { tick_ = std::move(cb); }
  void add(PhysicsBody* b);
  void remove(PhysicsBody* b);
  std::size_t bodyCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  float accumulator_ = 0;
  std::function<void()> tick_;
};

}  // namespace platform
