#pragma once
// A scene object's rigid body in the engine's physics world: the object's pose drives the body, and
// the body writes its pose back after the world's fixed steps.
#include <glm/gtc/quaternion.hpp>

#include "platform/core/scene.h"
#include "platform/services/physics.h"

namespace platform {

class RigidBody : public Component, public PhysicsBody {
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
  // Seconds a body must stay below the sleeping thresholds before it sleeps. Bullet keeps this
  // time world-wide: the dynamic body added last sets it for the world.
  float deactivationTime = 2.0f;
  // Collision margin; negative keeps Bullet's. A cylinder whose margin is close to its half height
  // has a round rim (a thin coin that cannot stand on its edge).
  float margin = -1;
  float sleepLinearThreshold = 0.8f, sleepAngularThreshold = 1.0f;  // units/s and rad/s

  ~RigidBody() override;
  void awake() override;

  // Switching gravity on wakes the body.
  void setUseGravity(bool on);
  bool useGravity() const { return useGravity_; }
  void setMaxAngularVelocity(float radPerSecond) { maxAngularVelocity_ = radPerSecond; }
  float maxAngularVelocity() const { return maxAngularVelocity_; }
  void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
  void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
  bool isSleeping() const;
  void wakeUp();
  // A body that moves (awake, not static) needs every frame; one asleep or static none.
  double nextFrameIn() const override;
  Vec3 velocity() const;
  Vec3 angularVelocity() const;
  void setVelocity(const Vec3& v);
  void setAngularVelocity(const Vec3& w);
  void setDamping(float linear, float angular);
  // Damping that takes over at the body's first contact with another body (a thrown coin flies
  // freely and then settles quickly). Negative values: no change at contact.
  void setContactDamping(float linear, float angular) { contactDamping_ = {linear, angular}; }
  bool hadContact() const { return hadContact_; }
  // Puts the body back as if just placed at its object's current pose: no motion, no pending force,
  // the damping of its scene data again (until the next first contact), awake, and no contact
  // remembered from where it was. For runs that reuse one scene for many throws.
  void resetMotion();
  // Moves the body to its object's current pose. Before every step this happens by itself when code
  // has moved or turned the object (or a parent of it) since the body last wrote its pose.
  void syncFromObject();
  // A thin disc cannot balance on its rim: a body with this set that is nearly still (under its
  // sleeping thresholds, or asleep) after its first contact while its local `axis` is tilted more than
  // `minTiltDegrees` from the vertical gets a small spin of `kick` rad/s that tips it further the
  // way it leans, as a rounded rim and an uneven floor would. Checked after every fixed step.
  void setToppleWhenTilted(const Vec3& axis, float minTiltDegrees, float kick);
  void* body() const { return body_; }  // btRigidBody*
  // Engine use: clamps the spin, applies pending forces, writes the pose back.
  void beforeStep() override;
  void afterStep() override;
  void noteContact() override;
  void toppleIfBalanced() override;
  void applyGravitySetting() override { setUseGravity(useGravity_); }

 private:
  void* body_ = nullptr;
  void* shape_ = nullptr;
  void* motion_ = nullptr;
  bool useGravity_ = true;
  float maxAngularVelocity_ = 7.0f;
  Vec3 pendingForce_{0, 0, 0}, pendingTorque_{0, 0, 0};
  PhysicsWorld* world_ = nullptr;
  Vec2 contactDamping_{-1, -1};
  bool hadContact_ = false;
  bool topple_ = false;
  Vec3 toppleAxis_{0, 1, 0};
  float toppleCos_ = 1, toppleKick_ = 0;
  bool written_ = false;        // the pose below was written by the body
  Vec3 writtenPos_{0, 0, 0};
  glm::quat writtenRot_{1, 0, 0, 0};
};

}  // namespace platform
