#include "platform/backends/web/backend.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "platform/backends/backend.h"
#include "platform/backends/web/presentation.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/io/json.h"
#include "platform/rendering/renderer.h"
#include "platform/core/script.h"

namespace platform {

static_assert(backend::FrameBackend<WebBackend>);
namespace {

WebBackend* gBackend = nullptr;

// The page's side (shell.js keeps these under Module.netball).
EM_JS(void, jsPresent, (const void* rgba, int x, int y, int w, int h), {
  Module.netball.present(rgba, x, y, w, h);
});
EM_JS(void, jsCover, (int on, float r, float g, float b, float a, int n, float h0x, float h0y, float h0x1, float h0y1,
                     float h1x, float h1y, float h1x1, float h1y1), {
  Module.netball.cover(on, r, g, b, a, [h0x, h0y, h0x1, h0y1, h1x, h1y, h1x1, h1y1].slice(0, n * 4));
});
EM_JS(void, jsDimmer, (int on, float r, float g, float b, float a, const float* holes, int n), {
  Module.netball.dimmer(on, r, g, b, a, n ? HEAPF32.slice(holes >> 2, (holes >> 2) + n * 4) : []);
});
EM_JS(void, jsPresentWorld, (const void* rgba, int w, int h), { Module.netball.presentWorld(rgba, w, h); });
EM_JS(void, jsPrepareWorld, (int w, int h), { Module.netball.prepareWorld(w, h); });
EM_JS(void, jsPulse, (int on, const void* rgba, int x, int y, int w, int h, float opacity), {
  Module.netball.pulse(on, rgba, x, y, w, h, opacity);
});
EM_JS(void, jsWorldLayer, (int on, const float* holes, int n), { Module.netball.worldLayer(on, HEAPF32.subarray(holes >> 2, (holes >> 2) + n * 4)); });
EM_JS(void, jsVibrate, (), { Module.netball.vibrate(); });
// The screen reader's mirror of the screen (a11y.js): the screen's controls and texts, and what to
// announce.
EM_JS(void, jsSemantics, (const char* json), { if (Module.netballA11y) Module.netballA11y.mirror(UTF8ToString(json)); });
EM_JS(void, jsAnnounce, (const char* text), { if (Module.netballA11y) Module.netballA11y.announce(UTF8ToString(text)); });
// Asked on every frame of a screen that moves: one query list, kept (its `matches` follows the
// setting), instead of a new one each time.
EM_JS(int, jsReducedMotion, (), {
  if (!Module.netballMotionQuery && typeof matchMedia === 'function')
    Module.netballMotionQuery = matchMedia('(prefers-reduced-motion: reduce)');
  return (Module.netballMotionQuery && Module.netballMotionQuery.matches) ? 1 : 0;
});
EM_JS(void, jsKeepAwake, (int on), { Module.netball.keepAwake(!!on); });
EM_JS(void, jsOpenUrl, (const char* url), { Module.netball.openUrl(UTF8ToString(url)); });
EM_JS(void, jsShare, (const char* file, const char* subject, const char* text), {
  Module.netball.share(UTF8ToString(file), UTF8ToString(subject), UTF8ToString(text));
});
EM_JS(void, jsShareLink, (const char* subject, const char* url), {
  Module.netball.shareLink(UTF8ToString(subject), UTF8ToString(url));
});
EM_JS(int, jsCopyText, (const char* text), { return Module.netball.copyText(UTF8ToString(text)) ? 1 : 0; });
EM_JS(void, jsArmBack, (), { Module.netball.armBack(); });
EM_JS(void, jsLeaveBack, (), { Module.netball.leaveBack(); });
EM_JS(void, jsFirstFrame, (), { Module.netball.firstFrame(); });
EM_JS(void, jsEntryOpen, (float x, float y, float w, float h, const char* text, int maxChars), {
  Module.netball.entryOpen(x, y, w, h, UTF8ToString(text), maxChars);
});
EM_JS(void, jsEntryClose, (), { Module.netball.entryClose(); });
EM_JS(void, jsRestartForUpdate, (), { if (Module.netballRestartForUpdate) Module.netballRestartForUpdate(); });

extern "C" void netball_runtime_deps();

void frameCallback(void* self) { static_cast<WebBackend*>(self)->run(nullptr); }

}  // namespace

void WebBackend::prepare(bool headless) {
  (void)headless;
  netball_runtime_deps();
  // SDL serves here for pictures, fonts, sound and timers; the page shows the frames itself.
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) log::error(std::string("SDL start failed: ") + SDL_GetError());
}

WebBackend::WebBackend(Engine& engine, bool headless) : engine_(engine), headless_(headless) {
  gBackend = this;
  engine_.onPollInput = [this] { poll(); };
  engine_.onPresent = [this] { present(); };
  engine_.onWait = nullptr;  // the browser paces the frames
  engine_.compositor().setPolicy(webPresentation(headless_, emscripten_get_device_pixel_ratio()));
  // The moving world's canvas is made now, so the motion's first frame does not.
  if (!headless_) {
    const auto [ww, wh] = engine_.compositor().movingWorldSize();
    jsPrepareWorld(ww, wh);
  }
  DeviceServices services;
  services.vibrate = [] { jsVibrate(); };
  services.systemReducedMotion = [] { return jsReducedMotion() != 0; };
  services.keepAwake = [](bool on) { jsKeepAwake(on ? 1 : 0); };
  services.openUrl = [](const std::string& url) { jsOpenUrl(url.c_str()); };
  services.share = [](const ShareRequest& r) { jsShare(r.file.c_str(), r.subject.c_str(), r.text.c_str()); };
  services.shareLink = [](const std::string& subject, const std::string& url) { jsShareLink(subject.c_str(), url.c_str()); };
  services.copyText = [](const std::string& text) { return jsCopyText(text.c_str()) != 0; };
  services.restartForUpdate = [] { jsRestartForUpdate(); };
  if (!headless_) engine_.device().setServices(std::move(services));
}

WebBackend::~WebBackend() {
  engine_.onPollInput = nullptr;
  engine_.onPresent = nullptr;
  engine_.device().setServices({});
  if (gBackend == this) gBackend = nullptr;
}

bool WebBackend::open(std::string& error) {
  (void)error;
  return true;
}

void WebBackend::run(std::function<bool()> keepGoing) {
  if (keepGoing) {
    keepGoing_ = std::move(keepGoing);
    // Never returns: main's objects stay in place while the page runs the frames.
    emscripten_set_main_loop_arg(frameCallback, this, 0, 1);
    return;
  }
  frame(false);
}

void WebBackend::frame(bool force) {
  if (keepGoing_ && !keepGoing_()) {
    emscripten_cancel_main_loop();
    return;
  }
  // Animation frames come at the display's rate; the engine's frame rate is kept, and a frame
  // asked for at a moment (the clock reaching zero) comes on the first animation frame after it.
  double now = emscripten_get_now();
  double budget = 1000.0 / double(std::max(1, engine_.targetFrameRate()));
  bool due = force || now - lastFrameMs_ >= budget - 2.0;
  if (auto at = engine_.wakeAt(); at && engine_.clock().nowMicros() >= *at) due = true;
  if (!due) return;
  lastFrameMs_ = now;
  presentMs_ = 0;
  putPixels_ = 0;
  engine_.runFrame();
  mirrorForScreenReaders();
  if (costs_.size() >= kCostsKept) costs_.erase(costs_.begin(), costs_.begin() + kCostsKept / 2);
  costs_.push_back({float(emscripten_get_now() - now), float(presentMs_),
                    engine_.frameWasDrawn() || engine_.compositor().drewPart(), float(putPixels_),
                    engine_.compositor().worldWasScaled()});
  if (!engine_.input().backLeavesApp() && !backArmed_) {
    backArmed_ = true;
    jsArmBack();
  }
  restAfterFrame();
}

void WebBackend::restAfterFrame() {
  if (!keepGoing_) return;  // no page loop (yet): nothing to pause
  const double rest = engine_.restAllowed() ? std::min(engine_.restFor(), Engine::kLongestRest) : 0;
  const double frameMs = 1000.0 / double(std::max(1, engine_.targetFrameRate()));
  if (restTimer_) {
    emscripten_clear_timeout(restTimer_);
    restTimer_ = 0;
  }
  // The rest counts from the frame's start: what the frame took is spent of it (a slow phone's frame
  // of the guide's pulse takes most of the 1/32 s between its shades).
  const double leftMs = rest * 1000.0 - (emscripten_get_now() - lastFrameMs_);
  // A rest of up to a frame is left to the animation frames; a longer one (the guide's pulse, a new
  // shade every 1/32 s) waits on a timer, and the frame comes on the animation frame after it.
  if (!(leftMs > frameMs)) {
    if (resting_) {
      resting_ = false;
      emscripten_resume_main_loop();
    }
    return;
  }
  if (!resting_) {
    resting_ = true;
    emscripten_pause_main_loop();
  }
  restTimer_ = emscripten_set_timeout(restEnded, leftMs, this);
}

void WebBackend::restEnded(void* self) {
  auto* b = static_cast<WebBackend*>(self);
  b->restTimer_ = 0;
  b->wake();
}

void WebBackend::wake() {
  if (!resting_) return;
  resting_ = false;
  if (restTimer_) {
    emscripten_clear_timeout(restTimer_);
    restTimer_ = 0;
  }
  emscripten_resume_main_loop();
}

void WebBackend::mirrorForScreenReaders() {
  // Only a frame that changed the picture can change what the screen says; the mirror is sent only
  // when it differs from the one the page has.
  if (engine_.frameWasDrawn() || engine_.compositor().drewPart() || lastSemantics_.empty()) {
    const float W = float(engine_.screenWidth()), H = float(engine_.screenHeight());
    std::string json = "[";
    for (const SemanticNode& n : engine_.semantics()) {
      if (json.size() > 1) json += ',';
      char buf[160];
      // Fractions of the canvas from its top-left corner.
      std::snprintf(buf, sizeof buf, "{\"b\":%d,\"id\":%llu,\"x\":%.4f,\"y\":%.4f,\"w\":%.4f,\"h\":%.4f,\"t\":",
                    n.kind == SemanticNode::Kind::Button ? 1 : 0, static_cast<unsigned long long>(n.id), n.rect.x / W,
                    1 - (n.rect.y + n.rect.h) / H, n.rect.w / W, n.rect.h / H);
      json += buf;
      platform::appendJsonString(json, n.label);
      json += '}';
    }
    json += ']';
    if (json != lastSemantics_) {
      lastSemantics_ = json;
      jsSemantics(json.c_str());
    }
  }
  for (const std::string& a : engine_.takeAnnouncements()) jsAnnounce(a.c_str());
}

void WebBackend::activate(std::uint64_t id) {
  engine_.pressControl(ObjectId(id));
  wake();
}

void WebBackend::poll() {
  auto& in = engine_.input();
  float H = float(engine_.screenHeight());
  for (auto& e : pending_) {
    Vec2 px{e.x, H - e.y};
    switch (e.kind) {
      case 0: in.pushDown(0, px); break;
      case 1: in.pushMove(0, px); break;
      case 2: in.pushUp(0, px); break;
      case 3: in.pushCancel(0); break;
      case 4: in.pushBack(); break;
      case 5: in.pushKey(Key::FocusNext); break;
      case 6: in.pushKey(Key::FocusPrevious); break;
      case 7: in.pushKey(Key::Press); break;
      default: break;
    }
  }
  pending_.clear();
  followTextEntry();
}

void WebBackend::followTextEntry() {
  // A field taking text is a real <input> over the canvas while it is open, so the phone's own
  // keyboard, autocorrect and voice typing work; its value comes back whole on every change.
  const Input& in = engine_.input();
  if (in.textEntryActive() && !entryOpen_) {
    const Rect r = in.textEntryRect();
    const float top = float(engine_.screenHeight()) - (r.y + r.h);
    jsEntryOpen(r.x, top, r.w, r.h, in.entryText().c_str(), int(in.textEntryMaxChars()));
    entryOpen_ = true;
  } else if (!in.textEntryActive() && entryOpen_) {
    jsEntryClose();
    entryOpen_ = false;
  }
}

void WebBackend::pointer(int kind, float x, float y) {
  pending_.push_back({kind, x, y});
  wake();
}

void WebBackend::entryValue(const std::string& text) {
  engine_.input().pushEntryValue(text);
  wake();
}
void WebBackend::entryEnter() {
  engine_.input().pushEnter();
  wake();
}
void WebBackend::entryCancel() {
  engine_.input().pushEntryCancel();
  wake();
}
void WebBackend::focusKey(int which) {
  if (which >= 0 && which <= 2) pending_.push_back({5 + which, 0, 0});
  wake();
}

void WebBackend::back() {
  // The back gesture is the app's on every screen but the one it leaves from (the logo splash).
  if (!engine_.input().backLeavesApp()) {
    pending_.push_back({4, 0, 0});
    jsArmBack();
    wake();
  } else {
    backArmed_ = false;
    jsLeaveBack();
  }
}

const std::string& WebBackend::sceneName() const { return engine_.sceneName(); }

std::string WebBackend::text(const std::string& target) const {
  ScriptRunner names(engine_);
  std::string error;
  SceneObject* obj = names.resolve(target, error);
  auto* t = obj ? obj->getComponentInChildren<Text>() : nullptr;
  return t ? t->text() : "";
}

std::string WebBackend::locate(const std::string& target) const {
  ScriptRunner names(engine_);
  std::string error;
  SceneObject* obj = names.resolve(target, error);
  // A hidden object has no place on the screen.
  if (!obj || !obj->activeInHierarchy()) return "";
  auto r = engine_.screenRect(*obj);
  if (!r) return "";
  float top = float(engine_.screenHeight()) - (r->y + r->h);
  return std::to_string(r->x) + " " + std::to_string(top) + " " + std::to_string(r->w) + " " + std::to_string(r->h);
}

void WebBackend::key() {
  pending_.push_back({4, 0, 0});
  wake();
}

void WebBackend::shown() {
  engine_.markDirty();
  wake();
  frame(true);
}

namespace {

// Converts the pixels of a rectangle (top-left rows, whole pixels, within the picture) of an ARGB
// picture into R, G, B, A bytes for the canvas (the picture is opaque).
void toRgba(const Texture& picture, int x0, int y0, int w, int h, std::vector<std::uint32_t>& buffer) {
  const auto* format = static_cast<SDL_Surface*>(picture.surface())->format;
  const int rs = format->Rshift, gs = format->Gshift, bs = format->Bshift;
  const bool argb = rs == 16 && gs == 8 && bs == 0;
  buffer.resize(std::size_t(w) * std::size_t(h));
  std::uint32_t* out = buffer.data();
  for (int y = y0; y < y0 + h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(picture.pixels() + std::size_t(y) * std::size_t(picture.pitch())) + x0;
    if (argb) {
      int x = 0;
#ifdef __wasm_simd128__
      // Four pixels at a time: red and blue swapped, alpha set.
      const v128_t order = wasm_i8x16_make(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
      const v128_t opaque = wasm_i32x4_splat(int(0xFF000000u));
      for (; x + 4 <= w; x += 4, out += 4)
        wasm_v128_store(out, wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(row + x), order), opaque));
#endif
      for (; x < w; ++x) {
        std::uint32_t p = row[x];
        *out++ = (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | 0xFF000000u;
      }
    } else {
      for (int x = 0; x < w; ++x) {
        std::uint32_t p = row[x];
        *out++ = ((p >> rs) & 0xFFu) | (((p >> gs) & 0xFFu) << 8) | (((p >> bs) & 0xFFu) << 16) | 0xFF000000u;
      }
    }
  }
}

// Puts a rectangle (bottom-left origin) of an ARGB screen on the canvas; returns the pixels put.
double putRect(const Texture& screen, const Rect& r, std::vector<std::uint32_t>& buffer) {
  const int W = screen.width(), H = screen.height();
  // Whole pixels that cover it, in the canvas's top-left rows.
  int x0 = std::clamp(int(std::floor(r.x)), 0, W), x1 = std::clamp(int(std::ceil(r.x + r.w)), 0, W);
  int y0 = std::clamp(int(std::floor(float(H) - (r.y + r.h))), 0, H);
  int y1 = std::clamp(int(std::ceil(float(H) - r.y)), 0, H);
  int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return 0;
  toRgba(screen, x0, y0, w, h, buffer);
  jsPresent(buffer.data(), x0, y0, w, h);
  return double(w) * double(h);
}

// Puts a whole picture (the world at its own resolution) on the world's canvas.
double putWorld(const Texture& world, std::vector<std::uint32_t>& buffer) {
  toRgba(world, 0, 0, world.width(), world.height(), buffer);
  jsPresentWorld(buffer.data(), world.width(), world.height());
  return double(world.width()) * double(world.height());
}

}  // namespace

void WebBackend::present() {
  if (headless_) return;
  const double start = emscripten_get_now();
  // The scene where it changed, then the banner and notice over their part of that: no copy of
  // the whole frame for the overlays.
  auto parts = engine_.compositor().presentedParts();
  if (!parts.scene) return;
  const Rect screen{0, 0, float(parts.scene->width()), float(parts.scene->height())};
  std::vector<Rect> rects = engine_.lastRedrawn();
  if (firstFrame_) rects = {screen};  // else only what changed (none when only a cover did)
  // A world drawn at a lower resolution goes to a canvas of its own that the page scales up, and
  // only the sharp parts (the UI over it) to the screen's canvas, which shows through there.
  if (auto layer = engine_.compositor().presentedWorldLayer(); layer && !firstFrame_) {
    if (engine_.compositor().worldWasScaled()) {
      putPixels_ += putWorld(*layer->world, rgba_);
      rects = layer->sharp;
    }
    showWorldLayer(layer->sharp);
  } else if (worldLayerShown_) {
    jsWorldLayer(0, nullptr, 0);
    worldLayerShown_ = false;
  }
  for (const Rect& r : rects) putPixels_ += putRect(*parts.scene, r, rgba_);
  if (parts.overlays) {
    for (const Rect& a : parts.overlayAreas) {
      for (const Rect& r : rects)
        if (Rect m = a.meet(r); !m.empty()) putPixels_ += putRect(*parts.overlays, m, rgba_);
    }
  }
  presentPulse();
  presentDimmer();
  presentCover();
  presentMs_ = emscripten_get_now() - start;
  if (firstFrame_) {
    firstFrame_ = false;
    jsFirstFrame();
  }
}

void WebBackend::showWorldLayer(const std::vector<Rect>& holes) {
  const float H = float(engine_.screenHeight());
  std::vector<float> h;
  for (const Rect& r : holes) h.insert(h.end(), {r.x, H - (r.y + r.h), r.x + r.w, H - r.y});
  jsWorldLayer(1, h.data(), int(holes.size()));
  worldLayerShown_ = true;
}

void WebBackend::presentPulse() {
  auto pulse = engine_.compositor().presentPulse();
  if (!pulse) {
    if (pulseShown_) jsPulse(0, nullptr, 0, 0, 0, 0, 0);
    pulseShown_ = false;
    return;
  }
  const Rect& a = pulse->area;
  const int x = int(a.x), y = engine_.screenHeight() - int(a.y + a.h), w = int(a.w), h = int(a.h);
  // The pixels once, with the frame that made the layer; every other frame only its opacity.
  jsPulse(1, pulse->pixels ? pulse->pixels->data() : nullptr, x, y, w, h, pulse->opacity);
  if (pulse->pixels) putPixels_ += double(w) * double(h);
  pulseShown_ = true;
}

void WebBackend::presentDimmer() {
  auto dimmer = engine_.compositor().presentDimmer();
  std::vector<float> h;
  if (dimmer) {
    const float H = float(engine_.screenHeight());
    for (const Rect& r : dimmer->uncovered) h.insert(h.end(), {r.x, H - (r.y + r.h), r.x + r.w, H - r.y});
  }
  const Color c = dimmer ? dimmer->color : Color{0, 0, 0, 0};
  jsDimmer(dimmer ? 1 : 0, c.r, c.g, c.b, c.a, h.data(), int(h.size() / 4));
}

void WebBackend::presentCover() {
  auto cover = engine_.compositor().presentCover();
  float h[8] = {};
  int n = 0;
  if (cover) {
    const float H = float(engine_.screenHeight());
    for (const Rect& r : cover->uncovered) {
      if (n == 2) break;
      h[n * 4 + 0] = r.x, h[n * 4 + 1] = H - (r.y + r.h), h[n * 4 + 2] = r.x + r.w, h[n * 4 + 3] = H - r.y;
      ++n;
    }
  }
  const Color c = cover ? cover->color : Color{0, 0, 0, 0};
  jsCover(cover ? 1 : 0, c.r, c.g, c.b, c.a, n, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
}

}  // namespace platform

extern "C" {
EMSCRIPTEN_KEEPALIVE void netball_pointer(int kind, float x, float y) {
  if (platform::gBackend) platform::gBackend->pointer(kind, x, y);
}
EMSCRIPTEN_KEEPALIVE void netball_back() {
  if (platform::gBackend) platform::gBackend->back();
}
EMSCRIPTEN_KEEPALIVE void netball_key_back() {
  if (platform::gBackend) platform::gBackend->key();
}
// The page's text field: its whole value after every change, Enter (or the field left), Escape.
EMSCRIPTEN_KEEPALIVE void netball_entry_value(const char* text) {
  if (platform::gBackend && text) platform::gBackend->entryValue(text);
}
EMSCRIPTEN_KEEPALIVE void netball_entry_enter() {
  if (platform::gBackend) platform::gBackend->entryEnter();
}
EMSCRIPTEN_KEEPALIVE void netball_entry_cancel() {
  if (platform::gBackend) platform::gBackend->entryCancel();
}
// A control of the screen reader's mirror pressed (by its id in the mirror).
EMSCRIPTEN_KEEPALIVE void netball_activate(double id) {
  if (platform::gBackend && id >= 0) platform::gBackend->activate(std::uint64_t(id));
}
// The keyboard's focus keys: 0 Tab, 1 Shift-Tab, 2 Enter or Space.
EMSCRIPTEN_KEEPALIVE void netball_key_focus(int which) {
  if (platform::gBackend) platform::gBackend->focusKey(which);
}
EMSCRIPTEN_KEEPALIVE void netball_shown() {
  if (platform::gBackend) platform::gBackend->shown();
}
// The scene on screen, for the page and whoever drives it.
EMSCRIPTEN_KEEPALIVE const char* netball_scene() {
  return platform::gBackend ? platform::gBackend->sceneName().c_str() : "";
}
// Where a script TARGET is on the canvas ("x y w h" in pixels from the top-left; empty if none).
EMSCRIPTEN_KEEPALIVE const char* netball_locate(const char* target) {
  static std::string out;
  out = platform::gBackend ? platform::gBackend->locate(target) : "";
  return out.c_str();
}
// The text a script TARGET shows (empty if none).
EMSCRIPTEN_KEEPALIVE const char* netball_text(const char* target) {
  static std::string out;
  out = platform::gBackend ? platform::gBackend->text(target) : "";
  return out.c_str();
}
// What the last frames cost (milliseconds of the whole frame and of putting it on the canvas;
// whether anything was drawn; the pixels put on the canvas; whether the world was drawn at the
// lower resolution), for the benchmarks; `clear` forgets
// them.
EMSCRIPTEN_KEEPALIVE int netball_cost_count() { return platform::gBackend ? int(platform::gBackend->costs().size()) : 0; }
EMSCRIPTEN_KEEPALIVE float netball_cost(int i, int what) {
  const auto& c = platform::gBackend->costs().at(std::size_t(i));
  return what == 0 ? c.frameMs : what == 1 ? c.presentMs : what == 3 ? c.putPixels
                                                           : what == 4 ? (c.worldScaled ? 1.0f : 0.0f)
                                                                       : (c.drawn ? 1.0f : 0.0f);
}
EMSCRIPTEN_KEEPALIVE void netball_cost_clear() {
  if (platform::gBackend) platform::gBackend->clearCosts();
}
EMSCRIPTEN_KEEPALIVE void netball_tick() {
  if (platform::gBackend) platform::gBackend->tick();
}
// The page's storage (storage.js): 0 saving, 1 not saving for a full quota, 2 not saving for
// storage refused, missing or not answering. Shown over every screen for as long as it lasts.
EMSCRIPTEN_KEEPALIVE void netball_storage_notice(int problem) {
  if (!platform::gBackend) return;
  platform::gBackend->engine().setLastingNotice(problem == 1   ? "Not saving: the browser's storage is full"
                                                : problem == 2 ? "Not saving: the browser's storage is blocked"
                                                               : "");
  platform::gBackend->wake();
}
// The notice over the screen now (empty when none), for tests and tools.
EMSCRIPTEN_KEEPALIVE const char* netball_notice() {
  return platform::gBackend ? platform::gBackend->engine().notice().c_str() : "";
}
// A newer build waits (updates.js): the hub offers it.
EMSCRIPTEN_KEEPALIVE void netball_update_ready(int ready) {
  if (!platform::gBackend) return;
  platform::gBackend->engine().device().setUpdateReady(ready != 0);
  platform::gBackend->wake();
}
}
