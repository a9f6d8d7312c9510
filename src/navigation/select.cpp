#include "navigation/select.h"

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "settings/global_status.h"
#include "util/app_settings.h"
#include "util/util.h"

namespace app {

namespace {
constexpr platform::Color kBlack{0, 0, 0, 1};

void fadeTo(const std::string& scene) {
  if (FadeManager* f = FadeManager::Instance()) f->LoadLevel(scene, 0.3f, kBlack);
}
}  // namespace

Select::Select() {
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
  } else if (name == "ButtonPosition") {
    PushNext(obj, "position");
  } else if (name == "ModeCoinToss") {
    PushNext(obj, "cointoss");
  } else if (name == "ButtonOption") {
    PushNext(obj, "menu");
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
  if (flgEnd) return;
  auto& in = engine().input();
  if (!in.isAndroid() || !in.backKeyDown()) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  flgEnd = true;
  Util::bannerDestroy();
  fadeTo("signature");
}

}  // namespace app
