// 1,000 scene transitions through the hub's buttons (hub -> screen -> hub, every screen in turn,
// drawing on) leave the resident memory within 2 MB of where it was after a warm-up. Not under
// AddressSanitizer, whose quarantine keeps freed memory resident on purpose.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "navigation/fade_manager.h"
#include "settings/global_status.h"
#include "support/test_app.h"

#if defined(__SANITIZE_ADDRESS__)
#define NETBALL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NETBALL_UNDER_ASAN 1
#endif
#endif

namespace {

using testing_support::TestApp;
using testing_support::TestAppOptions;

long residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Trip {
  const char* hubButton;
  const char* scene;
  const char* backButton;
};
const Trip kTrips[] = {{"ModeNormal", "main", "ButtonMenu"},
                       {"ButtonOption", "menu", "ButtonBack"},
                       {"ModeCoinToss", "cointoss", "ButtonBack"},
                       {"ButtonPosition", "position", "ButtonBack"},
                       {"ModeFast5", "main", "ButtonMenu"},
                       {"ButtonMatches", "history", "ButtonBack"}};

// Taps a button and runs frames until the fade into `scene` has finished.
bool go(TestApp& app, const char* button, const std::string& scene) {
  auto* b = app.object(button);
  if (!b) {
    ADD_FAILURE() << "no " << button << " in " << app.engine().sceneName();
    return false;
  }
  const int before = app.engine().sceneLoads();
  app.tap(b, 0.05f);
  for (int i = 0; i < 200; ++i) {
    auto* f = app::FadeManager::Instance();
    if (app.engine().sceneLoads() > before && app.engine().sceneName() == scene && f && !f->isFading) return true;
    app.frame(0.05f);
  }
  ADD_FAILURE() << button << " did not lead to " << scene << " (now " << app.engine().sceneName() << ")";
  return false;
}

TEST(MemoryAcrossScenes, ThousandTransitionsKeepResidentMemoryWithinTwoMegabytes) {
#ifdef NETBALL_UNDER_ASAN
  GTEST_SKIP() << "resident memory is not measured under AddressSanitizer";
#endif
  TestApp app(TestAppOptions::drawing(270, 480));
  ASSERT_TRUE(app.load("select"));
  app.frames(5, 0.05f);
  int transitions = 0;
  auto trip = [&](const Trip& t) {
    bool ok = go(app, t.hubButton, t.scene) && go(app, t.backButton, "select");
    transitions += 2;
    return ok;
  };
  // Warm-up: every screen twice, so caches (texts, shapes, pictures, sounds) hold what they will.
  for (int r = 0; r < 2; ++r)
    for (auto& t : kTrips) ASSERT_TRUE(trip(t));
  std::printf("MemoryAcrossScenes: heap in use %zu kB at the start\n", mallinfo2().uordblks / 1024);
  const long start = residentKb();
  ASSERT_GT(start, 0);
  const int first = transitions;
  long peak = start;
  for (int i = 0; transitions - first < 1000; ++i) {
    ASSERT_TRUE(trip(kTrips[i % std::size(kTrips)])) << "after " << transitions - first << " transitions";
    if (long now = residentKb(); now > peak) peak = now;
  }
  const long end = residentKb();
  std::printf("MemoryAcrossScenes: heap in use %zu kB at the end\n", mallinfo2().uordblks / 1024);
  std::printf("MemoryAcrossScenes: %d transitions, resident %ld kB at the start, %ld kB at the end (%+ld kB), peak %ld kB\n",
              transitions - first, start, end, end - start, peak);
  EXPECT_LE(end - start, 2048) << "resident memory grew by " << (end - start) << " kB over 1,000 transitions";
}

}  // namespace
