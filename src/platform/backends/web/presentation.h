#pragma once
// How the page presents the frames: it composes them itself (canvases in the page), so the
// compositor leaves it what a page does more cheaply than the wasm code.
#include <algorithm>

#include "platform/core/compositor.h"

namespace platform {

inline PresentationPolicy webPresentation(bool headless, double devicePixelRatio) {
  PresentationPolicy p;
  // Fades are laid over the canvas by the page's compositor instead of blended into every pixel.
  p.presenterDrawsCovers = !headless;
  // So is a window's dimmer, open over the window: opening one draws and puts only its area.
  p.presenterDrawsDimmers = !headless;
  // And a pulse (the position guide's masks): made once, then each shade is the layer's opacity.
  p.presenterLaysPulse = !headless;
  // The first drawing of a screen behind a fade, and the sharp frame after the coin's zoom, are
  // spread over frames of about half a frame's time each (on a phone either would otherwise cost
  // one frame of 20 to 60 ms).
  if (!headless) p.drawInPartsBudgetMs = 8.0;
  // The moving world, at its lower resolution, goes to a canvas of its own (see
  // WebBackend::present): the screen itself is then made only where the UI is over it.
  p.presenterShowsWorldLayer = !headless;
  // A moving camera's world (the coin toss's zoom) at a lower resolution, the UI over it sharp:
  // at most half the screen's, and no finer than the page's CSS pixels (a third on a phone with
  // three device pixels to one).
  p.movingWorldScale = float(std::min(0.5, 1.0 / std::max(1.0, devicePixelRatio)));
  return p;
}

}  // namespace platform
