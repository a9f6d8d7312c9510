#include "util/util.h"

namespace app {

// Replaced by the screen-metrics and banner set-up.
void Util::ensureInit() { initialised = true; }
void Util::resetForTests() {
  initialised = false;
  resultTexture.reset();
  bannerView.reset();
}

}  // namespace app
