#pragma once
// The SDL2 backend: a real window showing the virtual phone screen scaled to fit the desktop (mouse
// as one finger, touch events, Escape as the back key), or a headless run with no display.
#include <memory>
#include <string>

namespace platform {

class Engine;

class SdlBackend {
 public:
  // Sets the SDL drivers for headless runs; call before anything else touches SDL.
  static void prepare(bool headless);
  SdlBackend(Engine& engine, bool headless);
  ~SdlBackend();
  // Opens the window (windowed runs); false with a message when it cannot be created.
  bool open(std::string& error);
  bool quitRequested() const { return quit_; }

 private:
  void poll();
  void present();
  void wait();
  Engine& engine_;
  bool headless_;
  bool quit_ = false;
  void* window_ = nullptr;
  void* renderer_ = nullptr;
  void* texture_ = nullptr;
  bool uploadedAll_ = false;  // the window's picture holds a whole frame
  float scale_ = 1;
  long long frameStart_ = 0;
};

}  // namespace platform
