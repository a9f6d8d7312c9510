#include "platform/core/engine.h"

#include <algorithm>
#include <ctime>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/io/files.h"
#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/rendering/renderer.h"

namespace platform {
namespace {
Engine* gCurrent = nullptr;
std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the quit signal is stored from a signal handler");
}  // namespace

void Engine::requestQuitFromSignal(int signo) noexcept { gQuitSignal.store(signo == 0 ? -1 : signo); }
int Engine::quitSignal() noexcept { return gQuitSignal.load(); }
void Engine::clearQuitSignal() noexcept { gQuitSignal.store(0); }

// --- design space

float DesignSpace::scale() const { return std::min(float(screenW) / kWidth, float(screenH) / kHeight); }
Vec2 DesignSpace::offset() const {
  float s = scale();
  return {(float(screenW) - kWidth * s) * 0.5f, (float(screenH) - kHeight * s) * 0.5f};
}
Vec2 DesignSpace::designToPixel(Vec2 d) const { return offset() + d * scale(); }
Vec2 DesignSpace::pixelToDesign(Vec2 px) const { return (px - offset()) / scale(); }
float DesignSpace::density() const {
  // A phone is about 360 density-independent units wide; very wide screens are held to 640 high.
  return std::max(1.0f, std::min(float(screenW) / 360.0f, float(screenH) / 640.0f));
}

std::unique_ptr<Behaviour> SceneRegistry::create(const std::string& className) const {
  auto it = factories_.find(className);
  if (it == factories_.end()) return nullptr;
  auto b = it->second();
  b->setClassName(className);
  return b;
}

// --- engine

Engine::Engine(EngineConfig config)
    : config_(std::move(config)), compositor_(*this), tweens_(*this), routines_(*this), prefetch_(config_.assetDir / "scenes"), dispatch_(*this), overlays_(*this) {
  design_.screenW = config_.screenWidth;
  design_.screenH = config_.screenHeight;
  if (config_.virtualTime) {
    auto vc = std::make_unique<VirtualClock>();
    virtualClock_ = vc.get();
    clock_ = std::move(vc);
  } else {
    clock_ = std::make_unique<SteadyClock>();
  }
  std::error_code ec;
  std::filesystem::create_directories(config_.dataDir, ec);
  if (ec) log::error("cannot create the data directory " + config_.dataDir.string() + ": " + ec.message());
  // Temporaries of writes that a kill cut short (preferences, capture, any file written there).
  if (int swept = sweepStaleTemporaries(config_.dataDir); swept > 0)
    log::info("removed " + std::to_string(swept) + " temporary file(s) left by an interrupted write in " +
              config_.dataDir.string());
  if (config_.cacheDir.empty()) config_.cacheDir = config_.dataDir / "cache";
  device_ = std::make_unique<Device>(config_.deviceMode, config_.dataDir.string(), config_.cacheDir.string(),
                                     config_.seed);
  device_->setScreenSize(config_.screenWidth, config_.screenHeight);
  device_->setRecording(config_.recordEvents);
  audio_ = std::make_unique<AudioDevice>();
  audio_->setAssetRoot(config_.assetDir.string());
  audio_->setRecording(config_.recordEvents);
  if (config_.openAudio) audio_->openOnDemand();
  prefs_ = std::make_unique<PrefStore>(config_.dataDir / "prefs.json", config_.prefTextKeys);
  ads_ = std::make_unique<AdSdk>(*this);
  physics_ = std::make_unique<PhysicsWorld>();
  if (config_.render)
    compositor_.setRenderer(std::make_unique<Renderer>(config_.screenWidth, config_.screenHeight, config_.fontDir));
  input_.setPlatform(config_.platform);
  gCurrent = this;
}

Engine::~Engine() {
  // Objects go first, while the services they use still exist.
  for (auto& r : roots_) r->markDestroyed();
  routines_.clear();
  roots_.clear();
  sprites_.clear();
  sceneSprites_.clear();
  if (gCurrent == this) gCurrent = nullptr;
}

Engine& Engine::current() {
  if (!gCurrent) throw std::logic_error("no engine is running");
  return *gCurrent;
}
Engine* Engine::currentOrNull() { return gCurrent; }

void Engine::setFixedDeltaTime(float dt) { fixedDt_ = dt; }

SceneObject* Engine::createObject(const std::string& name) {
  // An empty object draws nothing: the frame is redrawn when it gets something that may draw.
  roots_.push_back(std::make_unique<SceneObject>(*this, name));
  treeChanged();
  return roots_.back().get();
}

void Engine::destroy(SceneObject* obj) {
  if (!obj || obj->destroyed()) return;
  obj->markDestroyed();
  treeChanged();
  anyDestroyed_ = true;
  markDirty();
}
void Engine::destroy(Component* c) {
  if (!c || c->destroyed_) return;
  c->destroyed_ = true;
  treeChanged();
  anyDestroyed_ = true;
  markDirty();
}

void Engine::dontDestroyOnLoad(SceneObject* obj) {
  if (!obj) return;
  SceneObject* root = obj;
  while (root->parent()) root = root->parent();
  root->keepOnLoad_ = true;
}

SceneObject* Engine::find(std::string_view name) const {
  for (auto& r : roots_)
    if (r->activeInHierarchy() && r->name() == name) return r.get();
  std::function<SceneObject*(const SceneObject&)> walk = [&](const SceneObject& o) -> SceneObject* {
    for (auto& c : o.children()) {
      if (!c->activeInHierarchy()) continue;
      if (c->name() == name) return c.get();
      if (auto* d = walk(*c)) return d;
    }
    return nullptr;
  };
  for (auto& r : roots_)
    if (r->activeInHierarchy())
      if (auto* d = walk(*r)) return d;
  return nullptr;
}

void Engine::forEachComponent(const std::function<void(Component&)>& f) const {
  std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
    if (o.destroyed()) return;
    for (auto& c : o.components())
      if (!c->destroyed()) f(*c);
    for (auto& ch : o.children()) walk(*ch);
  };
  for (auto& r : roots_) walk(*r);
}

SceneObject* Engine::objectById(ObjectId id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}
Component* Engine::componentById(ObjectId id) const {
  auto it = components_.find(id);
  return it == components_.end() ? nullptr : it->second;
}
void Engine::registerComponent(Component* c) {
  components_[c->id()] = c;
  treeChanged();
  // Scripts draw only through the GUI pass (compared on its own) and sound draws nothing.
  if (!dynamic_cast<Behaviour*>(c) && !dynamic_cast<AudioSource*>(c)) markDirty();
}
void Engine::unregisterComponent(Component* c) {
  components_.erase(c->id());
  treeChanged();
}
void Engine::registerObject(SceneObject* o) {
  objects_[o->id()] = o;
  treeChanged();
}
void Engine::unregisterObject(SceneObject* o) {
  objects_.erase(o->id());
  treeChanged();
  tweens_.removeFor(o->id());
}

Behaviour* Engine::behaviourWithHandler(SceneObject* obj, const std::string& name) const {
  if (!obj) return nullptr;
  for (auto& c : obj->components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (b && !b->destroyed() && b->hasHandler(name)) return b;
  }
  return nullptr;
}

Behaviour* Engine::findBehaviour(const std::string& className) const {
  Behaviour* found = nullptr;
  forEachComponent([&](Component& c) {
    auto* b = dynamic_cast<Behaviour*>(&c);
    if (!found && b && b->className() == className) found = b;
  });
  return found;
}

void Engine::loadScene(const std::string& name) { pendingScene_ = name; }

Routine* Engine::startRoutine(SceneObject& owner, std::unique_ptr<Routine> routine) {
  return routines_.start(owner, std::move(routine), frame_);
}

std::size_t Engine::routineCount() const { return routines_.count(); }

void Engine::runRoutines(Routine::Resume kind) { routines_.run(kind, frame_); }

namespace {
void collectLive(const SceneObject& o, std::vector<Component*>& out) {
  if (o.destroyed() || !o.activeSelf()) return;
  for (auto& c : o.components())
    if (!c->destroyed()) out.push_back(c.get());
  for (auto& ch : o.children()) collectLive(*ch, out);
}
}  // namespace

std::shared_ptr<const std::vector<Component*>> Engine::liveComponentsSnapshot() const {
  if (snapshot_ && snapshotVersion_ == treeVersion_) return snapshot_;
  auto out = std::make_shared<std::vector<Component*>>();
  for (auto& r : roots_) collectLive(*r, *out);
  snapshot_ = std::move(out);
  snapshotVersion_ = treeVersion_;
  return snapshot_;
}

// A component of a snapshot taken at tree version `version` is still on an active object when the
// tree has not changed since; otherwise its object is asked.
bool Engine::stillLive(const Component& c, std::uint64_t version) const {
  return version == treeVersion_ || c.object().activeInHierarchy();
}

void Engine::runStarts() {
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  for (Component* c : *live) {
    if (c->destroyed_ || c->started_ || !stillLive(*c, version)) continue;
    if (!c->awoken_) {
      // Added at run time: it comes alive just before its first frame.
      c->awoken_ = true;
      c->awake();
      if (c->destroyed_) continue;
    }
    c->started_ = true;
    c->start();
  }
}

void Engine::runUpdates() {
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  for (Component* c : *live) {
    if (c->destroyed_ || !c->started_ || !stillLive(*c, version)) continue;
    c->update();
  }
}

void Engine::processInput() {
  input_.beginFrame();
  // Components that came alive since the last frame (a scene just loaded) start before any touch
  // reaches them: a screen's start sets up what its buttons act on (hides its windows, loads its
  // values), so a touch in a scene's first frame meets the screen as it is meant to be seen.
  runStarts();
  dispatch_.dispatch();
}

void Engine::wakeWithin(std::int64_t micros) {
  std::int64_t at = clock_->nowMicros() + std::max<std::int64_t>(micros, 0);
  if (!wakeAt_ || at < *wakeAt_) wakeAt_ = at;
}

void Engine::runFrame() {
  wakeAt_.reset();
  // Frame time.
  if (virtualClock_) {
    float dt = nextDt_ ? *nextDt_ : (fixedDt_ > 0 ? fixedDt_ : 1.0f / float(std::max(1, targetFrameRate_)));
    nextDt_.reset();
    virtualClock_->advance(std::llround(double(dt) * 1e6));
    deltaTime_ = dt;
  } else {
    std::int64_t now = clock_->nowMicros();
    // A stall (a debugger, a slow device) counts as a third of a second at most; a rest the last
    // frame asked for counts in full, so what counts time on screens that rest keeps its pace.
    const double longest = 1.0 / 3.0 + (restAllowed_ && std::isfinite(restFor_) ? restFor_ : 0.0);
    if (lastFrameMicros_ < 0) deltaTime_ = 1.0f / float(std::max(1, targetFrameRate_));
    else deltaTime_ = float(std::min(double(now - lastFrameMicros_) / 1e6, longest));
    lastFrameMicros_ = now;
  }
  time_ += deltaTime_;
  ++frame_;
  // The frame's own work is timed from here (a virtual clock stands still within a frame).
  compositor_.beginFrame(clock_->nowMicros());
  frameBegun_ = std::clock();  // CPU time (the process's), for the idle work after the frame
  overlays_.beginFrame(time_);

  if (onPollInput) onPollInput();
  processInput();
  physics_->stepFrame(deltaTime_);
  runStarts();
  runUpdates();
  runRoutines(Routine::Resume::NextFrame);
  tweens_.update(deltaTime_);

  // The GUI pass is recorded first; the frame is redrawn when anything changed.
  compositor_.beginGui();
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  for (Component* c : *live)
    if (!c->destroyed_ && c->started_ && stillLive(*c, version)) c->onGUI();
  compositor_.drawFrame();

  runRoutines(Routine::Resume::EndOfFrame);
  const bool drewNothing = compositor_.lastRedrawn().empty();
  compositor_.presentFrame();
  const bool destroyed = anyDestroyed_;
  if (anyDestroyed_) deleteDestroyed();
  prefetch_.frameEnded(drewNothing);
  if (!destroyed) compositor_.idleWork(drewNothing, frameBegun_);
  applyPendingLoad();
  restFor_ = computeRest();
  if (onWait && !virtualClock_) onWait();
}

void Engine::deleteDestroyed() {
  anyDestroyed_ = false;
  compositor_.forgetWarmItems();  // some of them may go now
  std::function<void(SceneObject&)> sweep = [&](SceneObject& o) {
    std::erase_if(o.components_, [&](const std::unique_ptr<Component>& c) {
      if (!c->destroyed_) return false;
      unregisterComponent(c.get());
      return true;
    });
    std::erase_if(o.children_, [](const std::unique_ptr<SceneObject>& c) { return c->destroyed(); });
    for (auto& ch : o.children_) sweep(*ch);
  };
  std::erase_if(roots_, [](const std::unique_ptr<SceneObject>& r) { return r->destroyed(); });
  for (auto& r : roots_) sweep(*r);
  routines_.dropOrphans();
  markDirty();
}

// --- the UI on screen: drawing order, rectangles, hit tests

void Engine::collectUi(std::vector<Graphic*>& out) const {
  std::vector<std::pair<int, SceneObject*>> canvases;
  for (auto& r : roots_)
    if (auto* c = r->getComponent<Canvas>(); c && r->activeInHierarchy()) canvases.emplace_back(c->sortOrder, r.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
    if (!o.activeSelf() || o.destroyed()) return;
    for (auto& c : o.components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !c->destroyed()) out.push_back(g);
    for (auto& ch : o.children()) walk(*ch);
  };
  for (auto& [order, root] : canvases) walk(*root);
}

std::optional<Rect> Engine::screenRect(const SceneObject& obj) const {
  // Compose positions and scales up to the canvas root.
  Vec2 pos{0, 0};
  Vec2 scale{1, 1};
  std::vector<const SceneObject*> chain;
  for (const SceneObject* o = &obj; o; o = o->parent()) chain.push_back(o);
  const SceneObject* root = chain.back();
  if (!root->getComponent<Canvas>()) return std::nullopt;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const SceneObject* o = *it;
    if (o == root) continue;
    pos += scale * Vec2(o->localPosition().x, o->localPosition().y);
    scale *= Vec2(o->localScale().x, o->localScale().y);
  }
  Vec2 size = obj.size() * glm::abs(scale);
  Vec2 centre = pos + Vec2(DesignSpace::kWidth, DesignSpace::kHeight) * 0.5f;
  Vec2 px = design_.designToPixel(centre - size * 0.5f);
  float s = design_.scale();
  return Rect{px.x, px.y, size.x * s, size.y * s};
}

}  // namespace platform
