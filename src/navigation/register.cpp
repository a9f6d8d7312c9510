#include "app/registry.h"

namespace app {

void registerNavigation(platform::SceneRegistry& registry) { (void)registry; }

}  // namespace app
