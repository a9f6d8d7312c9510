#pragma once
// The SDL2 backend: a real window showing the virtual phone screen scaled to fit the desktop (mouse
// as one finger, touch events, Escape as the back key), or a headless run with no display. The
// window can be resized and maximised: the phone screen keeps its aspect with bands beside it, and
// the window's size is kept in <data-dir>/window.json for the next run.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/sdl/window_fit.h"
#include "platform/backends/sdl/window_picture.h"
#include "platform/rendering/sdl_ptrs.h"

namespace platform {

class Engine;
class DesktopMotion;

class SdlBackend {
 public:
  // Sets the SDL drivers for headless runs; call before anything else touches SDL.
  static void prepare(bool headless);
  SdlBackend(Engine& engine, bool headless);
  ~SdlBackend();
  // Opens the window (windowed runs); false with a message when it cannot be created.
  bool open(std::string& error);
  bool quitRequested() const { return quit_; }
  // Runs frames while `keepGoing` holds.
  void run(const std::function<bool()>& keepGoing);
  // The window, once open (nullptr headless).
  SDL_Window* window() const { return window_.get(); }

 private:
  void poll();
  void followTextEntry(int windowWidth, int windowHeight);
  void present();
  // Shows the frame through the window's own pixels: the changed parts, or all of it.
  void presentToSurface(const WindowPicture::Screen& screen, const std::vector<Rect>& changed, bool whole);
  void wait();
  static long long restMillis(double seconds);
  // The window size as the user leaves it: noted on every change, written once it has settled.
  void noteWindowState();
  // Moves and shrinks a window that stands out of the work area with its frame back inside; false
  // while the window manager's frame is not known yet (or there is none).
  bool fitIntoWorkArea();
  static constexpr int kMinWindowW = 160, kMinWindowH = 240;
  FitRect workArea_;
  bool fitPending_ = false;
  long long fitUntil_ = 0;
  void saveWindowStateIfChanged(bool now);
  Engine& engine_;
  bool headless_;
  bool quit_ = false;
  // In the order they are made; each goes before the one it was made from.
  SdlWindowPtr window_;
  SdlRendererPtr renderer_;
  SdlTexturePtr texture_;
  // Without a renderer: the frame scaled into the window's surface, and that surface.
  bool toSurface_ = false;
  WindowPicture picture_;
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  bool uploadedAll_ = false;  // the window's picture holds a whole frame
  float scale_ = 1;
  long long frameStart_ = 0;
  std::filesystem::path windowFile_;
  WindowState windowState_;
  bool windowStateDirty_ = false;
  long long windowStateChangedAt_ = 0;
  bool textInputOn_ = false;  // SDL's text input is started for a field
  bool composing_ = false;    // the IME holds a composition
  // The desktop's animation setting, for the motion choice that follows the system (windowed only:
  // headless runs keep full motion, so a script runs the same on every machine).
  std::unique_ptr<DesktopMotion> desktopMotion_;
};

// The app's backend in a build that links this one.
using Backend = SdlBackend;

}  // namespace platform
