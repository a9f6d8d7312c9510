// The cost of storing the match after a change: the match file's JSON text, and the whole atomic
// write (temporary file, fsync, rename), for matches of a few to many changes. The scoreboard
// stores the match after every change and once a second while the clock runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "scoreboard/match.h"

namespace {

namespace fs = std::filesystem;

// A FAST5 match of `changes` goals with an earlier NORMAL match of as many.
app::StoredMatches matchOf(int changes) {
  app::StoredMatches m;
  app::Match match;
  match.state.timerTimeS = match.state.timerTime = 90000;
  for (int i = 0; i < changes; ++i) {
    match.history.push_back({app::ChangeKind::Point, "+2", match.state, nullptr, 0, 0, {}});
    match.state.scoreSL[std::size_t(i % 4)] += 2;
  }
  m[2].current = match;
  m[0].earlier = match;
  return m;
}

void BM_MatchFormat(benchmark::State& state) {
  const app::StoredMatches m = matchOf(int(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = app::MatchFile::format(m);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_MatchFormat)->Arg(20)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The foil: the same text built as a JSON tree first and then dumped (how the file was first written).
nlohmann::json treeOf(const app::MatchState& s) {
  return nlohmann::json{{"scoreSL", s.scoreSL},   {"scoreSR", s.scoreSR},       {"scoreAL", s.scoreAL},
                        {"scoreAR", s.scoreAR},   {"quarter", s.gameQ},         {"pointPlus", s.flgPointPlus},
                        {"centrePassLeft", s.flgBarSideLeft}, {"powerplayL", s.powerplayL},
                        {"powerplayR", s.powerplayR}, {"preset", s.selectTimeSet}, {"length", s.timerTimeS},
                        {"timeLeft", s.timerTime}, {"running", s.flgStart}};
}
nlohmann::json treeOf(const app::Match& m) {
  nlohmann::json history = nlohmann::json::array();
  for (const app::Change& c : m.history)
    history.push_back({{"kind", "point"}, {"label", c.label}, {"before", treeOf(c.before)}});
  return {{"state", treeOf(m.state)}, {"history", std::move(history)}};
}
void BM_MatchFormatJsonTree(benchmark::State& state) {
  const app::StoredMatches m = matchOf(int(state.range(0)));
  const char* names[3] = {"NORMAL", "SIMPLE", "FAST5"};
  for (auto _ : state) {
    nlohmann::json doc{{"version", 1}};
    for (std::size_t i = 0; i < 3; ++i) {
      nlohmann::json mode = nlohmann::json::object();
      if (m[i].current) mode["current"] = treeOf(*m[i].current);
      if (m[i].earlier) mode["earlier"] = treeOf(*m[i].earlier);
      doc[names[i]] = std::move(mode);
    }
    std::string text = doc.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_MatchFormatJsonTree)->Arg(20)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_MatchSave(benchmark::State& state) {
  const app::StoredMatches m = matchOf(int(state.range(0)));
  const fs::path dir = fs::temp_directory_path() / ("netball-match-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  app::MatchFile file(dir / "match.json");
  for (auto _ : state) benchmark::DoNotOptimize(file.save(m));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_MatchSave)->Arg(20)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MatchParse(benchmark::State& state) {
  const std::string text = app::MatchFile::format(matchOf(int(state.range(0))));
  for (auto _ : state) {
    std::string problem;
    benchmark::DoNotOptimize(app::MatchFile::parse(text, problem));
  }
}
BENCHMARK(BM_MatchParse)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
