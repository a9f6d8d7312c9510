#include "platform/core/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace platform {

float easeOutExpo(float t) {
  if (t >= 1.0f) return 1.0f;
  if (t <= 0.0f) return 0.0f;
  return 1.0f - std::pow(2.0f, -10.0f * t);
}

void Tweens::scaleTo(SceneObject& obj, float x, float y, float time, const std::string& onComplete,
                     SceneObject* completeTarget) {
  for (auto& t : tweens_)
    if (t.kind == Tween::Kind::Scale && t.owner == obj.id()) t.dead = true;
  Tween t;
  t.kind = Tween::Kind::Scale;
  t.owner = obj.id();
  t.time = time;
  t.from = obj.localScale();
  t.to = {x, y, obj.localScale().z};
  t.startFrame = engine_.frameCount();
  if (completeTarget && !completeTarget->destroyed()) {
    t.onComplete = onComplete;
    t.completeTarget = completeTarget->id();
  }
  tweens_.push_back(std::move(t));
}

void Tweens::valueTo(SceneObject& owner, float from, float to, float time, bool pingPong,
                     std::function<void(float)> onUpdate, float minInterval) {
  Tween t;
  t.kind = Tween::Kind::Value;
  t.owner = owner.id();
  t.time = time;
  t.vFrom = from;
  t.vTo = to;
  t.pingPong = pingPong;
  t.onUpdate = std::move(onUpdate);
  t.minInterval = std::max(0.0f, minInterval);
  t.sinceGiven = t.minInterval;  // the first update gives its value
  t.startFrame = engine_.frameCount();
  tweens_.push_back(std::move(t));
}

bool Tweens::hasScaleTween(ObjectId obj) const {
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const Tween& t) { return !t.dead && t.kind == Tween::Kind::Scale && t.owner == obj; });
}

std::optional<Vec3> Tweens::scaleTarget(const SceneObject& obj) const {
  for (const Tween& t : tweens_)
    if (!t.dead && t.kind == Tween::Kind::Scale && t.owner == obj.id())
      return Vec3{t.to.x, t.to.y, obj.localScale().z};
  return std::nullopt;
}

double Tweens::nextUpdateIn() const {
  double in = kNoFrameNeeded;
  const std::uint64_t frame = engine_.frameCount();
  for (const Tween& t : tweens_) {
    if (t.dead) continue;
    if (t.kind != Tween::Kind::Value || t.minInterval <= 0 || t.startFrame == frame) return 0;
    in = std::min(in, double(std::min(t.minInterval - t.sinceGiven, t.time - t.elapsed)));
  }
  return std::max(0.0, in);
}

void Tweens::removeFor(ObjectId owner) {
  for (auto& t : tweens_)
    if (t.owner == owner) t.dead = true;
}

void Tweens::update(float dt) {
  // Tweens started during this frame (by a handler, a start, an update or a callback of this
  // update) begin on the next frame: the frame that starts one shows its starting value.
  const std::uint64_t frame = engine_.frameCount();
  std::size_t n = tweens_.size();
  std::vector<std::pair<ObjectId, std::string>> completions;
  for (std::size_t i = 0; i < n; ++i) {
    Tween& t = tweens_[i];
    if (t.dead || t.startFrame == frame) continue;
    SceneObject* obj = engine_.objectById(t.owner);
    if (!obj || obj->destroyed()) {
      t.dead = true;
      continue;
    }
    t.elapsed += dt;
    float frac = t.time > 0 ? std::clamp(t.elapsed / t.time, 0.0f, 1.0f) : 1.0f;
    if (t.kind == Tween::Kind::Scale) {
      float e = easeOutExpo(frac);
      Vec3 s = t.from + (t.to - t.from) * e;
      if (frac >= 1.0f) s = t.to;  // the exact target at the end
      s.z = obj->localScale().z;
      obj->setLocalScale(s);
      if (frac >= 1.0f) {
        t.dead = true;
        if (t.completeTarget) completions.emplace_back(t.completeTarget, t.onComplete);
      }
    } else {
      // Outward leg: u runs 0..1; return leg: the same curve with u running 1..0.
      float u = t.backward ? 1.0f - frac : frac;
      float v = t.vFrom + (t.vTo - t.vFrom) * easeOutExpo(u);
      if (frac >= 1.0f) v = t.backward ? t.vFrom : t.vTo;
      auto cb = t.onUpdate;
      bool done = frac >= 1.0f;
      // A paced tween gives a value when its interval has passed, and at each leg's end.
      t.sinceGiven += dt;
      if (t.minInterval > 0 && !done && t.sinceGiven + 1e-6f < t.minInterval) continue;
      t.sinceGiven = 0;
      if (done) {
        if (t.pingPong) {
          // A frame longer than a leg (a stall, a page shown again) keeps the phase: the time
          // past this leg's end runs on into the next legs, each of which turns the direction.
          Tween& p = tweens_[i];
          float over = p.time > 0 ? p.elapsed - p.time : 0;
          p.backward = !p.backward;
          if (over >= p.time) {
            const float legs = std::floor(over / p.time);
            over -= legs * p.time;
            if (std::fmod(legs, 2.0f) != 0) p.backward = !p.backward;
          }
          p.elapsed = std::clamp(over, 0.0f, p.time);
        } else {
          tweens_[i].dead = true;
        }
      }
      if (cb) cb(v);  // may add tweens; `t` must not be used after this
    }
  }
  std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
  for (auto& [target, name] : completions) {
    SceneObject* obj = engine_.objectById(target);
    if (!obj || obj->destroyed()) continue;
    if (Behaviour* b = engine_.behaviourWithHandler(obj, name)) b->call(name);
  }
}

}  // namespace platform
