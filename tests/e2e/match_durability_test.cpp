// Durability of the match file: a child process stores a growing match through app::MatchFile (the
// atomic writer of the preferences) in a loop and is killed with SIGKILL at random moments; after
// every kill the file must be a complete match file holding either the match before the write in
// flight or the one after it, with no acknowledged write lost, and the next start must read it as it
// is, without moving it aside.
// DURABILITY_KILLS=N sets the number of kills (default 300); DURABILITY_SEED=S fixes the random kill
// moments (the seed used is printed).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/log.h"
#include "scoreboard/match.h"
#include "scoreboard/match_history.h"
#include "support/kill_loop.h"

namespace {

namespace fs = std::filesystem;

using testing_support::envInt;

constexpr std::size_t kFast5 = 2, kNormal = 0;
constexpr int kEarlierChanges = 60;  // a whole match that must come through every write unchanged
constexpr int kCycle = 25;           // the FAST5 match grows to this many goals, then starts again
constexpr std::int32_t kLength = 10'000'000;

// Write number `k`: a FAST5 match of k % kCycle goals whose clock shows kLength - k (so the file
// tells which write it is), beside an earlier NORMAL match.
app::StoredMatches matchesAt(int k) {
  app::StoredMatches m;
  app::Match earlier;
  for (int i = 0; i < kEarlierChanges; ++i) {
    earlier.history.push_back({app::ChangeKind::Point, "+1 GS", earlier.state, nullptr, 0, 0, {}});
    earlier.state.scoreSL[std::size_t(i % 4)] += 1;
    earlier.state.timerTimeS = earlier.state.timerTime = 90000;
  }
  m[kNormal].earlier = earlier;
  app::Match current;
  current.state.timerTimeS = kLength;
  for (int i = 0; i < k % kCycle; ++i) {
    current.state.timerTime = kLength - k + 1;
    current.history.push_back({app::ChangeKind::Point, "+1", current.state, nullptr, 0, 0, {}});
    current.state.scoreSL[0] += 1;
  }
  current.state.timerTime = kLength - k;
  m[kFast5].current = current;
  return m;
}

// The writer: continues from the write the file holds, each finished save reported on `ack` as one
// byte. Never returns.
[[noreturn]] void writer(const fs::path& file, int ack) {
  platform::log::setQuiet(true);
  app::MatchFile store(file);
  app::StoredMatches now = store.load();
  int k = now[kFast5].current ? kLength - now[kFast5].current->state.timerTime : 0;
  for (;;) {
    ++k;
    if (!store.save(matchesAt(k))) _exit(3);
    char done = 'w';
    while (::write(ack, &done, 1) < 0 && errno == EINTR) {
    }
  }
}

// Reads the file as a fresh start would; returns a description of the fault or "", and the number
// of the write it holds in `write`.
std::string checkFile(const fs::path& file, int& write) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "the file is missing";
  std::stringstream s;
  s << in.rdbuf();
  std::string problem;
  app::StoredMatches m = app::MatchFile::parse(s.str(), problem);
  if (!problem.empty()) return "the file " + problem + " (" + std::to_string(s.str().size()) + " bytes)";
  if (!m[kNormal].earlier || m[kNormal].earlier->history.size() != std::size_t(kEarlierChanges))
    return "the earlier NORMAL match was lost";
  if (!m[kFast5].current) return "the FAST5 match is missing";
  const app::Match& c = *m[kFast5].current;
  write = kLength - c.state.timerTime;
  const int goals = int(c.history.size());
  if (goals != write % kCycle || c.state.scoreSL[0] != goals)
    return "a torn match: write " + std::to_string(write) + ", " + std::to_string(c.state.scoreSL[0]) +
           " goals shown, " + std::to_string(goals) + " changes";
  for (const app::Change& change : c.history)
    if (change.before.timerTime != kLength - write + 1) return "a change from another write";
  return "";
}

TEST(MatchDurability, SigkillDuringWritesLeavesOldOrNewMatchAndLosesNoAcknowledgedWrite) {
  const int kills = envInt("DURABILITY_KILLS", 300);
  const unsigned seed = unsigned(envInt("DURABILITY_SEED", int(std::random_device{}() % 1'000'000 + 1)));
  std::printf("match durability: %d kills, seed %u (DURABILITY_SEED=%u repeats it)\n", kills, seed, seed);
  std::mt19937 rng(seed);

  testing_support::ScratchDir dir("match-durability");
  const fs::path file = dir.path / "match.json";
  ASSERT_TRUE(app::MatchFile(file).save(matchesAt(0)));

  int lastWrite = 0, midWrite = 0;
  for (int kill = 0; kill < kills; ++kill) {
    std::string error;
    const int acked = testing_support::killWriterAtRandom([&](int ack) { writer(file, ack); }, rng, 4000, error);
    ASSERT_EQ(error, "") << "kill " << kill;

    int write = -1;
    const std::string fault = checkFile(file, write);
    ASSERT_EQ(fault, "") << "after kill " << kill << " (seed " << seed << ")";
    ASSERT_GE(write, lastWrite + acked) << "an acknowledged write was lost at kill " << kill;
    ASSERT_LE(write, lastWrite + acked + 1) << "kill " << kill;
    midWrite += write == lastWrite + acked + 1;

    // The next start reads it as it is.
    platform::log::setQuiet(true);
    app::StoredMatches next = app::MatchFile(file).load();
    platform::log::setQuiet(false);
    ASSERT_TRUE(fs::exists(file)) << "the next start moved the file aside after kill " << kill;
    ASSERT_TRUE(next[kFast5].current.has_value());
    ASSERT_EQ(kLength - next[kFast5].current->state.timerTime, write);
    lastWrite = write;
  }
  int strays = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << entry.path();
    strays += name != "match.json";
  }
  EXPECT_EQ(strays, 0) << "temporary files of killed writes were left behind";
  std::printf("match durability: %d kills survived, %d writes, %d kills after a write was complete on disk but "
              "not yet acknowledged\n", kills, lastWrite, midWrite);
}

}  // namespace

namespace {

// The match history's file of one match under the same kill loop: write number k is a match of
// k % kCycle goals whose clock shows kLength - k, put through app::MatchHistory (its writer thread,
// the atomic write) and flushed before it is acknowledged.
app::MatchRecord recordAt(const std::string& id, int k) {
  app::MatchRecord r;
  r.id = id;
  r.mode = 2;
  r.startedWallMs = 1'700'000'000'000;
  r.match.state.timerTimeS = kLength;
  for (int i = 0; i < k % kCycle; ++i) {
    r.match.state.timerTime = kLength - k + 1;
    app::Change c;
    c.kind = app::ChangeKind::Point;
    c.label = "+1";
    c.before = r.match.state;
    r.match.history.push_back(c);
    r.match.state.scoreSL[0] += 1;
  }
  r.match.state.timerTime = kLength - k;
  return r;
}

[[noreturn]] void historyWriter(const fs::path& data, const std::string& id, int ack) {
  platform::log::setQuiet(true);
  app::MatchHistory history(data);
  const app::MatchRecord* now = history.find(id);
  int k = now ? kLength - now->match.state.timerTime : 0;
  for (;;) {
    ++k;
    history.put(recordAt(id, k));
    history.flush();
    if (!history.storeProblem().empty()) _exit(3);
    char done = 'w';
    while (::write(ack, &done, 1) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

TEST(MatchDurability, SigkillDuringHistoryWritesLeavesOldOrNewMatchAndLosesNoAcknowledgedWrite) {
  const int kills = envInt("DURABILITY_KILLS", 300);
  const unsigned seed = unsigned(envInt("DURABILITY_SEED", int(std::random_device{}() % 1'000'000 + 1)));
  std::printf("history durability: %d kills, seed %u (DURABILITY_SEED=%u repeats it)\n", kills, seed, seed);
  std::mt19937 rng(seed);
  testing_support::ScratchDir dir("history-durability");
  const std::string id = app::MatchHistory::newId();
  {
    app::MatchHistory first(dir.path);
    first.put(recordAt(id, 0));
    first.flush();
  }
  int lastWrite = 0;
  for (int kill = 0; kill < kills; ++kill) {
    std::string error;
    const int acked = testing_support::killWriterAtRandom([&](int ack) { historyWriter(dir.path, id, ack); }, rng, 4000, error);
    ASSERT_EQ(error, "") << "kill " << kill;
    platform::log::setQuiet(true);
    app::MatchHistory next(dir.path);
    platform::log::setQuiet(false);
    const app::MatchRecord* r = next.find(id);
    ASSERT_NE(r, nullptr) << "the match is missing or was moved aside after kill " << kill << " (seed " << seed << ")";
    const int write = kLength - r->match.state.timerTime;
    ASSERT_EQ(int(r->match.history.size()), write % kCycle) << "a torn match at kill " << kill;
    ASSERT_GE(write, lastWrite + acked) << "an acknowledged write was lost at kill " << kill;
    ASSERT_LE(write, lastWrite + acked + 1) << "kill " << kill;
    lastWrite = write;
  }
  for (const auto& entry : fs::directory_iterator(dir.path / "matches")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << entry.path();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary of a killed write was left behind";
  }
}
