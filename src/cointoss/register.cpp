#include "app/registry.h"

namespace app {

void registerCoinToss(platform::SceneRegistry& registry) { (void)registry; }

}  // namespace app
