// How long the frame loop may rest after a frame: until the first moment something can change
// what the screen shows. Everything that moves by itself says so here; a controller says it
// through nextFrameIn(), and one that does not say runs on every frame.
#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace platform {

double Engine::computeRest() const {
  // Work of the frame loop itself that goes on over the frames to come.
  if (compositor_.busy() || pendingScene_ || prefetch_.readWaiting() || anyDestroyed_ || routines_.count() > 0)
    return 0;
  // Input still to apply (a lift that came with its press is applied on the frame after it), a
  // finger held, a touch that ended this frame and goes on the next.
  if (!input_.idle()) return 0;
  // The idle frames that make the hidden windows' texts and shapes, a few ms each, come first.
  if (compositor_.warmingLeft()) return 0;
  double rest = kLongestRest;
  const std::int64_t now = clock_->nowMicros();
  if (wakeAt_) rest = std::min(rest, double(std::max<std::int64_t>(*wakeAt_ - now, 0)) / 1e6);
  if (auto ends = overlays_.noticeEnds()) rest = std::min(rest, std::max(0.0, *ends - time_));
  // A paced tween (a slow pulse) is due at its next value; any other moves every frame.
  rest = std::min(rest, tweens_.nextUpdateIn());
  if (rest <= 0) return 0;
  auto live = liveComponentsSnapshot();
  const std::uint64_t version = snapshotVersion_;
  for (const Component* c : *live) {
    // A component that has not started yet starts on the next frame.
    if (c->destroyed_ || !stillLive(*c, version)) continue;
    if (!c->started_) return 0;
    const double in = c->nextFrameIn();
    if (!(in > 0)) return 0;  // NaN too: run on
    rest = std::min(rest, in);
  }
  return rest;
}

}  // namespace platform
