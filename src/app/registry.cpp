/*
 * Runs every subsystem's registration function on the one registry, the demo scene's included.
 */
#include "app/registry.h"

namespace app {

void registerControllers(platform::SceneRegistry& r) {
  registerDemo(r);
  registerUtil(r);
  registerNavigation(r);
  registerSettings(r);
  registerScoreboard(r);
  registerCoinToss(r);
  registerPosition(r);
  registerHistory(r);
}

}  // namespace app
