// Clock accuracy over a simulated 15-minute quarter (scene "main", virtual clock): frame times
// jitter between 20 and 50 ms with a few stalls of up to a second, and the clock is paused and
// resumed 20 times for random lengths. On every frame the remaining time shown must equal the
// length minus a stopwatch of the running periods (read from the clock at each press), to the
// hundredth: the reported error is in milliseconds. Beside it runs the foil, a clock that sums the
// frame times while running, as a float (and as the engine reports them in real time, capped at a
// third of a second). Time-up must come on the first frame at or past zero.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "bench_app.h"

namespace {

void BM_Quarter(benchmark::State& state) {
  bench::BenchApp& a = bench::app(false);
  double appErrorMs = 0, foilDriftMs = 0, foilCappedDriftMs = 0, timeUpLateFrames = 0, frames = 0;
  std::uint32_t seed = 20240901;
  for (auto _ : state) {
    if (!a.load("main", 5)) {
      state.SkipWithError(a.error().c_str());
      return;
    }
    app::Main* m = a.main();
    platform::SceneObject* start = a.engine().find("ButtonStart");
    const std::int64_t lengthUs = 15LL * 60 * 1000000;
    m->sw.reset();
    m->timerTime = m->timerTimeS = 15 * 60 * 100;
    m->ChangeTime();
    std::mt19937 rng(seed++);
    std::uniform_real_distribution<float> jitter(0.020f, 0.050f), u(0, 1);
    // 20 pauses at random points of the running time, each 2 to 90 s long.
    std::vector<std::int64_t> pauseAtUs;
    for (int i = 0; i < 20; ++i) pauseAtUs.push_back(std::int64_t(u(rng) * 0.98 * double(lengthUs)));
    std::sort(pauseAtUs.begin(), pauseAtUs.end());
    auto now = [&] { return a.engine().clock().nowMicros(); };
    std::int64_t runUs = 0, startedAt = now();
    float foil = 0, foilCapped = 0;
    m->PushStart(start);
    startedAt = now();
    bool running = true;
    std::size_t nextPause = 0;
    std::int64_t resumeAt = -1;
    bool timeUpSeen = false, pastZero = false;
    int lateFrames = 0;
    double maxErr = 0;
    while (!timeUpSeen && frames < 1e7) {
      float dt = u(rng) < 0.001f ? 0.4f + u(rng) * 0.6f : jitter(rng);  // now and then a stall
      a.frame(dt);
      frames += 1;
      if (running) {
        foil += dt;
        foilCapped += std::min(dt, 1.0f / 3.0f);
      }
      std::int64_t elapsed = runUs + (running ? now() - startedAt : 0);
      if (elapsed >= lengthUs) pastZero = true;
      // Hundredths shown: the length less the whole hundredths run, never below zero.
      std::int64_t expected = std::max<std::int64_t>(0, m->timerTimeS - elapsed / 10000);
      maxErr = std::max(maxErr, 10.0 * std::fabs(double(m->timerTime - expected)));
      if (!m->flgStart && running) {  // the clock stopped by itself: time-up
        timeUpSeen = true;
        if (!pastZero) lateFrames = -1;
        foilDriftMs = std::max(foilDriftMs, std::fabs(double(foil) * 1e3 - double(elapsed) / 1e3));
        foilCappedDriftMs = std::max(foilCappedDriftMs, std::fabs(double(foilCapped) * 1e3 - double(elapsed) / 1e3));
        break;
      }
      if (pastZero) ++lateFrames;
      // Presses, as a finger would make them between frames (a pause at least 0.3 s after the
      // resume: two presses of START within 250 ms are a double tap and the second is ignored).
      if (running && nextPause < pauseAtUs.size() && elapsed >= pauseAtUs[nextPause] && now() - startedAt >= 300000) {
        m->PushStart(start);
        runUs += now() - startedAt;
        running = false;
        ++nextPause;
        resumeAt = now() + std::int64_t((2 + u(rng) * 88) * 1e6);
      } else if (!running && now() >= resumeAt) {
        m->PushStart(start);
        startedAt = now();
        running = true;
      }
    }
    if (!timeUpSeen) state.SkipWithError("time-up never came");
    appErrorMs = std::max(appErrorMs, maxErr);
    timeUpLateFrames = std::max(timeUpLateFrames, double(lateFrames));
  }
  state.counters["app_max_error_ms"] = appErrorMs;
  state.counters["foil_float_sum_drift_ms"] = foilDriftMs;
  state.counters["foil_capped_sum_drift_ms"] = foilCappedDriftMs;
  state.counters["timeup_frames_late"] = timeUpLateFrames;  // 0: on the first frame at or past zero
  state.counters["frames_per_quarter"] = frames / double(std::max<std::int64_t>(1, state.iterations()));
  if (appErrorMs != 0) state.SkipWithError("the clock differs from the stopwatch");
  if (timeUpLateFrames != 0) state.SkipWithError("time-up did not come on the first frame at or past zero");
}

BENCHMARK(BM_Quarter)->Name("ClockAccuracy/Quarter15min/20Pauses")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
