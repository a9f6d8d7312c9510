#include "app/registry.h"

namespace app {

void registerUtil(platform::SceneRegistry& registry) { (void)registry; }

}  // namespace app
