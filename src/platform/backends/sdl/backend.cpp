#include "platform/backends/sdl/backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/backends/backend.h"
#include "platform/backends/sdl/desktop_motion.h"
#include "platform/core/compositor.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/rendering/renderer.h"

namespace platform {

void SdlBackend::prepare(bool headless) {
  if (headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Each physical finger once: no mouse events made from touches and no touches made from the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER | (headless ? 0 : SDL_INIT_VIDEO)) != 0)
    log::error(std::string("SDL start failed: ") + SDL_GetError());
}

SdlBackend::SdlBackend(Engine& engine, bool headless) : engine_(engine), headless_(headless) {
  engine_.onPollInput = [this] { poll(); };
  engine_.onPresent = [this] { present(); };
  engine_.onWait = [this] { wait(); };
}

SdlBackend::~SdlBackend() {
  saveWindowStateIfChanged(true);
  if (desktopMotion_) engine_.device().setServices({});
  engine_.onPollInput = nullptr;
  engine_.onPresent = nullptr;
  engine_.onWait = nullptr;
}

bool SdlBackend::open(std::string& error) {
  if (headless_) return true;
  // Without a display SDL falls back to its invisible drivers: a window nobody sees is no window.
  // Only an explicit SDL_VIDEODRIVER may choose them.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) {
    error = std::string("cannot create the window: no display (") + SDL_GetError() + "); use --headless to run without one";
    return false;
  }
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  std::string d = driver;
  if ((d == "offscreen" || d == "dummy") && !(asked && d == asked)) {
    error = "cannot create the window: no display to open it on (check DISPLAY); use --headless to run without one";
    return false;
  }
  desktopMotion_ = std::make_unique<DesktopMotion>(systemDesktopMotionSources());
  DeviceServices services;
  services.systemReducedMotion = [motion = desktopMotion_.get()] { return motion->reducedMotion(); };
  engine_.device().setServices(std::move(services));
  int W = engine_.screenWidth(), H = engine_.screenHeight();
  SDL_Rect usable{0, 0, 1280, 800};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  scale_ = std::min({1.0f, float(usable.w) * 0.95f / float(W), float(usable.h) * 0.92f / float(H)});
  int ww = std::max(1, int(float(W) * scale_)), wh = std::max(1, int(float(H) * scale_));
  // The size the user left the window at, where it still fits this desktop.
  constexpr int kMinW = kMinWindowW, kMinH = kMinWindowH;
  windowFile_ = engine_.config().dataDir / "window.json";
  windowState_ = {ww, wh, false};
  if (auto kept = loadWindowState(windowFile_)) {
    windowState_ = fitToDesktop(*kept, usable.w, usable.h, kMinW, kMinH);
    ww = windowState_.width;
    wh = windowState_.height;
  }
  // Placed inside the work area: first without knowing the window manager's frame, then, once the
  // window is shown and its frame known, again with it (a title bar would otherwise push a window
  // as high as the work area off its bottom).
  const FitRect work{usable.x, usable.y, usable.w, usable.h};
  FitRect place = placeInWorkArea({ww, wh, false}, work, {}, kMinW, kMinH);
  // Frames are drawn on the CPU already; the window only shows them scaled. A software window
  // renderer without GL starts in half the time and a third of the memory of a GL one.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  window_.reset(SDL_CreateWindow("Netball Scoreboard", place.x, place.y, place.w, place.h,
                                 SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE |
                                     (windowState_.maximized ? SDL_WINDOW_MAXIMIZED : 0)));
  if (!window_) {
    error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  SDL_Window* win = window_.get();
  SDL_SetWindowMinimumSize(win, kMinW, kMinH);
  workArea_ = work;
  // The frame is known once the window manager has framed the window, often a few events later.
  fitUntil_ = (long long)SDL_GetTicks64() + 2000;
  fitIntoWorkArea();
  fitPending_ = true;
  // Frames are made on the CPU: where the window's own pixels are 32-bit in the screen's byte order
  // (the usual X11 and dummy surfaces), the backend scales into them itself and shows only the
  // window rectangles that changed. Elsewhere SDL's software renderer scales the whole frame.
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(win);
  if (windowFormat == SDL_PIXELFORMAT_ARGB8888 || windowFormat == SDL_PIXELFORMAT_RGB888) {
    if (SDL_Surface* s = SDL_GetWindowSurface(win); s && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xff0000u &&
                                                    s->format->Gmask == 0xff00u && s->format->Bmask == 0xffu) {
      toSurface_ = true;
      SDL_StopTextInput();
      return true;
    }
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  renderer_.reset(SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) {
    error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
    return false;
  }
  // The screen's own format: each frame is one copy, without a read-back or a conversion.
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H));
  if (!texture_) {
    error = std::string("cannot create the window picture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
  // SDL starts text input with the window; the IME opens only while a field takes text.
  SDL_StopTextInput();
  return true;
}

static_assert(backend::FrameBackend<SdlBackend>);

void SdlBackend::run(const std::function<bool()>& keepGoing) {
  while (keepGoing()) engine_.runFrame();
}

void SdlBackend::poll() {
  frameStart_ = (long long)SDL_GetTicks64();
  SDL_Event ev;
  auto& in = engine_.input();
  int H = engine_.screenHeight();
  int W = engine_.screenWidth();
  // Window points to phone-screen pixels, through the same fit that present() draws with.
  int ww = 1, wh = 1;
  if (window_) SDL_GetWindowSize(window_.get(), &ww, &wh);
  auto fromWindow = [&](float x, float y) { return windowToScreen(x, y, ww, wh, W, H); };
  // Touches come as fractions of the window.
  auto fromTouch = [&](float fx, float fy) { return fromWindow(fx * float(ww), fy * float(wh)); };
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT: quit_ = true; engine_.requestQuit(); break;
      case SDL_KEYDOWN:
        if (textInputOn_) {
          // While a field takes text, the keys edit it; Escape leaves the field, not the screen.
          const SDL_Keycode k = ev.key.keysym.sym;
          if (k == SDLK_BACKSPACE && composing_) break;  // the IME edits its composition itself
          if (k == SDLK_BACKSPACE) in.pushBackspace();
          else if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && !ev.key.repeat && !composing_) in.pushEnter();
          else if ((k == SDLK_ESCAPE || k == SDLK_AC_BACK) && !ev.key.repeat) in.pushEntryCancel();
          break;
        }
        if (!ev.key.repeat && (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK)) in.pushBack();
        // Tab and Shift-Tab move the focus ring (held down, they go on moving it); Enter and Space
        // press once per stroke. No other key does anything.
        else if (ev.key.keysym.sym == SDLK_TAB)
          in.pushKey((ev.key.keysym.mod & KMOD_SHIFT) ? Key::FocusPrevious : Key::FocusNext);
        else if (!ev.key.repeat && (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER ||
                                    ev.key.keysym.sym == SDLK_SPACE))
          in.pushKey(Key::Press);
        break;
      case SDL_TEXTINPUT:
        if (textInputOn_) {
          composing_ = false;
          in.pushText(ev.text.text);
        }
        break;
      case SDL_TEXTEDITING:
        if (textInputOn_) {
          composing_ = ev.edit.text[0] != '\0';
          in.pushComposition(ev.edit.text);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
          in.pushDown(0, fromWindow(float(ev.button.x), float(ev.button.y)));
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which != SDL_TOUCH_MOUSEID && (ev.motion.state & SDL_BUTTON_LMASK))
          in.pushMove(0, fromWindow(float(ev.motion.x), float(ev.motion.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
          in.pushUp(0, fromWindow(float(ev.button.x), float(ev.button.y)));
        break;
      case SDL_FINGERDOWN:
        in.pushDown(int(ev.tfinger.fingerId % 1000) + 1, fromTouch(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERMOTION:
        in.pushMove(int(ev.tfinger.fingerId % 1000) + 1, fromTouch(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERUP:
        in.pushUp(int(ev.tfinger.fingerId % 1000) + 1, fromTouch(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
          engine_.markDirty();
          uploadedAll_ = false;
        }
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
            ev.window.event == SDL_WINDOWEVENT_RESTORED) {
          // A new size: the picture is fitted again, and later events map through the new fit.
          engine_.markDirty();
          uploadedAll_ = false;
          if (window_) SDL_GetWindowSize(window_.get(), &ww, &wh);
          noteWindowState();
          // Back from maximised at the size it was left at: that too inside the work area.
          if (ev.window.event == SDL_WINDOWEVENT_RESTORED) {
            fitPending_ = true;
            fitUntil_ = (long long)SDL_GetTicks64() + 2000;
          }
        }
        break;
      default: break;
    }
  }
  // For a moment after the window opens or comes back from maximised, the window manager may still
  // frame, place and size it (events apart): it is checked on every frame until then.
  if (fitPending_) {
    fitIntoWorkArea();
    if ((long long)SDL_GetTicks64() > fitUntil_) fitPending_ = false;
  }
  saveWindowStateIfChanged(false);
  followTextEntry(ww, wh);
}

void SdlBackend::followTextEntry(int ww, int wh) {
  // The platform's text input is open exactly while a screen has a field open; the IME's window
  // goes beside the field.
  if (headless_) return;  // no display, no IME: scripts type into the field
  const Input& in = engine_.input();
  if (in.textEntryActive() && !textInputOn_) {
    const Rect r = in.textEntryRect();
    const int W = engine_.screenWidth(), H = engine_.screenHeight();
    FitRect f = fitScreen(ww, wh, W, H);
    const float k = W > 0 ? float(f.w) / float(W) : 1.0f;
    SDL_Rect area{f.x + int(r.x * k), f.y + int((float(H) - r.y - r.h) * k), int(r.w * k), int(r.h * k)};
    SDL_SetTextInputRect(&area);
    SDL_StartTextInput();
    textInputOn_ = true;
    composing_ = false;
  } else if (!in.textEntryActive() && textInputOn_) {
    SDL_StopTextInput();
    textInputOn_ = false;
    composing_ = false;
  }
}

bool SdlBackend::fitIntoWorkArea() {
  SDL_Window* win = window_.get();
  if (!win) return true;
  FrameBorders frame;
  if (SDL_GetWindowBordersSize(win, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0 || frame == FrameBorders{})
    return false;
  // A window the window manager has maximised or minimised is its to place.
  if (SDL_GetWindowFlags(win) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) return true;
  FitRect now;
  SDL_GetWindowPosition(win, &now.x, &now.y);
  SDL_GetWindowSize(win, &now.w, &now.h);
  const FitRect& work = workArea_;
  bool inside = now.x - frame.left >= work.x && now.y - frame.top >= work.y &&
                now.x + now.w + frame.right <= work.x + work.w && now.y + now.h + frame.bottom <= work.y + work.h;
  if (inside) return true;
  FitRect framed = placeInWorkArea({now.w, now.h, false}, work, frame, kMinWindowW, kMinWindowH);
  SDL_SetWindowSize(win, framed.w, framed.h);
  SDL_SetWindowPosition(win, framed.x, framed.y);
  log::info("window: " + std::to_string(now.w) + "x" + std::to_string(now.h) + " at " + std::to_string(now.x) + "," +
            std::to_string(now.y) + " stood out of the work area; now " + std::to_string(framed.w) + "x" +
            std::to_string(framed.h) + " at " + std::to_string(framed.x) + "," + std::to_string(framed.y));
  return true;
}

void SdlBackend::noteWindowState() {
  if (!window_) return;
  SDL_Window* win = window_.get();
  Uint32 flags = SDL_GetWindowFlags(win);
  bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  WindowState now = windowState_;
  now.maximized = maximized;
  // A maximised or minimised window keeps the size it will return to.
  if (!maximized && !(flags & SDL_WINDOW_MINIMIZED)) SDL_GetWindowSize(win, &now.width, &now.height);
  if (now == windowState_) return;
  windowState_ = now;
  windowStateDirty_ = true;
  windowStateChangedAt_ = (long long)SDL_GetTicks64();
}

void SdlBackend::saveWindowStateIfChanged(bool now) {
  // While the user drags the window's edge the size changes every frame; it is written once it
  // has stood for a moment, and at the end of the run.
  if (!windowStateDirty_ || windowFile_.empty()) return;
  if (!now && (long long)SDL_GetTicks64() - windowStateChangedAt_ < 500) return;
  windowStateDirty_ = false;
  saveWindowState(windowFile_, windowState_);
}

void SdlBackend::present() {
  if (headless_ || (!renderer_ && !toSurface_)) return;
  // The frame comes in two parts: the scene, and the banner and the notice from the compositor's
  // overlay screen, which is made only over their areas. The window's surface is scaled from them
  // where the frame changed; SDL's texture is the kept frame, written there (no second whole frame
  // kept beside the window's).
  const Compositor::PresentParts parts = engine_.compositor().presentedParts();
  if (!parts.scene) return;
  const int W = engine_.screenWidth(), H = engine_.screenHeight();
  std::vector<Rect> rects = engine_.lastRedrawn();
  const bool whole = !uploadedAll_ || rects.empty();
  if (whole) rects.assign(1, Rect{0, 0, float(W), float(H)});
  uploadedAll_ = true;
  if (toSurface_) {
    auto pixelsOf = [](const Texture* t) {
      return t ? WindowPicture::ScreenPixels{t->pixels(), t->width(), t->height(), t->pitch()} : WindowPicture::ScreenPixels{};
    };
    presentToSurface({pixelsOf(parts.scene), pixelsOf(parts.overlays), parts.overlayAreas}, rects, whole);
    return;
  }
  auto upload = [&](const Texture& from, const Rect& rr) {
    int x0 = std::max(0, int(std::floor(rr.x))), x1 = std::min(W, int(std::ceil(rr.x + rr.w)));
    int y0 = std::max(0, int(std::floor(rr.y))), y1 = std::min(H, int(std::ceil(rr.y + rr.h)));
    if (x1 <= x0 || y1 <= y0) return;
    SDL_Rect area{x0, H - y1, x1 - x0, y1 - y0};
    const std::uint8_t* p = from.pixels() + std::size_t(area.y) * std::size_t(from.pitch()) + std::size_t(area.x) * 4;
    SDL_UpdateTexture(texture_.get(), &area, p, from.pitch());
  };
  for (const Rect& rr : rects) upload(*parts.scene, rr);
  if (parts.overlays)
    for (const Rect& a : parts.overlayAreas)
      for (const Rect& rr : rects)
        if (Rect m = a.meet(rr); !m.empty()) upload(*parts.overlays, m);
  // The phone screen keeps its aspect in a window of any shape: black bands beside it.
  SDL_Renderer* r = renderer_.get();
  int ow = 1, oh = 1;
  SDL_GetRendererOutputSize(r, &ow, &oh);
  FitRect f = fitScreen(ow, oh, engine_.screenWidth(), engine_.screenHeight());
  SDL_Rect dst{f.x, f.y, f.w, f.h};
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, texture_.get(), nullptr, &dst);
  SDL_RenderPresent(r);
}

void SdlBackend::presentToSurface(const WindowPicture::Screen& screen, const std::vector<Rect>& changed, bool whole) {
  SDL_Window* win = window_.get();
  // SDL makes the surface again after a resize.
  SDL_Surface* s = SDL_GetWindowSurface(win);
  if (!s || s->format->BytesPerPixel != 4) {
    uploadedAll_ = false;
    return;
  }
  const WindowPicture::Pixels window{static_cast<std::uint8_t*>(s->pixels), s->w, s->h, s->pitch};
  // A new surface, or one of another size, is made whole; so is the window after an expose.
  if (whole || s != surface_ || s->w != surfaceW_ || s->h != surfaceH_) {
    surface_ = s;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    picture_.makeWhole(screen, window);
    SDL_UpdateWindowSurface(win);
    return;
  }
  const std::vector<FitRect> made = picture_.makeParts(screen, window, changed);
  if (made.empty()) return;
  std::vector<SDL_Rect> shown;
  shown.reserve(made.size());
  for (const FitRect& m : made) shown.push_back({m.x, m.y, m.w, m.h});
  SDL_UpdateWindowSurfaceRects(win, shown.data(), int(shown.size()));
}

void SdlBackend::wait() {
  int fps = std::max(1, engine_.targetFrameRate());
  long long budget = 1000 / fps;
  long long spent = (long long)SDL_GetTicks64() - frameStart_;
  long long sleep = budget - spent;
  if (auto at = engine_.wakeAt()) {
    // Rounded up: the frame comes at or just after the moment asked for, never before it.
    long long untilWake = (*at - engine_.clock().nowMicros() + 999) / 1000;
    sleep = std::min(sleep, untilWake);
  }
  // At rest: nothing can change the screen before the engine's next due moment, so the loop waits
  // for an event until then (at the frame rate still, for a stream of events).
  long long restMs = engine_.restAllowed() ? restMillis(engine_.restFor()) : 0;
  // The window's own settling: the window manager's frame, a size to keep.
  if (fitPending_) restMs = std::min(restMs, 100LL);
  if (windowStateDirty_) restMs = std::min(restMs, std::max(1LL, windowStateChangedAt_ + 500 - (long long)SDL_GetTicks64()));
  if (restMs <= std::max(sleep, 0LL)) {
    if (sleep > 0) SDL_Delay(Uint32(sleep));
    return;
  }
  // No display, no events: a plain sleep. A window: SDL's wait on its event queue, which returns
  // with the first event; one that comes within the frame's time still waits for the frame rate.
  const long long left = restMs;  // from now, the end of the frame
  if (headless_) {
    SDL_Delay(Uint32(left));
    return;
  }
  SDL_WaitEventTimeout(nullptr, int(left));
  const long long early = budget - ((long long)SDL_GetTicks64() - frameStart_);
  if (early > 0) SDL_Delay(Uint32(early));
}

long long SdlBackend::restMillis(double seconds) {
  if (!(seconds > 0)) return 0;
  // Rounded up, as above; a rest longer than the engine's longest is cut to it.
  return (long long)std::ceil(std::min(seconds, Engine::kLongestRest) * 1000.0);
}

}  // namespace platform
