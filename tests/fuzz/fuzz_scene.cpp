// libFuzzer target: see fuzz_targets::checkScene in targets.h for the input and the properties.
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"
#include "platform/log.h"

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
  static fuzz_targets::SceneRig rig;
  report(fuzz_targets::checkScene(rig, data, size));
  return 0;
}
