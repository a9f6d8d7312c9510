// The background jobs' pool as its callers (the picture decoder) rely on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/workers.h"

namespace {

TEST(Workers, EveryJobsResultComesBackThroughItsOwnFuture) {
  std::vector<std::future<std::string>> futures;
  // The job copies i, since the loop may have moved on before it runs. Jobs may finish in any
  // order; reading the futures in order still pairs each result with its number.
  for (int i = 0; i < 20; ++i) futures.push_back(platform::workers::run([i] { return "job " + std::to_string(i); }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(futures[std::size_t(i)].get(), "job " + std::to_string(i));
}

TEST(Workers, AJobThatThrowsReportsThroughItsFutureAndTheNextStillRun) {
  // The return type is spelled out because a lambda that only throws would be deduced as void.
  auto failing = platform::workers::run([]() -> std::string { throw std::runtime_error("bad picture"); });
  auto next = platform::workers::run([] { return std::string("fine"); });
  try {
    failing.get();
    ADD_FAILURE() << "the job's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad picture");
  }
  EXPECT_EQ(next.get(), "fine");
}

TEST(Workers, NoMoreThanFourJobsRunAtOnce) {
  std::atomic<int> running{0}, most{0};
  std::vector<std::future<std::string>> futures;
  for (int i = 0; i < 12; ++i)
    futures.push_back(platform::workers::run([&] {
      int now = ++running;
      int seen = most.load();
      // A failed exchange reloads seen: with now 3 and seen 2, another job storing 4 ends the loop
      // and the higher peak stays.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --running;
      return std::string();
    }));
  // Waits for every job before the peak is read and before the locals they hold by reference go
  // away.
  for (auto& f : futures) f.get();
  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), 4);
}

}  // namespace
