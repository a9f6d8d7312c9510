/*
 * Implements the object tree and the name tables of behaviours. Setters ignore equal values and
 * otherwise report to the engine before and after the change, so it meets both the old and the new
 * state. World transforms are computed through the parents on each call, with nothing cached.
 * Destruction has two stages: markDestroyed flags a whole subtree, which lookups then skip, and
 * the destructor later frees it.
 */
#include "platform/core/scene.h"

#include "platform/core/engine.h"
#include "platform/core/render.h"

namespace platform {

SceneObject::SceneObject(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), id_(engine.nextId()) {
  engine.registerObject(this);
}

// The object unregisters itself last, so it is still registered while its components and children
// are torn down.
SceneObject::~SceneObject() {
  // Components first (they may look at their object), then children.
  for (auto& c : components_) engine_->unregisterComponent(c.get());
  components_.clear();
  children_.clear();
  engine_->unregisterObject(this);
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->active_ || o->destroyed_) return false;
  return true;
}

// The mark count is taken before the first markChanged, so that markShown can compare against the
// state before this call.
void SceneObject::setActive(bool active) {
  if (active_ == active) return;
  const std::size_t marks = engine_->visibleMarks();
  engine_->markChanged(*this);
  active_ = active;
  engine_->treeChanged();
  engine_->markChanged(*this);
  if (active) engine_->markShown(*this, marks);
}

void SceneObject::setLocalPosition(const Vec3& p) {
  if (position_ == p) return;
  engine_->markChanged(*this);
  position_ = p;
  engine_->markChanged(*this);
}
void SceneObject::setLocalEulerAngles(const Vec3& r) {
  if (rotation_ == r) return;
  engine_->markChanged(*this);
  rotation_ = r;
  quat_ = eulerToQuat(r);
  engine_->markChanged(*this);
}
// The quaternion is what world transforms use; the Euler angles are derived from it only for
// reading back.
void SceneObject::setLocalRotation(const glm::quat& q) {
  if (quat_ == q) return;
  engine_->markChanged(*this);
  quat_ = q;
  Vec3 e = glm::degrees(glm::eulerAngles(q));
  rotation_ = e;
  engine_->markChanged(*this);
}
void SceneObject::setLocalScale(const Vec3& s) {
  if (scale_ == s) return;
  engine_->markChanged(*this);
  scale_ = s;
  engine_->markChanged(*this);
}
void SceneObject::setSize(const Vec2& s) {
  if (size_ == s) return;
  engine_->markChanged(*this);
  size_ = s;
  engine_->markChanged(*this);
}

glm::quat SceneObject::worldRotation() const {
  return parent_ ? parent_->worldRotation() * quat_ : quat_;
}

// With an unrotated root parent at x = 10 and scale 2, a local x of 3 gives 10 + 2 * 3 = 16.
Vec3 SceneObject::worldPosition() const {
  if (!parent_) return position_;
  return parent_->worldPosition() + parent_->worldRotation() * (parent_->scale_ * position_);
}

// Inverts worldPosition: under that same parent, 16 becomes (16 - 10) / 2 = 3. On an axis where
// the parent's scale is 0 no local value can reach the target, so 0 is used instead of dividing.
void SceneObject::setWorldPosition(const Vec3& p) {
  if (!parent_) {
    setLocalPosition(p);
    return;
  }
  Vec3 local = glm::inverse(parent_->worldRotation()) * (p - parent_->worldPosition());
  Vec3 s = parent_->scale_;
  setLocalPosition({s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0});
}

SceneObject* SceneObject::findChild(std::string_view name) const {
  for (auto& c : children_)
    if (!c->destroyed_ && c->name_ == name) return c.get();
  return nullptr;
}

// Each child's subtree is searched before its next sibling, so a match deep under the first child
// wins over a second child of that name. A destroyed child hides its whole subtree.
SceneObject* SceneObject::findDescendant(std::string_view name) const {
  for (auto& c : children_) {
    if (c->destroyed_) continue;
    if (c->name_ == name) return c.get();
    if (auto* d = c->findDescendant(name)) return d;
  }
  return nullptr;
}

std::string SceneObject::path() const { return parent_ ? parent_->path() + "/" + name_ : name_; }

SceneObject* SceneObject::addChild(std::unique_ptr<SceneObject> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  engine_->treeChanged();
  engine_->markDirty();
  return children_.back().get();
}

// Owner and id are set before registration so the engine sees them filled in. Moving the
// unique_ptr afterwards leaves the component's address unchanged.
void SceneObject::attach(std::unique_ptr<Component> c) {
  c->object_ = this;
  c->id_ = engine_->nextId();
  engine_->registerComponent(c.get());  // marks the frame for redrawing if it may draw
  components_.push_back(std::move(c));
}

// Defined here because Component is still an incomplete type where the header's getComponent
// template uses this.
bool SceneObject::isComponentDestroyed(const Component& c) { return c.destroyed_; }

// Only the root's flag counts; one set on a child has no effect.
bool SceneObject::dontDestroyOnLoad() const {
  const SceneObject* root = this;
  while (root->parent_) root = root->parent_;
  return root->keepOnLoad_;
}

// Frees nothing, so plain pointers to the subtree stay valid until the engine deletes it.
void SceneObject::markDestroyed() {
  destroyed_ = true;
  engine_->treeChanged();
  for (auto& c : components_) c->destroyed_ = true;
  for (auto& ch : children_) ch->markDestroyed();
}

// --- Behaviour

const Behaviour::Handler* Behaviour::findHandler(const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

// The handler's stored signature must match this overload: a handler taking a bool is not called
// here and the result is false. The same holds for the two overloads below.
bool Behaviour::call(const std::string& name) {
  auto* h = findHandler(name);
  if (!h || destroyed()) return false;
  if (auto* f = std::get_if<std::function<void()>>(h)) {
    (*f)();
    return true;
  }
  return false;
}
bool Behaviour::call(const std::string& name, SceneObject* arg) {
  auto* h = findHandler(name);
  if (!h || destroyed()) return false;
  if (auto* f = std::get_if<std::function<void(SceneObject*)>>(h)) {
    (*f)(arg);
    return true;
  }
  return false;
}
bool Behaviour::call(const std::string& name, bool arg) {
  auto* h = findHandler(name);
  if (!h || destroyed()) return false;
  if (auto* f = std::get_if<std::function<void(bool)>>(h)) {
    (*f)(arg);
    return true;
  }
  return false;
}

// The slot captures the field by reference, so the field must live as long as the slot, as a
// member of the behaviour does. Binding nullptr clears the field and returns false.
void Behaviour::ref(const std::string& name, SceneObject*& field) {
  refs_.push_back(RefSlot{name, "object", 0,
                          [&field](int, SceneObject* o, Sprite*) {
                            field = o;
                            return o != nullptr;
                          },
                          [&field](int) { return field; }});
}
void Behaviour::ref(const std::string& name, Sprite*& field) {
  refs_.push_back(RefSlot{name, "sprite", 0,
                          [&field](int, SceneObject*, Sprite* s) {
                            field = s;
                            return s != nullptr;
                          },
                          [](int) -> SceneObject* { return nullptr; }});
}

// With duplicate names the first declared slot wins. The pointer is into a vector, so a later ref
// call can invalidate it.
const RefSlot* Behaviour::findRef(std::string_view name) const {
  for (auto& r : refs_)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace platform
