#include "navigation/select.h"

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "scoreboard/main.h"
#include "scoreboard/match_history.h"
#include "settings/global_status.h"
#include "util/app_settings.h"
#include "util/util.h"

namespace app {

namespace {
constexpr platform::Color kBlack{0, 0, 0, 1};
// The resume line under each mode's button, by scoring mode.
constexpr const char* kResumeNames[3] = {"ResumeNormal", "ResumeSimple", "ResumeFast5"};

void fadeTo(const std::string& scene) {
  if (FadeManager* f = FadeManager::Instance()) f->LoadLevel(scene, 0.3f, kBlack);
}
}  // namespace

Select::Select() {
  ref("objResume", objResume);
  handle("Push", &Select::Push);
  handle("Next", &Select::Next);
  ref("objUpdateReady", objUpdateReady);
  ref("objHint", objHint);
}

void Select::start() {
  Util::bannerViewBottom(false);
  GlobalStatus::loadData();
  Sound::LoadSE("se_end", "se01");
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ng", "se21");
  flgEnd = false;
  updateShown_ = false;
  showUpdateLine();
  ShowResumeLines();
}

void Select::ShowResumeLines() {
  MatchHistory& history = MatchHistory::of(engine().device().persistentDataPath());
  history.refresh();
  const std::int64_t now = MatchHistory::wallNowMs();
  for (int mode = 0; mode < 3; ++mode) {
    resumeIds[std::size_t(mode)].clear();
    platform::SceneObject* line = objResume[std::size_t(mode)];
    if (!line) continue;
    // The mode's latest match, while it is unfinished and has a change.
    const MatchRecord* r = history.latest(mode);
    const bool show = r && !r->finished && !r->match.history.empty();
    line->setActive(show);
    if (!show) continue;
    resumeIds[std::size_t(mode)] = r->id;
    if (auto* text = line->getComponentInChildren<platform::Text>()) text->setText(Main::ResumeText(*r, now, engine().clock().nowMicros()));
  }
  FollowResumeClocks();
  // A storing problem says so here too, until a write works again.
  Main::ShowStoreProblem(engine(), history);
}

void Select::Push(platform::SceneObject* obj) {
  if (flgEnd || !obj) return;
  const std::string& name = obj->name();
  if (name == "ModeNormal") {
    GlobalStatus::scoreMode = GlobalStatus::NORMAL;
    PushNext(obj, "main");
  } else if (name == "ModeSimple") {
    GlobalStatus::scoreMode = GlobalStatus::SIMPLE;
    PushNext(obj, "main");
  } else if (name == "ModeFast5") {
    GlobalStatus::scoreMode = GlobalStatus::FAST5;
    PushNext(obj, "main");
  } else if (name == kResumeNames[0] || name == kResumeNames[1] || name == kResumeNames[2]) {
    // The mode's match in progress, restored; a tap on the mode itself still opens a fresh board.
    const int mode = name == kResumeNames[0] ? 0 : name == kResumeNames[1] ? 1 : 2;
    if (resumeIds[std::size_t(mode)].empty()) return;
    GlobalStatus::scoreMode = GlobalStatus::SCORE_MODE(mode);
    GlobalStatus::resumeMatchId = resumeIds[std::size_t(mode)];
    PushNext(obj, "main");
  } else if (name == "ButtonPosition") {
    PushNext(obj, "position");
  } else if (name == "ModeCoinToss") {
    PushNext(obj, "cointoss");
  } else if (name == "ButtonOption") {
    PushNext(obj, "menu");
  } else if (name == "ButtonMatches") {
    PushNext(obj, "history");
  } else if (name == "UpdateReady") {
    // A newer build waits: the page restarts into it (nothing here is unsaved on the hub).
    Sound::PlaySE("push_ok", -1, 1.0f);
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
    flgEnd = true;
    engine().device().restartForUpdate();
  } else if (name == "ButtonPolicy") {
    Sound::PlaySE("push_ok", -1, 1.0f);
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
    openPrivacyPolicy(engine().device());
  }
}

void Select::FollowResumeClocks() {
  MatchHistory& history = MatchHistory::of(engine().device().persistentDataPath());
  const std::int64_t now = MatchHistory::wallNowMs(), engineNow = engine().clock().nowMicros();
  bool running = false;
  for (std::size_t mode = 0; mode < 3; ++mode) {
    const MatchRecord* r = resumeIds[mode].empty() ? nullptr : history.find(resumeIds[mode]);
    if (!r || !r->match.state.flgStart || !objResume[mode]) continue;
    if (auto* text = objResume[mode]->getComponentInChildren<platform::Text>()) {
      const std::string shown = Main::ResumeText(*r, now, engineNow);
      if (text->text() != shown) text->setText(shown);
    }
    running = true;
  }
  // A running clock's line changes every second: the hub wakes for it.
  if (running) engine().wakeWithin(1000000 - (engineNow % 1000000) + 1000);
}

void Select::PushNext(platform::SceneObject* obj, const std::string& nextScene) {
  next = nextScene;
  flgEnd = true;
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  Next();
}

void Select::Next() { fadeTo(next); }

// The screen it asked for could not be opened: the hub takes its buttons and back key back (and
// its banner, when the back key had removed it on the way to the splash).
void Select::onSceneLoadFailed(const std::string& scene) {
  flgEnd = false;
  if (scene == "signature") Util::bannerViewBottom(false);
}

// The line under the title that offers a waiting update, in place of the hint, only on the hub.
void Select::showUpdateLine() {
  const bool ready = engine().device().updateReady();
  if (ready == updateShown_) return;
  updateShown_ = ready;
  if (objUpdateReady) objUpdateReady->setActive(ready);
  if (objHint) objHint->setActive(!ready);
}

void Select::update() {
  showUpdateLine();
  FollowResumeClocks();
  if (flgEnd) return;
  auto& in = engine().input();
  if (!in.isAndroid() || !in.backKeyDown()) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  flgEnd = true;
  Util::bannerDestroy();
  fadeTo("signature");
}

double Select::nextFrameIn() const { return platform::kNoFrameNeeded; }

}  // namespace app
