#include "app/registry.h"

namespace app {

void registerPosition(platform::SceneRegistry& registry) { (void)registry; }

}  // namespace app
