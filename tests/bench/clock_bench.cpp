// The cost of a running clock at 1080 x 2340 on the software path (engine drawing on, virtual
// clock, 30 frames per second, scene "main").
//
// Above one minute the display changes twice a second (" 9:59" / " 9 59"): one iteration is one
// second of app time (30 frames), so the CPU time per iteration is the CPU time per second of app
// time. Below one minute the hundredths change on every frame: one iteration is one frame. Each is
// measured with the dirty rectangles and, as the foil, with every frame redrawn in full.
#include <benchmark/benchmark.h>

#include "bench_app.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

// Runs the clock: `framesPerIteration` frames per iteration, re-armed at `armSeconds` whenever it
// falls under `floorHundredths`.
void runClock(benchmark::State& state, bool fullRedraw, int armSeconds, int floorHundredths, int framesPerIteration) {
  bench::BenchApp& a = bench::app(true);
  if (!a.load("main")) {
    state.SkipWithError(a.error().c_str());
    return;
  }
  app::Main* m = a.main();
  if (!m || !m->txtTime) {
    state.SkipWithError("no Main with txtTime in scene main");
    return;
  }
  a.startClock(armSeconds);
  a.engine().setAlwaysRedraw(fullRedraw);
  double pixels = 0, drawn = 0, frames = 0;
  std::string firstText = m->txtTime->text();
  bool changed = false;
  for (auto _ : state) {
    if (m->timerTime < floorHundredths || !m->flgStart) {
      state.PauseTiming();
      a.engine().setAlwaysRedraw(false);
      a.startClock(armSeconds);
      a.engine().setAlwaysRedraw(fullRedraw);
      state.ResumeTiming();
    }
    for (int i = 0; i < framesPerIteration; ++i) {
      a.engine().setNextDeltaTime(kDt);
      a.engine().runFrame();
      frames += 1;
      if (a.engine().frameWasDrawn()) drawn += 1;
      for (const platform::Rect& r : a.engine().lastRedrawn()) pixels += double(r.w) * double(r.h);
    }
    changed = changed || m->txtTime->text() != firstText;
  }
  a.engine().setAlwaysRedraw(false);
  if (!changed) state.SkipWithError("the clock text never changed");
  const double screen = double(a.width()) * double(a.height());
  state.counters["drawn_frames_pct"] = frames > 0 ? 100.0 * drawn / frames : 0;
  state.counters["redrawn_screen_pct"] = frames > 0 ? 100.0 * pixels / (screen * frames) : 0;
}

void BM_AboveMinuteDirty(benchmark::State& s) { runClock(s, false, 14 * 60, 6500, 30); }
void BM_AboveMinuteFull(benchmark::State& s) { runClock(s, true, 14 * 60, 6500, 30); }
void BM_BelowMinuteDirty(benchmark::State& s) { runClock(s, false, 59, 100, 1); }
void BM_BelowMinuteFull(benchmark::State& s) { runClock(s, true, 59, 100, 1); }

BENCHMARK(BM_AboveMinuteDirty)->Name("Clock/AboveMinute/PerAppSecond/DirtyRects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AboveMinuteFull)->Name("Clock/AboveMinute/PerAppSecond/FullRedraw")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BelowMinuteDirty)->Name("Clock/BelowMinute/PerFrame/DirtyRects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BelowMinuteFull)->Name("Clock/BelowMinute/PerFrame/FullRedraw")->Unit(benchmark::kMillisecond);

}  // namespace
