/*
 * Adds Aspect and DebugLog to the scene registry by name.
 */
#include "app/registry.h"
#include "util/util.h"

namespace app {

void registerUtil(platform::SceneRegistry& registry) {
  registry.add<Aspect>("Aspect");
  registry.add<DebugLog>("DebugLog");
}

}  // namespace app
