// Score model and point entry: points per quarter for both teams, the one-shot subtraction, the
// FAST5 power play and the side indicator flip after every score change.
#include <numeric>
#include <string>

#include "audio/sound.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace app {

using platform::SceneObject;

namespace {

// A label the scene does not supply is skipped, so callers can write to all labels whatever the
// layout.
void setText(platform::Text* t, const std::string& s) {
  if (t) t->setText(s);
}
std::int32_t sum(const std::array<std::int32_t, 4>& a) { return std::accumulate(a.begin(), a.end(), 0); }

// One row of the point table: the target array and the points, doubled by that side's power play.
struct PointRow {
  // Compared with the pressed object's name in PushPoint, so it must match the scene's spelling
  // exactly.
  const char* name;
  char target;  // 'S' shooter or 'A' attack
  bool left;
  int points;
  bool fast5;  // doubled by the power play
  // The row counts only in SIMPLE mode; in the others PushPoint drops the press.
  bool simpleOnly;
};
// SIMPLE and FAST5 points go into the shooter arrays too, so quarters and totals are added up the
// same way in each mode. The attack arrays are filled by the two GA rows alone.
constexpr PointRow kRows[] = {
    {"PointGSL", 'S', true, 1, false, false},  {"PointGAL", 'A', true, 1, false, false},
    {"PointGSR", 'S', false, 1, false, false}, {"PointGAR", 'A', false, 1, false, false},
    {"PointL", 'S', true, 1, false, true},     {"PointR", 'S', false, 1, false, true},
    {"PointF51L", 'S', true, 1, true, false},  {"PointF52L", 'S', true, 2, true, false},
    {"PointF53L", 'S', true, 3, true, false},  {"PointF51R", 'S', false, 1, true, false},
    {"PointF52R", 'S', false, 2, true, false}, {"PointF53R", 'S', false, 3, true, false},
};

}  // namespace

// Recomputes each label from the four score arrays and keeps no totals of its own. Whoever changes
// the arrays must call this afterwards, or the board shows the old score.
void Main::ChangePointText() {
  for (std::size_t i = 0; i < 4; ++i) {
    setText(txtPointQL[i], std::to_string(scoreSL[i] + scoreAL[i]));
    setText(txtPointQR[i], std::to_string(scoreSR[i] + scoreAR[i]));
  }
  std::int32_t sl = sum(scoreSL), al = sum(scoreAL), sr = sum(scoreSR), ar = sum(scoreAR);
  setText(txtPointL, std::to_string(sl + al));
  setText(txtPointR, std::to_string(sr + ar));
  setText(txtPointGSL, "GS " + std::to_string(sl));
  setText(txtPointGSR, "GS " + std::to_string(sr));
  setText(txtPointGAL, "GA " + std::to_string(al));
  setText(txtPointGAR, "GA " + std::to_string(ar));
}

void Main::ClearData() {
  gameQ = 0;
  setText(txtQ, "1");
  scoreSL.fill(0);
  scoreSR.fill(0);
  scoreAL.fill(0);
  scoreAR.fill(0);
  ChangePointText();
}

// Toggles between adding and subtracting. A null object means the code switches the mode itself,
// as after a subtraction, on its timeout or at the scene's start; then there is no sound or press
// animation.
void Main::PushChangePointMode(SceneObject* obj) {
  if (obj) {
    Sound::PlaySE("push_ok", -1, 1.0f);
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  }
  if (flgPointPlus) {
    flgPointPlus = false;
    // Starts the time limit of POINT-. PointMinusStep ends the mode by it, and nextFrameIn uses it
    // to ask for a frame at that moment.
    pointMinusMicros_ = engine().clock().nowMicros();
    if (txtPointMode) {
      txtPointMode->setText("POINT-");
      txtPointMode->setColor({1, 0.92156863f, 0.015686275f, 1});
    }
  } else {
    flgPointPlus = true;
    if (txtPointMode) {
      txtPointMode->setText("POINT+");
      txtPointMode->setColor(platform::Color::white());
    }
  }
}

void Main::PushPoint(SceneObject* obj) {
  // gameQ indexes the four-quarter arrays below, so a value outside 0 to 3 must stop here.
  if (!obj || gameQ > 3 || gameQ < 0) return;
  const std::string& name = obj->name();

  // The power play buttons book no points: they flip the side's flag, which doubles later shots,
  // and return before the score and the side indicator are touched.
  if (name == "PointF5PL" || name == "PointF5PR") {
    bool left = name == "PointF5PL";
    bool& flag = left ? powerplayL : powerplayR;
    flag = !flag;
    if (left) ChangePowerPlay(flag, objPointF51L, objPointF52L, objPointF53L, objPointF5PL);
    else ChangePowerPlay(flag, objPointF51R, objPointF52R, objPointF53R, objPointF5PR);
    Sound::PlaySE("push_ok", -1, 1.0f);
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
    return;
  }

  const PointRow* row = nullptr;
  for (const PointRow& r : kRows)
    if (name == r.name) row = &r;
  if (!row) return;
  if (row->simpleOnly && GlobalStatus::scoreMode != GlobalStatus::SIMPLE) return;
  // Asked only once the press is known to be a valid point button, because the call also records
  // the time of the press.
  if (RepeatedPress(obj)) return;

  // A reference, not a copy: s below writes straight into the team's score array.
  auto& target = row->target == 'S' ? (row->left ? scoreSL : scoreSR) : (row->left ? scoreAL : scoreAR);
  int n = row->points;
  // The 3 point button books 6 with that side's power play on. POINT- takes off the same doubled
  // amount, going by the flag as it stands now.
  if (row->fast5 && (row->left ? powerplayL : powerplayR)) n *= 2;
  std::int32_t& s = target[std::size_t(gameQ)];

  if (flgPointPlus) {
    s += n;
    Sound::PlaySE("push_ok", -1, 1.0f);
  } else if (s == 0) {
    // Nothing to take off: the scorer hears that it failed, and POINT- is spent, so that the next
    // goals on this button are not lost to it.
    PushChangePointMode(nullptr);
    Sound::PlaySE("push_ng", -1, 1.0f);
    Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
    return;
  } else {
    // Stops at zero: taking 2 off a quarter with 1 point leaves 0, not -1. One subtraction uses up
    // POINT-, so the next press adds again.
    s = s > n ? s - n : 0;
    PushChangePointMode(nullptr);
    Sound::PlaySE("push_ng", -1, 1.0f);
  }
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  ChangePointText();
  engine().announce(ScoreSpeech());
  // Reached only when the score was changed; the failed subtraction above has returned and leaves
  // the indicator where it is.
  flgBarSideLeft = !flgBarSideLeft;
}

// Times are kept per button name, so quick presses on two different buttons both count.
// try_emplace stores the time of a first press, which can't be a repeat.
bool Main::RepeatedPress(const SceneObject* obj) {
  const std::int64_t now = engine().clock().nowMicros();
  auto [at, first] = lastPressMicros_.try_emplace(obj->name(), now);
  if (!first && now - at->second < kDoubleTapMicros) {
    platform::log::info("Main: \"" + obj->name() + "\" pressed again after " +
                        std::to_string((now - at->second) / 1000) + " ms: a double tap, ignored");
    return true;
  }
  // Only an accepted press moves the time. If the window were 300 ms, presses at 0, 200 and 400 ms
  // would count the first and the third; moving it on ignored presses would block a steady tapper
  // for good.
  at->second = now;
  return false;
}

// Polled from update. The null object makes the return to POINT+ silent.
void Main::PointMinusStep() {
  if (!flgPointPlus && engine().clock().nowMicros() - pointMinusMicros_ >= kPointMinusMicros)
    PushChangePointMode(nullptr);
}

// Only flips the flag. The bar slides over the following frames, which nextFrameIn keeps asking
// for until it reaches -200 or 200.
void Main::PushBarSide(bool flgSound) {
  flgBarSideLeft = !flgBarSideLeft;
  if (flgSound) Sound::PlaySE("push_ok", -1, 1.0f);
}

// Shows the state on the power play button and on the side's three shot buttons. The flag itself
// belongs to the caller and is set before this call.
void Main::ChangePowerPlay(bool flg, SceneObject* obj1, SceneObject* obj2, SceneObject* obj3, SceneObject* objp) {
  SceneObject* text = objp ? objp->findChild("Text") : nullptr;
  if (auto* t = text ? text->getComponentInChildren<platform::Text>() : nullptr) t->setText(flg ? "ON" : "OFF");
  ChangePowerPlaySub(flg, obj1);
  ChangePowerPlaySub(flg, obj2);
  ChangePowerPlaySub(flg, obj3);
}

// "PP" and "Text" take turns: exactly one of the two is active, as long as the button has both.
void Main::ChangePowerPlaySub(bool flg, SceneObject* obj) {
  if (!obj) return;
  if (SceneObject* pp = obj->findChild("PP")) pp->setActive(flg);
  if (SceneObject* text = obj->findChild("Text")) text->setActive(!flg);
}

}  // namespace app
