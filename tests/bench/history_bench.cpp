// The match history's costs. A write with 200 kept matches of full change logs (2,000 changes
// each): the history rewrites only the changed match's file (what the frame pays is the copy handed
// to the writer thread; the thread formats and writes with fsync), against the foil of one file for
// every kept match, formatted and written whole. And the running clock's frames with and without
// the history (the board storing its match once a second while the clock runs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench_app.h"
#include "platform/io/files.h"
#include "scoreboard/match_history.h"

namespace {

namespace fs = std::filesystem;

app::MatchRecord fullMatch(int n) {
  app::MatchRecord r;
  r.id = app::MatchHistory::newId();
  r.mode = n % 3;
  r.startedWallMs = 1'700'000'000'000 + std::int64_t(n) * 3'600'000;
  r.savedWallMs = r.startedWallMs;
  r.match.state.timerTimeS = r.match.state.timerTime = 90000;
  for (std::size_t i = 0; i < app::MatchHistory::kMaxChanges; ++i) {
    app::Change c;
    c.kind = app::ChangeKind::Point;
    c.label = "+1 GS";
    c.before = r.match.state;
    c.wallMs = r.startedWallMs + std::int64_t(i) * 1000;
    c.clock = r.match.state.timerTime;
    r.match.history.push_back(c);
    r.match.state.scoreSL[i % 4] += 1;
    r.match.state.timerTime = std::max(0, r.match.state.timerTime - 40);
  }
  return r;
}

struct Kept {
  fs::path dir = fs::temp_directory_path() / ("netball-history-bench-" + std::to_string(std::random_device{}()));
  std::vector<app::MatchRecord> matches;
  Kept() {
    for (std::size_t i = 0; i < app::MatchHistory::kMaxKept; ++i) matches.push_back(fullMatch(int(i)));
  }
  ~Kept() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// What a change costs the frame: the record handed to the writer thread (the write runs beside it).
void BM_HistoryPutOnTheFrame(benchmark::State& state) {
  Kept k;
  app::MatchHistory h(k.dir);
  for (const auto& m : k.matches) h.put(m);
  h.flush();
  app::MatchRecord current = k.matches.back();
  for (auto _ : state) {
    current.match.state.scoreSR[0] += 1;
    h.put(current);
    state.PauseTiming();
    h.flush();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryPutOnTheFrame)->Name("History/200Kept/PutOnTheFrame")->Unit(benchmark::kMicrosecond);

// The whole write of one change, on the writer's thread: format the changed match and write its file
// atomically with fsync (wall time).
void BM_HistoryWriteOneMatchFile(benchmark::State& state) {
  Kept k;
  app::MatchHistory h(k.dir);
  for (const auto& m : k.matches) h.put(m);
  h.flush();
  app::MatchRecord current = k.matches.back();
  std::size_t bytes = 0;
  for (auto _ : state) {
    current.match.state.scoreSR[0] += 1;
    h.put(current);
    h.flush();
    bytes = app::MatchHistory::format(current).size();
  }
  state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryWriteOneMatchFile)->Name("History/200Kept/WriteOneMatchFile")->Unit(benchmark::kMillisecond)->UseRealTime();

// The foil: one file for every kept match, formatted and written whole after each change.
void BM_HistoryWriteOneFileForAll(benchmark::State& state) {
  Kept k;
  fs::create_directories(k.dir);
  std::size_t bytes = 0;
  for (auto _ : state) {
    k.matches.back().match.state.scoreSR[0] += 1;
    std::string text = "[";
    for (const auto& m : k.matches) {
      if (text.size() > 1) text += ',';
      text += app::MatchHistory::format(m);
    }
    text += "]";
    bytes = text.size();
    std::string error;
    if (!platform::writeFileAtomic(k.dir / "history.json", text.data(), text.size(), &error))
      state.SkipWithError(error.c_str());
  }
  state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryWriteOneFileForAll)->Name("History/200Kept/WriteOneFileForAll")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the hub's start pays to see that nothing changed among 200 kept match files: a refresh of a
// history that has read them all (the folder listed, each file looked at).
void BM_HistoryRefreshUnchanged(benchmark::State& state) {
  Kept k;
  {
    app::MatchHistory writer(k.dir);
    for (const auto& m : k.matches) writer.put(m);
    writer.flush();
  }
  app::MatchHistory h(k.dir);
  for (auto _ : state) h.refresh();
  state.counters["matches"] = double(h.newestFirst().size());
}
BENCHMARK(BM_HistoryRefreshUnchanged)->Name("History/200Kept/RefreshUnchanged")->Unit(benchmark::kMicrosecond);

// The running clock at 1080 x 2340 with and without the history: process CPU time (all threads,
// the writer's included) per second of app time above a minute (30 frames), per frame below.
void runClock(benchmark::State& state, bool history, int armSeconds, int floorHundredths, int framesPerIteration) {
  app::Main::keepHistory = history;
  bench::BenchApp& a = bench::app(true);
  if (!a.load("main")) {
    state.SkipWithError(a.error().c_str());
    app::Main::keepHistory = true;
    return;
  }
  app::Main* m = a.main();
  a.startClock(armSeconds);
  for (auto _ : state) {
    if (m->timerTime < floorHundredths || !m->flgStart) {
      state.PauseTiming();
      a.startClock(armSeconds);
      state.ResumeTiming();
    }
    for (int i = 0; i < framesPerIteration; ++i) a.frame();
  }
  app::MatchHistory::flushAll();
  app::Main::keepHistory = true;
}
void BM_ClockAboveWith(benchmark::State& s) { runClock(s, true, 14 * 60, 6500, 30); }
void BM_ClockAboveWithout(benchmark::State& s) { runClock(s, false, 14 * 60, 6500, 30); }
void BM_ClockBelowWith(benchmark::State& s) { runClock(s, true, 59, 100, 1); }
void BM_ClockBelowWithout(benchmark::State& s) { runClock(s, false, 59, 100, 1); }
BENCHMARK(BM_ClockAboveWith)->Name("History/Clock/AboveMinute/PerAppSecond/WithHistory")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ClockAboveWithout)->Name("History/Clock/AboveMinute/PerAppSecond/WithoutHistory")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ClockBelowWith)->Name("History/Clock/BelowMinute/PerFrame/WithHistory")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ClockBelowWithout)->Name("History/Clock/BelowMinute/PerFrame/WithoutHistory")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
