/*
 * Adds the Menu type to the scene registry as "Menu".
 */
#include "app/registry.h"
#include "settings/menu.h"

namespace app {

void registerSettings(platform::SceneRegistry& registry) { registry.add<Menu>("Menu"); }

}  // namespace app
