// The taps that lost goals or a match in real use, one row each: every row plays the scorer's
// mistake through the scene's buttons and checks that nothing is lost.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "scoreboard_fixture.h"

using app::GlobalStatus;
using scoreboard_test::Board;

namespace {

// Replays scorer mistakes as rows of a table, each a name and a closure that builds its own Board,
// presses its buttons and checks scores, labels, sounds and notices. One test runs the rows in
// order, and they share no Board object. Within a row the order of presses and the time run
// between them matter, because the double-tap guard, the POINT- timeout and the notice all depend
// on elapsed time.
struct Fault {
  const char* name;
  std::function<void()> check;
};

// Index 0 is the tens of minutes and index 3 the seconds' units, so 5:12 reads {0, 5, 1, 2}. The
// scene must hold Window/Time1 to Window/Time4, since each lookup is dereferenced unchecked.
std::array<int, 4> wheels(Board& b) {
  std::array<int, 4> d{};
  for (int n = 0; n < 4; ++n)
    d[std::size_t(n)] = app::digit_wheel::read(*b.obj("Window/Time" + std::to_string(n + 1)));
  return d;
}

}  // namespace

TEST(ScorerFaults, NoTapLosesAGoal) {
  const std::vector<Fault> faults = {
      {"1. Two trips away with a tap between keep the 5-5 match within UNDO's reach",
       [] {
         Board b(GlobalStatus::SIMPLE);
         // Looked up afresh on every call, because each trip away ends on a new board and a
         // pointer kept from before the trip would not be that board.
         auto board = [&] { return dynamic_cast<app::Main*>(b.app.engine().findBehaviour("Main")); };
         auto tripAway = [&] {
           b.press("ButtonMenu");
           b.app.run(0.8f);
           b.press("ModeSimple");
           b.app.run(0.8f);
           ASSERT_NE(board(), nullptr);
         };
         // The same button counts on every press here, while two b.tap calls in a row count once,
         // as row 3a shows.
         for (int i = 0; i < 5; ++i) {
           b.press("Teams/PointL");
           b.press("Teams/PointR");
         }
         b.press("ButtonQ");
         tripAway();
         EXPECT_EQ(board()->UndoLabel(), "UNDO: back to 5-5 Q2");
         b.press("ButtonStart");  // one tap on the fresh board
         tripAway();
         EXPECT_EQ(board()->UndoLabel(), "UNDO: back to 0-0 Q1");
         // Bringing the one-tap match back also brings its own history, so its START has to be
         // undone before the 5-5 match is next in line.
         b.press("ButtonUndo");  // the one-tap match
         b.press("ButtonUndo");  // its START
         EXPECT_EQ(board()->UndoLabel(), "UNDO: back to 5-5 Q2") << "the 5-5 match was pushed out";
         b.press("ButtonUndo");
         EXPECT_EQ(b.text(board()->txtPointL), "5");
         EXPECT_EQ(b.text(board()->txtPointR), "5");
         EXPECT_EQ(b.text(board()->txtQ), "2");
       }},

      {"2a. POINT- on a score of 0 is heard to fail and turns back to POINT+",
       [] {
         Board b(GlobalStatus::NORMAL);
         auto& m = *b.main;
         b.press("ButtonPointMode");
         ASSERT_EQ(b.text(m.txtPointMode), "POINT-");
         // Cleared so that the exact sound list below holds only what the failed press plays.
         b.app.clearRecords();
         b.press("PointGSL");
         EXPECT_EQ(m.scoreSL[0], 0);
         EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se21"}) << "the failed press is heard";
         EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
         EXPECT_EQ(m.txtPointMode->color(), platform::Color::white());
         // The bare label means an empty history, so switching to POINT- was not booked as a
         // change either.
         EXPECT_EQ(b.main->UndoLabel(), "UNDO") << "nothing was booked, so nothing to take back";
         // The goals that follow count.
         b.press("PointGSL");
         b.press("PointGSL");
         EXPECT_EQ(m.scoreSL[0], 2);
       }},
      {"2b. POINT- armed without a score press turns back to POINT+ after 5 s",
       [] {
         Board b(GlobalStatus::SIMPLE);
         auto& m = *b.main;
         b.press("Teams/PointL");
         b.tap("ButtonPointMode");
         b.app.run(4.8f);
         EXPECT_EQ(b.text(m.txtPointMode), "POINT-") << "still armed before 5 s";
         // 4.8 s and 0.3 s make 5.1 s since arming, just past the limit.
         b.app.run(0.3f);
         EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
         b.press("Teams/PointL");
         EXPECT_EQ(m.scoreSL[0], 2) << "a goal scored a while after arming is a goal";
       }},
      {"2c. UNDO of a deduction brings the goal back and leaves POINT+",
       [] {
         Board b(GlobalStatus::NORMAL);
         auto& m = *b.main;
         b.press("PointGAR");
         b.press("PointGAR");
         b.press("ButtonPointMode");
         b.press("PointGAR");
         ASSERT_EQ(m.scoreAR[0], 1);
         b.press("ButtonUndo");
         EXPECT_EQ(m.scoreAR[0], 2);
         // The state before the deduction had POINT- armed, so restoring it unchanged would make
         // the next tap deduct again.
         EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
         // "UNDO, tap again": the tap is a goal, not a second deduction.
         b.press("PointGAR");
         EXPECT_EQ(m.scoreAR[0], 3);
       }},

      {"3a. a double tap on a goal button books one goal and flips the marker once",
       [] {
         Board b(GlobalStatus::NORMAL);
         auto& m = *b.main;
         const bool side = m.flgBarSideLeft;
         b.tap("PointGSL");
         b.tap("PointGSL");  // the next frames: well inside 250 ms
         EXPECT_EQ(m.scoreSL[0], 1);
         // A second counted press would flip the marker back to where it began, so this fails on a
         // double booking just as the score does.
         EXPECT_EQ(m.flgBarSideLeft, !side);
         EXPECT_TRUE(b.app.logged("double tap")) << "the ignored press is logged";
         EXPECT_EQ(m.UndoLabel(), "UNDO +1 GS");
       }},
      {"3b. a double tap on START leaves the clock running",
       [] {
         Board b(GlobalStatus::FAST5);
         auto& m = *b.main;
         b.tap("ButtonStart");
         b.tap("ButtonStart");
         EXPECT_TRUE(m.flgStart);
         EXPECT_EQ(b.text(m.txtButtonStart), "PAUSE");
         // 0.3 s is past the 250 ms guard, so the next tap is a real pause.
         b.app.run(0.3f);
         b.tap("ButtonStart");
         EXPECT_FALSE(m.flgStart) << "a pause after 250 ms counts";
       }},
      {"3c. a double tap on the quarter button moves one quarter",
       [] {
         Board b(GlobalStatus::SIMPLE);
         b.tap("ButtonQ");
         b.tap("ButtonQ");
         // gameQ counts from 0 while the button's text counts from 1.
         EXPECT_EQ(b.main->gameQ, 1);
         EXPECT_EQ(b.text(b.main->txtQ), "2");
       }},
      {"3d. different buttons are not guarded against each other; taps 0.3 s apart both count",
       [] {
         Board b(GlobalStatus::FAST5);
         auto& m = *b.main;
         b.tap("PointF51L");
         b.tap("PointF52R");
         b.tap("PointF53L");
         // The left side gets 1 + 3 = 4 and the right side 2, all from taps in quick succession.
         EXPECT_EQ(m.scoreSL[0], 4);
         EXPECT_EQ(m.scoreSR[0], 2);
         b.app.run(0.3f);
         b.tap("PointF51L");
         EXPECT_EQ(m.scoreSL[0], 5);
       }},

      {"4. the quarter button's wrap to a Q1 with goals says so for 3 s",
       [] {
         Board b(GlobalStatus::SIMPLE);
         // From index 0 the four presses go 1, 2, 3 and back to 0.
         for (int i = 0; i < 4; ++i) b.press("ButtonQ");
         EXPECT_EQ(b.main->gameQ, 0);
         EXPECT_EQ(b.app.engine().notice(), "") << "a Q1 without goals needs no word";
         // This goal lands in Q1, and it is what makes the next wrap worth a notice.
         b.press("Teams/PointR");
         for (int i = 0; i < 3; ++i) b.press("ButtonQ");
         EXPECT_EQ(b.app.engine().notice(), "");
         b.press("ButtonQ");
         EXPECT_EQ(b.main->gameQ, 0);
         EXPECT_EQ(b.app.engine().notice(), "Q1 again - UNDO takes this back, CLEAR starts a new match");
         b.app.run(2.5f);
         EXPECT_NE(b.app.engine().notice(), "");
         b.app.run(0.5f);
         EXPECT_EQ(b.app.engine().notice(), "") << "gone after 3 s";
         b.press("ButtonUndo");
         EXPECT_EQ(b.main->gameQ, 3) << "UNDO takes the wrap back";
       }},

      {"5. the back gesture on the scoreboard stays in the app and does nothing",
       [] {
         Board b(GlobalStatus::NORMAL);
         b.press("PointGSL");
         EXPECT_FALSE(b.app.input().backLeavesApp());
         b.app.backKey();
         b.app.run(1.0f);
         EXPECT_EQ(b.app.engine().sceneName(), "main");
         EXPECT_EQ(b.main->scoreSL[0], 1);
         // Only the logo splash lets it leave.
         ASSERT_TRUE(b.app.load("signature"));
         // One frame runs in the new scene before the flag is read.
         b.app.frame();
         EXPECT_TRUE(b.app.input().backLeavesApp());
         ASSERT_TRUE(b.app.load("select"));
         b.app.frame();
         EXPECT_FALSE(b.app.input().backLeavesApp());
       }},

      {"6. the digit wheels carry and borrow: 4 s off 5:12 gives 5:08",
       [] {
         Board b(GlobalStatus::NORMAL);
         b.typeLength(0, 5, 1, 2);
         b.tap("Clock");
         ASSERT_TRUE(b.main->objWindow->activeSelf());
         // The units go 2, 1, 0, 9, 8, and the step from 0 to 9 borrows from the tens, 1 to 0.
         // Quick taps on a wheel all count, unlike those on a goal button.
         for (int i = 0; i < 4; ++i) b.tap("Window/Time4/ButtonDown");
         EXPECT_EQ(wheels(b), (std::array<int, 4>{0, 5, 0, 8}));
         b.tap("Window/ButtonOK");
         b.app.run(0.3f);
         EXPECT_EQ(b.text(b.main->txtTime), " 5:08");
         // And up again across the minute.
         b.tap("Clock");
         // Five steps take the tens of seconds from 0 to 5; the sixth wraps to 0 and carries into
         // the minutes, 5 to 6, leaving the 8 alone.
         for (int i = 0; i < 6; ++i) b.tap("Window/Time3/ButtonUp");
         EXPECT_EQ(wheels(b), (std::array<int, 4>{0, 6, 0, 8}));
       }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // A failed ASSERT returns only from the row's closure, so the remaining rows still run.
    f.check();
  }
}
