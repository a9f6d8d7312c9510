// Resting between frames changes nothing: every screen's idle state is run twice on the virtual
// clock, once with a frame every 1/64 s and once with the frames a resting loop would run (the
// next one after Engine::restFor(), at least a frame's time apart, at most the longest rest). At
// every moment of the first run, what the resting run shows (its last frame) must be the same:
// objects, flags, places, texts, colours and the notice; a change may come at most a millisecond
// later. At the end both draw a frame at the same moment and their pixels must be equal. The
// resting run must also run no more frames a second than the screen's idle state needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cointoss/coin_toss.h"
#include "cointoss/obj_coin.h"
#include "platform/core/engine.h"
#include "platform/rendering/texture.h"
#include "platform/core/ui.h"
#include "settings/global_status.h"
#include "support/test_app.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {

constexpr int kW = 360, kH = 640;
// A frame's time that blink steps and half seconds are whole multiples of, so the frame-by-frame
// run meets every due moment exactly.
constexpr float kFrame = 1.0f / 64.0f;
constexpr double kIdleSeconds = 6.0;
// How much later than frame by frame a resting loop may show a change (it wakes just after it).
constexpr std::int64_t kLateMicros = 1000;

void describe(const platform::SceneObject& o, std::ostringstream& out) {
  char line[256];
  const auto& p = o.localPosition();
  const auto& s = o.localScale();
  const auto& r = o.localEulerAngles();
  std::snprintf(line, sizeof line, "%s %d p(%.4f %.4f %.4f) s(%.4f %.4f %.4f) r(%.3f %.3f %.3f)", o.path().c_str(),
                o.activeSelf() ? 1 : 0, p.x, p.y, p.z, s.x, s.y, s.z, r.x, r.y, r.z);
  out << line;
  for (const auto& c : o.components()) {
    if (auto* g = dynamic_cast<const platform::Graphic*>(c.get())) {
      const auto& k = g->color();
      std::snprintf(line, sizeof line, " c(%.3f %.3f %.3f %.3f)", k.r, k.g, k.b, k.a);
      out << line;
    }
    if (auto* t = dynamic_cast<const platform::Text*>(c.get())) out << " \"" << t->text() << "\"";
  }
  out << "\n";
  for (const auto& ch : o.children()) describe(*ch, out);
}

// Every object's path, flag, place, scale, rotation, texts and colours, and the notice.
std::string stateOf(TestApp& app) {
  std::ostringstream out;
  for (const auto& r : app.engine().roots()) describe(*r, out);
  out << "notice \"" << app.engine().notice() << "\"\n";
  return out.str();
}

std::vector<std::uint8_t> pixelsOf(TestApp& app) {
  std::vector<std::uint8_t> px;
  auto t = app.engine().captureScreen();
  if (t)
    for (int y = 0; y < t->height(); ++y)
      px.insert(px.end(), t->pixels() + y * t->pitch(), t->pixels() + y * t->pitch() + t->width() * 3);
  return px;
}

// The first line where two descriptions differ, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  while (true) {
    const bool ha = bool(std::getline(ia, la)), hb = bool(std::getline(ib, lb));
    if (!ha && !hb) return "";
    if (la != lb || ha != hb) return "every frame: " + la + "\n    at rest: " + lb;
  }
}

struct IdleState {
  std::string name;
  std::string scene;
  std::vector<std::pair<std::string, int>> stored;
  std::function<void(TestApp&)> setup;  // after the scene has settled
  double mostFramesPerSecond;           // at rest
};

void tapPath(TestApp& app, const std::string& path) {
  platform::SceneObject* o = app.object(path);
  ASSERT_NE(o, nullptr) << path;
  app.tap(o, kFrame);
  app.run(0.5f, kFrame);
}
std::function<void(TestApp&)> taps(std::vector<std::string> paths) {
  return [paths](TestApp& app) {
    for (auto& p : paths) tapPath(app, p);
  };
}

struct IdleRun {
  // The state after each frame of the idle run, with its moment (micros from its start).
  std::vector<std::pair<std::int64_t, std::string>> states;
  std::vector<std::uint8_t> lastPixels;  // of the frame at the end
  int frames = 0;
  std::string running;  // what asked for every frame at the end, for the failure message
};

std::string askingForFrames(platform::Engine& e) {
  std::string out;
  e.forEachComponent([&](platform::Component& c) {
    if (c.object().activeInHierarchy() && !(c.nextFrameIn() > 0)) out += " " + c.object().path();
  });
  if (e.tweens().count() > 0) out += " (tweens: " + std::to_string(e.tweens().count()) + ")";
  if (e.routineCount() > 0) out += " (routines: " + std::to_string(e.routineCount()) + ")";
  return out;
}

// Opens the state, then runs its idle time frame by frame or as a resting loop would.
IdleRun runState(const IdleState& st, bool resting) {
  IdleRun run;
  // The same data directory for both runs, emptied first: its path shows on the time-up window.
  const auto dir = std::filesystem::temp_directory_path() / ("netball-rest-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto options = TestAppOptions::drawing(kW, kH);
  options.dataDir = dir;
  struct RemoveDir {
    std::filesystem::path p;
    ~RemoveDir() { std::filesystem::remove_all(p); }
  } removeDir{dir};
  TestApp app(options);
  for (auto& [k, v] : st.stored) app.engine().prefs().setInt(k, v);
  app::GlobalStatus::scoreMode = app::GlobalStatus::NORMAL;
  if (!app.load(st.scene)) return run;
  app.run(1.0f, kFrame);
  if (st.setup) st.setup(app);
  if (::testing::Test::HasFatalFailure()) return run;
  // Micros on the virtual clock: whole frames of 1/64 s are exact.
  const std::int64_t start = app.engine().clock().nowMicros();
  const std::int64_t end = start + std::llround(kIdleSeconds * 1e6);
  const std::int64_t frameMicros = std::llround(double(kFrame) * 1e6);
  run.states.emplace_back(0, stateOf(app));
  while (app.engine().clock().nowMicros() < end) {
    const std::int64_t now = app.engine().clock().nowMicros();
    std::int64_t step = frameMicros;
    if (resting) {
      const double rest = app.engine().restFor();
      if (rest > 0)
        step = std::max<std::int64_t>(frameMicros, std::llround(std::ceil(std::min(rest, platform::Engine::kLongestRest) * 1e6)));
    }
    step = std::min(step, end - now);  // both runs draw the end
    app.frame(float(double(step) / 1e6));
    ++run.frames;
    run.states.emplace_back(app.engine().clock().nowMicros() - start, stateOf(app));
  }
  run.lastPixels = pixelsOf(app);
  run.running = askingForFrames(app.engine());
  return run;
}

TEST(RestingLoop, EveryScreensIdleStateLooksTheSameAtRestAsFrameByFrame) {
  const double every = 64;  // a screen that moves runs every frame
  std::vector<IdleState> states = {
      {"hub", "select", {}, nullptr, 1},
      {"options", "menu", {}, nullptr, 1},
      // The colour cursor blinks every 0.25 s.
      {"options colour window", "menu", {}, taps({"ColorL"}), 4},
      {"scoreboard", "main", {}, taps({"PointGSL", "PointGAR"}), 1},
      {"scoreboard paused", "main", {}, taps({"ButtonStart", "ButtonStart"}), 1},
      // Above a minute the face changes each half second (the colon blinks).
      {"scoreboard running", "main", {}, taps({"ButtonStart"}), 2},
      // Below a minute it shows hundredths.
      {"scoreboard running under a minute", "main", {{"timeSet1", 30}}, taps({"ButtonStart"}), every},
      // POINT- goes back to POINT+ by itself after 5 s.
      {"scoreboard POINT-", "main", {}, taps({"ButtonPointMode"}), 1},
      {"scoreboard side bar", "main", {}, taps({"BarSide"}), 1},
      {"scoreboard break", "main", {{"timeSet1", 1}, {"breakSet1", 120}},
       [](TestApp& app) {
         tapPath(app, "ButtonStart");
         app.run(1.5f, kFrame);
         tapPath(app, "ButtonClose");
       },
       2},
      {"scoreboard time-up window", "main", {{"timeSet1", 1}},
       [](TestApp& app) {
         tapPath(app, "ButtonStart");
         app.run(1.5f, kFrame);
       },
       every},
      // The hint slides for a quarter of each second; the coin turns for a quarter second, then
      // holds still for one: at most half of the frames.
      {"coin toss", "cointoss", {}, nullptr, every / 2},
      {"coin toss result", "cointoss", {},
       [](TestApp& app) {
         // The coin thrown (the hint goes with the touch) and come to rest.
         app.object("Canvas/Finger")->setActive(false);
         app.engine().findComponent<app::CoinToss>()->proc = app::CoinToss::THROW;
         app.engine().findComponent<app::ObjCoin>()->proc = app::ObjCoin::RESULT;
         app.run(1.0f, kFrame);
         ASSERT_EQ(app.engine().findComponent<app::CoinToss>()->proc, app::CoinToss::RESULT);
       },
       1},
      // The masks' pulse gives a new shade 32 times a second.
      {"position", "position", {}, nullptr, 32},
      {"position GA", "position", {}, taps({"ButtonGA"}), 32},
  };
  for (const auto& st : states) {
    SCOPED_TRACE(st.name);
    const IdleRun a = runState(st, false);
    const IdleRun b = runState(st, true);
    ASSERT_FALSE(a.states.empty());
    ASSERT_FALSE(b.states.empty());
    // At each moment of the frame-by-frame run, the resting run shows its last frame's state.
    std::size_t shown = 0;
    for (const auto& [t, state] : a.states) {
      while (shown + 1 < b.states.size() && b.states[shown + 1].first <= t + kLateMicros) ++shown;
      if (state != b.states[shown].second) {
        ADD_FAILURE() << st.name << " at " << double(t) / 1e6 << " s (the resting run's frame of "
                      << double(b.states[shown].first) / 1e6 << " s shows):\n    " << firstDifference(state, b.states[shown].second);
        break;
      }
    }
    ASSERT_EQ(a.lastPixels.size(), b.lastPixels.size());
    std::size_t differ = 0;
    for (std::size_t k = 0; k < a.lastPixels.size(); ++k) differ += a.lastPixels[k] != b.lastPixels[k];
    EXPECT_EQ(differ, 0u) << st.name << ": bytes of the last picture that differ";
    // A first frame to see the rest, the frame at the end, and one more for rounding.
    const double most = st.mostFramesPerSecond * kIdleSeconds + 3;
    EXPECT_LE(b.frames, most) << st.name << ": frames at rest in " << kIdleSeconds << " s; asking for every frame:" << b.running;
    std::printf("  %-36s frames in %.0f s: every frame %d, at rest %d\n", st.name.c_str(), kIdleSeconds, a.frames,
                b.frames);
  }
}

}  // namespace
