#include "cointoss/coin_toss.h"

#include <algorithm>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "util/util.h"

namespace app {

using platform::Vec3;

CoinToss::CoinToss() {
  ref("scrCoin", scrCoin);
  ref("objFinger", objFinger);
  ref("cam", cam);
  ref("txtTitle", txtTitle);
  handle("Push", &CoinToss::Push);
}

void CoinToss::start() { proc = INFO; }

void CoinToss::End() {
  if (proc != END) procBeforeEnd = proc;
  proc = END;
  if (auto* fader = FadeManager::Instance()) fader->LoadLevel("select", 0.3f, {0, 0, 0, 1});
}

// The hub could not be opened: the toss goes on where it was, with its back button and back key.
void CoinToss::onSceneLoadFailed(const std::string&) {
  if (proc == END) proc = procBeforeEnd;
}

void CoinToss::Push(platform::SceneObject* obj) {
  if (proc == END || !obj) return;
  if (obj->name() != "ButtonBack") return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "", 0.7f, 0.2f);
  End();
}

void CoinToss::update() {
  auto& input = engine().input();
  if (input.isAndroid() && input.backKeyDown() && proc != END) {
    Sound::PlaySE("push_ok", -1, 1.0f);
    End();
    return;
  }
  switch (proc) {
    case INFO:
      if (Util::GetTouch() == TouchInfo::Began) {
        sPos = Util::GetTouchScreenPosition();
        if (scrCoin) scrCoin->Ready();
        proc = READY;
        if (objFinger) objFinger->setActive(false);
      }
      break;
    case READY: {
      platform::Vec2 p = Util::GetTouchScreenPosition();
      TouchInfo touch = Util::GetTouch();
      if (touch == TouchInfo::Ended || touch == TouchInfo::None) {
        if (scrCoin) scrCoin->Throw(p.y - sPos.y);
        proc = THROW;
      } else {
        sPos = p;
      }
      break;
    }
    case THROW:
      if (scrCoin && scrCoin->IsStop()) {
        timerf = 0;
        proc = ZOOM;
        cPosF = cam ? cam->object().worldPosition() : Vec3(0, 0, 0);
        cPosT = scrCoin->GetCamPos();
      }
      break;
    case ZOOM: zoomStep(); break;
    case RESULT:
      if (Util::GetTouch() == TouchInfo::Began) End();
      break;
    default: break;
  }
}

void CoinToss::zoomStep() {
  // A touch skips the zoom; with reduced motion there is none: a cut to the result.
  if (Util::GetTouch() == TouchInfo::Began || engine().device().reducedMotion()) timerf = ZOOM_TIME;
  timerf += engine().deltaTime();
  if (timerf > ZOOM_TIME) {
    proc = RESULT;
    timerf = ZOOM_TIME;
    engine().device().vibrate();
    if (txtTitle) txtTitle->setText(kResultTitle);
  }
  float t = std::clamp(timerf / ZOOM_TIME, 0.0f, 1.0f);
  if (!cam) return;
  cam->object().setWorldPosition(cPosF + (cPosT - cPosF) * t);
  cam->object().setLocalEulerAngles({50 * t, 0, 0});
  cam->setFieldOfView(60 - 30 * t);
}

double CoinToss::nextFrameIn() const {
  // Before the throw and at the result it waits for a touch; the coin and the camera move in
  // every other state.
  return proc == RESULT || proc == INFO ? platform::kNoFrameNeeded : 0;
}

}  // namespace app
