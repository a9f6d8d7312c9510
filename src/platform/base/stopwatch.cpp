/*
 * Adds up the time of finished running periods and, while running, the time since the current one
 * began, so pauses do not count.
 */
#include "platform/base/stopwatch.h"

namespace platform {

void Stopwatch::start() {
  if (running_) return;
  running_ = true;
  startedAt_ = clock_->nowMicros();
}
void Stopwatch::stop() {
  if (!running_) return;
  accumulated_ += clock_->nowMicros() - startedAt_;
  running_ = false;
}
void Stopwatch::reset() {
  running_ = false;
  accumulated_ = 0;
}
void Stopwatch::restart() {
  reset();
  start();
}
std::int64_t Stopwatch::elapsedMilliseconds() const { return elapsedMicroseconds() / 1000; }
std::int64_t Stopwatch::elapsedMicroseconds() const {
  return accumulated_ + (running_ ? clock_->nowMicros() - startedAt_ : 0);
}
void Stopwatch::setElapsedMicroseconds(std::int64_t micros) {
  accumulated_ = micros;
  // The current period begins anew here; otherwise its time so far would be added on top of
  // `micros`.
  if (running_) startedAt_ = clock_->nowMicros();
}

}  // namespace platform
