// Breaks between quarters and at half-time: a countdown of its own in the clock area after a
// quarter's time-up, which never touches the game clock or the selected preset; at its end the next
// quarter is loaded from the selected preset, ready for START.
#include "audio/sound.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/services/device.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"

namespace app {

using platform::Device;

namespace {
// The clock beside "BREAK": smaller, to the right, in the label's colour.
constexpr float kBreakClockScale = 0.78f;
constexpr float kBreakClockShift = 60;
}  // namespace

std::int32_t Main::BreakLeft() const {
  if (!flgBreak) return 0;
  const std::int64_t left = breakEndMicros_ - engine().clock().nowMicros();
  // Counted down like the game clock: 2:00 shows until a full hundredth has gone.
  return left <= 0 ? 0 : std::int32_t((left + 9999) / 10000);
}

void Main::StartBreak() {
  // Only after a quarter that ran out, and none after the last one.
  if (flgBreak || flgStart || timerTime != 0 || gameQ < 0 || gameQ > 2) return;
  const int seconds = GlobalStatus::breakAfter(gameQ);
  if (seconds <= 0) return;
  flgBreak = true;
  breakEndMicros_ = engine().clock().nowMicros() + std::int64_t(seconds) * 1'000'000;
  engine().device().setSleepTimeout(Device::kNeverSleep);
  platform::log::info("Main: a break of " + std::to_string(seconds) + " s after Q" + std::to_string(gameQ + 1));
  ShowBreak(true);
  ChangeTime();
}

void Main::BreakStep() {
  const std::int32_t left = BreakLeft();
  if (left <= 0) {
    // The quarter it moves on to is a change of the match like the quarter button's.
    Recorded(ChangeKind::Quarter, [&] { EndBreak(true); });
    return;
  }
  ChangeTime();
  const std::int64_t leftMicros = breakEndMicros_ - engine().clock().nowMicros();
  if (leftMicros < 100'000) engine().wakeWithin(leftMicros + 1000);
}

void Main::EndBreak(bool ranOut) {
  if (!flgBreak) return;
  CancelBreak();
  if (ranOut) {
    engine().device().vibrate();
    Sound::PlaySE("se_end", -1, 1.0f);
  }
  if (gameQ < 3) ++gameQ;
  if (txtQ) txtQ->setText(std::to_string(gameQ + 1));
  ChangeSide();
  ChangeTimeSet(selectTimeSet);
}

void Main::CancelBreak() {
  if (!flgBreak) return;
  flgBreak = false;
  ShowBreak(false);
  ShowClockState();  // the start button and the screen's sleep as the clock stands
}

void Main::ShowBreak(bool on) {
  if (txtBreak) txtBreak->object().setActive(on);
  if (txtTime) {
    platform::SceneObject& clock = txtTime->object();
    clock.setLocalPosition(on ? platform::Vec3{clockPosition_.x + kBreakClockShift, clockPosition_.y, clockPosition_.z}
                              : clockPosition_);
    clock.setLocalScale(on ? platform::Vec3{clockScale_.x * kBreakClockScale, clockScale_.y * kBreakClockScale,
                                            clockScale_.z}
                           : clockScale_);
    txtTime->setColor(on && txtBreak ? txtBreak->color() : clockColor_);
  }
  if (on) {
    if (txtButtonStart) txtButtonStart->setText("END BREAK");
    ChangeButtonColor(engine().find("ButtonStart"), true, 255, 255, 255);
    ChangeScaleXY(txtButtonStart, 0.6f, 0.6f);
  }
}

}  // namespace app
