// Live follow on the scoreboard: the LIVE control with its indicator, the live window (QR code of
// the follow link, the link, its share, the switch and the close control), publishing the board
// as it changes, and the follower's read-only board.
#include <qrencode.h>

#include <cstdio>
#include <filesystem>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/rendering/texture.h"
#include "platform/services/device.h"
#include "scoreboard/live_session.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/app_settings.h"
#include "util/util.h"

namespace app {

using platform::LiveState;
using platform::SceneObject;

namespace {

const platform::Color kGreen{0.18f, 0.8f, 0.35f, 1}, kAmber{1, 0.718f, 0.012f, 1}, kOff{0.45f, 0.5f, 0.56f, 1},
    kRefused{0.9f, 0.22f, 0.2f, 1};
// How long the reason a broker is refused stays on screen (it is in the log as well).
constexpr float kRefusalNoticeSeconds = 8.0f;

// The controls a follower's board hides: everything that would change the match or leave it.
constexpr const char* kScorerOnly[] = {"ButtonMenu", "ButtonPointMode", "ButtonClear", "TimeSet1", "TimeSet2",
                                       "TimeSet3",   "ButtonReset",     "ButtonStart", "ButtonUndo", "ButtonLive"};

std::string ageText(std::int64_t ms) {
  std::int64_t s = std::max<std::int64_t>(0, ms / 1000);
  char buf[48];
  if (s < 60) std::snprintf(buf, sizeof buf, "%d s ago", int(s));
  else if (s < 3600) std::snprintf(buf, sizeof buf, "%d min ago", int(s / 60));
  else std::snprintf(buf, sizeof buf, "%d h ago", int(s / 3600));
  return buf;
}

std::string siteAddress() { return appSettings().liveSiteUrl; }

}  // namespace

std::string Main::LiveLink() const {
  if (!liveIdentity_) return {};
  return live::followLink(siteAddress(), liveIdentity_->id, liveIdentity_->keys.publicKey);
}

live::Board Main::LiveBoardNow() const {
  live::Board b;
  b.mode = int(GlobalStatus::scoreMode);
  b.colorL = GlobalStatus::colorL;
  b.colorR = GlobalStatus::colorR;
  b.nameL = GlobalStatus::leftName();
  b.nameR = GlobalStatus::rightName();
  b.state = CaptureState();
  b.sinceMs = live::wallMs();
  b.finished = finished_ || (gameQ == 3 && timerTime == 0 && !flgStart);
  return b;
}

void Main::LiveStart() {
  liveStore_.emplace(std::filesystem::path(engine().device().persistentDataPath()) / "live.json");
  liveIdentity_.reset();
  const int mode = int(GlobalStatus::scoreMode);
  live::KeyStore::Slot slot = liveStore_->load(mode);
  liveIdentity_ = slot.identity;
  std::string problem;
  auto broker = live::broker(problem);
  live::Publisher& pub = live::Publisher::instance();
  if (slot.on && slot.identity && broker) {
    if (!pub.on() || pub.matchId() != slot.identity->id) {
      pub.start(*slot.identity, *broker);
      platform::log::info("live: follow " + LiveLink());
    }
  } else if (pub.on()) {
    pub.stop();  // another scoring mode's match was live
  }
  ShowLiveIndicator();
}

void Main::LiveStep() {
  live::Publisher& pub = live::Publisher::instance();
  if (pub.on()) {
    const std::int64_t now = live::wallMs();
    pub.offer(LiveBoardNow(), now);
    // Frames for the heartbeat and the indicator's colour, also while nothing else moves.
    engine().wakeWithin(std::min<std::int64_t>(500, pub.untilHeartbeat(now) + 1) * 1000);
  }
  ShowLiveIndicator();
}

void Main::ShowLiveIndicator() {
  live::Publisher& pub = live::Publisher::instance();
  const LiveState state = pub.state();
  // A connection the platform refused for good (the page's security policy) is Off with a reason.
  const std::string refusal = state == LiveState::Off && pub.on() ? pub.refusal() : std::string();
  if (state == shownLiveState_ && refusal == shownLiveRefusal_ && liveShown_) return;
  liveShown_ = true;
  shownLiveState_ = state;
  if (!refusal.empty() && refusal != shownLiveRefusal_) {
    platform::log::warning("live: the broker is refused: " + refusal);
    engine().showNotice("Live follow cannot connect: " + refusal, kRefusalNoticeSeconds);
  }
  shownLiveRefusal_ = refusal;
  const platform::Color dot = !refusal.empty()              ? kRefused
                              : state == LiveState::Connected ? kGreen
                              : state == LiveState::Trying    ? kAmber
                                                              : kOff;
  if (imgLiveDot) imgLiveDot->setColor(dot);
  if (imgLiveWindowDot) imgLiveWindowDot->setColor(dot);
  if (txtLiveState) {
    txtLiveState->setText(!refusal.empty()                  ? "the broker is refused here"
                          : state == LiveState::Connected ? "connected"
                          : state == LiveState::Trying    ? "trying to reach the broker"
                                                          : "off");
  }
  if (txtLiveSwitch) txtLiveSwitch->setText(pub.on() ? "STOP LIVE" : "GO LIVE");
  if (SceneObject* sw = txtLiveSwitch ? txtLiveSwitch->object().parent() : nullptr)
    if (auto* img = sw->getComponent<platform::Image>())
      img->setColor(pub.on() ? platform::Color{0.76f, 0.255f, 0.047f, 1} : platform::Color{0.1f, 0.52f, 0.28f, 1});
}

void Main::ShowLiveWindow() {
  std::string link = live::Publisher::instance().on() ? LiveLink() : std::string();
  // The link in lines that fit the window (the text element breaks at newlines only).
  std::string lines;
  constexpr std::size_t kLine = 44;
  for (std::size_t i = 0; i < link.size(); i += kLine) lines += (i ? "\n" : "") + link.substr(i, kLine);
  if (txtLiveLink) txtLiveLink->setText(link.empty() ? "GO LIVE makes this match's follow link" : lines);
  if (imgLiveQR) {
    imgLiveQR->setTexture(link.empty() ? nullptr : MakeQrTexture(link));
    imgLiveQR->object().setActive(!link.empty());
  }
  liveShown_ = false;
  ShowLiveIndicator();
}

std::shared_ptr<platform::Texture> Main::MakeQrTexture(const std::string& text) {
  QRcode* qr = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  if (!qr) {
    platform::log::warning("live: the QR code could not be made");
    return nullptr;
  }
  constexpr int kQuiet = 4;  // modules of white around the code, as readers need
  const int modules = qr->width + 2 * kQuiet;
  // Whole pixels per module at the size the window shows it on this screen.
  const float shownPx = (imgLiveQR ? imgLiveQR->object().size().x : 600.0f) *
                        float(engine().device().screenWidth()) / 720.0f;
  const int scale = std::max(2, int(shownPx) / modules);
  const int side = modules * scale;
  auto tex = std::make_shared<platform::Texture>(side, side, platform::Texture::Format::RGB24);
  std::uint8_t* px = tex->pixels();
  const int pitch = tex->pitch();
  for (int y = 0; y < side; ++y) {
    std::uint8_t* row = px + std::ptrdiff_t(y) * pitch;
    const int my = y / scale - kQuiet;
    for (int x = 0; x < side; ++x) {
      const int mx = x / scale - kQuiet;
      bool dark = mx >= 0 && my >= 0 && mx < qr->width && my < qr->width && (qr->data[my * qr->width + mx] & 1);
      std::uint8_t v = dark ? 0 : 255;
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
    }
  }
  liveQrModules_ = qr->width;
  QRcode_free(qr);
  return tex;
}

void Main::PushLive(SceneObject* obj) {
  std::string problem;
  if (!live::broker(problem)) {
    Sound::PlaySE("push_ng", -1, 1.0f);
    engine().showNotice(live::brokerText().empty()
                            ? "No live broker is set: live follow is off"
                            : "The live broker's address is refused: " + problem,
                        3.0f);
    return;
  }
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  if (objWindowLive) objWindowLive->setActive(true);
  ShowLiveWindow();
}

void Main::PushLiveSwitch(SceneObject* obj) {
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  live::Publisher& pub = live::Publisher::instance();
  const int mode = int(GlobalStatus::scoreMode);
  std::string problem;
  auto broker = live::broker(problem);
  if (pub.on()) {
    pub.stop();
    if (liveStore_) liveStore_->save(mode, {liveIdentity_, false});
    platform::log::info("live: stopped");
  } else if (broker) {
    const MatchState now = CaptureState();
    const bool fresh = now.totalL() == 0 && now.totalR() == 0 && now.gameQ == 0 && !now.flgStart;
    if (!liveIdentity_ || fresh) {
      // A new match for followers: its own id and key pair, made here and kept in the data directory.
      auto keys = platform::crypto::ecdsaP256Generate();
      std::string id = live::newMatchId();
      if (!keys || id.empty()) {
        engine().showNotice("Live follow could not make a key for this match", 3.0f);
        return;
      }
      liveIdentity_ = live::Identity{id, std::move(*keys)};
    }
    if (liveStore_ && !liveStore_->save(mode, {liveIdentity_, true}))
      engine().showNotice("The match's live key could not be saved", 3.0f);
    pub.start(*liveIdentity_, *broker);
    platform::log::info("live: follow " + LiveLink());
  }
  ShowLiveWindow();
}

void Main::PushLiveShare(SceneObject* obj) {
  if (!live::Publisher::instance().on()) {
    Sound::PlaySE("push_ng", -1, 1.0f);
    return;
  }
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  engine().device().shareLink("Follow the match live", LiveLink());
}

void Main::PushLiveClose(SceneObject* obj) {
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  if (objWindowLive) objWindowLive->setActive(false);
}

// --- the follower

void Main::FollowStart() {
  for (const char* name : kScorerOnly)
    if (SceneObject* o = engine().find(name)) o->setActive(false);
  // What stays (the teams, the shots, the quarter, the centre pass marker) shows, but answers no touch.
  engine().forEachComponent([](platform::Component& c) {
    if (auto* b = dynamic_cast<platform::Button*>(&c)) b->interactable = false;
  });
  if (objLiveStatus) objLiveStatus->setActive(true);
  followStartMs_ = live::wallMs();
  std::string problem;
  live::Follower& f = live::Follower::instance();
  followRefusal_.clear();
  if (auto broker = live::broker(problem)) f.start(*broker);
  else if (!live::brokerText().empty()) {
    // An address this platform can never reach (or not a broker's): said, not waited on.
    followRefusal_ = problem;
    platform::log::warning("live: the broker is refused: " + problem);
    engine().showNotice("Live follow cannot connect: " + problem, kRefusalNoticeSeconds);
  }
  if (f.board()) ApplyBoard(*f.board());
  FollowStep();
}

void Main::ApplyBoard(const live::Board& b) {
  GlobalStatus::colorL = b.colorL;
  GlobalStatus::colorR = b.colorR;
  RepaintTeams(b.nameL, b.nameR);
  RestoreBoard(b.state);
  timerTimeS = b.state.timerTimeS;
  selectTimeSet = b.state.selectTimeSet;
}

void Main::FollowStep() {
  live::Follower& f = live::Follower::instance();
  const std::int64_t now = live::wallMs();
  if (f.poll(now)) {
    const live::Board& b = *f.board();
    if (b.mode != int(GlobalStatus::scoreMode)) {
      // Another layout: the board is built again for that mode and takes the message at its start.
      GlobalStatus::scoreMode = GlobalStatus::SCORE_MODE(b.mode);
      engine().loadScene("main");
      return;
    }
    ApplyBoard(b);
  }
  std::string status;
  bool running = false;
  if (const auto& b = f.board()) {
    running = b->state.flgStart;
    const std::int32_t left = b->remainingAt(now);
    if (txtTime) txtTime->setText(FormatTime(left, running && left > 0));
    if (f.state() == LiveState::Connected) status = "LIVE " + ageText(now - b->timeMs);
    else status = "connection lost (" + ageText(now - b->timeMs) + ")";
    running = running && left > 0;
  } else {
    // Before the first message: the broker reached (or still being reached, for a few seconds)
    // means the scorer has not published yet.
    const bool reaching = !followSeenConnected_ && now - followStartMs_ < 5000;
    status = f.state() == LiveState::Connected || reaching ? "waiting for the scorer" : "connection lost";
  }
  if (f.state() == LiveState::Connected) followSeenConnected_ = true;
  if (followRefusal_.empty() && f.state() == LiveState::Off && f.started()) {
    followRefusal_ = f.refusal();
    if (!followRefusal_.empty()) {
      platform::log::warning("live: the broker is refused: " + followRefusal_);
      engine().showNotice("Live follow cannot connect: " + followRefusal_, kRefusalNoticeSeconds);
    }
  }
  if (!followRefusal_.empty()) status = "cannot reach the broker";
  if (txtLiveStatus) {
    txtLiveStatus->setText(status);
    txtLiveStatus->setColor(f.state() == LiveState::Connected ? kGreen : kAmber);
  }
  if (running != followRunning_) {
    followRunning_ = running;
    engine().device().setSleepTimeout(running ? platform::Device::kNeverSleep : platform::Device::kSystemSetting);
  }
  // The clock's hundredths and the age of the update move by themselves: a frame every tenth of a
  // second while the clock runs, else a few a second for the link's news.
  engine().wakeWithin(running ? 100'000 : 250'000);
}

}  // namespace app
