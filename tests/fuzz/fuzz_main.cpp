// The libFuzzer entry of every target; the build picks the target with FUZZ_SCENE, FUZZ_PREFS (the
// preference file's text, in memory), FUZZ_PREFS_FILE (the same through real files, slow), FUZZ_CRYPTO
// FUZZ_SCRIPT or FUZZ_MATCH (the file of one kept match). The inputs and properties are in targets.h.
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"
#include "platform/base/log.h"

namespace {
void report(const std::string& broken) {
  if (broken.empty()) return;
  std::fprintf(stderr, "property broken: %s\n", broken.c_str());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::log::setQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(FUZZ_SCENE)
  static fuzz_targets::SceneRig rig;
  report(fuzz_targets::checkScene(rig, data, size));
#elif defined(FUZZ_PREFS)
  report(fuzz_targets::checkPrefsText(data, size));
#elif defined(FUZZ_PREFS_FILE)
  report(fuzz_targets::checkPrefsFile(data, size));
#elif defined(FUZZ_CRYPTO)
  report(fuzz_targets::checkCrypto(data, size));
#elif defined(FUZZ_LIVE)
  report(fuzz_targets::checkLive(data, size));
#elif defined(FUZZ_SCRIPT)
  report(fuzz_targets::checkScript(data, size));
#elif defined(FUZZ_MATCH)
  report(fuzz_targets::checkMatchFile(data, size));
#else
#error "no fuzz target chosen"
#endif
  return 0;
}
