#include "platform/core/engine.h"
#include "util/util.h"

namespace app {

void Util::pushAnim(platform::SceneObject* obj, platform::SceneObject* callback, const std::string& callbackName,
                    float size, float time) {
  ensureInit();
  if (!obj || obj->destroyed()) return;
  // The control springs back to its rest scale. A press during the spring-back of an earlier one
  // finds the control part-way; its rest scale is the one that spring-back is heading for, so quick
  // presses never leave the control (and its touch area) smaller.
  auto& tweens = obj->engine().tweens();
  platform::Vec3 rest = tweens.scaleTarget(*obj).value_or(obj->localScale());
  bool withTarget = callback && !callback->destroyed();
  // Reduced motion: the control keeps its size, and its completion runs on the next tween step, as
  // it would at the end of the spring-back.
  const bool still = obj->engine().device().reducedMotion();
  if (!still) obj->setLocalScale({rest.x * size, rest.y * size, rest.z});
  tweens.scaleTo(*obj, rest.x, rest.y, still ? 0.0f : time, withTarget ? callbackName : std::string(),
                 withTarget ? callback : nullptr);
}

}  // namespace app
