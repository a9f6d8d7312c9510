// The frame that opens the scoreboard's time window at a phone's size (1170 x 2532, the page's
// canvas at 390 x 844 CSS pixels, scale 3): the window's dimmer drawn by the frame over the whole
// screen (a window, a headless run), or laid by the presenter with only the window's area drawn
// (the page). Each round closes the window and lets the screen settle untimed, then times the
// opening frame alone. Before timing, both ways must give the same picture.
#include <benchmark/benchmark.h>

#include "platform/core/compositor.h"

#include "bench_app.h"

namespace {

void BM_TimeWindowOpening(benchmark::State& state) {
  bench::BenchApp& a = bench::app(true, 1170, 2532);
  if (!a.load("main")) {
    state.SkipWithError(a.error().c_str());
    return;
  }
  platform::Engine& e = a.engine();
  platform::SceneObject* window = a.main() ? a.main()->objWindow : nullptr;
  if (!window) {
    state.SkipWithError("no time window");
    return;
  }
  const platform::PresentationPolicy before = e.compositor().policy();
  platform::PresentationPolicy laid = before;
  laid.presenterDrawsDimmers = true;
  // The same picture either way (the presenter's dimmer in the capture).
  std::shared_ptr<platform::Texture> shots[2];
  for (int way = 0; way < 2; ++way) {
    e.compositor().setPolicy(way ? laid : before);
    window->setActive(false);
    a.frames(3);
    window->setActive(true);
    a.frame();
    shots[way] = e.captureScreen();
  }
  if (!bench::samePicture(*shots[0], *shots[1])) {
    e.compositor().setPolicy(before);
    state.SkipWithError("the opened window looks different with the dimmer laid by the presenter");
    return;
  }
  e.compositor().setPolicy(state.range(0) ? laid : before);
  double pixels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    window->setActive(false);
    a.frames(3);
    state.ResumeTiming();
    window->setActive(true);
    a.frame();
    state.PauseTiming();
    for (const platform::Rect& r : e.lastRedrawn()) pixels += double(r.w) * double(r.h);
    state.ResumeTiming();
  }
  state.counters["redrawn_px"] = benchmark::Counter(pixels / double(state.iterations()));
  window->setActive(false);
  a.frames(3);
  e.compositor().setPolicy(before);
}

}  // namespace

BENCHMARK(BM_TimeWindowOpening)->Name("TimeWindow/OpeningFrame/DimmerLaidByPresenter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
