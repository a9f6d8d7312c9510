/*
 * Adds the Main component to the scene registry under the name "Main".
 */
#include "app/registry.h"
#include "scoreboard/main.h"

namespace app {

void registerScoreboard(platform::SceneRegistry& registry) { registry.add<Main>("Main"); }

}  // namespace app
