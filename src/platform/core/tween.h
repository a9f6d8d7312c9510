#pragma once
// The value-animation package: scale an object to a target over a time with an exponential
// ease-out and call a handler by name on a target when done; drive a float between two values in a
// ping-pong loop. A tween dies with its object (and a completion target that is gone is not called).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/scene.h"

namespace platform {

// The exponential ease-out: at fraction t the value has covered 1 - 2^(-10 t) of the way; t >= 1
// gives exactly 1.
float easeOutExpo(float t);

class Tweens {
 public:
  explicit Tweens(Engine& engine) : engine_(engine) {}
  // Scales `obj` to (x, y) keeping z, over `time` seconds. A new scale tween on the same object
  // replaces the one it has (whose completion is then not made). When `completeTarget` is given, the
  // handler `onComplete` (no argument) of the behaviour on that object is called at the end.
  // A tween advances from the frame after the one that started it: the frame in which it starts
  // shows the object as it was at the start.
  void scaleTo(SceneObject& obj, float x, float y, float time, const std::string& onComplete = {},
               SceneObject* completeTarget = nullptr);
  // Drives a float from `from` to `to` over `time` seconds with the ease-out; with `pingPong` it then
  // runs back (the same curve backwards in time) and repeats forever. `onUpdate` gets every value.
  // A `minInterval` above 0 paces it: a new value is given at most that often (and at the end of
  // each leg), so a slow motion does not cost every frame; each value is the curve's at that
  // moment.
  void valueTo(SceneObject& owner, float from, float to, float time, bool pingPong,
               std::function<void(float)> onUpdate, float minInterval = 0);
  void update(float dt);
  void removeFor(ObjectId owner);
  std::size_t count() const { return tweens_.size(); }
  // Seconds until a tween next changes anything: 0 while any unpaced one runs.
  double nextUpdateIn() const;
  bool hasScaleTween(ObjectId obj) const;
  // The scale the running scale tween of `obj` ends on (z as it stands), if it has one.
  std::optional<Vec3> scaleTarget(const SceneObject& obj) const;

 private:
  struct Tween {
    enum class Kind { Scale, Value } kind = Kind::Scale;
    ObjectId owner = 0;
    float time = 0;
    float elapsed = 0;
    Vec3 from{}, to{};
    std::string onComplete;
    ObjectId completeTarget = 0;
    float vFrom = 0, vTo = 0;
    bool pingPong = false;
    bool backward = false;
    std::function<void(float)> onUpdate;
    float minInterval = 0;
    float sinceGiven = 0;  // time since the last value was given (paced tweens)
    bool dead = false;
    std::uint64_t startFrame = 0;  // the engine frame that started it
  };
  Engine& engine_;
  std::vector<Tween> tweens_;
};

}  // namespace platform
