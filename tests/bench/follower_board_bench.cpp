// What a follower's board spends taking one message's board (Main::ApplyBoard: colours, names,
// marks, scores, clock), at the phone size: boards that keep the team names (a goal, a heartbeat:
// nearly every message of a match) beside boards that rename a team every time, which fit the
// twelve team marks again.
#include <benchmark/benchmark.h>

#include "bench_app.h"
#include "scoreboard/live.h"

namespace {

void BM_FollowerBoard(benchmark::State& state) {
  const bool rename = state.range(0) != 0;
  bench::BenchApp& a = bench::app(true, 1080, 2340);
  app::GlobalStatus::scoreMode = app::GlobalStatus::FAST5;
  if (!a.load("main")) {
    state.SkipWithError(a.error().c_str());
    return;
  }
  app::Main* m = a.main();
  if (!m) {
    state.SkipWithError("no scoreboard");
    return;
  }
  app::live::Board board;
  board.mode = int(app::GlobalStatus::FAST5);
  board.colorL = 0;
  board.colorR = 1;
  board.nameL = "Wellington Kestrels";
  board.nameR = "Hawks";
  board.state = m->CaptureState();
  std::uint64_t n = 0;
  for (auto _ : state) {
    ++board.seq;
    board.state.scoreSL[0] = int(++n % 50);  // a goal
    if (rename) board.nameL = n % 2 ? "Wellington Kestrels" : "Hutt Valley Owls";
    m->ApplyBoard(board);
  }
}
BENCHMARK(BM_FollowerBoard)->Arg(0)->Arg(1)->ArgName("rename")->Unit(benchmark::kMicrosecond);

}  // namespace
