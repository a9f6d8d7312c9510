// When the scoreboard needs its next frame: the clock's face, the side bar's slide, the minus
// mode's end. Between those the board changes only by a press.
#include <algorithm>
#include <cstdint>

#include "platform/core/engine.h"
#include "scoreboard/live_session.h"
#include "scoreboard/main.h"

namespace app {
namespace {

// The face of a running clock (or a break) with `left` hundredths shown changes with every
// hundredth below a minute; above it, with each half second (the colon blinks). Returns the
// micros until the shown hundredths leave the current half second, or 0 below a minute.
// `leftMicros` is the time left; the face shows it rounded up to a hundredth.
std::int64_t faceChangeIn(std::int32_t left, std::int64_t leftMicros) {
  if (left < 6000) return 0;
  // The face changes when the rounded-up hundredths reach the last one of the half second below.
  const std::int64_t nextFace = (std::int64_t(left / 50) * 50 - 1) * 10'000;
  return std::max<std::int64_t>(0, leftMicros - nextFace);
}

}  // namespace

double Main::nextFrameIn() const {
  if (objBarSide) {
    const float x = objBarSide->localPosition().x;
    if (flgBarSideLeft ? x > -200 : x < 200) return 0;
  }
  // A follower's board asks for its own frames (the link's news, its clock).
  if (live::followMode()) return platform::kNoFrameNeeded;
  // The time-up window's arrow moves.
  if (!flgStart && objWindowTimeup && objWindowTimeup->activeInHierarchy()) return 0;
  std::int64_t rest = INT64_MAX;
  const std::int64_t now = engine().clock().nowMicros();
  if (!flgPointPlus) rest = std::min(rest, pointMinusMicros_ + kPointMinusMicros - now);
  if (flgStart) {
    const std::int64_t leftMicros = std::int64_t(timerTimeS) * 10'000 - sw.elapsedMicroseconds();
    rest = std::min(rest, faceChangeIn(timerTime, leftMicros));
  }
  if (flgBreak) rest = std::min(rest, faceChangeIn(BreakLeft(), breakEndMicros_ - now));
  if (rest == INT64_MAX) return platform::kNoFrameNeeded;
  // Just after the moment, never before it.
  return rest <= 0 ? 0 : double(rest + 500) / 1e6;
}

}  // namespace app
