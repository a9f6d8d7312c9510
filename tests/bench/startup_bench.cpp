// Loading and building the heaviest scene, "main" (objects, components, references bound), at
// 1080 x 2340 with drawing on; and the same with its first frame (the controllers' start and the
// first full draw). The lightest start, the splash "signature", is the foil; its pictures decode on
// worker threads, so it is timed both up to the load's return and until every picture is decoded.
#include <benchmark/benchmark.h>

#include "bench_app.h"
#include "platform/core/render.h"
#include "platform/rendering/texture.h"

namespace {

void load(benchmark::State& state, const char* scene, bool firstFrame, bool picturesReady = false) {
  bench::BenchApp& a = bench::app(true);
  for (auto _ : state) {
    if (!a.engine().loadSceneNow(scene)) {
      state.SkipWithError("the scene did not load");
      return;
    }
    if (picturesReady)
      for (auto* r : a.engine().findComponents<platform::SpriteRenderer>())
        if (r->sprite() && r->sprite()->picture) r->sprite()->picture->ready();
    if (firstFrame) a.frame();
  }
}

void BM_LoadMain(benchmark::State& s) { load(s, "main", false); }
void BM_LoadMainFirstFrame(benchmark::State& s) { load(s, "main", true); }
void BM_LoadSignature(benchmark::State& s) { load(s, "signature", false); }
void BM_LoadSignaturePictures(benchmark::State& s) { load(s, "signature", false, true); }

BENCHMARK(BM_LoadMain)->Name("Startup/LoadSceneNow/main")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMainFirstFrame)->Name("Startup/LoadSceneNowAndFirstFrame/main")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSignature)->Name("Startup/LoadSceneNow/signature")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSignaturePictures)->Name("Startup/LoadSceneNowPicturesDecoded/signature")->Unit(benchmark::kMillisecond);

}  // namespace
