// CPU per throw of the coin-toss fairness run (tests/cointoss/coin_fairness_test.cpp), done the same
// way: one loaded scene reused for every throw, the real physics, drawing off, random idle time,
// spin time, frame rate and flick speed, and the throw followed at one physics step per frame until
// the coin rests (at most 6 s of simulated time).
#include <benchmark/benchmark.h>

#include <random>

#include "bench_app.h"
#include "cointoss/obj_coin.h"
#include "platform/core/render.h"

namespace {

void BM_Throw(benchmark::State& state) {
  bench::BenchApp& a = bench::app(false);
  // One loaded scene for every throw, the coin put back between throws (as the fairness test does).
  if (!a.engine().loadSceneNow("cointoss")) {
    state.SkipWithError("cannot load cointoss");
    return;
  }
  auto* coin = a.engine().findComponent<app::ObjCoin>();
  if (!coin) {
    state.SkipWithError("no ObjCoin");
    return;
  }
  a.frames(2, platform::PhysicsWorld::kFixedStep);
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> uni(0, 1);
  int unrested = 0;
  double simulated = 0;
  for (auto _ : state) {
    coin->resetForNextThrow();
    float frameDt = 1.0f / 60 + uni(rng) * (1.0f / 30 - 1.0f / 60);
    int idleFrames = int(uni(rng) * 2.5f / frameDt);
    a.frames(idleFrames + 1, frameDt);
    coin->Ready();
    int spinFrames = int(uni(rng) * 8.0f / frameDt);
    a.frames(spinFrames, frameDt);
    coin->Throw(-40 + uni(rng) * 260);
    float t = 0;
    while (!coin->IsStop() && t < 6.0f) {
      a.frame(platform::PhysicsWorld::kFixedStep);
      t += platform::PhysicsWorld::kFixedStep;
    }
    if (!coin->IsStop()) ++unrested;
    simulated += frameDt * float(idleFrames + 1 + spinFrames) + t;
  }
  if (unrested) state.SkipWithError("a thrown coin did not come to rest within 6 s");
  state.counters["unrested"] = unrested;
  state.counters["simulated_s_per_throw"] = simulated / double(std::max<std::int64_t>(1, state.iterations()));
}

// The part of a throw that is the scene load (the court's tiles, the coin, the physics world).
void BM_LoadCointoss(benchmark::State& state) {
  bench::BenchApp& a = bench::app(false);
  for (auto _ : state)
    if (!a.engine().loadSceneNow("cointoss")) state.SkipWithError("cannot load cointoss");
}

// One frame of the zoom to the resting coin at the phone size the page measures (1170 x 2532):
// the camera moves every frame, so the whole world is drawn again. Arg: the moving world's
// resolution in percent (100: the desktop's full resolution; 50: the page's, its world on a
// canvas of its own).
void BM_ZoomFrame(benchmark::State& state) {
  bench::BenchApp& a = bench::app(true, 1170, 2532);
  if (!a.load("cointoss", 5)) {
    state.SkipWithError("cannot load cointoss");
    return;
  }
  platform::Engine& e = a.engine();
  const float scale = float(state.range(0)) / 100;
  const platform::PresentationPolicy before = e.compositor().policy();
  platform::PresentationPolicy policy = before;
  policy.movingWorldScale = scale;
  policy.presenterShowsWorldLayer = scale < 1;
  e.compositor().setPolicy(policy);
  auto* cam = e.findComponent<platform::Camera>();
  auto* coin = e.findComponent<app::ObjCoin>();
  if (!cam || !coin) {
    state.SkipWithError("no camera or coin");
    return;
  }
  const platform::Vec3 from = cam->object().worldPosition(), to = coin->GetCamPos();
  int step = 0;
  for (auto _ : state) {
    const float t = float(step++ % 30) / 29;
    cam->object().setWorldPosition(from + (to - from) * t);
    cam->object().setLocalEulerAngles({50 * t, 0, 0});
    cam->setFieldOfView(60 - 30 * t);
    a.frame(1.0f / 60);
  }
  e.compositor().setPolicy(before);
}

BENCHMARK(BM_ZoomFrame)->Name("Coin/ZoomFrame")->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCointoss)->Name("Coin/LoadScene")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throw)->Name("Coin/FairnessThrow")->Unit(benchmark::kMillisecond);

}  // namespace
