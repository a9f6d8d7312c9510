// The CPU cost of every frame a user sees, per screen and state: the process's CPU time of each
// frame (all threads), from one frame's start to the next, at 30 frames a second on the virtual
// clock, headless. Each scenario drives the app as a user would (taps and swipes through the script
// runner) and is repeated until it holds enough frames; the benchmark reports the median, the 99th
// percentile and the maximum of its frames (the Time column is the median).
//
// Screen sizes: 1080x2340 (the phone), 720x1280 and 1536x2048. A fade is measured from the tap
// that starts it to the first frame after it; the scoreboard's time-up reports the frame that
// captures the screen on its own (Scoreboard/TimeUpCapture).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_app.h"
#include "cointoss/coin_toss.h"
#include "cointoss/obj_coin.h"
#include "platform/core/script.h"
#include "scoreboard/match_history.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;

double cpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
double processMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }
double mainThreadMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
double wallMs() { return cpuMs(CLOCK_MONOTONIC); }

// The state a frame belongs to; frames of another label are not counted.
using Classifier = std::function<std::string(platform::Engine&)>;

struct Scenario {
  std::string scene;
  std::string setup;     // script run before the measured part, untimed
  std::string measured;  // script whose frames are timed
  std::string label;     // the frames counted (with a classifier)
  Classifier classify;   // nullptr: every measured frame counts
  int clockSeconds = 0;  // > 0: the scoreboard's clock is started at that length after the setup
  int minFrames = 120;
  // Real time let pass after the setup, untimed: the splash's logos decode on worker threads
  // during the half second of real time before they show, which the virtual clock skips.
  int realPauseMs = 0;
  // Each round in a new app: the screens, their texts and the kept matches met for the first time
  // in the process (with a full history of kept matches in the data directory).
  bool cold = false;
};

bool runScript(platform::Engine& e, const std::string& text, std::string& error) {
  std::vector<platform::ScriptCommand> cmds;
  std::vector<std::string> errors;
  if (!platform::parseScript(text, cmds, errors)) {
    error = errors.empty() ? "script" : errors.front();
    return false;
  }
  platform::ScriptRunner runner(e);
  if (runner.run(cmds) != 0) {
    error = runner.failures().empty() ? "script failed" : runner.failures().front();
    return false;
  }
  return true;
}

// A full history in the data directory: kMaxKept matches of 150 changes each, as a phone that
// has kept a season's matches holds (made once; other benchmarks' matches count).
void keepFullHistory(const std::filesystem::path& dataDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::size_t have = 0;
  for (fs::directory_iterator it(dataDir / "matches", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json" && it->path().filename().string().rfind("m-", 0) == 0) ++have;
  if (have >= app::MatchHistory::kMaxKept) return;
  app::MatchHistory& h = app::MatchHistory::of(dataDir);
  for (std::size_t n = have; n < app::MatchHistory::kMaxKept; ++n) {
    app::MatchRecord r;
    r.id = app::MatchHistory::newId();
    r.mode = int(n % 3);
    r.finished = true;
    r.startedWallMs = 1'700'000'000'000 + std::int64_t(n) * 3'600'000;
    r.savedWallMs = r.startedWallMs + 3'600'000;
    r.match.state.timerTimeS = r.match.state.timerTime = 90000;
    for (int i = 0; i < 150; ++i) {
      app::Change c;
      c.kind = app::ChangeKind::Point;
      c.label = "+1 GS";
      c.before = r.match.state;
      c.wallMs = r.startedWallMs + std::int64_t(i) * 20'000;
      c.clock = r.match.state.timerTime;
      r.match.history.push_back(c);
      r.match.state.scoreSL[std::size_t(i % 4)] += 1;
      r.match.state.timerTime = std::max(0, r.match.state.timerTime - 500);
    }
    h.put(std::move(r));
  }
  h.flush();
  app::MatchHistory::closeAll();
}

// The coin's idle half turns (the hint before the throw), apart from the still second between them.
std::string coinTurn(platform::Engine& e) {
  auto* c = e.findComponent<app::ObjCoin>();
  return c && c->proc == app::ObjCoin::INFO && (c->mode == 1 || c->mode == 3) ? "Turn" : "Still";
}

std::string coinState(platform::Engine& e) {
  auto* c = e.findComponent<app::CoinToss>();
  if (!c) return "none";
  switch (c->proc) {
    case app::CoinToss::INFO: return "Idle";
    case app::CoinToss::READY: return "Spin";
    case app::CoinToss::THROW: return "Flight";
    case app::CoinToss::ZOOM: return "Zoom";
    case app::CoinToss::RESULT: return "Result";
    default: return "End";
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Nearest rank.
  std::size_t k = std::size_t(std::ceil(p / 100.0 * double(v.size())));
  return v[std::min(v.size() - 1, k == 0 ? 0 : k - 1)];
}

void runScenario(benchmark::State& state, const Scenario& sc, int w, int h, bool captureFrameOnly) {
  bench::BenchApp* ap = &bench::app(true, w, h);
  if (sc.cold) keepFullHistory(ap->dir());
  std::vector<double> frames;
  std::string error;
  // A quick run (the test suite's): each scenario once, to see it reach its state.
  const int minFrames = std::getenv("NETBALL_BENCH_QUICK") ? 1 : sc.minFrames;
  // NETBALL_BENCH_SLOW=MS lists on stderr every counted frame above MS ms (round, frame, label),
  // to find which frame of a scenario is the slow one.
  const char* slowEnv = std::getenv("NETBALL_BENCH_SLOW");
  const double slowMs = slowEnv ? std::atof(slowEnv) : -1;
  // NETBALL_BENCH_PERF_CTL=FIFO: perf's control FIFO (perf record -D -1 --control fifo:FIFO), so a
  // profile holds the measured frames only, not the scene loads and set-up between them.
  std::FILE* perfCtl = nullptr;
  if (const char* ctl = std::getenv("NETBALL_BENCH_PERF_CTL")) perfCtl = std::fopen(ctl, "w");
  auto perf = [&](const char* cmd) {
    if (!perfCtl) return;
    std::fputs(cmd, perfCtl);
    std::fflush(perfCtl);
  };
  // NETBALL_BENCH_PERF_FRAME=N (with the FIFO): perf sees only frame N of each round (0 the first).
  const char* perfFrameEnv = std::getenv("NETBALL_BENCH_PERF_FRAME");
  const long perfFrame = perfFrameEnv ? std::atol(perfFrameEnv) : -1;
  // NETBALL_BENCH_PERF_ROUND=R (with the frame): only in round R (1 the first), where the screen is
  // met for the first time in the process.
  const char* perfRoundEnv = std::getenv("NETBALL_BENCH_PERF_ROUND");
  const int perfRound = perfRoundEnv ? std::atoi(perfRoundEnv) : 0;
  for (auto _ : state) {
    int rounds = 0;
    while (int(frames.size()) < minFrames && rounds < 200) {
      ++rounds;
      if (sc.cold) ap = &bench::freshApp(w, h);
      bench::BenchApp& a = *ap;
      platform::Engine& e = a.engine();
      if (!a.load(sc.scene, 2)) {
        state.SkipWithError(a.error().c_str());
        return;
      }
      e.setFixedDeltaTime(kDt);
      if (!runScript(e, sc.setup, error)) {
        state.SkipWithError(("setup: " + error).c_str());
        return;
      }
      if (sc.clockSeconds > 0) a.startClock(sc.clockSeconds);
      if (sc.realPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sc.realPauseMs));
      // Frame boundaries: the start of each frame (the input poll) and the end of the script.
      std::vector<double> starts, mainStarts, wallStarts;  // process CPU, the main thread's, real time
      std::vector<std::string> labels;
      std::vector<bool> captured;
      const platform::Texture* lastResult = app::Util::resultTexture.get();
      e.onPollInput = [&] {
        double t = processMs();
        const platform::Texture* r = app::Util::resultTexture.get();
        if (!captured.empty()) captured.back() = r != lastResult;
        lastResult = r;
        const bool perfThisRound = perfRound <= 0 || perfRound == rounds;
        if (perfFrame >= 0 && perfThisRound && long(starts.size()) == perfFrame) perf("enable\n");
        if (perfFrame >= 0 && long(starts.size()) == perfFrame + 1) perf("disable\n");
        starts.push_back(t);
        mainStarts.push_back(mainThreadMs());
        wallStarts.push_back(wallMs());
        labels.push_back(sc.classify ? sc.classify(e) : sc.label);
        captured.push_back(false);
      };
      if (perfFrame < 0) perf("enable\n");
      bool ok = runScript(e, sc.measured, error);
      perf("disable\n");
      double end = processMs(), mainEnd = mainThreadMs(), wallEnd = wallMs();
      if (!captured.empty()) captured.back() = app::Util::resultTexture.get() != lastResult;
      e.onPollInput = nullptr;
      if (!ok) {
        state.SkipWithError(("measured: " + error).c_str());
        return;
      }
      for (std::size_t i = 0; i < starts.size(); ++i) {
        double t = (i + 1 < starts.size() ? starts[i + 1] : end) - starts[i];
        if (labels[i] != sc.label) continue;
        if (captured[i] != captureFrameOnly) continue;
        frames.push_back(t);
        if (slowMs >= 0 && t > slowMs)
          std::fprintf(stderr, "slow frame: %s round %d frame %zu (%.2f s) %.2f ms (main thread %.2f, real time %.2f)\n",
                       sc.label.c_str(), rounds, i, double(i) * kDt, t,
                       (i + 1 < mainStarts.size() ? mainStarts[i + 1] : mainEnd) - mainStarts[i],
                       (i + 1 < wallStarts.size() ? wallStarts[i + 1] : wallEnd) - wallStarts[i]);
      }
      if (captureFrameOnly && rounds >= 5) break;
    }
    state.SetIterationTime(percentile(frames, 50) / 1e3);
  }
  ap->engine().setFixedDeltaTime(0);
  if (perfCtl) std::fclose(perfCtl);
  if (frames.empty()) {
    state.SkipWithError("no frame of that state");
    return;
  }
  state.counters["p50_ms"] = percentile(frames, 50);
  state.counters["p99_ms"] = percentile(frames, 99);
  state.counters["max_ms"] = percentile(frames, 100);
  state.counters["frames"] = double(frames.size());
}

const std::string kCoinThrow = R"(down 360 300
frames 3
move 360 340
frames 1
move 360 420
frames 1
move 360 520
up
frames 1
wait 6
)";

struct Named {
  const char* name;
  Scenario sc;
};

std::vector<Named> scenarios() {
  return {
      {"Splash", {"signature", "", "wait 1.5", "all", nullptr, 0, 120, 500}},
      {"Hub/Idle", {"select", "wait 0.6", "wait 1.0", "all", nullptr}},
      {"Fade/HubToScoreboard", {"select", "wait 0.6", "tap ModeNormal\nwait 0.7", "all", nullptr}},
      {"Fade/ScoreboardToHub", {"main", "wait 1.0", "tap ButtonMenu\nwait 0.7", "all", nullptr}},
      {"Fade/HubToOptions", {"select", "wait 0.6", "tap ButtonOption\nwait 0.7", "all", nullptr}},
      {"Fade/HubToCoinToss", {"select", "wait 0.6", "tap ModeCoinToss\nwait 0.7", "all", nullptr}},
      {"Fade/CoinTossToHub", {"cointoss", "frames 5", "tap ButtonBack\nwait 0.7", "all", nullptr}},
      {"Fade/CoinTossToColdHub",
       {"cointoss", "frames 5", "tap ButtonBack\nwait 0.7", "all", nullptr, 0, 120, 0, true}},
      {"Fade/HubToPosition", {"select", "wait 0.6", "tap ButtonPosition\nwait 0.7", "all", nullptr}},
      {"Scoreboard/RunningBelowMinute", {"main", "wait 1.0", "wait 2.0", "all", nullptr, 59}},
      {"Scoreboard/RunningAboveMinute", {"main", "wait 1.0", "wait 2.0", "all", nullptr, 14 * 60}},
      {"Scoreboard/TimeWindow", {"main", "wait 1.0", "tap Main.txtTime\nwait 0.5\ntap ButtonOK\nwait 0.5", "all", nullptr}},
      {"Scoreboard/TimeUp", {"main", "wait 1.0", "wait 3.0", "all", nullptr, 2}},
      {"Options/Idle", {"menu", "wait 0.6", "wait 1.0", "all", nullptr}},
      {"Options/Windows",
       {"menu", "wait 0.6", "tap TimeSet2\nwait 0.4\ntap ButtonOK\nwait 0.4\ntap ColorL\nwait 0.4\ntap Color3\nwait 0.4",
        "all", nullptr}},
      {"Position/PulsingMasks", {"position", "wait 0.4", "tap ButtonC\nwait 2.0", "all", nullptr}},
      {"CoinToss/IdleWithHint", {"cointoss", "frames 5", "wait 2.0", "Idle", coinState}},
      // The hint's second half turn, after a first one on the screen.
      {"CoinToss/HintTurn", {"cointoss", "frames 5\nwait 1.5", "wait 1.2", "Turn", coinTurn}},
      {"CoinToss/Flight", {"cointoss", "frames 5", kCoinThrow, "Flight", coinState}},
      {"CoinToss/Zoom", {"cointoss", "frames 5", kCoinThrow, "Zoom", coinState, 0, 45}},
      {"CoinToss/Result", {"cointoss", "frames 5", kCoinThrow, "Result", coinState}},
  };
}

const int kSizes[][2] = {{1080, 2340}, {720, 1280}, {1536, 2048}};

[[maybe_unused]] const bool registered = [] {
  for (auto& [w, h] : kSizes) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const Named& n : scenarios()) {
      Scenario sc = n.sc;
      int ww = w, hh = h;
      benchmark::RegisterBenchmark(("Frames/" + size + "/" + n.name).c_str(),
                                   [sc, ww, hh](benchmark::State& s) { runScenario(s, sc, ww, hh, false); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      if (std::string(n.name) == "Scoreboard/TimeUp")
        benchmark::RegisterBenchmark(("Frames/" + size + "/Scoreboard/TimeUpCapture").c_str(),
                                     [sc, ww, hh](benchmark::State& s) { runScenario(s, sc, ww, hh, true); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
