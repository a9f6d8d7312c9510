#pragma once
// The browser backend: the canvas of the page in device pixels, pointer events as the one finger,
// the history as the back key, the browser's services (vibration, wake lock, sharing, pages) and
// frames from the browser's animation frames. The page's side lives in shell.js.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

class Engine;

class WebBackend {
 public:
  static void prepare(bool headless);
  WebBackend(Engine& engine, bool headless);
  ~WebBackend();
  bool open(std::string& error);
  bool quitRequested() const { return quit_; }
  // Runs a frame on each animation frame of the page (at the engine's frame rate) while
  // `keepGoing` holds. Never returns to its caller: the page owns the loop from then on, and the
  // caller's objects stay in place.
  void run(std::function<bool()> keepGoing);

  // From the page (shell.js): pointer events in canvas pixels from the top-left (0 down, 1 move,
  // 2 up, 3 cancel), the back gesture, Escape, the page shown again, a timer tick while hidden.
  void pointer(int kind, float x, float y);
  void back();
  void key();
  void entryValue(const std::string& text);
  void entryEnter();
  void entryCancel();
  void focusKey(int which);  // 0 Tab, 1 Shift-Tab, 2 Enter or Space
  void activate(std::uint64_t id);  // a control of the screen reader's mirror pressed
  void shown();
  void tick() { frame(true); }
  // Something from outside came (input, a storage or update message, the page shown): a loop at
  // rest asks for animation frames again.
  void wake();
  const std::string& sceneName() const;
  Engine& engine() { return engine_; }
  // Where a script TARGET is on the canvas, "x y w h" from the top-left; empty when none.
  std::string locate(const std::string& target) const;
  std::string text(const std::string& target) const;  // what it shows; empty when nothing

 struct Cost {
    float frameMs, presentMs;
    bool drawn;
    float putPixels;
    bool worldScaled;
  };
  const std::vector<Cost>& costs() const { return costs_; }
  void clearCosts() { costs_.clear(); }

 private:
  static constexpr std::size_t kCostsKept = 20000;
  struct Pending {
    int kind;  // as pointer(); 4 is the back key, 5 to 7 the focus keys as focusKey()
    float x, y;
  };
  void poll();
  void followTextEntry();
  bool entryOpen_ = false;
  void mirrorForScreenReaders();
  std::string lastSemantics_;
  void present();
  void presentCover();
  // A window's dimmer, laid by the page under the cover.
  void presentDimmer();
  void presentPulse();
  // The world's canvas shown scaled up over the screen's, open over `holes` (pixels, bottom-left
  // origin, not overlapping), where the screen's canvas is sharp and shows through.
  void showWorldLayer(const std::vector<Rect>& holes);
  bool worldLayerShown_ = false;
  bool pulseShown_ = false;
  void frame(bool force);
  // After a frame: while nothing moves, no animation frames are asked for; a timer brings the
  // next due moment, input anything sooner.
  void restAfterFrame();
  static void restEnded(void* self);
  bool resting_ = false;
  long restTimer_ = 0;  // emscripten_set_timeout's id, 0 when none
  Engine& engine_;
  bool headless_;
  bool quit_ = false;
  bool backArmed_ = false;
  bool firstFrame_ = true;
  double lastFrameMs_ = -1e9;
  std::function<bool()> keepGoing_;
  std::vector<Pending> pending_;
  std::vector<Cost> costs_;
  double presentMs_ = 0;
  double putPixels_ = 0;
  std::vector<std::uint32_t> rgba_;
};

// The app's backend in a build that links this one.
using Backend = WebBackend;

}  // namespace platform
