#pragma once
// The window's picture: the phone screen scaled into the window's own pixels (bilinear, bands
// beside it), made again only where the frame changed. Each window pixel depends on its place
// and the screen's pixels alone, so a picture made in parts frame after frame is the same, byte
// for byte, as one made whole from the last frame. The screen is taken as the compositor gives
// it: the scene, and the banner and notice over their areas from a screen of their own; no whole
// frame is kept beside the window's. Kept apart from SDL so it can be tested alone.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/backends/sdl/window_fit.h"
#include "platform/base/types.h"

namespace platform {

class WindowPicture {
 public:
  // 32-bit pixels, one byte order for the screen and the window (the window's fourth byte is kept
  // as the screen's). Rows top first; pitches in bytes.
  struct Pixels {
    std::uint8_t* data = nullptr;
    int width = 0, height = 0, pitch = 0;
  };
  struct ScreenPixels {
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0, pitch = 0;
  };
  // The screen: the scene, and over `overlayAreas` (screen pixels, bottom-left origin) the pixels
  // of `overlays` (of the scene's size; none without areas).
  struct Screen {
    ScreenPixels scene;
    ScreenPixels overlays;
    std::vector<Rect> overlayAreas;
  };
  // The whole window: the screen scaled into its fit, the bands black.
  void makeWhole(const Screen& screen, const Pixels& window);
  // Only the window pixels that the screen's rectangles (screen pixels, bottom-left origin) reach;
  // the window's rectangles made again (top-left origin, inside the window), to show them.
  std::vector<FitRect> makeParts(const Screen& screen, const Pixels& window, const std::vector<Rect>& changed);

 private:
  // Per window column (and row) inside the fit: the two screen columns it takes from and the
  // second one's weight, 0-256.
  struct Taps {
    std::vector<int> first, second, weight;
    std::vector<std::array<std::uint16_t, 8>> pairs;  // the first's weight four times, the second's four
  };
  void prepare(int screenW, int screenH, int windowW, int windowH);
  static Taps tapsFor(int screenSize, int fitSize);
  // Window pixels [x0, x1) x [y0, y1), relative to the fit, from the screen's pixels: the scene's
  // alone where no overlay is among their taps, else a picture of the part of the screen they take.
  void make(const Screen& screen, const Pixels& window, int x0, int y0, int x1, int y1);
  // The same from one picture whose top-left pixel is the screen's (left, top).
  void scale(const ScreenPixels& from, int left, int top, const Pixels& window, int x0, int y0, int x1, int y1) const;
  std::vector<std::uint32_t> part_;  // the screen's part with its overlays, while one is made
  int screenW_ = 0, screenH_ = 0, windowW_ = 0, windowH_ = 0;
  FitRect fit_;
  Taps columns_, rows_;
};

}  // namespace platform
