#pragma once
// The engine context: scene objects, the frame loop, scene loading, routines, tweens and the
// services; it owns the parts with a job of their own (the compositor, input dispatch, the
// overlays) and forwards to them what the app asks. One Engine exists per run (or per test); the
// app's static classes reach it through Engine::current().
//
// One frame, in this order: input (the frame's touches and keys are read, start() of components
// that came alive since the last frame runs, then the touches reach the buttons) -> fixed physics
// steps -> start() of components added meanwhile -> update() of every active behaviour ->
// per-frame routines -> tweens -> render cameras and UI -> GUI pass -> end-of-frame routines ->
// present -> pending scene load -> wait for the target frame rate.
#include <algorithm>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/compositor.h"
#include "platform/core/input_dispatch.h"
#include "platform/core/overlays.h"
#include "platform/core/theme.h"
#include "platform/core/ads.h"
#include "platform/core/audio_source.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/core/input.h"
#include "platform/services/physics.h"
#include "platform/core/rigid_body.h"
#include "platform/io/prefs.h"
#include "platform/core/render.h"
#include "platform/core/routine.h"
#include "platform/core/routines.h"
#include "platform/core/scene.h"
#include "platform/base/stopwatch.h"
#include "platform/core/scene_prefetch.h"
#include "platform/rendering/texture.h"
#include "platform/core/tween.h"
#include "platform/core/ui.h"

#ifndef NETBALL_FONT_DIR
#define NETBALL_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace platform {

class Renderer;
class Camera;

// The design canvas: 720 x 1280 units fitted into the screen and centred.
struct DesignSpace {
  static constexpr float kWidth = 720;
  static constexpr float kHeight = 1280;
  int screenW = 1080, screenH = 2340;
  float scale() const;                      // pixels per design unit
  Vec2 offset() const;                      // pixel position of the design area's bottom-left
  Vec2 designToPixel(Vec2 design) const;    // bottom-left origin both
  Vec2 pixelToDesign(Vec2 px) const;
  float density() const;                    // pixels per density-independent unit
};

struct EngineConfig {
  int screenWidth = 1080;
  int screenHeight = 2340;
  std::string platform = "android";
  std::filesystem::path assetDir;   // holds scenes/, sound/, images/, sprites.json, settings.json
  std::filesystem::path dataDir;    // persistent data (prefs.json, ss.png)
  std::filesystem::path cacheDir;
  Device::Mode deviceMode = Device::Mode::Headless;
  bool render = true;               // false: nothing is drawn (fast unit tests)
  bool openAudio = true;
  bool virtualTime = false;         // frames advance a virtual clock (fixed frame time, tests)
  bool recordEvents = false;        // keep every sound and device call for tests to read back
  unsigned seed = 12345;
  std::filesystem::path fontDir = NETBALL_FONT_DIR;
  std::set<std::string> prefTextKeys;  // the preferences that hold texts (the rest hold integers)
};

class SceneRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Behaviour>()>;
  template <class T>
  void add(const std::string& className) {
    factories_[className] = [] { return std::make_unique<T>(); };
  }
  void add(const std::string& className, Factory f) { factories_[className] = std::move(f); }
  std::unique_ptr<Behaviour> create(const std::string& className) const;
  bool has(const std::string& className) const { return factories_.count(className) != 0; }

 private:
  std::map<std::string, Factory> factories_;
};

// What a screen reader is told of the screen: its active controls (named by their label and what
// they do) and its read-only texts, in reading order; positions in screen pixels (bottom-left).
struct SemanticNode {
  enum class Kind { Button, Text } kind = Kind::Text;
  std::string label;
  Rect rect;
  ObjectId id = 0;  // a button's, for pressControl()
  bool operator==(const SemanticNode& o) const {
    return kind == o.kind && label == o.label && id == o.id && rect.x == o.rect.x && rect.y == o.rect.y &&
           rect.w == o.rect.w && rect.h == o.rect.h;
  }
};

class Engine {
 public:
  explicit Engine(EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static Engine* currentOrNull();

  const EngineConfig& config() const { return config_; }
  const DesignSpace& design() const { return design_; }
  int screenWidth() const { return config_.screenWidth; }
  int screenHeight() const { return config_.screenHeight; }

  // --- objects
  SceneObject* createObject(const std::string& name);  // a new root in the current scene
  void destroy(SceneObject* obj);                        // marked now, deleted at a safe point
  void destroy(Component* c);
  void dontDestroyOnLoad(SceneObject* obj);
  // First active object of that name anywhere, roots first then depth-first.
  SceneObject* find(std::string_view name) const;
  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
  template <class T>
  T* findComponent() const {
    T* found = nullptr;
    forEachComponent([&](Component& c) {
      if (!found) found = dynamic_cast<T*>(&c);
    });
    return found;
  }
  template <class T>
  std::vector<T*> findComponents() const {
    std::vector<T*> out;
    forEachComponent([&](Component& c) {
      if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
    });
    return out;
  }
  void forEachComponent(const std::function<void(Component&)>& f) const;  // live components
  SceneObject* objectById(ObjectId id) const;
  Component* componentById(ObjectId id) const;
  // The behaviour on `obj` that has a handler named `name`.
  Behaviour* behaviourWithHandler(SceneObject* obj, const std::string& name) const;
  Behaviour* findBehaviour(const std::string& className) const;

  // --- scenes
  SceneRegistry& registry() { return registry_; }
  // Requests a load at the end of this frame (the last request of a frame wins).
  void loadScene(const std::string& name);
  // Loads at once; on error keeps the current scene and returns false with the message.
  bool loadSceneNow(const std::string& name, std::string* error = nullptr);
  // Reads and parses a scene's file ahead of a load of it that is coming (a transition asks while
  // the screen fades out): the load then takes the parsed document if the file is unchanged, and
  // its frame does less. A file that cannot be read or parsed is left to the load to report. Read
  // now; while the screen is drawn in parts (PresentationPolicy: every frame's work counts), at the
  // end of the first frame that draws nothing (a fade-out's quiet end), and by the load itself
  // when none came first.
  void prefetchScene(const std::string& name);
  // The scene whose parsed file is held for its load (empty if none).
  std::string prefetchedScene() const;
  // Starts decoding the next picture the prefetched scene shows (on a worker, one at a time), so
  // the frame that builds it does not wait for them. Each frame of a fade out.
  void warmPrefetchedPictures();
  const std::string& sceneName() const { return sceneName_; }
  int sceneLoads() const { return sceneLoads_; }
  Sprite* sprite(const std::string& name);  // from assets/sprites.json or the scene; nullptr if none
  std::filesystem::path assetPath(const std::string& relative) const { return config_.assetDir / relative; }

  // --- time
  float deltaTime() const { return deltaTime_; }
  double time() const { return time_; }
  std::uint64_t frameCount() const { return frame_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  // Asks for the next frame at the latest `micros` from now: in real-time runs the wait for the
  // frame rate is cut short, for a moment that must not wait for a whole frame (a clock reaching
  // zero). Requests hold for the frame that makes them; the earliest wins.
  void wakeWithin(std::int64_t micros);
  // The earliest such moment on the engine's clock, if one was asked for this frame.
  std::optional<std::int64_t> wakeAt() const { return wakeAt_; }
  int targetFrameRate() const { return targetFrameRate_; }
  // --- rest between frames (engine_rest.cpp)
  // Seconds on the engine's clock, from the end of the last frame, until something can change what
  // the screen shows: 0 while anything moves (a tween, a routine, a fade, physics, a controller
  // that runs every frame, a part of the screen still to draw); the next due moment otherwise (a
  // wakeWithin, a notice's end, a controller's nextFrameIn), at most kLongestRest. Input wakes a
  // resting loop before that. A real-time loop sleeps this long instead of running frames that
  // draw nothing; runs on the virtual clock step as they always do.
  static constexpr double kLongestRest = 1.0;
  double restFor() const { return restFor_; }
  // False while something drives the frames itself and counts on every one (the script runner).
  void setRestAllowed(bool on) { restAllowed_ = on; }
  bool restAllowed() const { return restAllowed_; }
  const Clock& clock() const { return *clock_; }
  // Fixed frame time on the virtual clock (headless --fixed-dt and tests); 0 = real time.
  void setFixedDeltaTime(float dt);
  float fixedDeltaTime() const { return fixedDt_; }
  // Frame time for the next frame only (tests and the monkey), on the virtual clock.
  void setNextDeltaTime(float dt) { nextDt_ = dt; }

  // --- routines and tweens
  Routine* startRoutine(SceneObject& owner, std::unique_ptr<Routine> routine);
  std::size_t routineCount() const;
  Tweens& tweens() { return tweens_; }

  // --- input, services
  Input& input() { return input_; }
  Device& device() { return *device_; }
  AudioDevice& audio() { return *audio_; }
  PrefStore& prefs() { return *prefs_; }
  AdSdk& ads() { return *ads_; }
  PhysicsWorld& physics() { return *physics_; }
  Renderer* renderer() { return compositor_.renderer(); }

  // --- frames
  void runFrame();
  // Marks the whole frame for redrawing, the presented frame's overlays included.
  void markDirty() { compositor_.markDirty(); }
  // Marks the whole frame for redrawing because the world's picture changed (a camera's lens or
  // viewport): a change of the world alone, as a camera's motion is.
  void markWorldChanged() { compositor_.markWorldChanged(); }
  // Marks the screen area of a UI object and its children (or everything, for objects that are not
  // on a canvas). Setters call it before and after a change, so both places are redrawn.
  void markChanged(const SceneObject& obj) { compositor_.markChanged(obj); }
  // A UI element's colour changed (Graphic::setColor): see Compositor::markTinted.
  void markTinted(const Graphic& g, const Color& before) { compositor_.markTinted(g, before); }
  // Marks what a text's change touches: from its first changed glyph on when it keeps its length
  // and width (a running clock's digits), else the whole element as markChanged does.
  void markTextChanged(const Text& text, const std::string& before) { compositor_.markTextChanged(text, before); }
  // An object made active (SceneObject::setActive): see Compositor::markShown.
  void markShown(const SceneObject& obj, std::size_t visibleMarksBefore) { compositor_.markShown(obj, visibleMarksBefore); }
  std::size_t visibleMarks() const { return compositor_.visibleMarks(); }
  // The screen drawn in bands over the frames to come (see PresentationPolicy) has bands left.
  bool drawingInParts() const { return compositor_.drawingInParts(); }
  // Redraw every frame in full (the foil of the benchmarks).
  void setAlwaysRedraw(bool on) { compositor_.setAlwaysRedraw(on); }
  // The screens' colours (see Theme); a change redraws the whole frame.
  void setTheme(Theme t) { compositor_.setTheme(t); }
  Theme theme() const { return compositor_.theme(); }
  // The screen area redrawn by the last frame (empty when nothing was drawn): where the presented
  // frame changed, the whole screen when the GUI pass or the banner changed. Presenters copy these.
  const std::vector<Rect>& lastRedrawn() const { return compositor_.lastRedrawn(); }
  bool frameWasDrawn() const { return compositor_.frameWasDrawn(); }
  // The parts with a job of their own.
  Compositor& compositor() { return compositor_; }
  const Compositor& compositor() const { return compositor_; }
  InputDispatch& inputDispatch() { return dispatch_; }
  const InputDispatch& inputDispatch() const { return dispatch_; }
  Overlays& overlays() { return overlays_; }
  // Hooks around presenting (the SDL backend shows the frame in its window).
  std::function<void()> onPollInput;  // the backend turns its events into input here
  std::function<void()> onPresent;
  std::function<void()> onWait;  // waits for the target frame rate (real time only)
  // --- accessibility (semantics.cpp)
  // The screen as a screen reader is told it (see SemanticNode). A control is named by
  // `accessibleName` when that gives a name (the app knows what its buttons mean), else by the
  // texts it shows, else by its object's name.
  std::vector<SemanticNode> semantics() const;
  std::function<std::string(const SceneObject& control)> accessibleName;
  // Presses a control through the same path as a finger (a touch down and up at its centre); false
  // when no active, reachable control has that id.
  bool pressControl(ObjectId id) { return dispatch_.pressControl(id); }
  // A short message for a screen reader to say when it is free (a polite live region): what a
  // press changed. The backend takes them; at most the last 16 are kept.
  void announce(std::string text);
  std::vector<std::string> takeAnnouncements() { return std::exchange(announcements_, {}); }
  const std::string& lastAnnouncement() const { return lastAnnouncement_; }

  // The control in the keyboard's focus ring (nullptr while no ring shows), and the controls Tab
  // moves over, in reading order.
  Button* focusedControl() const { return dispatch_.focusedButton(); }
  std::vector<Button*> focusOrder() const { return dispatch_.focusableButtons(); }
  // Hit testing: the topmost active raycast target at a pixel, and the button it presses.
  Graphic* raycast(Vec2 pixel) const { return dispatch_.raycast(pixel); }
  Button* buttonAt(Vec2 pixel) const { return dispatch_.buttonAt(pixel); }
  // The UI's graphics in drawing order: canvases by sort order, each depth-first (active objects).
  void collectUi(std::vector<Graphic*>& out) const;
  // The on-screen rectangle of a UI object in pixels (bottom-left origin); empty if not a UI object.
  std::optional<Rect> screenRect(const SceneObject& obj) const;
  // The GUI pass: immediate drawing of a tinted texture over a rectangle in screen pixels (origin at
  // the top-left, as GUI coordinates are). A null texture is plain white.
  void guiSetColor(const Color& c) { compositor_.guiSetColor(c); }
  const Color& guiColor() const { return compositor_.guiColor(); }
  void guiDrawTexture(const Rect& topLeftRect, const Texture* texture) { compositor_.guiDrawTexture(topLeftRect, texture); }
  Lighting lighting;
  // Screen capture of the finished frame (without the banner overlay): an RGB24 texture.
  std::shared_ptr<Texture> captureScreen() { return compositor_.captureScreen(); }
  // The frame as the user sees it (with overlays), RGB24.
  std::shared_ptr<Texture> presentedFrame() { return compositor_.presentedFrame(); }
  // The same picture without a copy: the screen itself (32-bit ARGB), or the screen with the
  // overlays drawn over it in a second surface; valid until the next frame. nullptr when not drawing.
  const Texture* presentedScreen() { return compositor_.presentedScreen(); }
  bool quitRequested() const { return quit_ || quitSignal() != 0; }
  void requestQuit() { quit_ = true; }
  // SIGINT and SIGTERM: safe to call from a signal handler (one store to a lock-free atomic). Every
  // loop that asks quitRequested() of any engine then ends.
  static void requestQuitFromSignal(int signo) noexcept;
  // The signal that asked to quit, 0 when none did.
  static int quitSignal() noexcept;
  static void clearQuitSignal() noexcept;

  // A short message over the screen for `seconds` of app time, drawn above everything (the banner
  // included) but not part of captureScreen(). A new one replaces the old.
  void showNotice(std::string text, float seconds) { overlays_.showNotice(std::move(text), seconds); }
  // A message that stays over the screen until it is changed or cleared (an empty text), such as
  // "Not saving: the browser's storage is full" while nothing can be stored. A short notice shows
  // in its place for its seconds, then the lasting one again.
  void setLastingNotice(std::string text) { overlays_.setLastingNotice(std::move(text)); }
  const std::string& lastingNotice() const { return overlays_.lastingNotice(); }
  // The message showing now; empty when none.
  const std::string& notice() const { return overlays_.notice(); }
  // The last load that failed: the scene's name and the reason (kept for the log and for tests).
  const std::string& lastLoadError() const { return lastLoadError_; }

  // Called by SceneObject and Component bookkeeping.
  ObjectId nextId() { return ++lastId_; }
  void registerComponent(Component* c);
  void unregisterComponent(Component* c);
  void registerObject(SceneObject* o);
  void unregisterObject(SceneObject* o);
  // The object tree changed in a way that changes the list of live components.
  void treeChanged() { ++treeVersion_; }

 private:
  friend class SceneLoader;
  void processInput();
  void runStarts();
  void runUpdates();
  void runRoutines(Routine::Resume kind);
  void deleteDestroyed();
  void applyPendingLoad();
  // The live components in tree order (active objects only), rebuilt only after the tree changed:
  // objects or components created or deleted, a child added, an object (de)activated. Callers hold
  // the returned list while they run components, so a rebuild meanwhile does not disturb them.
  std::shared_ptr<const std::vector<Component*>> liveComponentsSnapshot() const;
  bool stillLive(const Component& c, std::uint64_t version) const;

  std::uint64_t treeVersion_ = 0;
  mutable std::uint64_t snapshotVersion_ = ~std::uint64_t(0);
  mutable std::shared_ptr<const std::vector<Component*>> snapshot_;
  EngineConfig config_;
  DesignSpace design_;
  std::unique_ptr<Clock> clock_;
  VirtualClock* virtualClock_ = nullptr;
  std::unique_ptr<Device> device_;
  std::unique_ptr<AudioDevice> audio_;
  std::unique_ptr<PrefStore> prefs_;
  std::unique_ptr<AdSdk> ads_;
  std::unique_ptr<PhysicsWorld> physics_;
  // The screen's renderer and the surfaces made from it; goes before the services it draws with.
  Compositor compositor_;
  Tweens tweens_;
  Routines routines_;
  Input input_;
  SceneRegistry registry_;

  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::map<ObjectId, SceneObject*> objects_;
  std::map<ObjectId, Component*> components_;
  std::map<std::string, std::unique_ptr<Sprite>> sprites_;
  std::map<std::string, std::unique_ptr<Sprite>> sceneSprites_;
  ScenePrefetch prefetch_;
  std::string sceneName_;
  std::optional<std::string> pendingScene_;
  int sceneLoads_ = 0;
  bool anyDestroyed_ = false;

  float deltaTime_ = 0;
  double time_ = 0;
  std::uint64_t frame_ = 0;
  int targetFrameRate_ = 60;
  std::optional<std::int64_t> wakeAt_;
  double restFor_ = 0;
  bool restAllowed_ = true;
  // What the frame just run leaves to be done, as restFor() says it.
  double computeRest() const;
  float fixedDt_ = 0;
  std::optional<float> nextDt_;
  std::int64_t lastFrameMicros_ = -1;
  bool quit_ = false;
  ObjectId lastId_ = 0;

  std::string lastLoadError_;
  std::vector<std::string> announcements_;
  std::string lastAnnouncement_;
  InputDispatch dispatch_;
  Overlays overlays_;
  std::clock_t frameBegun_ = 0;
};

}  // namespace platform
