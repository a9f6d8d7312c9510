#include "app/registry.h"

namespace app {

void registerSettings(platform::SceneRegistry& registry) { (void)registry; }

}  // namespace app
