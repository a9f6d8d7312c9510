/*
 * Adds two classes to the scene registry, each under its name.
 */
#include "app/registry.h"
#include "history/history.h"

namespace app {

void registerHistory(platform::SceneRegistry& registry) {
  registry.add<History>("History");
  registry.add<Report>("Report");
}

}  // namespace app
