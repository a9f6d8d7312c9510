// Every score button says whose it is beside its colour strip, so a scorer who cannot tell the two
// colours apart still knows which button books for which team.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rendering/renderer.h"
#include "scoreboard/live.h"
#include "scoreboard/scoreboard_fixture.h"

namespace {

using app::GlobalStatus;
using scoreboard_test::Board;

struct Names {
  const char* left;
  const char* right;
};

// The names typed before the board loads (Board takes a plain function).
Names gNames{"", ""};
void typeNames(platform::Engine&) {
  GlobalStatus::changeLeftName(gNames.left);
  GlobalStatus::changeRightName(gNames.right);
}

TEST(TeamMarks, EveryScoreButtonNamesItsTeamBesideItsStrip) {
  struct Case {
    const char* name;
    GlobalStatus::SCORE_MODE mode;
    Names typed;
    std::string left, right;  // the marks
  };
  const Case cases[] = {
      {"NORMAL, no names", GlobalStatus::NORMAL, {"", ""}, "L", "R"},
      {"FAST5, no names", GlobalStatus::FAST5, {"", ""}, "L", "R"},
      {"NORMAL, names", GlobalStatus::NORMAL, {"Kestrels", "Hawks"}, "Kestrels", "Hawks"},
      {"FAST5, names", GlobalStatus::FAST5, {"Kestrels", "Hawks"}, "Kestrels", "Hawks"},
      {"one team named", GlobalStatus::FAST5, {"", "Hawks"}, "L", "Hawks"},
      // A name the scorer typed that happens to read like a colour is still the scorer's name.
      {"a name like a colour", GlobalStatus::NORMAL, {"Red", "Blue"}, "Red", "Blue"},
  };
  const std::vector<std::string> normal = {"PointGS", "PointGA"};
  const std::vector<std::string> fast5 = {"PointF51", "PointF52", "PointF53", "PointF5P"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gNames = c.typed;
    Board b(c.mode, testing_support::TestAppOptions::drawing(720, 1280), typeNames);
    ASSERT_NE(b.main, nullptr);
    platform::Renderer* r = b.app.engine().renderer();
    ASSERT_NE(r, nullptr);
    for (const std::string& button : c.mode == GlobalStatus::NORMAL ? normal : fast5) {
      for (const auto& [side, mark] : {std::pair{"L", c.left}, std::pair{"R", c.right}}) {
        SCOPED_TRACE(button + side);
        platform::SceneObject* team = b.obj(button + side + "/Team");
        platform::SceneObject* strip = b.obj(button + side + "/Color");
        ASSERT_NE(team, nullptr);
        ASSERT_NE(strip, nullptr);
        auto* text = team->getComponent<platform::Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(team->activeInHierarchy());
        EXPECT_EQ(text->text(), mark);
        EXPECT_GE(text->fontSize, 14.0f) << "shrunk past legibility";
        // The mark stands before its strip, never under it, and the strip keeps some length.
        const float markRight = team->localPosition().x - team->size().x / 2 +
                                r->measureText(text->text(), text->font, text->fontSize * 4).x / 4;
        const float stripLeft = strip->localPosition().x - strip->size().x / 2;
        EXPECT_LE(markRight + 4, stripLeft);
        EXPECT_GE(strip->size().x, 24.0f);
      }
    }
  }
  gNames = {"", ""};
}

// A long name fits its mark's place: shrunk a little, then cut with an ellipsis, never spilling
// over the strip or the button's edge.
TEST(TeamMarks, ALongNameIsFittedIntoItsPlace) {
  gNames = {"Hawks of the North S", "Wellington Kestrels"};
  Board b(GlobalStatus::FAST5, testing_support::TestAppOptions::drawing(720, 1280), typeNames);
  ASSERT_NE(b.main, nullptr);
  platform::Renderer* r = b.app.engine().renderer();
  for (const char* path : {"PointF51L/Team", "PointF5PR/Team"}) {
    SCOPED_TRACE(path);
    platform::SceneObject* team = b.obj(path);
    ASSERT_NE(team, nullptr);
    auto* text = team->getComponent<platform::Text>();
    EXPECT_LE(r->measureText(text->text(), text->font, text->fontSize * 4).x / 4, team->size().x + 0.5f) << text->text();
    EXPECT_FALSE(text->text().empty());
    EXPECT_GE(text->fontSize, 14.0f);
    EXPECT_EQ(text->text().rfind("...") == std::string::npos && text->text().find("\xe2\x80\xa6") == std::string::npos,
              text->text() == "Hawks of the North S" || text->text() == "Wellington Kestrels")
        << "a cut name shows that it is cut: " << text->text();
  }
  gNames = {"", ""};
}

// A follower's board takes one board after another: the marks follow every change of a name or
// a colour (a long name cut, a short one at full size again, a colour's own name as L / R), and a
// board with the same names (a goal, a heartbeat) leaves them as they are.
TEST(TeamMarks, AFollowersMarksFollowTheNamesOfEachBoard) {
  Board b(GlobalStatus::FAST5, testing_support::TestAppOptions::drawing(720, 1280));
  ASSERT_NE(b.main, nullptr);
  platform::Text* left = b.obj("PointF51L/Team")->getComponent<platform::Text>();
  platform::Text* right = b.obj("PointF5PR/Team")->getComponent<platform::Text>();
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  const float fullSize = left->fontSize;
  struct Step {
    const char* nameL;
    const char* nameR;
    int colorL;
    int goalsL;  // a goal changes the board, not the names
    const char* markL;  // "" for a name that must be cut or shrunk to fit
    const char* markR;
  } steps[] = {
      {"Kites", "Hawks", 0, 0, "Kites", "Hawks"},
      {"Kites", "Hawks", 0, 1, "Kites", "Hawks"},
      {"Wellington Kestrels", "Hawks", 0, 2, "", "Hawks"},
      {"Wellington Kestrels", "Hawks", 0, 3, "", "Hawks"},
      {"Owls", "Hawks", 0, 3, "Owls", "Hawks"},
      {"RED", "Hawks", 0, 4, "L", "Hawks"},
      {"RED", "Hawks", 2, 4, "RED", "Hawks"},  // green now: "RED" is a typed name
      {"GREEN", "BLUE", 2, 5, "L", "R"},
  };
  std::uint64_t seq = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.nameL) + " / " + s.nameR + " / goals " + std::to_string(s.goalsL));
    app::live::Board board;
    board.mode = int(GlobalStatus::FAST5);
    board.nameL = s.nameL;
    board.nameR = s.nameR;
    board.colorL = s.colorL;
    board.colorR = 1;
    board.seq = seq++;
    board.state = b.main->CaptureState();
    board.state.scoreSL[0] = s.goalsL;
    b.main->ApplyBoard(board);
    b.app.frame();
    EXPECT_EQ(b.text(right), s.markR);
    if (*s.markL) {
      EXPECT_EQ(b.text(left), s.markL);
      EXPECT_EQ(left->fontSize, fullSize) << "a short name after a long one stands at full size";
    } else {
      EXPECT_TRUE(left->fontSize < fullSize || b.text(left).find("\xe2\x80\xa6") != std::string::npos)
          << "a long name is fitted: " << b.text(left) << " at " << left->fontSize;
    }
  }
}

}  // namespace
