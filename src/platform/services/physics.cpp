#include "platform/services/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>


namespace platform {

namespace {
// A handful of bodies touch at once here (the coin, the court, its walls). Bullet's defaults
// reserve pools for 4096 contact manifolds and collision algorithms, which takes 3-4 ms to set up
// at start; past the pools Bullet falls back to the heap, so small pools only bound the fast path.
btDefaultCollisionConstructionInfo collisionInfo() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 64;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
  return info;
}
}  // namespace

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config{collisionInfo()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<PhysicsBody*> bodies;
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { impl_->world.setGravity(btVector3(0, -9.81f, 0)); }
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(const Vec3& g) {
  // Bullet's setGravity writes the world gravity into every dynamic body; bodies with gravity
  // switched off get theirs back.
  impl_->world.setGravity(btVector3(g.x, g.y, g.z));
  for (auto* b : impl_->bodies) b->applyGravitySetting();
}
Vec3 PhysicsWorld::gravity() const {
  auto g = impl_->world.getGravity();
  return {g.x(), g.y(), g.z()};
}
void* PhysicsWorld::world() const { return &impl_->world; }
std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }

void PhysicsWorld::add(PhysicsBody* b) {
  impl_->bodies.push_back(b);
}
void PhysicsWorld::remove(PhysicsBody* b) { std::erase(impl_->bodies, b); }

void PhysicsWorld::stepOnce() {
  auto bodies = impl_->bodies;
  for (auto* b : bodies) b->beforeStep();
  impl_->world.stepSimulation(kFixedStep, 0, kFixedStep);
  // Bodies touching something this step.
  auto* dispatcher = impl_->world.getDispatcher();
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    bool touching = false;
    for (int k = 0; k < m->getNumContacts() && !touching; ++k) touching = m->getContactPoint(k).getDistance() <= 0.01f;
    if (!touching) continue;
    for (const btCollisionObject* o : {m->getBody0(), m->getBody1()})
      if (auto* body = static_cast<PhysicsBody*>(o->getUserPointer())) body->noteContact();
  }
  for (auto* b : bodies) b->toppleIfBalanced();
  if (tick_) tick_();
  for (auto* b : bodies) b->afterStep();
}

int PhysicsWorld::stepFrame(float dt) {
  if (impl_->bodies.empty()) {
    accumulator_ = 0;
    return 0;
  }
  accumulator_ += dt;
  int steps = 0;
  // A long frame runs its steps too, up to a limit that keeps a stalled app from spiralling.
  while (accumulator_ >= kFixedStep - 1e-6f && steps < 50) {
    accumulator_ -= kFixedStep;
    stepOnce();
    ++steps;
  }
  if (steps == 50) accumulator_ = 0;
  return steps;
}

}  // namespace platform
