#pragma once
// A monotonic stopwatch with millisecond resolution, read from the engine's clock (real time, or the
// virtual clock of fixed-frame-time runs and tests).
#include <cstdint>

#include "platform/backends/backend.h"

namespace platform {

// Microseconds since an arbitrary start; never goes back.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMicros() const = 0;
};

// The clock the engine and stopwatches read: real time from the backend, or virtual time that
// advances by each frame's time (fixed-frame-time runs and tests).
class SteadyClock : public Clock {
 public:
  std::int64_t nowMicros() const override { return backend::steadyMicros(); }
};
class VirtualClock : public Clock {
 public:
  std::int64_t nowMicros() const override { return now_; }
  void advance(std::int64_t micros) { now_ += micros; }

 private:
  std::int64_t now_ = 0;
};

class Stopwatch {
 public:
  explicit Stopwatch(const Clock& clock) : clock_(&clock) {}
  void start();
  void stop();
  void reset();    // stops and zeroes
  void restart();  // zeroes and starts
  bool isRunning() const { return running_; }
  std::int64_t elapsedMilliseconds() const;
  std::int64_t elapsedMicroseconds() const;
  // Puts the elapsed time at `micros`, running or stopped as it was (a restored clock continues from it).
  void setElapsedMicroseconds(std::int64_t micros);

 private:
  const Clock* clock_;
  bool running_ = false;
  std::int64_t startedAt_ = 0;
  std::int64_t accumulated_ = 0;  // microseconds of earlier running periods
};

}  // namespace platform
