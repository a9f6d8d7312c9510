// Undo and the stored match: every change of the match is kept with the whole state just before it,
// one tap on the undo control takes the newest back, and the match goes to the match file after
// every change, so the next visit (also after the app was killed) can bring it back with one tap.
#include <cstdio>
#include <filesystem>

#include "audio/sound.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace app {

using platform::Device;
using platform::SceneObject;

namespace {

// A match longer than this drops its oldest changes (a real match has a few hundred). Six matches
// of this length stay well inside the size the match file is read up to.
constexpr std::size_t kMaxHistory = 2000;
constexpr platform::Color kDisabledButton{0.5f, 0.5f, 0.5f, 0.3f};
constexpr platform::Color kDisabledText{0.55f, 0.55f, 0.55f, 1};

std::string lengthText(std::int32_t hundredths) {
  int s = int(hundredths / 100);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

std::string earlierLabel(const Match& m) {
  return "back to " + std::to_string(m.state.totalL()) + "-" + std::to_string(m.state.totalR()) + " Q" +
         std::to_string(m.state.gameQ + 1);
}

// "0:13", "12:05": a span of time away.
std::string spanText(std::int64_t micros) {
  const std::int64_t s = micros / 1000000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return buf;
}

int modeIndex() {
  int mode = int(GlobalStatus::scoreMode);
  return mode >= 0 && mode < 3 ? mode : -1;
}

// The text for a change of the scores: "+1 GS", "-2", "+6".
std::string pointLabel(const MatchState& before, const MatchState& after) {
  struct Entry {
    const std::array<std::int32_t, 4>& b;
    const std::array<std::int32_t, 4>& a;
    const char* name;
  };
  const bool normal = GlobalStatus::scoreMode == GlobalStatus::NORMAL;
  for (Entry e : {Entry{before.scoreSL, after.scoreSL, " GS"}, Entry{before.scoreAL, after.scoreAL, " GA"},
                  Entry{before.scoreSR, after.scoreSR, " GS"}, Entry{before.scoreAR, after.scoreAR, " GA"}}) {
    for (std::size_t q = 0; q < 4; ++q) {
      std::int32_t d = e.a[q] - e.b[q];
      if (d != 0) return (d > 0 ? "+" : "-") + std::to_string(d > 0 ? d : -d) + (normal ? e.name : "");
    }
  }
  return "POINT";
}

}  // namespace

void Main::DeclareUndo() {
  ref("objButtonUndo", objButtonUndo);
  ref("txtUndoLabel", txtUndoLabel);
  ref("txtUndo", txtUndo);
  ref("sprStart", sprStart);
  ref("sprPause", sprPause);
  handle("PushUndo", &Main::PushUndo);
  // The buttons that change the match reach their handlers through the recording versions.
  handle("PushPoint", &Main::RecordPushPoint);
  handle("PushButtonQ", &Main::RecordPushButtonQ);
  handle("PushStart", &Main::RecordPushStart);
  handle("PushTimeSet", &Main::RecordPushTimeSet);
  handle("PushReset", &Main::RecordPushReset);
  handle("PushTimeOK", &Main::RecordPushTimeOK);
  handle("PushClear", &Main::RecordPushClear);
  handle("PushBarSide", &Main::RecordPushBarSide);
}

MatchState Main::CaptureState() const {
  MatchState s;
  s.scoreSL = scoreSL;
  s.scoreSR = scoreSR;
  s.scoreAL = scoreAL;
  s.scoreAR = scoreAR;
  s.gameQ = gameQ;
  s.flgPointPlus = flgPointPlus;
  s.flgBarSideLeft = flgBarSideLeft;
  s.powerplayL = powerplayL;
  s.powerplayR = powerplayR;
  s.selectTimeSet = selectTimeSet;
  s.timerTimeS = timerTimeS;
  s.timerTime = timerTime;
  s.flgStart = flgStart;
  s.elapsedMicros = sw.elapsedMicroseconds();
  s.takenAtMicros = engine().clock().nowMicros();
  return s;
}

void Main::Recorded(ChangeKind kind, const std::function<void()>& change) {
  const MatchState before = CaptureState();
  change();
  const MatchState after = CaptureState();
  if (after.sameAs(before)) return;  // the press changed nothing: nothing to take back
  // A score press that booked nothing (POINT- on a score of 0 only turns back to POINT+).
  if (kind == ChangeKind::Point && after.scoreSL == before.scoreSL && after.scoreAL == before.scoreAL &&
      after.scoreSR == before.scoreSR && after.scoreAR == before.scoreAR)
    return;

  std::string label;
  switch (kind) {
    case ChangeKind::Point: label = pointLabel(before, after); break;
    case ChangeKind::PowerPlay:
      label = std::string("POWER ") + ((after.powerplayL != before.powerplayL ? after.powerplayL : after.powerplayR) ? "ON" : "OFF");
      break;
    case ChangeKind::Quarter:
      // Appended, not "Q" + to_string(): GCC 12 misreads that concatenation in release builds.
      label = "Q";
      label += std::to_string(after.gameQ + 1);
      break;
    case ChangeKind::Clear: label = "CLEAR"; break;
    case ChangeKind::Preset:
    case ChangeKind::Length: label = lengthText(after.timerTimeS); break;
    case ChangeKind::Reset: label = "RESET"; break;
    case ChangeKind::Start:
      kind = before.flgStart ? ChangeKind::Pause : ChangeKind::Start;
      label = before.flgStart ? "PAUSE" : "START";
      break;
    case ChangeKind::Pause: label = "PAUSE"; break;
    case ChangeKind::CentrePass: label = "CENTRE PASS"; break;
    case ChangeKind::Earlier: break;
  }
  Change made;
  made.kind = kind;
  made.label = std::move(label);
  made.before = before;
  made.wallMs = MatchHistory::wallNowMs();
  made.clock = before.timerTime;
  history_.push_back(std::move(made));
  if (history_.size() > kMaxHistory) {
    // The oldest change goes; an earlier match at the bottom stays.
    auto first = history_.begin() + (history_.front().kind == ChangeKind::Earlier ? 1 : 0);
    history_.erase(first);
  }
  ChangeUndoLabel();
  SaveMatch();
}

void Main::RecordPushPoint(SceneObject* obj) {
  bool powerPlay = obj && (obj->name() == "PointF5PL" || obj->name() == "PointF5PR");
  Recorded(powerPlay ? ChangeKind::PowerPlay : ChangeKind::Point, [&] { PushPoint(obj); });
}
void Main::RecordPushButtonQ(SceneObject* obj) {
  Recorded(ChangeKind::Quarter, [&] { PushButtonQ(obj); });
}
void Main::RecordPushStart(SceneObject* obj) {
  // START in a break ends it: the change is the quarter it moves on to.
  Recorded(flgBreak ? ChangeKind::Quarter : ChangeKind::Start, [&] { PushStart(obj); });
}
void Main::RecordPushTimeSet(SceneObject* obj) {
  Recorded(ChangeKind::Preset, [&] { PushTimeSet(obj); });
}
void Main::RecordPushReset(SceneObject* obj) {
  Recorded(ChangeKind::Reset, [&] { PushReset(obj); });
}
void Main::RecordPushTimeOK(SceneObject* obj) {
  Recorded(ChangeKind::Length, [&] { PushTimeOK(obj); });
}
void Main::RecordPushClear(SceneObject* obj) {
  Recorded(ChangeKind::Clear, [&] { PushClear(obj); });
}
void Main::RecordPushBarSide(bool flgSound) {
  Recorded(ChangeKind::CentrePass, [&] { PushBarSide(flgSound); });
}

void Main::PushUndo(SceneObject* obj) {
  if (history_.empty()) {
    Sound::PlaySE("push_ng", -1, 1.0f);
    return;
  }
  Sound::PlaySE("push_ok", -1, 1.0f);
  Util::pushAnim(obj, nullptr, "CompleteHandler", 0.7f, 0.2f);
  Change c = std::move(history_.back());
  history_.pop_back();
  switch (c.kind) {
    case ChangeKind::Earlier: {
      // The earlier match comes back whole, with the changes that led to it; this board's own
      // record (every change of it taken back by now) goes.
      if (matches_ && !matchId_.empty()) matches_->remove(matchId_);
      const MatchRecord* r = matches_ ? matches_->find(c.earlierId) : nullptr;
      if (r) {
        const MatchRecord copy = *r;
        AdoptMatch(copy);
      }
      ChangeUndoLabel();
      return;  // nothing changed in the adopted match: it is not stored again
    }
    case ChangeKind::Start:
      // Taking back a start pauses at the time shown now; the time that ran stays run.
      RestoreBoard(c.before);
      if (flgStart) {
        sw.stop();
        flgStart = false;
        ShowClockState();
      }
      break;
    case ChangeKind::Pause:
      // Taking back a pause resumes from the time shown.
      RestoreBoard(c.before);
      if (!flgStart && timerTime > 0) {
        sw.start();
        flgStart = true;
        ShowClockState();
      }
      break;
    case ChangeKind::Clear:
    case ChangeKind::Preset:
    case ChangeKind::Reset:
    case ChangeKind::Length:
      RestoreBoard(c.before);
      RestoreClock(c.before);
      break;
    case ChangeKind::Point:
      RestoreBoard(c.before);
      // A deduction taken back leaves POINT+: the POINT- it was made in is spent, so "UNDO, tap
      // again" does not take off twice.
      if (!flgPointPlus) PushChangePointMode(nullptr);
      break;
    default:
      // A change that left the clock alone: the clock stays as it is now.
      RestoreBoard(c.before);
      break;
  }
  ChangeUndoLabel();
  SaveMatch();
  AnnounceUndo(c.label);
}

void Main::RestoreBoard(const MatchState& s) {
  scoreSL = s.scoreSL;
  scoreSR = s.scoreSR;
  scoreAL = s.scoreAL;
  scoreAR = s.scoreAR;
  gameQ = s.gameQ;
  if (txtQ) txtQ->setText(std::to_string(gameQ + 1));
  ChangePointText();
  ChangeSide();  // the sides of that quarter; in FAST5 this switches power play off, so it comes first
  powerplayL = s.powerplayL;
  powerplayR = s.powerplayR;
  if (GlobalStatus::scoreMode == GlobalStatus::FAST5) {
    ChangePowerPlay(powerplayL, objPointF51L, objPointF52L, objPointF53L, objPointF5PL);
    ChangePowerPlay(powerplayR, objPointF51R, objPointF52R, objPointF53R, objPointF5PR);
  }
  flgPointPlus = !s.flgPointPlus;
  PushChangePointMode(nullptr);  // turns it to the restored mode, with its label and colour
  flgBarSideLeft = s.flgBarSideLeft;
}

void Main::RestoreClock(const MatchState& s) {
  CancelBreak();
  for (int i = 0; i < 3; ++i) {
    SceneObject* button = objTimeSet[std::size_t(i)];
    if (auto* img = button ? button->getComponentInChildren<platform::Image>() : nullptr)
      img->setSprite(i == s.selectTimeSet ? sprButtonOn : sprButtonOff);
  }
  selectTimeSet = s.selectTimeSet;
  timerTimeS = s.timerTimeS;
  sw.stop();
  if (s.flgStart) {
    // It ran on while the change was in force: as if the change had never happened.
    std::int64_t elapsed = s.elapsedMicros + (engine().clock().nowMicros() - s.takenAtMicros);
    sw.setElapsedMicroseconds(elapsed);
    sw.start();
    flgStart = true;
    timerTime = std::int32_t(std::int64_t(timerTimeS) - elapsed / 10000);
    // Run out meanwhile: the next frame's clock step ends the quarter as usual.
    if (timerTime <= 0) timerTime = 1;
  } else {
    sw.setElapsedMicroseconds(s.elapsedMicros);
    flgStart = false;
    timerTime = s.timerTime;
  }
  ShowClockState();
}

void Main::ShowClockState() {
  Device& device = engine().device();
  SceneObject* start = engine().find("ButtonStart");
  if (flgStart) {
    device.setSleepTimeout(Device::kNeverSleep);
    if (txtButtonStart) txtButtonStart->setText("PAUSE");
    ChangeButtonColor(start, true, 255, 255, 255);
    ChangeScaleXY(txtButtonStart, 0.6f, 0.6f);
  } else if (timerTime == 0) {
    device.setSleepTimeout(Device::kSystemSetting);
    if (txtButtonStart) txtButtonStart->setText("TIME UP");
    ChangeButtonColor(start, false, 0, 0, 0);
    ChangeScaleXY(txtButtonStart, 0.48f, 0.6f);
  } else {
    device.setSleepTimeout(Device::kSystemSetting);
    if (txtButtonStart) txtButtonStart->setText("START");
    ChangeButtonColor(start, true, 255, 255, 255);
    ChangeScaleXY(txtButtonStart, 0.6f, 0.6f);
  }
  ChangeButtonStatus(flgStart);
  ChangeTime();
}

std::string Main::UndoLabel() const {
  if (history_.empty()) return "UNDO";
  const Change& c = history_.back();
  return (c.kind == ChangeKind::Earlier ? "UNDO: " : "UNDO ") + c.label;
}

void Main::ChangeUndoLabel() {
  const bool any = !history_.empty();
  if (txtUndo) txtUndo->setText(any ? history_.back().label : "");
  // With nothing to take back the control is a faint grey with a grey word in its middle: plainly
  // disabled, still readable.
  if (objButtonUndo) {
    if (auto* img = objButtonUndo->getComponent<platform::Image>())
      img->setColor(any ? platform::Color{0.255f, 0.353f, 0.467f, 1} : kDisabledButton);
  }
  const platform::Color text = any ? platform::Color::white() : kDisabledText;
  if (txtUndoLabel) {
    txtUndoLabel->setColor(text);
    ChangePosY(&txtUndoLabel->object(), any ? 18 : 0);
  }
  if (txtUndo) txtUndo->setColor(any ? platform::Color{1, 0.82f, 0.4f, 1} : text);
}

std::string Main::ResumeText(const MatchRecord& r, std::int64_t nowWallMs, std::int64_t engineNowMicros) {
  const MatchState& st = r.match.state;
  std::int64_t left = st.timerTime;
  // Time away as AdoptMatch counts it: the engine clock for this process's own match, else the wall clock.
  if (st.flgStart)
    left -= r.local ? std::max<std::int64_t>(0, engineNowMicros - st.takenAtMicros) / 10000
                    : std::max<std::int64_t>(0, nowWallMs - r.savedWallMs) / 10;
  if (left < 0) left = 0;
  const std::int64_t seconds = (left + 99) / 100;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return std::to_string(r.totalL()) + "-" + std::to_string(r.totalR()) + " Q" + std::to_string(st.gameQ + 1) + " " +
         clock;
}

void Main::PushEarlier(const MatchRecord* older) {
  if (!older) return;
  Change c;
  c.kind = ChangeKind::Earlier;
  c.label = earlierLabel(older->match);
  c.earlierId = older->id;
  history_.insert(history_.begin(), std::move(c));
}

void Main::AdoptMatch(const MatchRecord& r) {
  const std::int64_t now = engine().clock().nowMicros();
  const std::int64_t wallNow = MatchHistory::wallNowMs();
  // A running clock's time away: this process's engine clock for a match it stored itself (a MENU
  // trip), else the wall clock since the file was written (a kill, a restart); a wall clock set
  // back counts as no time away.
  auto takenAt = [&](const MatchState& s, std::int64_t wallMs) {
    if (r.local) return s.takenAtMicros;
    return now - std::max<std::int64_t>(0, wallNow - wallMs) * 1000;
  };
  MatchState state = r.match.state;
  state.takenAtMicros = takenAt(state, r.savedWallMs);
  matchId_ = r.id;
  startedWallMs_ = r.startedWallMs;
  finished_ = r.finished;
  RestoreBoard(state);
  RestoreClock(state);
  history_.clear();
  history_.reserve(r.match.history.size() + 1);
  for (const Change& c : r.match.history) {
    history_.push_back(c);
    history_.back().before.takenAtMicros = takenAt(c.before, c.wallMs);
  }
  if (matches_) PushEarlier(matches_->olderThan(r.mode, r));
  if (state.flgStart) {
    const std::int64_t away = std::max<std::int64_t>(0, now - state.takenAtMicros);
    const std::int64_t ran = std::min<std::int64_t>(away, std::int64_t(state.timerTime) * 10000);
    engine().showNotice("clock ran on " + spanText(ran), 3.0f);
    platform::log::info("Main: the clock ran on " + spanText(ran) + " while the board was away");
  }
  savedRunning_ = flgStart;
  ChangeUndoLabel();
}

void Main::StartMatch() {
  const int mode = modeIndex();
  history_.clear();
  matchId_.clear();
  finished_ = false;
  startedWallMs_ = 0;
  std::string resume;
  std::swap(resume, GlobalStatus::resumeMatchId);
  matches_ = nullptr;
  if (mode >= 0 && keepHistory) {
    matches_ = &MatchHistory::of(std::filesystem::path(engine().device().persistentDataPath()));
    matches_->refresh();
    const MatchRecord* r = resume.empty() ? nullptr : matches_->find(resume);
    if (r && r->mode == mode) {
      const MatchRecord copy = *r;
      AdoptMatch(copy);
    } else {
      // The board starts fresh; the mode's latest match waits at the bottom of the history.
      PushEarlier(matches_->latest(mode));
    }
  }
  shownRunning_ = flgStart;
  ChangeUndoLabel();
  ShowStoreProblem();
}

void Main::SaveMatch() {
  const int mode = modeIndex();
  if (!matches_ || mode < 0) return;
  savedRunning_ = flgStart;
  MatchRecord r;
  for (const Change& c : history_)
    if (c.kind != ChangeKind::Earlier) r.match.history.push_back(c);
  // A fresh board is kept from its first change on; one whose changes were all taken back is not.
  if (r.match.history.empty()) {
    if (!matchId_.empty()) matches_->remove(matchId_);
    matchId_.clear();
    return;
  }
  if (matchId_.empty()) {
    matchId_ = MatchHistory::newId();
    startedWallMs_ = r.match.history.front().wallMs;
  }
  r.id = matchId_;
  r.mode = mode;
  r.startedWallMs = startedWallMs_;
  r.finished = finished_;
  r.colorL = GlobalStatus::colorL;
  r.colorR = GlobalStatus::colorR;
  r.nameL = GlobalStatus::typedLeftName();
  r.nameR = GlobalStatus::typedRightName();
  if (const MatchRecord* old = matches_->find(matchId_)) r.capture = old->capture;
  r.match.state = CaptureState();
  r.savedWallMs = MatchHistory::wallNowMs();
  r.savedMonoMicros = MatchHistory::monoNowMicros();
  matches_->put(std::move(r));
  ShowStoreProblem();
}

void Main::ShowStoreProblem() {
  if (matches_) ShowStoreProblem(engine(), *matches_);
}

void Main::ShowStoreProblem(platform::Engine& engine, MatchHistory& history) {
  // The lasting notice is shared (the browser's storage says its own there): only the one put up
  // here is taken down here.
  static std::string shown;
  const std::string problem = history.storeProblem();
  const std::string text = problem.empty() ? std::string() : "Not saving: " + problem;
  if (text == shown) return;
  if (!text.empty()) engine.setLastingNotice(text);
  else if (engine.lastingNotice() == shown) engine.setLastingNotice("");
  shown = text;
}

void Main::FollowClock() {
  if (flgStart != shownRunning_) {
    shownRunning_ = flgStart;
    if (SceneObject* start = engine().find("ButtonStart"))
      if (auto* img = start->getComponent<platform::Image>()) img->setSprite(flgStart ? sprPause : sprStart);
    ChangeTime();  // a paused clock shows its colon
    if (savedRunning_ != flgStart) SaveMatch();  // run out (a press has stored itself already)
  }
  // A running clock is not stored as it runs: the match stored at its START (with the wall clock of
  // that moment) tells where it stands at any later time, so it needs no write, and no wake-up,
  // until something changes. A write's outcome shows on the frames that follow it.
  if (matches_) ShowStoreProblem();
}

}  // namespace app
