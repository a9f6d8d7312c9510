// The time-up capture path at 1080 x 2340: read-back of the finished frame, PNG encode, file
// write; the app's encoder settings beside libpng's defaults, in one run. Before timing, each
// encoding of the real scoreboard frame is decoded back and compared with the captured pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_app.h"
#include "platform/io/png.h"
#include "platform/io/prefs.h"

namespace {

bench::BenchApp& frame() {
  bench::BenchApp& a = bench::app(true);
  if (a.engine().sceneName() != "main") {
    const char* scene = std::filesystem::exists(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "scenes/main.json") ? "main" : "demo";
    a.load(scene);
  }
  return a;
}

// The decoded file holds exactly the captured pixels.
bool decodesToSame(const platform::Texture& tex, const std::vector<std::uint8_t>& png, std::string& why) {
  std::vector<std::uint8_t> rgb;
  int w = 0, h = 0;
  if (!platform::png::decodeRgb24(png.data(), png.size(), rgb, w, h, &why)) return false;
  if (w != tex.width() || h != tex.height()) {
    why = "decoded size differs";
    return false;
  }
  for (int y = 0; y < h; ++y)
    if (std::memcmp(rgb.data() + std::size_t(y) * std::size_t(w) * 3, tex.pixels() + std::size_t(y) * std::size_t(tex.pitch()),
                    std::size_t(w) * 3) != 0) {
      why = "decoded pixels differ in row " + std::to_string(y);
      return false;
    }
  return true;
}

template <bool Defaults>
void capture(benchmark::State& state) {
  auto& f = frame();
  {
    auto tex = f.engine().captureScreen();
    if (!tex) {
      state.SkipWithError("no capture");
      return;
    }
    auto png = Defaults ? platform::png::encodeRgb24LibpngDefaults(tex->pixels(), tex->width(), tex->height(), tex->pitch())
                        : platform::png::encodeRgb24(tex->pixels(), tex->width(), tex->height(), tex->pitch());
    std::string why;
    if (!decodesToSame(*tex, png, why)) {
      state.SkipWithError(("capture does not decode back to the same image: " + why).c_str());
      return;
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto tex = f.engine().captureScreen();
    auto png = Defaults ? platform::png::encodeRgb24LibpngDefaults(tex->pixels(), tex->width(), tex->height(), tex->pitch())
                        : platform::png::encodeRgb24(tex->pixels(), tex->width(), tex->height(), tex->pitch());
    std::string err;
    platform::writeFileAtomic(f.dir() / "ss.png", png.data(), png.size(), &err);
    bytes = png.size();
  }
  state.counters["bytes"] = double(bytes);
}

void BM_CaptureApp(benchmark::State& s) { capture<false>(s); }
void BM_CaptureLibpngDefaults(benchmark::State& s) { capture<true>(s); }
BENCHMARK(BM_CaptureApp)->Name("Capture/App")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureLibpngDefaults)->Name("Capture/LibpngDefaults")->Unit(benchmark::kMillisecond);

}  // namespace
