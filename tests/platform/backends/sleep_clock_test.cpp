// The browser's clock: monotonic time plus the time a phone sleeps, seen as the wall clock running
// ahead of the monotonic one.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/web/sleep_clock.h"

namespace {

struct Reading {
  double mono, wall, want;
};

struct Case {
  const char* what;
  std::vector<Reading> readings;
};

TEST(SleepAwareClock, AddsSleepOnlyWhenTheWallClockRunsAhead) {
  const Case cases[] = {
      {"frames: both clocks tick together",
       {{0, 5000, 0}, {16, 5016, 16}, {33, 5033, 33}, {1000, 6000, 1000}}},
      {"a sleep of 10 minutes: the monotonic clock stood still",
       {{0, 5000, 0}, {100, 5100, 100}, {101, 605101, 600101}, {117, 605117, 600117}}},
      {"the wall clock set back an hour: nothing changes",
       {{0, 5000, 0}, {100, 5100, 100}, {116, 5116 - 3600e3, 116}, {132, 5132 - 3600e3, 132}}},
      {"drift below a second between the two: ignored",
       {{0, 5000, 0}, {1000, 6400, 1000}, {2000, 7300, 2000}}},
      {"a jump of more than a week (a clock set far ahead): ignored",
       {{0, 5000, 0}, {10, 5010 + 8 * 24 * 3600e3, 10}}},
      {"two sleeps add up",
       {{0, 0, 0}, {10, 60010, 60010}, {20, 60020, 60020}, {30, 180030, 180030}}},
  };
  for (const Case& c : cases) {
    platform::SleepAwareClock clock;
    for (const Reading& r : c.readings) EXPECT_DOUBLE_EQ(clock.read(r.mono, r.wall), r.want) << c.what << " at " << r.mono;
  }
}

TEST(SleepAwareClock, NeverGoesBack) {
  platform::SleepAwareClock clock;
  EXPECT_DOUBLE_EQ(clock.read(100, 0), 100);
  EXPECT_DOUBLE_EQ(clock.read(90, 10), 100);  // a monotonic reading that went back is held
  EXPECT_DOUBLE_EQ(clock.read(150, 60), 150);
}

}  // namespace
