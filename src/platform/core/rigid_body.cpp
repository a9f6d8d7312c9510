/*
 * Ties a scene object to a Bullet rigid body. awake builds shape, motion state and body from the
 * public fields; until then forces and velocities passed in are dropped. beforeStep belongs ahead
 * of a fixed step and hands over pending forces and any pose that code changed; afterStep belongs
 * behind it and copies the simulated pose to the object. The two share the last written pose,
 * which tells a move by code from one by the body. The first contact switches damping and permits
 * toppling until resetMotion.
 */
#include "platform/core/rigid_body.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "platform/core/engine.h"

namespace platform {

namespace {
btRigidBody* B(void* p) { return static_cast<btRigidBody*>(p); }
btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
}  // namespace

// The body leaves the world before it is deleted, and it goes before the motion state and shape
// because it holds plain pointers to both.
RigidBody::~RigidBody() {
  if (world_ && body_) {
    static_cast<btDiscreteDynamicsWorld*>(world_->world())->removeRigidBody(B(body_));
    world_->remove(this);
  }
  delete B(body_);
  delete static_cast<btDefaultMotionState*>(motion_);
  delete static_cast<btCollisionShape*>(shape_);
}

void RigidBody::awake() {
  btCollisionShape* s = nullptr;
  switch (shape) {
    case Shape::Box: s = new btBoxShape(bt(halfExtents)); break;
    case Shape::Cylinder: s = new btCylinderShape(bt(halfExtents)); break;
    // The plane passes through the object's origin and faces its local +y.
    case Shape::Plane: s = new btStaticPlaneShape(btVector3(0, 1, 0), 0); break;
  }
  if (margin >= 0) s->setMargin(margin);
  shape_ = s;
  // Zero mass with zero inertia is how Bullet recognises a static body, so inertia is only
  // calculated for a positive mass.
  btVector3 inertia(0, 0, 0);
  if (mass > 0) s->calculateLocalInertia(mass, inertia);
  Vec3 p = object().worldPosition();
  glm::quat q = object().worldRotation();
  auto* motion = new btDefaultMotionState(btTransform(btQuaternion(q.x, q.y, q.z, q.w), bt(p)));
  motion_ = motion;
  btRigidBody::btRigidBodyConstructionInfo info(mass, motion, s, inertia);
  info.m_friction = friction;
  info.m_rollingFriction = rollingFriction;
  info.m_restitution = restitution;
  info.m_linearDamping = linearDamping;
  info.m_angularDamping = angularDamping;
  auto* body = new btRigidBody(info);
  body->setSleepingThresholds(sleepLinearThreshold, sleepAngularThreshold);
  // With two base classes, the PhysicsBody part may sit at another address than the RigidBody. A
  // void pointer loses the type, so it must be stored as exactly the type it is read back as.
  body->setUserPointer(static_cast<PhysicsBody*>(this));  // the world reads it back as one
  // Bullet's own per-body value is the time spent at rest so far, not the limit; the limit is global.
  if (mass > 0) gDeactivationTime = deactivationTime;
  body_ = body;
  world_ = &engine().physics();
  static_cast<btDiscreteDynamicsWorld*>(world_->world())->addRigidBody(body);
  world_->add(this);
  // Recording the starting pose keeps the first beforeStep from treating it as a move made by
  // code.
  written_ = true;
  writtenPos_ = p;
  writtenRot_ = q;
  // addRigidBody copies the world's gravity into the body; apply our own switch after it.
  setUseGravity(useGravity_);
}

// May be called before awake: the flag is kept and awake applies it at its end.
void RigidBody::setUseGravity(bool on) {
  useGravity_ = on;
  if (!body_) return;
  B(body_)->setGravity(on && world_ ? bt(world_->gravity()) : btVector3(0, 0, 0));
  if (on) wakeUp();
}

// Acts once until resetMotion clears the flag. Each damping value is replaced on its own: with
// contact damping (0.5, -1) the linear value becomes 0.5 and the angular one stays as it is.
void RigidBody::noteContact() {
  if (hadContact_) return;
  hadContact_ = true;
  if (body_ && mass > 0 && (contactDamping_.x >= 0 || contactDamping_.y >= 0)) {
    btRigidBody* b = B(body_);
    b->setDamping(contactDamping_.x >= 0 ? contactDamping_.x : b->getLinearDamping(),
                  contactDamping_.y >= 0 ? contactDamping_.y : b->getAngularDamping());
  }
}

// Force is summed until the next beforeStep, so two calls with 3 push once with 6. The other modes
// act at once: an impulse changes the velocity by f / mass, a velocity change adds f whatever the
// mass.
void RigidBody::addForce(const Vec3& f, ForceMode mode) {
  if (!body_) return;
  wakeUp();
  switch (mode) {
    case ForceMode::Force: pendingForce_ += f; break;
    case ForceMode::Impulse: B(body_)->applyCentralImpulse(bt(f)); break;
    case ForceMode::VelocityChange: B(body_)->setLinearVelocity(B(body_)->getLinearVelocity() + bt(f)); break;
  }
}

void RigidBody::addTorque(const Vec3& t, ForceMode mode) {
  if (!body_) return;
  wakeUp();
  switch (mode) {
    case ForceMode::Force: pendingTorque_ += t; break;
    case ForceMode::Impulse: B(body_)->applyTorqueImpulse(bt(t)); break;
    case ForceMode::VelocityChange: B(body_)->setAngularVelocity(B(body_)->getAngularVelocity() + bt(t)); break;
  }
}

void RigidBody::beforeStep() {
  if (!body_) return;
  // Code moved the object (or turned a parent) since the body last wrote it: the body follows.
  if (mass > 0 && (!written_ || object().worldPosition() != writtenPos_ || object().worldRotation() != writtenRot_))
    syncFromObject();
  // A continuous force acts over the next fixed step and is then used up.
  if (pendingForce_ != Vec3(0, 0, 0)) B(body_)->applyCentralForce(bt(pendingForce_));
  if (pendingTorque_ != Vec3(0, 0, 0)) B(body_)->applyTorque(bt(pendingTorque_));
  pendingForce_ = {0, 0, 0};
  pendingTorque_ = {0, 0, 0};
}

// Static bodies never write to their object. The spin limit scales the vector and keeps its axis:
// 10 rad/s under a limit of 7 becomes 7 about the same axis.
void RigidBody::afterStep() {
  if (!body_ || mass <= 0) return;
  btVector3 w = B(body_)->getAngularVelocity();
  if (w.length() > maxAngularVelocity_) B(body_)->setAngularVelocity(w.normalized() * maxAngularVelocity_);
  btTransform t;
  static_cast<btDefaultMotionState*>(motion_)->getWorldTransform(t);
  btQuaternion q = t.getRotation();
  // glm's constructor takes w first, while Bullet's takes it last.
  glm::quat world(q.w(), q.x(), q.y(), q.z());
  object().setWorldPosition(vec(t.getOrigin()));
  SceneObject* parent = object().parent();
  // Removes the parent's turn from the world rotation: a body at 120 degrees about y under a
  // parent at 90 gets a local 30.
  object().setLocalRotation(parent ? glm::inverse(parent->worldRotation()) * world : world);
  written_ = true;
  // Read back from the object, not taken from Bullet, because the conversion through the parent
  // rounds. beforeStep compares exactly, and a rounding difference would look like a move by code.
  writtenPos_ = object().worldPosition();
  writtenRot_ = object().worldRotation();
}

// A kick that is not positive or an axis of zero length switches toppling off. The angle is stored
// as its cosine to compare with a dot product later: 30 degrees gives about 0.866.
void RigidBody::setToppleWhenTilted(const Vec3& axis, float minTiltDegrees, float kick) {
  topple_ = kick > 0 && glm::length(axis) > 0;
  if (!topple_) return;
  toppleAxis_ = glm::normalize(axis);
  toppleCos_ = std::cos(minTiltDegrees * 3.14159265f / 180.0f);
  toppleKick_ = kick;
}

void RigidBody::toppleIfBalanced() {
  if (!topple_ || !body_ || mass <= 0 || !hadContact_ || !world_) return;
  btRigidBody* b = B(body_);
  btVector3 g = bt(world_->gravity());
  if (g.length2() <= 0) return;
  btVector3 up = -g.normalized();
  btVector3 n = b->getWorldTransform().getBasis() * bt(toppleAxis_);
  // Cosine of the angle between the body's axis and up. With a 30 degree minimum, a tilt of 10
  // gives 0.985 and returns below, while 80 gives 0.174 and goes on. The absolute value treats
  // both faces alike, so 170 degrees counts as 10.
  float along = n.dot(up);
  if (std::fabs(along) >= toppleCos_) return;  // flat enough
  bool asleep = b->getActivationState() == ISLAND_SLEEPING;
  bool still = b->getLinearVelocity().length2() < sleepLinearThreshold * sleepLinearThreshold &&
               b->getAngularVelocity().length2() < sleepAngularThreshold * sleepAngularThreshold;
  if (!asleep && !still) return;
  // Turn the axis towards the vertical it is nearer to: the disc falls onto the face it leans to.
  btVector3 target = along >= 0 ? up : -up;
  // Turning about this cross product carries n towards the target by the shorter way.
  btVector3 spin = n.cross(target);
  // Nearly parallel vectors give no usable direction to normalise.
  if (spin.length2() < 1e-12f) return;
  b->activate(true);
  b->setAngularVelocity(b->getAngularVelocity() + spin.normalized() * toppleKick_);
}

void RigidBody::resetMotion() {
  pendingForce_ = {0, 0, 0};
  pendingTorque_ = {0, 0, 0};
  hadContact_ = false;
  if (!body_) return;
  btRigidBody* b = B(body_);
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->clearForces();
  // Undoes the damping that noteContact may have set.
  b->setDamping(linearDamping, angularDamping);
  if (world_) {
    // Contact points cached at the old pose would feed the first step at the new one.
    auto* w = static_cast<btDiscreteDynamicsWorld*>(world_->world());
    if (b->getBroadphaseHandle())
      w->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(b->getBroadphaseHandle(), w->getDispatcher());
  }
  syncFromObject();
  // The state is forced and the rest timer cleared, so the body gets its full time at rest before
  // it can sleep again.
  b->forceActivationState(ACTIVE_TAG);
  b->setDeactivationTime(0);
  setUseGravity(useGravity_);
}

bool RigidBody::isSleeping() const { return body_ && B(body_)->getActivationState() == ISLAND_SLEEPING; }
void RigidBody::wakeUp() {
  if (body_) B(body_)->activate(true);
}
double RigidBody::nextFrameIn() const { return body_ && mass > 0 && !isSleeping() ? 0 : kNoFrameNeeded; }
Vec3 RigidBody::velocity() const { return body_ ? vec(B(body_)->getLinearVelocity()) : Vec3{}; }
Vec3 RigidBody::angularVelocity() const { return body_ ? vec(B(body_)->getAngularVelocity()) : Vec3{}; }
void RigidBody::setVelocity(const Vec3& v) {
  if (body_) B(body_)->setLinearVelocity(bt(v));
}
void RigidBody::setAngularVelocity(const Vec3& w) {
  if (body_) B(body_)->setAngularVelocity(bt(w));
}
void RigidBody::setDamping(float l, float a) {
  if (body_) B(body_)->setDamping(l, a);
}
// All three transforms must agree: afterStep reads the motion state, which Bullet fills from the
// interpolation transform. Velocities are left alone.
void RigidBody::syncFromObject() {
  if (!body_) return;
  Vec3 p = object().worldPosition();
  glm::quat q = object().worldRotation();
  btTransform t(btQuaternion(q.x, q.y, q.z, q.w), bt(p));
  B(body_)->setWorldTransform(t);
  B(body_)->setInterpolationWorldTransform(t);
  static_cast<btDefaultMotionState*>(motion_)->setWorldTransform(t);
  written_ = true;
  writtenPos_ = p;
  writtenRot_ = q;
}

}  // namespace platform
