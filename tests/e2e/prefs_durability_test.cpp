// Durability of the preference file: a child process writes settings through platform::PrefStore in
// a loop and is killed with SIGKILL at random moments; after every kill the file must be a complete
// JSON object holding either the version before the write in flight or the one after it, with no
// acknowledged write lost, and the next PrefStore must read it as it is.
// DURABILITY_KILLS=N sets the number of kills (default 300); DURABILITY_SEED=S fixes the random kill
// moments (the seed used is printed).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "support/kill_loop.h"

namespace {

namespace fs = std::filesystem;

using testing_support::envInt;

// Keys the writer never changes: they make the file long enough that a torn write would show.
constexpr int kFixedKeys = 40;
std::string fixedKey(int i) { return "fixed" + std::to_string(i); }
int fixedValue(int i) { return 1000 * i + 7; }

// The writer: continues from what the store holds. Step k sets "a" = k, then "b" = k, then the two
// colour keys, reporting each finished setInt on `ack` as one byte (so the parent knows the last
// write that returned). Never returns.
[[noreturn]] void writer(const fs::path& file, int ack) {
  platform::log::setQuiet(true);
  platform::PrefStore store(file);
  int k = store.getInt("b", 0);
  auto done = [&](char what) {
    while (::write(ack, &what, 1) < 0 && errno == EINTR) {
    }
  };
  for (;;) {
    ++k;
    store.setInt("a", k);
    done('a');
    store.setInt("b", k);
    done('b');
    store.setInt("colorL", k % 8);
    store.setInt("timeSet1", 1 + k % 5999);
    done('c');
    if (!store.lastWriteOk()) _exit(3);
  }
}

struct Observed {
  int a = 0, b = 0;
};

// Checks the file as raw JSON: a complete object with the writer's keys in a state one of its writes
// leaves behind. Fills `out`; returns a description of the fault or "".
std::string checkRawFile(const fs::path& file, Observed& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "the file is missing";
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return "the file is not complete JSON (" + std::to_string(text.size()) + " bytes)";
  if (!doc.is_object()) return "the file does not hold an object";
  for (int i = 0; i < kFixedKeys; ++i)
    if (!doc.contains(fixedKey(i)) || doc[fixedKey(i)] != fixedValue(i)) return "lost " + fixedKey(i);
  if (!doc.contains("a") || !doc.contains("b") || !doc["a"].is_number_integer() || !doc["b"].is_number_integer())
    return "the writer's keys are missing";
  out.a = doc["a"].get<int>();
  out.b = doc["b"].get<int>();
  // After "a" = k the file holds b = k - 1; after "b" = k it holds b = k.
  if (out.a != out.b && out.a != out.b + 1) return "a torn pair a=" + std::to_string(out.a) + " b=" + std::to_string(out.b);
  // The colour keys follow "b" (a kill may land before either of them): when present they hold
  // values the writer wrote.
  if (doc.contains("colorL") && !(doc["colorL"].is_number_integer() && doc["colorL"] >= 0 && doc["colorL"] < 8))
    return "colorL holds " + doc["colorL"].dump();
  if (doc.contains("timeSet1") &&
      !(doc["timeSet1"].is_number_integer() && doc["timeSet1"] >= 1 && doc["timeSet1"] <= 5999))
    return "timeSet1 holds " + doc["timeSet1"].dump();
  return "";
}

TEST(PrefsDurability, SigkillDuringWritesLeavesOldOrNewFileAndLosesNoAcknowledgedWrite) {
  const int kills = envInt("DURABILITY_KILLS", 300);
  const unsigned seed = unsigned(envInt("DURABILITY_SEED", int(std::random_device{}() % 1'000'000 + 1)));
  std::printf("prefs durability: %d kills, seed %u (DURABILITY_SEED=%u repeats it)\n", kills, seed, seed);
  std::mt19937 rng(seed);

  testing_support::ScratchDir dir("prefs-durability");
  const fs::path file = dir.path / "prefs.json";
  {
    platform::PrefStore seedStore(file);
    for (int i = 0; i < kFixedKeys; ++i) seedStore.setInt(fixedKey(i), fixedValue(i));
    seedStore.setInt("a", 0);
    seedStore.setInt("b", 0);
  }

  int survived = 0, midWrite = 0;
  int lastB = 0;  // "b" in the file when the next writer starts
  for (int kill = 0; kill < kills; ++kill) {
    std::string error;
    const int acked = testing_support::killWriterAtRandom([&](int ack) { writer(file, ack); }, rng, 3000, error);
    ASSERT_EQ(error, "") << "kill " << kill;
    // Every acknowledgement is a write that returned before the kill: 'a', 'b', 'c' per step, the
    // writer starting from the "b" the file held.
    const int ackA = lastB + (acked + 2) / 3;  // the last "a" that setInt returned for
    const int ackB = lastB + (acked + 1) / 3;

    Observed seen;
    const std::string fault = checkRawFile(file, seen);
    ASSERT_EQ(fault, "") << "after kill " << kill << " (seed " << seed << ")";
    // Nothing acknowledged is lost, and the file is at most the one write in flight ahead.
    ASSERT_GE(seen.a, ackA) << "an acknowledged write of \"a\" was lost at kill " << kill;
    ASSERT_GE(seen.b, ackB) << "an acknowledged write of \"b\" was lost at kill " << kill;
    ASSERT_LE(seen.a, ackA + 1) << "kill " << kill;
    ASSERT_LE(seen.b, ackB + 1) << "kill " << kill;
    if (seen.a != seen.b) ++midWrite;

    // The next start reads it as it is: nothing moved aside, every value there.
    {
      platform::log::setQuiet(true);
      platform::PrefStore next(file);
      platform::log::setQuiet(false);
      ASSERT_TRUE(fs::exists(file)) << "the next start moved the file aside after kill " << kill;
      ASSERT_EQ(next.getInt("a", -1), seen.a);
      ASSERT_EQ(next.getInt("b", -1), seen.b);
      ASSERT_EQ(next.getInt(fixedKey(kFixedKeys - 1), -1), fixedValue(kFixedKeys - 1));
    }
    lastB = seen.b;
    ++survived;
  }
  int strayTemps = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << entry.path();
    strayTemps += name.rfind(".prefs.json.tmp-", 0) == 0;
  }
  // A killed write leaves its temporary file; the next start clears those of dead processes.
  EXPECT_EQ(strayTemps, 0);
  std::printf("prefs durability: %d kills survived, %d landed between the two writes of a step, "
              "%d temporary files left by killed writes\n", survived, midWrite, strayTemps);
  EXPECT_EQ(survived, kills);
}

}  // namespace
