// What a follower spends on one live message: checking its signature and reading its board
// (open), beside reading the same board without any check (parseBody), so the verification's
// share is plain. A message is the size of a real one (a FAST5 board late in a match).
#include <benchmark/benchmark.h>

#include "scoreboard/live.h"

namespace {

namespace live = app::live;

struct Sample {
  std::string id = live::newMatchId();
  platform::crypto::EcKeyPair keys = *platform::crypto::ecdsaP256Generate();
  std::string body, sealed;
  Sample() {
    live::Board b;
    b.id = id;
    b.seq = 1766650000123;
    b.timeMs = 1766650000123;
    b.mode = 2;
    b.nameL = "RED";
    b.nameR = "BLUE";
    b.state.scoreSL = {14, 12, 16, 11};
    b.state.scoreSR = {13, 15, 12, 17};
    b.state.gameQ = 3;
    b.state.flgStart = true;
    b.state.timerTime = 43210;
    b.state.timerTimeS = 60000;
    b.sinceMs = 1766650000000;
    body = live::formatBody(b);
    sealed = live::seal(body, keys.privateKey);
  }
};

const Sample& sample() {
  static Sample s;
  return s;
}

void BM_LiveOpenVerified(benchmark::State& state) {
  const Sample& s = sample();
  std::string problem;
  for (auto _ : state) {
    auto b = live::open(s.sealed, s.id, s.keys.publicKey, problem);
    if (!b) {
      state.SkipWithError(("a genuine message was refused: " + problem).c_str());
      return;
    }
    benchmark::DoNotOptimize(b);
  }
  state.counters["bytes"] = double(s.sealed.size());
}
BENCHMARK(BM_LiveOpenVerified)->Unit(benchmark::kMicrosecond);

void BM_LiveParseUnverified(benchmark::State& state) {
  const Sample& s = sample();
  std::string problem;
  for (auto _ : state) {
    auto b = live::parseBody(s.body, problem);
    if (!b) {
      state.SkipWithError(problem.c_str());
      return;
    }
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_LiveParseUnverified)->Unit(benchmark::kMicrosecond);

void BM_LiveSeal(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) benchmark::DoNotOptimize(live::seal(s.body, s.keys.privateKey));
}
BENCHMARK(BM_LiveSeal)->Unit(benchmark::kMicrosecond);

}  // namespace
