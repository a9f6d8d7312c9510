#pragma once
// The scoreboard screen (scene "main"): score model and point entry, the game clock with its time
// window, the layout by scoring mode and quarter, and the time-up capture with sharing.
#include <array>
#include <cstdint>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/base/stopwatch.h"
#include "platform/base/types.h"
#include "platform/core/ui.h"
#include "scoreboard/live.h"
#include "scoreboard/match.h"
#include "scoreboard/match_history.h"
#include "scoreboard/report.h"

namespace app {

class Main : public platform::Behaviour {
 public:
  enum class ShareMode : std::int32_t { FACEBOOK = 0, TWITTER = 1, LINE = 2, SHARE = 3 };

  Main();

  void start() override;
  void update() override;

  // A frame when the clock's face next changes, while the side bar slides, and at a timed step;
  // none while the board waits for a press.
  double nextFrameIn() const override;
  // --- score model and point entry (score.cpp)
  void ClearData();
  void ChangePointText();
  void PushChangePointMode(platform::SceneObject* obj);
  void PushPoint(platform::SceneObject* obj);
  void PushBarSide(bool flgSound);
  void ChangePowerPlay(bool flg, platform::SceneObject* obj1, platform::SceneObject* obj2,
                       platform::SceneObject* obj3, platform::SceneObject* objp);
  void ChangePowerPlaySub(bool flg, platform::SceneObject* obj);

  // --- what a screen reader is told (speech.cpp)
  std::string TeamName(bool left) const;
  std::string ScoreSpeech() const;  // "Red 13, blue 9"
  std::string AccessibleName(const platform::SceneObject& obj) const;  // "" for a control without one
  void AnnounceClockSecond(std::int32_t before);
  static std::string SpokenTime(std::int32_t t);  // hundredths as minutes and seconds: "7:12"
  void AnnounceUndo(const std::string& label);

  // --- game clock (clock.cpp)
  void ChangeTime();
  void TimerStop();
  void ChangeButtonStatus(bool flg);
  void PushStart(platform::SceneObject* obj);
  void ChangeTimeSet(int no);
  void PushTimeSet(platform::SceneObject* obj);
  void PushReset(platform::SceneObject* obj);
  void PushTime();
  std::int32_t CalcNewTime();
  void PushTimeOK(platform::SceneObject* obj);
  void PushTimeNG(platform::SceneObject* obj);
  void WindowClose();
  void ChangeButtonColor(platform::SceneObject* obj, bool flg, float r, float g, float b);
  void ChangeButtonOK();
  void PushTimeUp(platform::SceneObject* obj);
  void PushTimeDown(platform::SceneObject* obj);
  // The text of a hundredths count as the clock shows it (" 9:59", " 9 59", "59.99", " 0.00"). The
  // separator blinks only on a running clock: `blink` false always shows the colon.
  static std::string FormatTime(std::int32_t t, bool blink = true);

  // --- layout by mode and side (layout.cpp)
  void PushButtonQ(platform::SceneObject* obj);
  void ChangeSide();
  void ChangeButtonActiveNormal(bool flg);
  void ChangeButtonActiveFast5(bool flg);
  void ChangePosX(platform::SceneObject* obj, float x);
  void ChangePosY(platform::SceneObject* obj, float y);
  void ChangePosQX(platform::SceneObject* obj, float xL, float xR);
  void ChangeScaleXY(platform::SceneObject* obj, float x, float y);
  void ChangeScaleXY(platform::Text* txt, float x, float y);

  // --- breaks (break.cpp)
  // A break between quarters or at half-time, set in the options (0:00 = none). Closing the time-up
  // window of quarters 1 to 3 starts it in the clock area ("BREAK", counting down, the screen kept
  // awake); at its end the phone vibrates and plays the time-up sound, the quarter advances and the
  // selected preset is loaded, ready for START. START ends it at once, with the same advance.
  void StartBreak();
  // The break's end: the clock area shows the clock again, the next quarter with the preset loaded.
  // `ranOut` adds the time-up vibration and sound.
  void EndBreak(bool ranOut);
  // The break dropped without an advance (a preset, RESET, CLEAR, the quarter button, an undo
  // that brings a clock back): the clock area shows the clock again.
  void CancelBreak();
  // The hundredths left of the running break (0 when none runs).
  std::int32_t BreakLeft() const;

  // --- screen (screen.cpp)
  void PushMenu(platform::SceneObject* obj);
  void CallMenu();
  void PushClear(platform::SceneObject* obj);

  // --- time-up capture and sharing (capture.cpp)
  void SaveScreenShot();
  void PushCloseWindowTimeup(platform::SceneObject* obj);
  void WindowTimeupClose();
  void PushSNS(platform::SceneObject* obj);
  void PushShare(ShareMode mode, platform::SceneObject* obj);
  void saveCaptureCall();
  // The record of the match on the board as it stands: its state, its change log, the teams'
  // names and colours. `finished` for a match whose last quarter has run out.
  MatchReport Report(bool finished) const;

  // --- live follow (live_screen.cpp)
  // The LIVE control: opens the live window, or says that no broker is set.
  void PushLive(platform::SceneObject* obj);
  // Starts or stops publishing this match (a new match gets its own id and key pair).
  void PushLiveSwitch(platform::SceneObject* obj);
  void PushLiveShare(platform::SceneObject* obj);
  void PushLiveClose(platform::SceneObject* obj);
  // The follow link of the match being published ("" when none).
  std::string LiveLink() const;
  // The board as a live message carries it.
  live::Board LiveBoardNow() const;
  // A follower's board takes the board of one message: colours, names, scores, clock.
  void ApplyBoard(const live::Board& b);
  // The QR code's modules per side (0 before one was made).
  int liveQrModules() const { return liveQrModules_; }

  // --- undo and the stored match (undo.cpp)
  // Takes back the newest change: one tap each, back to the start of the match and then to the
  // match of the earlier visit in this scoring mode. With nothing left it only plays "push_ng".
  void PushUndo(platform::SceneObject* obj);
  // What the undo control says: "UNDO +1 GS", "UNDO CLEAR", "UNDO: back to 12-9 Q3", or "UNDO".
  std::string UndoLabel() const;
  MatchState CaptureState() const;
  const std::vector<Change>& history() const { return history_; }
  // The kept match this board is ("" while a fresh board has no change yet), and whether it is
  // finished (the fourth quarter's time-up was reached).
  const std::string& matchId() const { return matchId_; }
  bool matchFinished() const { return finished_; }
  // The text of a kept match for the hub and the undo control: "5-5 Q2 7:12", its clock as it
  // stands now (a running clock counted on: by the engine clock for a match of this process, else
  // by the wall clock).
  static std::string ResumeText(const MatchRecord& r, std::int64_t nowWallMs, std::int64_t engineNowMicros);
  // Whether boards keep their matches in the history; off only for the benchmarks' figure of a
  // board without it (NETBALL_BENCH_NO_HISTORY=1 for the binary).
  static inline bool keepHistory = true;
  // The lasting notice "Not saving: ..." while `history` cannot be stored, taken down once it can
  // (a notice someone else put up is left alone).
  static void ShowStoreProblem(platform::Engine& engine, MatchHistory& history);

  // Fields, in declaration order.
  bool flgPointPlus = false;
  bool flgBarSideLeft = false;
  platform::SceneObject* objPointL = nullptr;
  platform::SceneObject* objPointGSL = nullptr;
  platform::SceneObject* objPointGAL = nullptr;
  platform::SceneObject* objPointR = nullptr;
  platform::SceneObject* objPointGSR = nullptr;
  platform::SceneObject* objPointGAR = nullptr;
  platform::SceneObject* objBarSide = nullptr;
  platform::SceneObject* objPointQ1 = nullptr;
  platform::SceneObject* objPointQ2 = nullptr;
  platform::SceneObject* objPointQ3 = nullptr;
  platform::SceneObject* objPointQ4 = nullptr;
  platform::SceneObject* objButtonQ = nullptr;
  platform::Text* txtPointMode = nullptr;
  platform::Text* txtQ = nullptr;
  std::array<platform::Text*, 4> txtPointQL{};
  std::array<platform::Text*, 4> txtPointQR{};
  platform::Text* txtPointL = nullptr;
  platform::Text* txtPointR = nullptr;
  platform::Text* txtPointGSL = nullptr;
  platform::Text* txtPointGSR = nullptr;
  platform::Text* txtPointGAL = nullptr;
  platform::Text* txtPointGAR = nullptr;
  platform::Text* txtButtonStart = nullptr;
  platform::Text* txtTime = nullptr;
  platform::Sprite* sprButtonOn = nullptr;
  platform::Sprite* sprButtonOff = nullptr;
  std::array<platform::SceneObject*, 3> objTimeSet{};
  platform::SceneObject* objWindow = nullptr;
  platform::SceneObject* objButtonOK = nullptr;
  platform::SceneObject* objWindowTimeup = nullptr;
  platform::SceneObject* objPointF51L = nullptr;
  platform::SceneObject* objPointF52L = nullptr;
  platform::SceneObject* objPointF53L = nullptr;
  platform::SceneObject* objPointF5PL = nullptr;
  platform::SceneObject* objPointF51R = nullptr;
  platform::SceneObject* objPointF52R = nullptr;
  platform::SceneObject* objPointF53R = nullptr;
  platform::SceneObject* objPointF5PR = nullptr;
  platform::SceneObject* objWindowButtonMask = nullptr;
  platform::RawImage* imgSSButton = nullptr;
  platform::SceneObject* objTimeupArrow = nullptr;
  // The time-up window's line under its buttons: where the capture is, or why it cannot be shared.
  platform::Text* txtTimeupFile = nullptr;
  float arrowTimerf = 0;
  platform::Stopwatch sw;
  std::int32_t selectTimeSet = 0;
  bool flgStart = false;
  std::int32_t timerTime = 0;
  std::int32_t timerTimeS = 0;
  std::int32_t gameQ = 0;
  std::array<std::int32_t, 4> scoreSL{};
  std::array<std::int32_t, 4> scoreSR{};
  std::array<std::int32_t, 4> scoreAL{};
  std::array<std::int32_t, 4> scoreAR{};
  std::string pngPath;
  bool powerplayL = false;
  bool powerplayR = false;
  bool flgPushShare = false;
  ShareMode shareMode = ShareMode::FACEBOOK;
  // The capture at pngPath is the one of the last time-up (false until a capture was written, and
  // after a write failed): the share never hands over a missing or stale file.
  bool flgCaptureSaved = false;
  // Set when the menu button starts the way back to the hub: from then on the button is ignored,
  // as the other screens ignore their navigation once they leave (the fader queues nothing).
  bool flgEnd = false;

  // The hub could not be opened: the menu button works again.
  void onSceneLoadFailed(const std::string& scene) override;
  // The undo control and the start button's looks for a stopped and a running clock.
  platform::SceneObject* objButtonUndo = nullptr;
  platform::Text* txtUndoLabel = nullptr;
  platform::Text* txtUndo = nullptr;
  platform::Sprite* sprStart = nullptr;
  platform::Sprite* sprPause = nullptr;
  // Live follow: the control and its indicator, the live window, the follower's status line.
  platform::SceneObject* objButtonLive = nullptr;
  platform::Image* imgLiveDot = nullptr;
  platform::SceneObject* objWindowLive = nullptr;
  platform::RawImage* imgLiveQR = nullptr;
  platform::Text* txtLiveLink = nullptr;
  platform::Text* txtLiveSwitch = nullptr;
  platform::Text* txtLiveState = nullptr;
  platform::Image* imgLiveWindowDot = nullptr;
  platform::SceneObject* objLiveStatus = nullptr;
  platform::Text* txtLiveStatus = nullptr;

  // The break runs; "BREAK" shows beside its countdown.
  bool flgBreak = false;
  platform::Text* txtBreak = nullptr;

  // A second press of the same score button, of START/PAUSE or of the quarter button within this
  // time of the first is a double tap and is ignored.
  static constexpr std::int64_t kDoubleTapMicros = 250'000;
  // An armed POINT- with no score press turns back to POINT+ after this time.
  static constexpr std::int64_t kPointMinusMicros = 5'000'000;
  static constexpr const char* kQ1Again = "Q1 again - UNDO takes this back, CLEAR starts a new match";

 private:
  // Live follow (live_screen.cpp).
  void LiveStart();
  void LiveStep();
  void ShowLiveIndicator();
  void ShowLiveWindow();
  std::shared_ptr<platform::Texture> MakeQrTexture(const std::string& text);
  void FollowStart();
  void FollowStep();
  void RepaintTeams();
  // The colours of both teams, their names over the totals and their marks, with these names.
  void RepaintTeams(const std::string& nameL, const std::string& nameR);
  // Each score button's team mark beside its colour strip: the team's name, or "L" / "R" while the
  // team is named after its colour (team_marks.cpp). Fitted again only when a mark's text or its
  // box changes, not at every board a follower receives.
  void MarkTeams(const std::string& nameL, const std::string& nameR);
  std::map<const platform::SceneObject*, float> markFontSize_;  // each mark's size in the scene
  std::string markedFor_;  // the marks' texts and boxes they were last fitted for
  std::optional<live::KeyStore> liveStore_;
  std::optional<live::Identity> liveIdentity_;
  platform::LiveState shownLiveState_ = platform::LiveState::Off;
  bool liveShown_ = false;
  int liveQrModules_ = 0;
  bool followSeenConnected_ = false;
  // Why the broker cannot be reached at all (said once, on screen): the publisher's, the follower's.
  std::string shownLiveRefusal_;
  std::string followRefusal_;
  bool followRunning_ = false;
  std::int64_t followStartMs_ = 0;
  // True (and logged) when this press of obj's button comes within kDoubleTapMicros of the last
  // one that counted; else the press counts and its time is kept.
  bool RepeatedPress(const platform::SceneObject* obj);
  std::map<std::string, std::int64_t> lastPressMicros_;
  // When POINT- was armed, on the engine's clock.
  std::int64_t pointMinusMicros_ = 0;
  void PointMinusStep();
  void BreakStep();
  void ShowBreak(bool on);
  std::int64_t breakEndMicros_ = 0;
  // The clock text's place, size and colour outside a break (a break shows it smaller, beside "BREAK").
  platform::Vec3 clockPosition_{0, 0, 0};
  platform::Vec3 clockScale_{1, 1, 1};
  platform::Color clockColor_{1, 1, 1, 1};

  void ClockStep();
  void TimeUp();
  void ArrowStep(float dt);
  void SlideBarSide(float dt);
  void CaptureNow();
  // The share buttons in their scene colours while the capture can be shared, grey while not; and
  // the window's line about the file.
  void ShowCaptureState(const std::string& info);
  std::map<std::string, platform::Color> shareButtonColors;
  // The box the capture picture is fitted into (the scene's size of imgSSButton).
  platform::Vec2 ssBox{0, 0};

  // Undo: the handlers that change the match are bound through these, which note the state before
  // the change and keep it when the change did something.
  void DeclareUndo();
  void Recorded(ChangeKind kind, const std::function<void()>& change);
  void RecordPushPoint(platform::SceneObject* obj);
  void RecordPushButtonQ(platform::SceneObject* obj);
  void RecordPushStart(platform::SceneObject* obj);
  void RecordPushTimeSet(platform::SceneObject* obj);
  void RecordPushReset(platform::SceneObject* obj);
  void RecordPushTimeOK(platform::SceneObject* obj);
  void RecordPushClear(platform::SceneObject* obj);
  void RecordPushBarSide(bool flgSound);
  void RestoreBoard(const MatchState& s);
  void RestoreClock(const MatchState& s);
  void ShowClockState();
  void ChangeUndoLabel();
  // When the scene starts: a fresh board with the mode's latest kept match at the bottom of the
  // undo history, or the kept match the hub asked to resume.
  void StartMatch();
  void SaveMatch();
  // Makes a kept match this board: its board, its clock (run on for the time it was away, with
  // "clock ran on 0:13" for 3 s), its changes, and the match before it at the bottom of the history.
  void AdoptMatch(const MatchRecord& r);
  void PushEarlier(const MatchRecord* older);
  // The lasting notice "Not saving: ..." while the history cannot be stored, gone once it can.
  void ShowStoreProblem();
  MatchHistory* matches_ = nullptr;
  std::string matchId_;
  std::int64_t startedWallMs_ = 0;
  bool finished_ = false;
  // Follows the clock every frame: the start button's look, the colon of a paused clock, the match
  // stored when the clock runs out, and the notice while storing fails.
  void FollowClock();
  std::vector<Change> history_;
  bool shownRunning_ = false;
  bool savedRunning_ = false;
};

}  // namespace app
