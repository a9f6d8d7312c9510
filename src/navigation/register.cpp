#include "app/registry.h"
#include "navigation/fade_manager.h"

namespace app {

void registerNavigation(platform::SceneRegistry& registry) { registry.add<FadeManager>("FadeManager"); }

}  // namespace app
