// Built by the layer_check_rendering test with the rendering layer's limits: the renderer may not
// reach up into the engine, so this must not compile.
#include "platform/core/engine.h"

int layerCheckRendering() { return 0; }
