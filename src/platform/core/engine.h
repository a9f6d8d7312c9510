#pragma once
// The engine context: scene objects, the frame loop, scene loading, routines, tweens, input and
// the services. One Engine exists per run (or per test); the app's static classes reach it through
// Engine::current().
//
// One frame, in this order: input (the frame's touches and keys are read, start() of components
// that came alive since the last frame runs, then the touches reach the buttons) -> fixed physics
// steps -> start() of components added meanwhile -> update() of every active behaviour ->
// per-frame routines -> tweens -> render cameras and UI -> GUI pass -> end-of-frame routines ->
// present -> pending scene load -> wait for the target frame rate.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
#include "platform/core/scene.h"
#include "platform/base/stopwatch.h"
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

// The area the rectangles cover within `bounds`, in whole pixels, as rectangles that do not
// overlap (an even-odd clip would open an overlap again).
std::vector<Rect> disjointPixelRects(const std::vector<Rect>& rects, const Rect& bounds);

// How the screens are coloured: as their scenes say (dark), or for direct sunlight (sun): every
// plain colour of the UI (grounds, texts, edges; grey-blue, not a team's or a signal's colour)
// turned over in lightness, so light text on a dark ground becomes dark text on a light ground;
// a see-through veil (a window's dimming) turns light and washes out what is behind it instead of
// darkening it; saturated colours and pictures' own colours stay as they are.
enum class Theme { Dark, Sun };
// The colour a UI element of `c` is drawn in under `theme`.
Color themedColor(const Color& c, Theme theme);
// The same for a text: a light one (white, a signal's amber) turns dark, a dark one is meant for a
// light or coloured ground and stays.
Color themedTextColor(const Color& c, Theme theme);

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
  // now; while the screen is drawn in parts (setDrawInParts: every frame's work counts), at the
  // end of the first frame that draws nothing (a fade-out's quiet end), and by the load itself
  // when none came first.
  void prefetchScene(const std::string& name);
  // The scene whose parsed file is held for its load (empty if none).
  std::string prefetchedScene() const;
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
  Renderer* renderer() { return renderer_.get(); }

  // --- frames
  void runFrame();
  // Marks the whole frame for redrawing, the presented frame's overlays included.
  void markDirty() {
    dirty_ = true;
    dirtyByOther_ = true;
    presentWhole_ = true;
  }
  // Marks the whole frame for redrawing because the world's picture changed (a camera's lens or
  // viewport): a change of the world alone, as a camera's motion is.
  void markWorldChanged() {
    dirty_ = true;
    dirtyByWorld_ = true;
  }
  // Marks the screen area of a UI object and its children (or everything, for objects that are not
  // on a canvas). Setters call it before and after a change, so both places are redrawn.
  void markChanged(const SceneObject& obj);
  // Marks what a text's change touches: from its first changed glyph on when it keeps its length
  // and width (a running clock's digits), else the whole element as markChanged does.
  void markTextChanged(const Text& text, const std::string& before);
  // Below 1: while the world is redrawn whole on consecutive frames (a moving camera), it is drawn
  // at this fraction of the screen's resolution and scaled up, with the UI over it at full
  // resolution; the first frame at rest draws it in full again. 1, the default: always in full.
  void setMovingWorldScale(float s) { movingWorldScale_ = std::clamp(s, 0.25f, 1.0f); }
  // The size in pixels the moving world is drawn at (the screen's while the scale is 1).
  std::pair<int, int> movingWorldSize() const;
  bool worldWasScaled() const { return worldScaled_; }
  // Frames that would draw the whole screen at once draw it in horizontal bands over the frames
  // to come instead, a band after another while the frame's work stays within `budgetMs` (0: one
  // band a frame), each band presented as it is drawn: the first drawing of a new screen under a
  // fade the presenter lays (the cover is presented opaque until the screen is whole) and the
  // first sharp frame after a world drawn at a lower resolution (the bands replace the scaled
  // picture). Pictures of the screen (captures) are whole at any moment. None, the default: drawn
  // at once.
  void setDrawInParts(std::optional<double> budgetMs) { partsBudgetMs_ = budgetMs; }
  bool drawingInParts() const { return !partsToDraw_.empty(); }
  bool drewPart() const { return drewPart_; }  // this frame drew a band
  // Redraw every frame in full (the foil of the benchmarks).
  void setAlwaysRedraw(bool on) { alwaysRedraw_ = on; }
  // The screens' colours (see Theme); a change redraws the whole frame.
  void setTheme(Theme t) {
    if (t == theme_) return;
    theme_ = t;
    markDirty();
  }
  Theme theme() const { return theme_; }
  // The screen area redrawn by the last frame (empty when nothing was drawn): where the presented
  // frame changed, the whole screen when the GUI pass or the banner changed. Presenters copy these.
  const std::vector<Rect>& lastRedrawn() const { return lastRedrawn_; }
  bool frameWasDrawn() const { return drewLastFrame_; }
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
  bool pressControl(ObjectId id);
  // A short message for a screen reader to say when it is free (a polite live region): what a
  // press changed. The backend takes them; at most the last 16 are kept.
  void announce(std::string text);
  std::vector<std::string> takeAnnouncements() { return std::exchange(announcements_, {}); }
  const std::string& lastAnnouncement() const { return lastAnnouncement_; }

  // The control in the keyboard's focus ring (nullptr while no ring shows), and the controls Tab
  // moves over, in reading order.
  Button* focusedControl() const { return focusedButton(); }
  std::vector<Button*> focusOrder() const { return focusableButtons(); }
  // Hit testing: the topmost active raycast target at a pixel, and the button it presses.
  Graphic* raycast(Vec2 pixel) const;
  Button* buttonAt(Vec2 pixel) const;
  // The on-screen rectangle of a UI object in pixels (bottom-left origin); empty if not a UI object.
  std::optional<Rect> screenRect(const SceneObject& obj) const;
  // The GUI pass: immediate drawing of a tinted texture over a rectangle in screen pixels (origin at
  // the top-left, as GUI coordinates are). A null texture is plain white.
  void guiSetColor(const Color& c) { guiColor_ = c; }
  const Color& guiColor() const { return guiColor_; }
  void guiDrawTexture(const Rect& topLeftRect, const Texture* texture);
  Lighting lighting;
  // A presenter that can lay a plain colour over the whole frame itself (a page's compositor) asks
  // for it: a fade is then left out of the presented frame, and `presentCover` says what to lay
  // over it and which parts stay uncovered (the banner and the notice, drawn above a fade; pixels,
  // bottom-left origin). Captures still show the cover.
  void setPresenterDrawsCovers(bool on) { presenterCovers_ = on; }
  struct Cover {
    Color color;
    std::vector<Rect> uncovered;
  };
  std::optional<Cover> presentCover();
  // The presented frame in two parts, for a presenter that copies only what changed: the scene
  // (as presentedScreen without the overlays) and, while the banner or a notice shows, a screen
  // that is right over `overlayAreas` (pixels, bottom-left origin), to be put over the scene there.
  // Cheaper than presentedScreen when much of the frame changed. Valid until the next frame.
  struct PresentParts {
    const Texture* scene = nullptr;
    const Texture* overlays = nullptr;
    std::vector<Rect> overlayAreas;
  };
  PresentParts presentedParts();
  // While the world is drawn at a lower resolution (setMovingWorldScale), and until the sharp
  // screen after it is whole again: that picture of the world (at its own resolution), and the
  // parts of the presented frame to show sharp over it (the UI, the banner and notice, and what
  // was drawn sharp since). A presenter may show the world scaled up with those parts over it,
  // and take from the frame only those parts while the world is scaled (a whole screen less to
  // put). None otherwise. Valid until the next frame.
  struct WorldLayer {
    const Texture* world = nullptr;
    std::vector<Rect> sharp;  // whole pixels, bottom-left origin, not overlapping
  };
  std::optional<WorldLayer> presentedWorldLayer() const;
  // The presenter shows the world layer whenever there is one: the screen itself is then made
  // only over its sharp parts while the world is scaled (and whole for captures).
  void setPresenterShowsWorldLayer(bool on) { presenterShowsWorldLayer_ = on; }
  // Screen capture of the finished frame (without the banner overlay): an RGB24 texture.
  std::shared_ptr<Texture> captureScreen();
  // The frame as the user sees it (with overlays), RGB24.
  std::shared_ptr<Texture> presentedFrame();
  // The same picture without a copy: the screen itself (32-bit ARGB), or the screen with the
  // overlays drawn over it in a second surface; valid until the next frame. nullptr when not drawing.
  const Texture* presentedScreen();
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
  void showNotice(std::string text, float seconds);
  // A message that stays over the screen until it is changed or cleared (an empty text), such as
  // "Not saving: the browser's storage is full" while nothing can be stored. A short notice shows
  // in its place for its seconds, then the lasting one again.
  void setLastingNotice(std::string text);
  const std::string& lastingNotice() const { return lastingNotice_; }
  // The message showing now; empty when none.
  const std::string& notice() const { return notice_; }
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
  void render();
  void deleteDestroyed();
  void applyPendingLoad();
  void collectUi(std::vector<Graphic*>& out) const;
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
  std::unique_ptr<Renderer> renderer_;
  Tweens tweens_;
  Input input_;
  SceneRegistry registry_;

  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::map<ObjectId, SceneObject*> objects_;
  std::map<ObjectId, Component*> components_;
  std::map<std::string, std::unique_ptr<Sprite>> sprites_;
  std::map<std::string, std::unique_ptr<Sprite>> sceneSprites_;
  struct PrefetchedScene;
  std::shared_ptr<PrefetchedScene> prefetched_;
  std::string prefetchWanted_;  // to be read in a frame that draws nothing
  void readPrefetch(const std::string& name);
  struct RoutineEntry {
    ObjectId owner;
    std::unique_ptr<Routine> routine;
    Routine::Resume resume;
    std::uint64_t addedFrame;
  };
  std::vector<RoutineEntry> routines_;
  std::string sceneName_;
  std::optional<std::string> pendingScene_;
  int sceneLoads_ = 0;
  bool anyDestroyed_ = false;

  float deltaTime_ = 0;
  double time_ = 0;
  std::uint64_t frame_ = 0;
  int targetFrameRate_ = 60;
  std::optional<std::int64_t> wakeAt_;
  float fixedDt_ = 0;
  std::optional<float> nextDt_;
  std::int64_t lastFrameMicros_ = -1;
  bool dirty_ = true;
  // What made the whole screen dirty this frame: the world moving (a camera), or anything else.
  bool dirtyByWorld_ = false, dirtyByOther_ = false;
  bool alwaysRedraw_ = false;
  std::vector<Rect> dirtyRects_;
  std::vector<Rect> lastRedrawn_;
  std::optional<Rect> subtreeBounds(const SceneObject& obj) const;
  // The screen area of the meshes at and below a world object, for every camera; nullopt when it
  // cannot be bounded (a camera or a sprite below it, a mesh reaching behind a camera).
  std::optional<Rect> worldBounds(const SceneObject& obj) const;
  bool drewLastFrame_ = false;
  bool quit_ = false;
  ObjectId lastId_ = 0;

  struct GuiCommand {
    Rect rect;
    Color color;
    std::uint64_t texture;
    const Texture* tex;
    friend bool operator==(const GuiCommand& a, const GuiCommand& b) {
      return a.rect == b.rect && a.color == b.color && a.texture == b.texture;
    }
  };
  std::vector<GuiCommand> gui_, lastGui_;
  Color guiColor_{1, 1, 1, 1};
  // The frame with the banner and the notice over it, kept between frames: only what changed since
  // it was made (`presentPending_`) is copied again, unless the whole of it must be.
  std::unique_ptr<Renderer> presentRenderer_;
  std::vector<Rect> presentPending_;
  bool presentWhole_ = true;
  const Renderer* presentSource_ = nullptr;
  // The scene with the GUI pass over it (made only while there is a GUI pass).
  std::unique_ptr<Renderer> guiRenderer_;
  // Draws the GUI pass over the scene: over the whole screen, or only where the scene was redrawn.
  void composeGui(bool whole);
  // The renderer holding the finished frame (without the banner).
  Renderer& frameRenderer();
  // The same with a cover the presenter lays drawn in (for pictures of what is seen).
  Renderer& seenFrame();
  bool isCover(const std::vector<GuiCommand>& gui) const;
  std::optional<Rect> bannerRect() const;
  bool presenterCovers_ = false;
  bool coverDeferred_ = false;
  Color cover_{0, 0, 0, 0}, lastCover_{0, 0, 0, 0};
  bool lastCoverDeferred_ = false;
  std::optional<Rect> noticeArea(Renderer& r);
  std::vector<Rect> overlayAreas();
  // The kept presented frame (made on first use; drawn whole again when its source changes), and
  // its overlays drawn again over the given parts of the frame.
  Renderer& keptPresentFrame(const Renderer& frame);
  void redrawOverlays(Renderer& out, const Renderer& frame, const std::vector<Rect>& areas);
  bool keptOverlaysOnly_ = false;
  std::string lastBanner_;
  std::string notice_;
  double noticeUntil_ = 0;
  bool noticeShort_ = false;  // notice_ is a short one, until noticeUntil_
  std::string lastingNotice_;
  std::string lastLoadError_;
  bool overlaysShown() const;
  void drawWorld(Renderer& out, int width, int height, float scale);
  std::unique_ptr<Renderer> worldRenderer_;
  float movingWorldScale_ = 1;
  bool prevWhole_ = false;
  bool worldScaled_ = false;
  std::optional<double> partsBudgetMs_;
  std::vector<Rect> partsToDraw_;  // bands of the screen still to draw
  bool partsUnderCover_ = false;   // a new screen's, behind a fade
  int coveredLoad_ = -1;           // the scene load whose first drawing was spread
  bool partsFinishedForPicture_ = false;  // finished for a capture: the next frame presents all
  bool drewPart_ = false;
  std::int64_t frameStartMicros_ = 0;
  std::int64_t lastBandMicros_ = 0;
  // The parts of the screen that are sharp while the world is shown scaled (see WorldLayer),
  // disjoint.
  std::vector<Rect> sharpAreas_;
  bool worldLayer_ = false;
  bool presenterShowsWorldLayer_ = false;
  bool screenPartial_ = false;  // made only over the world layer's sharp parts
  void trackWorldLayer();
  // Where the UI and the overlays may reach, as disjoint whole-pixel rectangles.
  std::vector<Rect> sharpUiAreas();
  // Draws the bands still to draw: all of them, or those the frame's budget leaves room for;
  // returns those drawn.
  std::vector<Rect> drawParts(bool all, bool startedNow);
  // The screen whole at once, for a picture of it: the bands still to draw, and the screen made
  // only over the world layer's sharp parts.
  void makeScreenWhole();
  // The cover as presented (opaque while the screen under it is drawn in parts).
  Color shownCover() const;
  void drawUi();
  void drawBanner(Renderer& r);
  void drawNotice(Renderer& r);
  void drawImageOutline(const Image& img, const Rect& r, float designScale);
  // Keyboard focus (engine_focus.cpp): the screen's active controls in reading order, the one in
  // the ring (none while hidden), the keys of the frame, and the ring's area and drawing.
  std::vector<Button*> focusableButtons() const;
  Button* focusedButton() const;
  Button* focusHolder() const;  // the same while the ring is put away (a finger came)
  void moveFocus(int step);
  void processKeys();
  std::optional<Rect> focusRingArea() const;
  void drawFocusRing(Renderer& r);
  Theme theme_ = Theme::Dark;
  std::vector<std::string> announcements_;
  std::string lastAnnouncement_;
  bool pressThroughTouch(Button& b);
  ObjectId focused_ = 0;
  bool focusShown_ = false;
  // Event system: the button a finger went down on.
  std::map<int, ObjectId> pressedButton_;
};

}  // namespace platform
