/*
 * Adds Position to the scene registry under the name "Position".
 */
#include "app/registry.h"
#include "position/position.h"

namespace app {

void registerPosition(platform::SceneRegistry& registry) { registry.add<Position>("Position"); }

}  // namespace app
