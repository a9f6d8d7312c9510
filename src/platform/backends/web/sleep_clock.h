#pragma once
// The browser's clock for the engine. performance.now() is monotonic, but on phones it may stand
// still while the device sleeps with its screen locked (Android's and iOS's monotonic clocks leave
// out suspended time); the wall clock runs on. A step of the wall clock beyond the monotonic one
// (more than a second, less than a week) is taken as sleep and added, so a quarter keeps running
// while the phone is locked. A wall clock set back, or the small drift between the two clocks,
// changes nothing; the result never goes back.
namespace platform {

class SleepAwareClock {
 public:
  // Milliseconds: the monotonic reading plus the sleep seen so far.
  double read(double monoMs, double wallMs) {
    if (started_) {
      double gap = (wallMs - lastWall_) - (monoMs - lastMono_);
      if (gap > kMinSleepMs && gap < kMaxSleepMs) slept_ += gap;
    }
    started_ = true;
    lastMono_ = monoMs;
    lastWall_ = wallMs;
    double now = monoMs + slept_;
    if (now < last_) now = last_;
    last_ = now;
    return now;
  }

 private:
  static constexpr double kMinSleepMs = 1000;
  static constexpr double kMaxSleepMs = 7 * 24 * 3600e3;
  bool started_ = false;
  double lastMono_ = 0, lastWall_ = 0, slept_ = 0, last_ = 0;
};

}  // namespace platform
