#pragma once
// Scene objects, components and behaviours (controllers with a table of named handlers).
//
// Ownership: the engine owns root objects, an object owns its children and its components
// (std::unique_ptr). Everything else holds plain pointers that stay valid until the engine
// deletes destroyed objects at a safe point of the frame; code that keeps a pointer across
// frames holds an id and asks the engine whether it is still alive.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/base/types.h"

namespace platform {

class Engine;
class Component;
class Sprite;

// A component's answer to "when do you need the next frame?" when nothing it shows or keeps can
// change until input (or another part) changes it.
inline constexpr double kNoFrameNeeded = std::numeric_limits<double>::infinity();

class SceneObject {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  ObjectId id() const { return id_; }
  Engine& engine() const { return *engine_; }
  SceneObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }

  // The object's own flag, and whether it and all its parents are active.
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool active);
  bool destroyed() const { return destroyed_; }

  const Vec3& localPosition() const { return position_; }
  const Vec3& localEulerAngles() const { return rotation_; }
  const Vec3& localScale() const { return scale_; }
  const glm::quat& localRotation() const { return quat_; }
  void setLocalPosition(const Vec3& p);
  void setLocalEulerAngles(const Vec3& r);
  void setLocalRotation(const glm::quat& q);  // Euler angles read back are then approximate
  glm::quat worldRotation() const;
  void setLocalScale(const Vec3& s);
  // World transform of a 3D (non-UI) object: position and rotation composed through the parents.
  Vec3 worldPosition() const;
  void setWorldPosition(const Vec3& p);

  // UI rectangle size in design units (0 x 0 for objects that are not UI elements).
  const Vec2& size() const { return size_; }
  void setSize(const Vec2& s);

  SceneObject* findChild(std::string_view name) const;           // direct child by name
  SceneObject* findDescendant(std::string_view name) const;      // depth-first, self excluded
  std::string path() const;                                      // "Root/Child/Grandchild"

  SceneObject* addChild(std::unique_ptr<SceneObject> child);

  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !isComponentDestroyed(*c)) return t;
    return nullptr;
  }
  // Self first, then descendants depth-first (inactive ones included).
  template <class T>
  T* getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->getComponentInChildren<T>()) return t;
    return nullptr;
  }

  bool dontDestroyOnLoad() const;

 private:
  friend class Engine;
  friend class SceneLoader;
  void attach(std::unique_ptr<Component> c);
  static bool isComponentDestroyed(const Component& c);
  void markDestroyed();

  Engine* engine_;
  std::string name_;
  ObjectId id_;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool destroyed_ = false;
  bool keepOnLoad_ = false;
  Vec3 position_{0, 0, 0};
  Vec3 rotation_{0, 0, 0};
  glm::quat quat_{1, 0, 0, 0};
  Vec3 scale_{1, 1, 1};
  Vec2 size_{0, 0};
};

class Component {
 public:
  virtual ~Component() = default;
  SceneObject& object() const { return *object_; }
  Engine& engine() const { return object_->engine(); }
  ObjectId id() const { return id_; }
  bool destroyed() const { return destroyed_; }
  bool started() const { return started_; }
  // Lifecycle hooks; the engine does its bookkeeping before calling them.
  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void onGUI() {}
  // Seconds on the engine's clock, from the frame just run, until this component's per-frame
  // logic needs another frame: 0 for the next frame at the frame rate, a later moment when
  // nothing it shows or keeps changes before then (a blink's next step), kNoFrameNeeded while
  // only input or another part can change it. Asked after the frame; a frame that runs sooner
  // must find the same state it would have found. A plain component has no per-frame logic.
  virtual double nextFrameIn() const { return kNoFrameNeeded; }
  // A scene load asked for with Engine::loadScene failed; the current scene stays.
  virtual void onSceneLoadFailed(const std::string& /*scene*/) {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class SceneLoader;
  SceneObject* object_ = nullptr;
  ObjectId id_ = 0;
  bool destroyed_ = false;
  bool awoken_ = false;
  bool started_ = false;
};

// A scene reference slot of a behaviour: the name the scene file uses, the kind it expects, and how
// to bind it. Arrays have `count` > 0 and take a JSON array of paths.
struct RefSlot {
  std::string name;
  std::string kind;  // "object", "sprite", or a component kind such as "text", "image", "camera"
  int count = 0;     // 0 for a single reference
  // Binds element `index` to `target` (an object, or for sprites the sprite). Returns false when the
  // target has no component of the kind.
  std::function<bool(int index, SceneObject* target, Sprite* sprite)> bind;
  // The object element `index` is bound to (nullptr for sprites or unbound slots).
  std::function<SceneObject*(int index)> boundObject;
};

// A controller: a component with a table of named handlers that buttons, press feedback and the
// script runner call by name, and the scene references that the scene file binds.
class Behaviour : public Component {
 public:
  using Handler = std::variant<std::function<void()>, std::function<void(SceneObject*)>,
                               std::function<void(bool)>>;

  const std::string& className() const { return className_; }
  void setClassName(std::string n) { className_ = std::move(n); }

  // Handler registration from member functions; the signature picks the kind.
  template <class C>
  void handle(const std::string& name, void (C::*f)()) {
    handlers_[name] = std::function<void()>([this, f] { (static_cast<C*>(this)->*f)(); });
  }
  template <class C>
  void handle(const std::string& name, void (C::*f)(SceneObject*)) {
    handlers_[name] =
        std::function<void(SceneObject*)>([this, f](SceneObject* o) { (static_cast<C*>(this)->*f)(o); });
  }
  template <class C>
  void handle(const std::string& name, void (C::*f)(bool)) {
    handlers_[name] = std::function<void(bool)>([this, f](bool b) { (static_cast<C*>(this)->*f)(b); });
  }
  const Handler* findHandler(const std::string& name) const;
  bool hasHandler(const std::string& name) const { return findHandler(name) != nullptr; }
  // Calls a handler; returns false when no handler of that name and kind exists.
  bool call(const std::string& name);
  bool call(const std::string& name, SceneObject* arg);
  bool call(const std::string& name, bool arg);

  // A controller that does not say when it needs frames runs on every frame.
  double nextFrameIn() const override { return 0; }

  // Scene references, declared in the constructor.
  void ref(const std::string& name, SceneObject*& field);
  void ref(const std::string& name, Sprite*& field);
  template <class T>
  void ref(const std::string& name, T*& field) {
    static_assert(std::is_base_of_v<Component, T>);
    refs_.push_back(RefSlot{name, kindName<T>(), 0,
                            [&field](int, SceneObject* o, Sprite*) {
                              field = o ? o->getComponent<T>() : nullptr;
                              return field != nullptr;
                            },
                            [&field](int) -> SceneObject* { return field ? &field->object() : nullptr; }});
  }
  template <std::size_t N>
  void ref(const std::string& name, std::array<SceneObject*, N>& field) {
    refs_.push_back(RefSlot{name, "object", int(N),
                            [&field](int i, SceneObject* o, Sprite*) {
                              field[i] = o;
                              return o != nullptr;
                            },
                            [&field](int i) { return field[i]; }});
  }
  template <class T, std::size_t N>
  void ref(const std::string& name, std::array<T*, N>& field) {
    static_assert(std::is_base_of_v<Component, T>);
    refs_.push_back(RefSlot{name, kindName<T>(), int(N),
                            [&field](int i, SceneObject* o, Sprite*) {
                              field[i] = o ? o->getComponent<T>() : nullptr;
                              return field[i] != nullptr;
                            },
                            [&field](int i) -> SceneObject* { return field[i] ? &field[i]->object() : nullptr; }});
  }
  const std::vector<RefSlot>& refs() const { return refs_; }
  const RefSlot* findRef(std::string_view name) const;

  // The kind name a component type reports in load errors and the script runner ("text", "image"...).
  template <class T>
  static std::string kindName() {
    if constexpr (requires { T::kKind; }) return std::string(T::kKind);
    else return "component";
  }

 private:
  std::string className_;
  std::map<std::string, Handler> handlers_;
  std::vector<RefSlot> refs_;
};

}  // namespace platform
