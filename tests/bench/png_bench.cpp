// PNG encoding speed on a portrait scoreboard-sized frame: the app's settings against libpng's
// defaults. The "bytes" counter is the encoded size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/io/png.h"

namespace {

// Paints one synthetic RGB picture in memory, then times several ways of encoding that same
// picture as PNG. The picture is built on first use and then shared read-only, so the benchmarks
// differ only in the encoder call. Each one passes its call to a common runner, which loops over
// it and reports encoded size and throughput.
struct Frame {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> rgb;
};

// A synthetic 1080x2340 frame shaped like the scoreboard: a flat background and two flat team
// panels, a gradient header and gradient buttons, large score digits with soft edges, rows of small
// text-like glyphs and a round timer with a radial gradient.
Frame makeScoreboardFrame() {
  Frame f;
  f.width = 1080;
  f.height = 2340;
  // Rows are packed with no padding: 1080 * 3 = 3240 bytes each.
  f.stride = f.width * 3;
  f.rgb.assign(static_cast<std::size_t>(f.stride) * f.height, 0);
  auto put = [&](int x, int y, int r, int g, int b) {
    // Points outside the frame are dropped, so shapes drawn through here may overhang an edge.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
    std::uint8_t* p = &f.rgb[static_cast<std::size_t>(y) * f.stride + static_cast<std::size_t>(x) * 3];
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
  };
  auto fill = [&](int x0, int y0, int w, int h, int r, int g, int b) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) put(x, y, r, g, b);
  };
  // Painting order matters: later shapes overwrite earlier ones, so the full background comes
  // first.
  fill(0, 0, f.width, f.height, 18, 24, 44);
  fill(40, 420, f.width / 2 - 60, 900, 200, 30, 60);
  fill(f.width / 2 + 20, 420, f.width / 2 - 60, 900, 20, 90, 200);
  for (int y = 0; y < 300; ++y) fill(0, y, f.width, 1, 30 + y / 4, 40 + y / 5, 90 + y / 3);
  for (int i = 0; i < 3; ++i) {
    const int x0 = 60 + i * 330, y0 = 1900;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 300; ++x) {
        // Cuts the corners diagonally: row 0 is inset by 20 pixels on both sides, rows 20 to 140
        // by none, row 159 by 19.
        const int inset = y < 20 ? 20 - y : (y > 140 ? y - 140 : 0);
        if (x >= inset && x < 300 - inset) put(x0 + x, y0 + y, 40 + x / 3, 120 + y / 4, 90 + i * 40);
      }
  }
  // A white bar blended in over a two-pixel soft edge.
  auto bar = [&](int x0, int y0, int w, int h) {
    // Blending reads the pixels underneath, so this writes to the buffer directly, without the
    // bounds check in put. A bar must therefore stay at least two pixels inside the frame.
    for (int y = y0 - 2; y < y0 + h + 2; ++y)
      for (int x = x0 - 2; x < x0 + w + 2; ++x) {
        // Distance to the bar, 0 inside it and 1 or 2 in the border, giving an alpha of 255, 155
        // or 55. Over a red value of 200 that yields 255, 233 and 211.
        const int d = std::max(std::max({x0 - x, x - (x0 + w - 1), 0}), std::max({y0 - y, y - (y0 + h - 1), 0}));
        const int a = 255 - d * 100;
        std::uint8_t* p = &f.rgb[static_cast<std::size_t>(y) * f.stride + static_cast<std::size_t>(x) * 3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * (255 - a) + 255 * a) / 255);
      }
  };
  for (int panel = 0; panel < 2; ++panel) {
    const int x0 = panel == 0 ? 120 : f.width / 2 + 100;
    bar(x0, 600, 300, 40);
    bar(x0 + 260, 600, 40, 500);
    bar(x0, 840, 300, 40);
    bar(x0, 1060, 300, 40);
    bar(x0, 840, 40, 260);
  }
  // The fixed seed gives the same glyphs on every run, which keeps the encoded sizes comparable.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly (the lowest just alternates), so they are
    // dropped.
    return seed >> 8;
  };
  for (int row = 0; row < 14; ++row) {
    // Four rows fall on the header, from y = 80 to 230; the other ten run from 1380 to 1812,
    // between the panels and the buttons.
    const int y0 = row < 4 ? 80 + row * 50 : 1380 + (row - 4) * 48;
    for (int glyph = 0; glyph < 40; ++glyph) {
      if (next() % 7 == 0) continue;  // a space
      const int gx = 60 + glyph * 24;
      for (int stroke = 0; stroke < 4; ++stroke) {
        const bool vertical = next() & 1;
        const int sx = gx + static_cast<int>(next() % 14), sy = y0 + static_cast<int>(next() % 20);
        const int length = 6 + static_cast<int>(next() % 14);
        for (int t = 0; t < length; ++t)
          for (int k = 0; k < 3; ++k) {
            const int v = k == 1 ? 235 : 140;  // bright core, dimmer edges
            if (vertical) put(sx + k, sy + t, v, v, v);
            else put(sx + t, sy + k, v, v, v);
          }
      }
    }
  }
  for (int y = 1180; y < 1300; ++y)
    for (int x = f.width / 2 - 60; x < f.width / 2 + 60; ++x) {
      const double d = std::hypot(x - f.width / 2.0, y - 1240.0);
      // The radius limit also keeps the colours within a byte: d * 4 stays below 240.
      if (d < 60) put(x, y, 255 - static_cast<int>(d * 3), 200, static_cast<int>(d * 4));
    }
  return f;
}

const Frame& frame() {
  static const Frame f = makeScoreboardFrame();
  return f;
}

template <typename Encode>
void runEncode(benchmark::State& state, Encode encode) {
  // Fetched before the loop so that painting the frame is not timed.
  const Frame& f = frame();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> png = encode(f);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  if (bytes == 0) state.SkipWithError("encoding failed");
  state.counters["bytes"] = static_cast<double>(bytes);
  // Throughput counts raw input, 7,581,600 bytes per iteration, not PNG output. The cast comes
  // first so the product is computed in 64 bits.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.stride * f.height);
}

void BM_EncodeApp(benchmark::State& state) {
  runEncode(state, [](const Frame& f) { return platform::png::encodeRgb24(f.rgb.data(), f.width, f.height, f.stride); });
}

void BM_EncodeLibpngDefaults(benchmark::State& state) {
  runEncode(state, [](const Frame& f) {
    return platform::png::encodeRgb24LibpngDefaults(f.rgb.data(), f.width, f.height, f.stride);
  });
}

// Calls the same encoder as BM_EncodeApp but with explicit options, so the gap between the two
// comes from the settings alone.
void BM_EncodeLevel1Filtered(benchmark::State& state) {
  runEncode(state, [](const Frame& f) {
    return platform::png::encodeRgb24(f.rgb.data(), f.width, f.height, f.stride, {.compressionLevel = 1, .filtering = true});
  });
}

}  // namespace

// Registered under a "Png/" prefix so --benchmark_filter=Png selects them all.
BENCHMARK(BM_EncodeApp)->Name("Png/BM_EncodeApp")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibpngDefaults)->Name("Png/BM_EncodeLibpngDefaults")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLevel1Filtered)->Name("Png/BM_EncodeLevel1Filtered")->Unit(benchmark::kMillisecond);
