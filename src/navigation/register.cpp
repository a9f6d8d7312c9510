/*
 * Adds the fader, the hub and the splash to the scene registry, each under its class name.
 */
#include "app/registry.h"
#include "navigation/fade_manager.h"
#include "navigation/select.h"
#include "navigation/signature.h"

namespace app {

void registerNavigation(platform::SceneRegistry& registry) {
  registry.add<FadeManager>("FadeManager");
  registry.add<Select>("Select");
  registry.add<Signature>("Signature");
}

}  // namespace app
