// The game clock: presets, start / pause / resume from the stopwatch, the display with its blinking
// separator, the time window with its four digit wheels, and the time-up sequence.
#include <cstdio>

#include "audio/sound.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/digit_wheel.h"
#include "util/util.h"

namespace app {

using platform::Device;
using platform::SceneObject;

// Times are in hundredths of a second. Below 6000 (one minute) the text is seconds and hundredths:
// 4207 gives "42.07". From a minute up it is minutes and seconds, and with blink the colon becomes
// a space in the second half of each second: 75030 gives "12:30", 75080 gives "12 30".
std::string Main::FormatTime(std::int32_t t, bool blink) {
  if (t < 0) t = 0;
  char buf[32];
  if (t < 6000) {
    std::snprintf(buf, sizeof buf, "%2d.%02d", int(t / 100), int(t % 100));
  } else {
    int minutes = int(t / 6000), seconds = int((t / 100) % 60);
    std::snprintf(buf, sizeof buf, !blink || t % 100 < 50 ? "%2d:%02d" : "%2d %02d", minutes, seconds);
  }
  return buf;
}

// A break takes over the display and blinks; the match clock blinks only while it runs, so a
// paused time stands with a steady colon.
void Main::ChangeTime() {
  if (!txtTime) return;
  if (flgBreak) txtTime->setText(FormatTime(BreakLeft(), true));
  else txtTime->setText(FormatTime(timerTime, flgStart));
}

void Main::TimerStop() {
  // A press handled in the frame in which zero has just passed ends the quarter first.
  if (flgStart) ClockStep();
  CancelBreak();
  engine().device().setSleepTimeout(Device::kSystemSetting);
  sw.reset();
  flgStart = false;
  if (txtButtonStart) txtButtonStart->setText("START");
  ChangeButtonColor(engine().find("ButtonStart"), true, 255, 255, 255);
  ChangeScaleXY(txtButtonStart, 0.6f, 0.6f);
  // The presets are in seconds, the clock in hundredths: 900 becomes 90000. timerTimeS is the base
  // ClockStep subtracts the stopwatch from, so it must change together with the reset above, or
  // time already run would come off the new length.
  timerTime = timerTimeS = GlobalStatus::timeSet[std::size_t(selectTimeSet)] * 100;
  ChangeTime();
  ChangeButtonStatus(flgStart);
}

void Main::ChangeButtonStatus(bool flg) {
  if (objWindowButtonMask) objWindowButtonMask->setActive(flg);
}

void Main::ChangeButtonColor(SceneObject* obj, bool flg, float r, float g, float b) {
  if (!obj) return;
  auto* img = obj->getComponentInChildren<platform::Image>();
  auto* txt = obj->getComponentInChildren<platform::Text>();
  if (flg) {
    if (img) img->setColor({r / 255.0f, g / 255.0f, b / 255.0f, 1});
    if (txt) txt->setColor(platform::Color::white());
  } else {
    if (img) img->setColor(platform::Color::grey());
    if (txt) txt->setColor(platform::Color::grey());
  }
}

void Main::PushStart(SceneObject* obj) {
  // Presses are handled before the frame's clock step: a pause in the frame in which zero has just
  // passed finds the quarter over (time-up), and is then ignored as a start at zero is.
  if (obj && RepeatedPress(obj)) return;
  if (flgBreak) {
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
    Sound::PlaySE("push_ok", -1, 1.0f);
    EndBreak(false);
    return;
  }
  if (flgStart) ClockStep();
  // Tested again because ClockStep may have run TimeUp, which clears flgStart and sets timerTime
  // to 0; the press then falls through to the zero test below and ends there.
  if (flgStart) {
    engine().device().setSleepTimeout(Device::kSystemSetting);
    // timerTimeS stays as it was over a pause: after a resume ClockStep goes on subtracting the
    // stopwatch's total from the same base, so the stopwatch must not be reset here.
    sw.stop();
    flgStart = false;
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
    if (txtButtonStart) txtButtonStart->setText("START");
    ChangeButtonColor(engine().find("ButtonStart"), true, 255, 255, 255);
    ChangeScaleXY(txtButtonStart, 0.6f, 0.6f);
    Sound::PlaySE("push_ok", -1, 1.0f);
    ChangeButtonStatus(false);
    engine().announce("Clock paused at " + SpokenTime(timerTime));
    return;
  }
  if (timerTime == 0) return;
  engine().device().setSleepTimeout(Device::kNeverSleep);
  sw.start();
  flgStart = true;
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  Sound::PlaySE("push_ok", -1, 1.0f);
  if (txtButtonStart) txtButtonStart->setText("PAUSE");
  ChangeButtonColor(engine().find("ButtonStart"), true, 255, 255, 255);
  ChangeScaleXY(txtButtonStart, 0.6f, 0.6f);
  ChangeButtonStatus(true);
}

// The time left is worked out afresh from the base and the stopwatch, not by adding up frame
// times, so late or dropped frames cause no drift. With timerTimeS at 90000 and 12345 ms run, it
// is 90000 - 1234 = 88766.
void Main::ClockStep() {
  std::int32_t previous = timerTime;
  const std::int64_t elapsedMs = sw.elapsedMilliseconds();
  timerTime = std::int32_t(std::int64_t(timerTimeS) - elapsedMs / 10);
  if (timerTime != previous) {
    // A late frame can carry timerTime below zero; TimeUp sets it back to 0 before ChangeTime
    // draws it.
    if (timerTime <= 0) TimeUp();
    else AnnounceClockSecond(previous);
    ChangeTime();
  }
  // Zero within the next frame: that frame comes when zero is reached, not up to a frame later.
  const std::int64_t leftMs = std::int64_t(timerTimeS) * 10 - elapsedMs;
  // Uses milliseconds because timerTime is coarser: base 60000 with 599953 ms run leaves 47 ms,
  // while timerTime reads 5. The extra millisecond puts the wake past zero rather than just short
  // of it.
  if (flgStart && timerTime > 0 && leftMs < 100) engine().wakeWithin((leftMs + 1) * 1000);
}

void Main::TimeUp() {
  engine().device().setSleepTimeout(Device::kSystemSetting);
  flgStart = false;
  timerTime = 0;
  if (txtButtonStart) txtButtonStart->setText("TIME UP");
  ChangeButtonColor(engine().find("ButtonStart"), false, 0, 0, 0);
  ChangeScaleXY(txtButtonStart, 0.48f, 0.6f);
  engine().device().vibrate();
  Sound::PlaySE("se_end", -1, 1.0f);
  // The fourth quarter's time-up finishes the match (the board stays open for a goal on the buzzer).
  if (gameQ == 3) finished_ = true;
  SaveScreenShot();
  ChangeButtonStatus(false);
  engine().announce("Time up. " + ScoreSpeech());
}

void Main::ChangeTimeSet(int no) {
  for (int i = 0; i < 3; ++i) {
    SceneObject* button = objTimeSet[std::size_t(i)];
    auto* img = button ? button->getComponentInChildren<platform::Image>() : nullptr;
    if (i == no) {
      // Set before TimerStop, which looks up the new length by selectTimeSet. This branch does not
      // depend on the button, so a preset without one still takes effect.
      selectTimeSet = no;
      if (img) img->setSprite(sprButtonOn);
      TimerStop();
    } else if (img) {
      img->setSprite(sprButtonOff);
    }
  }
}

void Main::PushTimeSet(SceneObject* obj) {
  if (!obj) return;
  int no = obj->name() == "TimeSet1" ? 0 : obj->name() == "TimeSet2" ? 1 : obj->name() == "TimeSet3" ? 2 : -1;
  if (no < 0) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  ChangeTimeSet(no);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
}

void Main::PushReset(SceneObject* obj) {
  Sound::PlaySE("push_ok", -1, 1.0f);
  ChangeTimeSet(selectTimeSet);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
}

void Main::PushTime() {
  if (flgStart || timerTime == 0) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  // The wheels hold whole seconds, so with 0.40 left they would all read zero; OK is grey then, as
  // PushTimeOK refuses zero.
  ChangeButtonColor(objButtonOK, timerTime / 100 != 0, 47, 255, 100);
  std::int32_t t = timerTime;
  if (objWindow) {
    // Splits the time into tens and units of minutes, then of seconds: 75000 (12:30) gives 1, 2,
    // 3, 0.
    digit_wheel::show(*objWindow, int(t / 60000), int((t / 6000) % 10), int(((t / 100) % 60) / 10),
                      int(((t / 100) % 60) % 10));
    objWindow->setActive(true);
  }
}

std::int32_t Main::CalcNewTime() { return objWindow ? digit_wheel::seconds(*objWindow) : 0; }

void Main::PushTimeOK(SceneObject* obj) {
  std::int32_t seconds = CalcNewTime();
  if (seconds == 0) return;
  // The edited time is a new base, so the elapsed time has to go back to zero with it. Hundredths
  // left over from the old time are dropped.
  sw.reset();
  timerTime = timerTimeS = seconds * 100;
  ChangeTime();
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, &object(), "WindowClose", 0.7f, 0.2f);
}

void Main::PushTimeNG(SceneObject* obj) {
  Sound::PlaySE("push_ng", -1, 1.0f);
  Util::pushAnim(obj, &object(), "WindowClose", 0.7f, 0.2f);
}

// PushTimeOK and PushTimeNG pass this method's name to pushAnim as a string, so a rename has to
// change both.
void Main::WindowClose() {
  if (objWindow) objWindow->setActive(false);
}

void Main::ChangeButtonOK() { ChangeButtonColor(objButtonOK, CalcNewTime() != 0, 47, 255, 100); }

void Main::PushTimeUp(SceneObject* obj) {
  if (!obj) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj->findChild("ButtonUp"), nullptr, "CompleteHandler", 0.7f, 0.2f);
  if (objWindow) digit_wheel::step(*objWindow, obj->name(), +1);
  ChangeButtonOK();
}

void Main::PushTimeDown(SceneObject* obj) {
  if (!obj) return;
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj->findChild("ButtonDown"), nullptr, "CompleteHandler", 0.7f, 0.2f);
  if (objWindow) digit_wheel::step(*objWindow, obj->name(), -1);
  ChangeButtonOK();
}

}  // namespace app
