/*
 * Works out where the phone screen stands in a window and where the window stands on the desktop,
 * and keeps the window's size in a JSON file. Points are mapped back through the same fit that
 * places the picture, so the two agree. Placement takes the frame off the work area first, then
 * shrinks the size to the room left.
 */
#include "platform/backends/sdl/window_fit.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/io/json.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"

namespace platform {

// The smaller of the two ratios decides: a 400x800 screen in a 1000x600 area gets min(2.5, 0.75),
// so 300x600 at x 350, y 0. The clamp keeps a very thin screen at least one unit wide.
FitRect fitScreen(int areaW, int areaH, int screenW, int screenH) {
  if (areaW <= 0 || areaH <= 0 || screenW <= 0 || screenH <= 0) return {};
  double s = std::min(double(areaW) / screenW, double(areaH) / screenH);
  int w = std::clamp(int(std::lround(screenW * s)), 1, areaW);
  int h = std::clamp(int(std::lround(screenH * s)), 1, areaH);
  return {(areaW - w) / 2, (areaH - h) / 2, w, h};
}

Vec2 windowToScreen(float x, float y, int windowW, int windowH, int screenW, int screenH) {
  FitRect f = fitScreen(windowW, windowH, screenW, screenH);
  // With no fit there is nothing to divide by; the point returned lies outside the screen.
  if (f.w <= 0 || f.h <= 0) return {-1, -1};
  float px = (x - float(f.x)) * float(screenW) / float(f.w);
  float py = (y - float(f.y)) * float(screenH) / float(f.h);
  return {px, float(screenH) - py};
}

namespace {
constexpr int kLargest = 32768;
}

std::optional<WindowState> loadWindowState(const std::filesystem::path& file) {
  auto bad = [&](const std::string& why) -> std::optional<WindowState> {
    log::warning("window size file " + file.string() + " " + why + ": the default window size applies");
    return std::nullopt;
  };
  // The file is a line of JSON: through the app's one reader, never blocking on a FIFO, never
  // reading a device or a huge file, nesting bounded; a number beyond range reads as null.
  constexpr std::size_t kMaxWindowFileBytes = 64 * 1024;
  std::string text, problem;
  switch (readTextFile(file, kMaxWindowFileBytes, text, problem)) {
    case FileReadStatus::Missing: return std::nullopt;
    case FileReadStatus::Failed: return bad(problem);
    case FileReadStatus::Ok: break;
  }
  JsonOptions options;
  options.outOfRangeAsNull = true;
  JsonReadResult doc = parseJson(text, options);
  if (!doc.ok) return bad("is not valid JSON (" + doc.error + ")");
  const nlohmann::json& j = doc.value;
  if (!j.is_object()) return bad("must hold one object");
  // The range is checked on the 64-bit value before it is narrowed to int. A fraction, zero or a
  // side above kLargest is refused.
  auto size = [&](const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    auto v = it->get<long long>();
    if (v <= 0 || v > kLargest) return false;
    out = int(v);
    return true;
  };
  WindowState s;
  if (!size("width", s.width) || !size("height", s.height))
    return bad("needs a whole positive \"width\" and \"height\"");
  // The key may be absent, but one of the wrong type rejects the whole file.
  if (auto it = j.find("maximized"); it != j.end()) {
    if (!it->is_boolean()) return bad("has a \"maximized\" that is not true or false");
    s.maximized = it->get<bool>();
  }
  return s;
}

bool saveWindowState(const std::filesystem::path& file, const WindowState& state) {
  nlohmann::json j = {{"width", state.width}, {"height", state.height}, {"maximized", state.maximized}};
  std::string text = j.dump() + "\n";
  std::string error;
  if (writeFileAtomic(file, text.data(), text.size(), &error)) return true;
  log::error("cannot keep the window size: " + error);
  return false;
}

// The minimum wins over the desktop: with 200 usable and a minimum of 320 the width is 320.
WindowState fitToDesktop(WindowState s, int usableW, int usableH, int minW, int minH) {
  s.width = std::max(minW, std::min(s.width, std::max(minW, usableW)));
  s.height = std::max(minH, std::min(s.height, std::max(minH, usableH)));
  return s;
}

// A 1920x1080 state in a work area of that size at 0,0, under a 30-pixel title bar, becomes
// 1920x1050 at y 30.
FitRect placeInWorkArea(WindowState s, FitRect work, FrameBorders frame, int minW, int minH) {
  auto nonNegative = [](int v) { return std::clamp(v, 0, kLargest); };
  frame = {nonNegative(frame.top), nonNegative(frame.left), nonNegative(frame.bottom), nonNegative(frame.right)};
  const int roomW = work.w - frame.left - frame.right, roomH = work.h - frame.top - frame.bottom;
  WindowState fitted = fitToDesktop(s, roomW, roomH, minW, minH);
  // Centred with its frame; a window larger than the room (the minimum on a tiny desktop) keeps
  // its title bar in view at the work area's top-left.
  int x = work.x + frame.left + std::max(0, (roomW - fitted.width) / 2);
  int y = work.y + frame.top + std::max(0, (roomH - fitted.height) / 2);
  return {x, y, fitted.width, fitted.height};
}

}  // namespace platform
