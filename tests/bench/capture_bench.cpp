// The time-up capture path at 1080 x 2340: read-back of the finished frame, PNG encode, file
// write; the app's encoder settings beside libpng's defaults, in one run.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/registry.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/png.h"
#include "platform/prefs.h"

namespace {

struct Frame {
  std::unique_ptr<platform::Engine> engine;
  std::filesystem::path dir;
  Frame() {
    platform::log::setQuiet(true);
    dir = std::filesystem::temp_directory_path() / "netball-capture-bench";
    std::filesystem::create_directories(dir);
    platform::EngineConfig cfg;
    cfg.screenWidth = 1080;
    cfg.screenHeight = 2340;
    cfg.assetDir = NETBALL_SOURCE_ASSETS;
    cfg.dataDir = dir;
    cfg.openAudio = false;
    cfg.virtualTime = true;
    engine = std::make_unique<platform::Engine>(cfg);
    app::registerControllers(engine->registry());
    const char* scene = std::filesystem::exists(cfg.assetDir / "scenes/main.json") ? "main" : "demo";
    engine->loadSceneNow(scene);
    for (int i = 0; i < 5; ++i) engine->runFrame();
  }
};

Frame& frame() {
  static Frame f;
  return f;
}

template <bool Defaults>
void capture(benchmark::State& state) {
  auto& f = frame();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto tex = f.engine->captureScreen();
    auto png = Defaults ? platform::png::encodeRgb24LibpngDefaults(tex->pixels(), tex->width(), tex->height(), tex->pitch())
                        : platform::png::encodeRgb24(tex->pixels(), tex->width(), tex->height(), tex->pitch());
    std::string err;
    platform::writeFileAtomic(f.dir / "ss.png", png.data(), png.size(), &err);
    bytes = png.size();
  }
  state.counters["bytes"] = double(bytes);
}

void BM_CaptureApp(benchmark::State& s) { capture<false>(s); }
void BM_CaptureLibpngDefaults(benchmark::State& s) { capture<true>(s); }
BENCHMARK(BM_CaptureApp)->Name("Capture/App")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureLibpngDefaults)->Name("Capture/LibpngDefaults")->Unit(benchmark::kMillisecond);

}  // namespace
