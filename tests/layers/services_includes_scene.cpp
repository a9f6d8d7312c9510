// Built by the layer_check_services test with the services layer's limits: services sit below the
// scene, so this must not compile.
#include "platform/core/scene.h"

int layerCheckServices() { return 0; }
