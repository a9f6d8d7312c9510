// Response to a score tap at 1080 x 2340 (scene "main", drawing on): the handler alone, and the
// handler with the frame after it (the new totals' texts rasterised and the changed areas redrawn),
// beside the same frame redrawn in full. Every iteration gives new totals, so the texts are new
// strings and always rasterised afresh. Before timing, a tap through the input (finger down, up)
// must show the new totals in the frame right after it, on screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rendering/renderer.h"

#include "bench_app.h"

namespace {

// The left team's 1-point button of the current scoring mode (GS, the total, or FAST5's 1).
platform::SceneObject* scoreButton(app::Main* m) {
  using app::GlobalStatus;
  platform::SceneObject* o = GlobalStatus::scoreMode == GlobalStatus::NORMAL   ? m->objPointGSL
                             : GlobalStatus::scoreMode == GlobalStatus::SIMPLE ? m->objPointL
                                                                               : m->objPointF51L;
  return o && o->activeInHierarchy() ? o : nullptr;
}

bool regionDiffers(const platform::Texture& a, const platform::Texture& b, const platform::Rect& r) {
  int x0 = std::max(0, int(r.x)), x1 = std::min(a.width(), int(r.x + r.w));
  int top = std::max(0, a.height() - int(r.y + r.h)), bottom = std::min(a.height(), a.height() - int(r.y));
  for (int y = top; y < bottom; ++y)
    if (std::memcmp(a.pixels() + std::size_t(y) * std::size_t(a.pitch()) + std::size_t(x0) * 3,
                    b.pixels() + std::size_t(y) * std::size_t(b.pitch()) + std::size_t(x0) * 3, std::size_t(x1 - x0) * 3) != 0)
      return true;
  return false;
}

// A tap on the left team's scoring button through the input; the frame of the finger's lift must show it.
bool tapShowsNewTotals(bench::BenchApp& a, std::string& why) {
  app::Main* m = a.main();
  if (!m || !scoreButton(m) || !m->txtPointL) {
    why = "no Main with an active scoring button and txtPointL";
    return false;
  }
  auto r = a.engine().screenRect(*scoreButton(m));
  auto tr = a.engine().screenRect(m->txtPointL->object());
  if (!r || !tr) {
    why = "the scoring button or the total is not on the canvas";
    return false;
  }
  const std::string before = m->txtPointL->text();
  auto shotBefore = a.engine().captureScreen();
  platform::Vec2 p{r->x + r->w / 2, r->y + r->h / 2};
  a.engine().input().pushDown(0, p);
  a.frame();
  a.engine().input().pushUp(0, p);
  a.frame();
  auto shotAfter = a.engine().captureScreen();
  if (m->txtPointL->text() == before) {
    why = "the total did not change in the frame of the tap (still \"" + before + "\")";
    return false;
  }
  if (!regionDiffers(*shotBefore, *shotAfter, *tr)) {
    why = "the total's text changed but the screen did not";
    return false;
  }
  return true;
}

bench::BenchApp* prepare(benchmark::State& state) {
  bench::BenchApp& a = bench::app(true);
  if (!a.load("main")) {
    state.SkipWithError(a.error().c_str());
    return nullptr;
  }
  std::string why;
  if (!tapShowsNewTotals(a, why)) {
    state.SkipWithError(why.c_str());
    return nullptr;
  }
  a.frames(15);
  a.main()->flgPointPlus = true;
  return &a;
}

void BM_Handler(benchmark::State& state) {
  bench::BenchApp* a = prepare(state);
  if (!a) return;
  app::Main* m = a->main();
  platform::SceneObject* button = scoreButton(m);
  int n = 0;
  for (auto _ : state) {
    m->PushPoint(button);
    if (++n % 32 == 0) {  // keep the changed areas from piling up into a full redraw
      state.PauseTiming();
      a->frame();
      state.ResumeTiming();
    }
  }
}

// The handler and the rasterisation of the score texts, drawn through a one-pixel clip so that
// compositing is left out: unchanged texts come from the renderer's cache, changed ones are new.
void BM_HandlerAndText(benchmark::State& state) {
  bench::BenchApp* a = prepare(state);
  if (!a) return;
  app::Main* m = a->main();
  platform::SceneObject* button = scoreButton(m);
  platform::Renderer* r = a->engine().renderer();
  std::vector<platform::Text*> texts(m->txtPointQL.begin(), m->txtPointQL.end());
  texts.insert(texts.end(), m->txtPointQR.begin(), m->txtPointQR.end());
  for (platform::Text* t : {m->txtPointL, m->txtPointR, m->txtPointGSL, m->txtPointGSR, m->txtPointGAL, m->txtPointGAR})
    texts.push_back(t);
  std::erase(texts, nullptr);
  const float s = a->engine().design().scale();
  r->setBaseClip(platform::Rect{0, 0, 1, 1});
  int n = 0;
  for (auto _ : state) {
    m->PushPoint(button);
    for (platform::Text* t : texts) {
      auto rect = a->engine().screenRect(t->object());
      if (!rect || !t->object().activeInHierarchy()) continue;
      float k = 1;
      for (const platform::SceneObject* o = &t->object(); o; o = o->parent()) k *= std::fabs(o->localScale().y);
      r->drawText(t->text(), t->font, t->fontSize * s * k, *rect, t->align, t->color());
    }
    if (++n % 32 == 0) {
      state.PauseTiming();
      r->setBaseClip(std::nullopt);
      a->frame();
      r->setBaseClip(platform::Rect{0, 0, 1, 1});
      state.ResumeTiming();
    }
  }
  r->setBaseClip(std::nullopt);
}

void handlerAndFrame(benchmark::State& state, bool full) {
  bench::BenchApp* a = prepare(state);
  if (!a) return;
  app::Main* m = a->main();
  platform::SceneObject* button = scoreButton(m);
  a->engine().setAlwaysRedraw(full);
  double pixels = 0;
  for (auto _ : state) {
    m->PushPoint(button);
    a->frame();
    for (const platform::Rect& r : a->engine().lastRedrawn()) pixels += double(r.w) * double(r.h);
  }
  a->engine().setAlwaysRedraw(false);
  state.counters["redrawn_screen_pct"] =
      state.iterations() ? 100.0 * pixels / (double(a->width()) * a->height() * double(state.iterations())) : 0;
}

void BM_HandlerAndFrameDirty(benchmark::State& s) { handlerAndFrame(s, false); }
void BM_HandlerAndFrameFull(benchmark::State& s) { handlerAndFrame(s, true); }

BENCHMARK(BM_Handler)->Name("Tap/Handler")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerAndText)->Name("Tap/HandlerAndTextRaster")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerAndFrameDirty)->Name("Tap/HandlerAndNextFrame/DirtyRects")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerAndFrameFull)->Name("Tap/HandlerAndNextFrame/FullRedraw")->Unit(benchmark::kMicrosecond);

}  // namespace
