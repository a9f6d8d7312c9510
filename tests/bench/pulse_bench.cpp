// The position guide's pulse with the centre chosen at a phone's size (1170 x 2532, the page's
// canvas at 390 x 844 CSS pixels, scale 3): each frame of 1/32 s is a new shade of the three
// masks, blended by the frame (a window, a headless run) or laid by the presenter as a layer of
// its own whose opacity alone changes (the page). Before timing, both ways must give the same
// picture at the same shade.
#include <benchmark/benchmark.h>

#include "platform/core/compositor.h"
#include "position/position.h"

#include "bench_app.h"

namespace {

constexpr float kPulseFrame = 1.0f / 32.0f;

void BM_PulseFrame(benchmark::State& state) {
  bench::BenchApp& a = bench::app(true, 1170, 2532);
  platform::Engine& e = a.engine();
  const platform::PresentationPolicy before = e.compositor().policy();
  platform::PresentationPolicy laid = before;
  laid.presenterLaysPulse = true;
  // The same picture either way, a second after C was chosen on a fresh guide.
  std::shared_ptr<platform::Texture> shots[2];
  for (int way = 0; way < 2; ++way) {
    e.compositor().setPolicy(way ? laid : before);
    if (!a.load("position")) {
      state.SkipWithError(a.error().c_str());
      return;
    }
    auto* guide = e.findComponent<app::Position>();
    platform::SceneObject* c = e.find("ButtonC");
    if (!guide || !c) {
      state.SkipWithError("no position guide");
      return;
    }
    guide->PushGS(c);
    a.frames(32, kPulseFrame);
    shots[way] = e.captureScreen();
  }
  if (!bench::samePicture(*shots[0], *shots[1])) {
    e.compositor().setPolicy(before);
    state.SkipWithError("the masks look different laid by the presenter");
    return;
  }
  if (!state.range(0)) {
    e.compositor().setPolicy(before);
    e.findComponent<app::Position>()->PushGS(e.find("ButtonC"));  // off and on again: drawn by the frame
    e.findComponent<app::Position>()->PushGS(e.find("ButtonC"));
    a.frames(8, kPulseFrame);
  }
  double pixels = 0;
  for (auto _ : state) {
    a.frame(kPulseFrame);
    state.PauseTiming();
    for (const platform::Rect& r : e.lastRedrawn()) pixels += double(r.w) * double(r.h);
    state.ResumeTiming();
  }
  state.counters["redrawn_px"] = benchmark::Counter(pixels / double(state.iterations()));
  e.compositor().setPolicy(before);
}

}  // namespace

BENCHMARK(BM_PulseFrame)->Name("Position/PulseFrame/LaidByPresenter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
