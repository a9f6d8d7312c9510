#include "app/registry.h"

namespace app {

void registerScoreboard(platform::SceneRegistry& registry) { (void)registry; }

}  // namespace app
