#pragma once
// 3D rigid bodies on Bullet. The world steps at a fixed 0.02 s inside the frame loop, whatever the
// frame rate; bodies write their pose back to their scene objects after the steps.
#include <memory>
#include <functional>

#include "platform/scene.h"

namespace platform {

enum class ForceMode {
  Force,          // acts over one fixed step: impulse = force x step
  Impulse,        // a change of momentum, at once
  VelocityChange  // a change of velocity, at once, ignoring mass
};

class RigidBody;

class PhysicsWorld {
 public:
  static constexpr float kFixedStep = 0.02f;
  PhysicsWorld();
  ~PhysicsWorld();
  void setGravity(const Vec3& g);
  Vec3 gravity() const;
  // Runs as many fixed steps as the accumulated frame time holds.
  int stepFrame(float dt);
  void stepOnce();  // one fixed step, whatever has accumulated
  void* world() const;  // btDiscreteDynamicsWorld*, for platform/physics only
  // Called after every fixed step (before poses are written back).
  void setTickCallback(std::function<void()> cb) { tick_ = std::move(cb); }
  void add(RigidBody* b);
  void remove(RigidBody* b);
  std::size_t bodyCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  float accumulator_ = 0;
  std::function<void()> tick_;
};

class RigidBody : public Component {
 public:
  static constexpr const char* kKind = "rigidbody";
  enum class Shape { Box, Cylinder, Plane };
  // Shape and material, set before awake (the scene loader does so).
  Shape shape = Shape::Box;
  Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box half sizes; cylinder: (radius, half height, radius)
  float mass = 1;                      // 0: static
  float friction = 0.5f;
  float rollingFriction = 0;
  float restitution = 0;
  float linearDamping = 0, angularDamping = 0;
  float deactivationTime = 2.0f;

  ~RigidBody() override;
  void awake() override;

  void setUseGravity(bool on);
  bool useGravity() const { return useGravity_; }
  void setMaxAngularVelocity(float radPerSecond) { maxAngularVelocity_ = radPerSecond; }
  float maxAngularVelocity() const { return maxAngularVelocity_; }
  void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
  void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
  bool isSleeping() const;
  void wakeUp();
  Vec3 velocity() const;
  Vec3 angularVelocity() const;
  void setVelocity(const Vec3& v);
  void setAngularVelocity(const Vec3& w);
  void setDamping(float linear, float angular);
  // Moves the body to its object's current pose (for poses set by code while it is kinematic-like).
  void syncFromObject();
  void* body() const { return body_; }  // btRigidBody*
  // Engine use: clamps the spin, applies pending forces, writes the pose back.
  void beforeStep();
  void afterStep();

 private:
  void* body_ = nullptr;
  void* shape_ = nullptr;
  void* motion_ = nullptr;
  bool useGravity_ = true;
  float maxAngularVelocity_ = 7.0f;
  Vec3 pendingForce_{0, 0, 0}, pendingTorque_{0, 0, 0};
  PhysicsWorld* world_ = nullptr;
};

}  // namespace platform
