// Small helpers: digit count, data and cache paths, the version text, an empty hook.
#include "platform/core/engine.h"
#include "util/util.h"

namespace app {

int Util::calcDigit(int data) {
  ensureInit();
  int count = 1;
  while (data > 9) {
    data /= 10;
    ++count;
  }
  return count;
}

// Plain concatenation: callers pass a name that begins with the path separator ("/ss.png").
std::string Util::getFilePath(const std::string& filename) {
  ensureInit();
  return platform::Engine::current().device().persistentDataPath() + filename;
}
std::string Util::getTempFilePath(const std::string& filename) {
  ensureInit();
  return platform::Engine::current().device().temporaryCachePath() + filename;
}

std::string Util::getVersion() {
  ensureInit();
  return platform::Engine::current().device().version();
}

void Util::changeToTitle() { ensureInit(); }

void Util::resetForTests() {
  initialised = false;
  resetMetrics();
  resultTexture.reset();
  bannerView.reset();
  adReq = {};
}

}  // namespace app
