// Time-up capture and sharing: the screen as it looks when the clock runs out goes to "ss.png" in
// the persistent data directory and into the time-up window, whose buttons hand it to the share sheet.
#include <algorithm>
#include <memory>

#include "audio/sound.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/io/png.h"
#include "platform/io/prefs.h"
#include "platform/rendering/renderer.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/app_settings.h"
#include "util/util.h"

namespace app {

using platform::Routine;
using platform::SceneObject;

namespace {
constexpr const char* kShareSubject = "Quorvel #netball ";
constexpr const char* kShareButtons[] = {"ButtonFB", "ButtonLINE", "ButtonTwitter", "ButtonShare"};
}  // namespace

void Main::SaveScreenShot() {
  // Resumes once, at the end of this frame, after the time-up state has been drawn.
  auto resumed = std::make_shared<bool>(false);
  engine().startRoutine(object(), platform::makeRoutine([this, resumed]() {
    if (!*resumed) {
      *resumed = true;
      return Routine::Resume::EndOfFrame;
    }
    CaptureNow();
    return Routine::Resume::Done;
  }));
}

void Main::CaptureNow() {
  if (Util::resultTexture) {
    if (imgSSButton) imgSSButton->setTexture(nullptr);
    Util::resultTexture.reset();
  }
  int w = engine().screenWidth(), h = engine().screenHeight();
  std::shared_ptr<platform::Texture> tex = engine().captureScreen();
  if (!tex || tex->width() != w || tex->height() != h || tex->format() != platform::Texture::Format::RGB24) {
    platform::log::error("Main: the screen capture failed; the time-up window shows a blank picture");
    tex = std::make_shared<platform::Texture>(w, h, platform::Texture::Format::RGB24);
  }
  Util::resultTexture = tex;
  // The window's preview is drawn from the renderer's copy of the picture: made in this frame, so
  // the frames that show the window do not pay for it.
  if (platform::Renderer* r = engine().renderer()) r->prepare(*tex);

  flgCaptureSaved = false;
  std::vector<std::uint8_t> bytes = platform::png::encodeRgb24(tex->pixels(), tex->width(), tex->height(), tex->pitch());
  if (bytes.empty()) {
    platform::log::error("Main: the capture could not be encoded; nothing written to " + pngPath);
  } else {
    std::string error;
    if (platform::writeFileAtomic(pngPath, bytes.data(), bytes.size(), &error)) flgCaptureSaved = true;
    else platform::log::error("Main: the capture could not be written to " + pngPath + ": " + error);
    // A finished match keeps its last time-up picture with it; the next time-up's capture no
    // longer replaces it.
    if (finished_ && matches_ && !matchId_.empty()) matches_->putCapture(matchId_, bytes);
  }

  ShowCaptureState(flgCaptureSaved ? "Picture saved as " + pngPath
                                   : "The picture could not be saved, so it cannot be shared");
  if (objWindowTimeup) objWindowTimeup->setActive(true);
  if (imgSSButton) {
    imgSSButton->setTexture(Util::resultTexture);
    // The picture keeps the screen's proportions inside the box the scene gives it.
    if (ssBox.x > 0 && ssBox.y > 0 && w > 0 && h > 0) {
      float k = std::min(ssBox.x / float(w), ssBox.y / float(h));
      imgSSButton->object().setSize({float(w) * k, float(h) * k});
    }
  }
}

void Main::ShowCaptureState(const std::string& info) {
  if (txtTimeupFile) txtTimeupFile->setText(info);
  if (!objWindowTimeup) return;
  for (const char* name : kShareButtons) {
    SceneObject* button = objWindowTimeup->findDescendant(name);
    auto* img = button ? button->getComponent<platform::Image>() : nullptr;
    if (!img) continue;
    auto own = shareButtonColors.try_emplace(name, img->color()).first;
    img->setColor(flgCaptureSaved ? own->second : platform::Color::grey());
  }
}

void Main::ArrowStep(float dt) {
  float t = arrowTimerf + dt;
  arrowTimerf = t >= 0.5f ? t - 0.5f : t;
  if (objTimeupArrow) objTimeupArrow->setLocalPosition({0, std::clamp(20 * 2 * arrowTimerf, 0.0f, 20.0f), 0});
}

void Main::PushCloseWindowTimeup(SceneObject* obj) {
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, &object(), "WindowTimeupClose", 0.7f, 0.2f);
}

void Main::WindowTimeupClose() {
  if (objWindowTimeup) objWindowTimeup->setActive(false);
  StartBreak();
}

void Main::PushSNS(SceneObject* obj) {
  if (!obj) return;
  const std::string& n = obj->name();
  if (n == "ButtonFB") PushShare(ShareMode::FACEBOOK, obj);
  else if (n == "ButtonLINE") PushShare(ShareMode::LINE, obj);
  else if (n == "ButtonTwitter" || n == "ButtonShare") PushShare(ShareMode::TWITTER, obj);
}

void Main::PushShare(ShareMode mode, SceneObject* obj) {
  if (flgPushShare) return;
  if (!flgCaptureSaved) {
    // Disabled: there is no picture of this time-up to share.
    Sound::PlaySE("push_ng", -1, 1.0f);
    return;
  }
  Sound::PlaySE("push_ok", -1, 1.0f);
  shareMode = mode;
  flgPushShare = true;
  Util::pushAnim(obj, &object(), "saveCaptureCall", 0.7f, 0.2f);
}

MatchReport Main::Report(bool finished) const {
  ReportSource src;
  src.mode = int(GlobalStatus::scoreMode);
  src.finished = finished;
  src.nameL = GlobalStatus::leftName();
  src.nameR = GlobalStatus::rightName();
  src.colourL = GlobalStatus::colorL;
  src.colourR = GlobalStatus::colorR;
  Match match{CaptureState(), history_};
  src.state = match.state;
  src.changes = changeLogOf(match);
  return buildReport(src);
}

void Main::saveCaptureCall() {
  if (shareMode == ShareMode::FACEBOOK || shareMode == ShareMode::TWITTER || shareMode == ShareMode::LINE) {
    // The picture goes with the score in words, so a chat shows the result without opening it.
    const std::string text = shareText(Report(gameQ >= 3 && timerTime <= 0));
    platform::ShareRequest request{pngPath, kShareSubject, text + kShareSubject + appSettings().storeLink};
    if (!flgCaptureSaved) {
      platform::log::error("Main: the capture at " + pngPath + " was not saved at the last time-up; nothing to share");
    } else {
      platform::log::info("Main: share file " + request.file + " subject \"" + request.subject + "\" text \"" +
                          request.text + "\"");
      if (!engine().device().share(request) && txtTimeupFile)
        txtTimeupFile->setText("No app could open the picture; it is saved as " + pngPath);
    }
  }
  flgPushShare = false;
}

}  // namespace app
