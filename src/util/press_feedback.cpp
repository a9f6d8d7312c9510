#include "platform/engine.h"
#include "util/util.h"

namespace app {

void Util::pushAnim(platform::SceneObject* obj, platform::SceneObject* callback, const std::string& callbackName,
                    float size, float time) {
  ensureInit();
  if (!obj || obj->destroyed()) return;
  // The restore target is the scale as it stands now, even part-way through an earlier press.
  platform::Vec3 s = obj->localScale();
  obj->setLocalScale({s.x * size, s.y * size, s.z});
  bool withTarget = callback && !callback->destroyed();
  obj->engine().tweens().scaleTo(*obj, s.x, s.y, time, withTarget ? callbackName : std::string(),
                                 withTarget ? callback : nullptr);
}

}  // namespace app
