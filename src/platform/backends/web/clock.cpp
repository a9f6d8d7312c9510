// The engine's real-time clock in the browser: monotonic, and counting the time a phone sleeps.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/backends/web/sleep_clock.h"

namespace platform {

std::int64_t SteadyClock::nowMicros() const {
  static SleepAwareClock clock;
  return std::llround(clock.read(emscripten_get_now(), emscripten_date_now()) * 1000.0);
}

}  // namespace platform
