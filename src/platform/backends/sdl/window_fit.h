#pragma once
// The desktop window's geometry, kept apart from SDL so it can be tested alone: the phone screen
// fitted into a window of any size with its aspect kept (bands at the sides, or above and below),
// window points mapped back to phone-screen pixels, and the window size remembered between runs
// in a small file of its own in the data directory.
#include <filesystem>
#include <optional>

#include "platform/base/types.h"

namespace platform {

// Where the phone screen stands inside a window area: top-left origin, in the area's units.
struct FitRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const FitRect&, const FitRect&) = default;
};

// The largest rectangle of the phone screen's aspect that fits an area of areaW x areaH, centred.
FitRect fitScreen(int areaW, int areaH, int screenW, int screenH);

// A point of the window (top-left origin, window units) as a pixel of the phone screen (bottom-left
// origin, y up). Points on the bands lie outside 0..screenW x 0..screenH, where nothing is hit.
Vec2 windowToScreen(float x, float y, int windowW, int windowH, int screenW, int screenH);

// The window as the user left it: its size when not maximised, and whether it was maximised.
struct WindowState {
  int width = 0, height = 0;
  bool maximized = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Reads the state kept in `file` (e.g. <data-dir>/window.json). A missing file gives nothing; a file
// that is not a JSON object with a positive width and height gives nothing and one warning, and is
// written over at the next save.
std::optional<WindowState> loadWindowState(const std::filesystem::path& file);
// Writes the state atomically; false with an error logged when it cannot be written.
bool saveWindowState(const std::filesystem::path& file, const WindowState& state);
// A stored size made to fit today's desktop (it may be smaller than when it was stored), and no
// smaller than the window's minimum.
WindowState fitToDesktop(WindowState state, int usableW, int usableH, int minW, int minH);

// The window manager's frame around the window's own area (title bar, edges), in desktop pixels.
struct FrameBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const FrameBorders&, const FrameBorders&) = default;
};

// Where the window's own area goes (desktop pixels, top-left origin) so that the window with its
// frame lies inside the work area (the desktop less its panels): a size too large for it shrinks
// (never below the minimum), and the whole is centred in the work area. A window left maximised
// keeps as its size the whole screen; placed this way it opens inside the work area, title bar
// and bottom edge in view.
FitRect placeInWorkArea(WindowState state, FitRect workArea, FrameBorders frame, int minW, int minH);

}  // namespace platform
