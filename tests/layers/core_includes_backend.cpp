// Built by the layer_check_core test with the core layer's limits: the engine knows no backend
// but through platform/backends/backend.h, so this must not compile.
#include "platform/backends/sdl/backend.h"

int layerCheckCore() { return 0; }
