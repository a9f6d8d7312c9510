// The scoreboard screen: construction with its scene references and handlers, the scene start, the
// per-frame steps, and the menu and clear buttons.
#include <cstdio>
#include <filesystem>

#include <utility>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "scoreboard/live_session.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace app {

using platform::Engine;
using platform::SceneObject;

// The stopwatch reads the engine's clock, so an engine must be current before Main is constructed.
Main::Main() : sw(Engine::current().clock()) {
  // The stopwatch runs from construction; every loaded length resets it.
  sw.start();

  // The strings are the names the scene uses for its references. A member can be renamed freely,
  // but its string must stay as the scene has it.
  ref("objPointL", objPointL);
  ref("objPointGSL", objPointGSL);
  ref("objPointGAL", objPointGAL);
  ref("objPointR", objPointR);
  ref("objPointGSR", objPointGSR);
  ref("objPointGAR", objPointGAR);
  ref("objBarSide", objBarSide);
  ref("objPointQ1", objPointQ1);
  ref("objPointQ2", objPointQ2);
  ref("objPointQ3", objPointQ3);
  ref("objPointQ4", objPointQ4);
  ref("objButtonQ", objButtonQ);
  ref("txtPointMode", txtPointMode);
  ref("txtQ", txtQ);
  ref("txtPointQL", txtPointQL);
  ref("txtPointQR", txtPointQR);
  ref("txtPointL", txtPointL);
  ref("txtPointR", txtPointR);
  ref("txtPointGSL", txtPointGSL);
  ref("txtPointGSR", txtPointGSR);
  ref("txtPointGAL", txtPointGAL);
  ref("txtPointGAR", txtPointGAR);
  ref("txtButtonStart", txtButtonStart);
  ref("txtTime", txtTime);
  ref("sprButtonOn", sprButtonOn);
  ref("sprButtonOff", sprButtonOff);
  ref("objTimeSet", objTimeSet);
  ref("objWindow", objWindow);
  ref("objButtonOK", objButtonOK);
  ref("objWindowTimeup", objWindowTimeup);
  ref("objPointF51L", objPointF51L);
  ref("objPointF52L", objPointF52L);
  ref("objPointF53L", objPointF53L);
  ref("objPointF5PL", objPointF5PL);
  ref("objPointF51R", objPointF51R);
  ref("objPointF52R", objPointF52R);
  ref("objPointF53R", objPointF53R);
  ref("objPointF5PR", objPointF5PR);
  ref("objWindowButtonMask", objWindowButtonMask);
  ref("imgSSButton", imgSSButton);
  ref("objTimeupArrow", objTimeupArrow);
  ref("txtTimeupFile", txtTimeupFile);
  ref("objButtonLive", objButtonLive);
  ref("imgLiveDot", imgLiveDot);
  ref("objWindowLive", objWindowLive);
  ref("imgLiveQR", imgLiveQR);
  ref("txtLiveLink", txtLiveLink);
  ref("txtLiveSwitch", txtLiveSwitch);
  ref("txtLiveState", txtLiveState);
  ref("imgLiveWindowDot", imgLiveWindowDot);
  ref("objLiveStatus", objLiveStatus);
  ref("txtLiveStatus", txtLiveStatus);
  ref("txtBreak", txtBreak);

  // As with the references, the scene calls these by string, so a renamed method must keep its old
  // name here.
  handle("PushChangePointMode", &Main::PushChangePointMode);
  handle("PushPoint", &Main::PushPoint);
  handle("PushBarSide", &Main::PushBarSide);
  handle("PushButtonQ", &Main::PushButtonQ);
  handle("PushStart", &Main::PushStart);
  handle("PushTimeSet", &Main::PushTimeSet);
  handle("PushReset", &Main::PushReset);
  handle("PushTime", &Main::PushTime);
  handle("PushTimeOK", &Main::PushTimeOK);
  handle("PushTimeNG", &Main::PushTimeNG);
  handle("PushTimeUp", &Main::PushTimeUp);
  handle("PushTimeDown", &Main::PushTimeDown);
  handle("PushMenu", &Main::PushMenu);
  handle("PushClear", &Main::PushClear);
  handle("PushCloseWindowTimeup", &Main::PushCloseWindowTimeup);
  handle("PushSNS", &Main::PushSNS);
  handle("PushLive", &Main::PushLive);
  handle("PushLiveSwitch", &Main::PushLiveSwitch);
  handle("PushLiveShare", &Main::PushLiveShare);
  handle("PushLiveClose", &Main::PushLiveClose);
  // Named completions of the press feedback.
  handle("WindowClose", &Main::WindowClose);
  handle("WindowTimeupClose", &Main::WindowTimeupClose);
  handle("saveCaptureCall", &Main::saveCaptureCall);
  DeclareUndo();
}

namespace {

// Colours the button's "Color" child and not the button's own image. A button that is absent in
// the scene, or has no such child, is skipped.
void paint(SceneObject* button, const platform::Color& c) {
  if (!button) return;
  SceneObject* color = button->findChild("Color");
  if (auto* img = color ? color->getComponent<platform::Image>() : nullptr) img->setColor(c);
}

}  // namespace

// Puts the board into its start state, then splits: a follower takes its colours from the scorer's
// board and returns early, while a scorer's board goes on to StartMatch and LiveStart.
void Main::start() {
  flgEnd = false;
  // The point buttons named for a screen reader by what they do and stand at (until the scene goes).
  engine().accessibleName = [this](const SceneObject& o) { return AccessibleName(o); };
  engine().setTargetFrameRate(30);
  // Must come before the steps below that read GlobalStatus: the time presets, the score mode and
  // the team colours.
  GlobalStatus::loadData();
  ClearData();
  // PushChangePointMode toggles, so the flag is set to the opposite first. The call then ends in
  // POINT+ and sets the label and its colour on the way, without a sound.
  flgPointPlus = false;
  flgBarSideLeft = true;
  PushChangePointMode(nullptr);
  if (objWindow) objWindow->setActive(false);
  if (objWindowTimeup) objWindowTimeup->setActive(false);
  Sound::LoadSE("se_end", "se01");
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ng", "se21");
  // Keeps the clock's place, size and colour as the scene laid them out. This has to happen before
  // ShowBreak is called for the first time.
  if (txtTime) {
    clockPosition_ = txtTime->object().localPosition();
    clockScale_ = txtTime->object().localScale();
    clockColor_ = txtTime->color();
  }
  ShowBreak(false);
  pngPath = (std::filesystem::path(engine().device().persistentDataPath()) / "ss.png").string();
  // The size of the image's box as the scene gives it, read once here at the start.
  if (imgSSButton) ssBox = imgSSButton->object().size();

  // Writes the three preset lengths, held in seconds, on their buttons: 720 gives "12:00" and 90
  // gives "1:30".
  for (int i = 0; i < 3; ++i) {
    SceneObject* time = objTimeSet[std::size_t(i)] ? objTimeSet[std::size_t(i)]->findChild("Time") : nullptr;
    if (auto* t = time ? time->getComponentInChildren<platform::Text>() : nullptr) {
      int s = GlobalStatus::timeSet[std::size_t(i)];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
      t->setText(buf);
    }
  }
  // The first preset is selected at each start of the scene, whichever was chosen before.
  selectTimeSet = 0;
  ChangeTimeSet(0);

  // In NORMAL the two total cards take no points, and grey shows it. The grey goes on the card's
  // own image, so RepaintTeams, which colours the "Color" child, doesn't cover it.
  if (GlobalStatus::scoreMode == GlobalStatus::NORMAL) {
    for (SceneObject* o : {objPointL, objPointR})
      if (auto* img = o ? o->getComponent<platform::Image>() : nullptr) img->setColor(platform::Color::grey());
  }
  if (objLiveStatus) objLiveStatus->setActive(false);
  if (objWindowLive) objWindowLive->setActive(false);
  // This branch returns before StartMatch and LiveStart, so a follower starts no match and no live
  // session of its own.
  if (live::followMode()) {
    // A follower's board: the scorer's colours and state, nothing stored on this device.
    if (const auto& b = live::Follower::instance().board()) {
      // Set before RepaintTeams, which reads the colours from GlobalStatus. While no board has
      // arrived, the colours loaded from this device stay.
      GlobalStatus::colorL = b->colorL;
      GlobalStatus::colorR = b->colorR;
    }
    RepaintTeams();
    ChangeSide();
    FollowStart();
    return;
  }
  RepaintTeams();
  ChangeSide();
  StartMatch();
  LiveStart();
}

// Chooses the names and hands them to the overload below, which does the painting. A follower with
// no board yet shows this device's own names until one comes.
void Main::RepaintTeams() {
  // Each team's name heads its total, so a team is never told by its colour alone. A follower
  // shows the names the scorer's board sends.
  std::string nameL = GlobalStatus::leftName(), nameR = GlobalStatus::rightName();
  if (live::followMode()) {
    if (const auto& b = live::Follower::instance().board()) {
      nameL = b->nameL;
      nameR = b->nameR;
    }
  }
  RepaintTeams(nameL, nameR);
}

// Takes the names as arguments but the colours from GlobalStatus, so a caller with new colours
// must store them there first. The buttons of all modes are painted, whichever mode is on.
void Main::RepaintTeams(const std::string& nameL, const std::string& nameR) {
  platform::Color left = GlobalStatus::getColor(GlobalStatus::colorL);
  platform::Color right = GlobalStatus::getColor(GlobalStatus::colorR);
  for (SceneObject* o : {objPointL, objPointGSL, objPointGAL, objPointF51L, objPointF52L, objPointF53L, objPointF5PL})
    paint(o, left);
  for (SceneObject* o : {objPointR, objPointGSR, objPointGAR, objPointF51R, objPointF52R, objPointF53R, objPointF5PR})
    paint(o, right);
  for (auto [card, name] : {std::pair{objPointL, nameL}, std::pair{objPointR, nameR}}) {
    SceneObject* caption = card ? card->findChild("Caption") : nullptr;
    Util::setFittedText(caption ? caption->getComponent<platform::Text>() : nullptr, name);
  }
  MarkTeams(nameL, nameR);
}

// A follower only slides the bar and follows the scorer; the clock, the break and the POINT- limit
// are not stepped locally. On a scorer's board LiveStep comes last, after this frame's steps have
// changed the state.
void Main::update() {
  float dt = engine().deltaTime();
  if (live::followMode()) {
    SlideBarSide(dt);
    FollowStep();
    return;
  }
  // The time-up arrow moves only while the clock is stopped, the same condition under which
  // nextFrameIn asks for continuous frames.
  if (flgStart) ClockStep();
  else if (objWindowTimeup && objWindowTimeup->activeInHierarchy()) ArrowStep(dt);
  // Tested apart from the clock, since a break has its own end time and can run while the clock
  // stands still.
  if (flgBreak) BreakStep();
  PointMinusStep();
  SlideBarSide(dt);
  FollowClock();
  LiveStep();
}

// PushMenu ignores presses while flgEnd is set. After a failed load the board stays on screen, and
// without this reset its menu button would be dead.
void Main::onSceneLoadFailed(const std::string& /*scene*/) { flgEnd = false; }

// flgEnd is set before the load is started, so a second press during the fade can't save and load
// again.
void Main::PushMenu(SceneObject* obj) {
  if (flgEnd) return;
  flgEnd = true;
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  CallMenu();
}

void Main::CallMenu() {
  // The clock may run on behind the fade, but the screen no longer needs to stay awake for it.
  if (flgStart || flgBreak) engine().device().setSleepTimeout(platform::Device::kSystemSetting);
  // The match is saved before the scene change is requested, while this screen still holds its
  // state.
  SaveMatch();
  if (FadeManager* f = FadeManager::Instance()) f->LoadLevel("select", 0.3f, {0, 0, 0, 1});
}

// Starts over with the selected preset, so the chosen length survives a clear. As in start, the
// mode flag is set to false before the toggle, which leaves the board in POINT+ with its label
// redrawn, and the side indicator goes back to the left.
void Main::PushClear(SceneObject* obj) {
  Sound::PlaySE("push_ok", -1, 1.0f);
  ChangeTimeSet(selectTimeSet);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  ClearData();
  flgPointPlus = false;
  flgBarSideLeft = true;
  PushChangePointMode(nullptr);
  ChangeSide();
}

}  // namespace app
