// The kept matches on screen: one row per match, newest first, with its names and score; a swipe
// scrolls the list and is not a tap on the row it crossed; a tap opens that match's report; DELETE
// on the report and UNDO on the list; a report of a match that is gone sends the scorer back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history.h"
#include "platform/core/engine.h"
#include "scoreboard/match_history.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

app::MatchRecord kept(int i) {
  app::MatchRecord r;
  r.id = app::MatchHistory::newId();
  r.mode = i % 3;
  r.startedWallMs = 1798194600000 + std::int64_t(i) * 3600000;  // one an hour, the last the newest
  r.finished = i % 2 == 0;
  r.nameL = "Team " + std::to_string(i);
  r.colorR = 1;
  r.match.state.scoreSL[0] = i;
  r.match.state.scoreSR[1] = 1;
  app::Change c;
  c.kind = app::ChangeKind::Point;
  r.match.history.push_back(c);
  return r;
}

std::string rowScore(TestApp& app, int i) {
  auto* row = app.object("MatchRow" + std::to_string(i) + "/Score");
  auto* t = row ? row->getComponent<platform::Text>() : nullptr;
  return t ? t->text() : "<none>";
}

// A finger from one design point to another over eight frames, lifted there.
void swipe(TestApp& app, platform::Vec2 fromDesign, platform::Vec2 toDesign) {
  auto& in = app.engine().input();
  const auto& d = app.engine().design();
  const platform::Vec2 from = d.designToPixel(fromDesign), to = d.designToPixel(toDesign);
  in.pushDown(0, from);
  app.frame();
  for (int k = 1; k <= 8; ++k) {
    in.pushMove(0, from + (to - from) * (float(k) / 8));
    app.frame();
  }
  in.pushUp(0, to);
  app.frame();
}

}  // namespace

TEST(HistoryScreen, RowsSwipeTapDeleteAndUndo) {
  TestApp app;
  app::MatchHistory& h = app::MatchHistory::of(app.dataDir());
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    app::MatchRecord r = kept(i);
    ids.push_back(r.id);
    h.put(std::move(r));
  }
  h.flush();
  ASSERT_TRUE(app.load("history"));
  app.run(0.5f);
  auto* screen = dynamic_cast<app::History*>(app.engine().findBehaviour("History"));
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->rowIds.size(), 12u);
  EXPECT_EQ(screen->rowIds.front(), ids.back()) << "newest first";
  EXPECT_EQ(rowScore(app, 0), "Team 11 11 - 1 BLUE");
  EXPECT_EQ(rowScore(app, 11), "Team 0 0 - 1 BLUE");
  EXPECT_FALSE(app.object("ButtonUndo")->activeSelf());

  // A swipe up over the rows moves them and opens nothing.
  platform::SceneObject* list = app.object("List");
  const float rest = list->localPosition().y;
  swipe(app, {360, 500}, {360, 900});
  app.run(0.5f);
  EXPECT_EQ(app.engine().sceneName(), "history") << "a swipe is not a tap";
  EXPECT_GT(list->localPosition().y, rest + 300);
  // Not past the end: a further long swipe stops with the last row in sight, above the banner.
  swipe(app, {360, 300}, {360, 1250});
  swipe(app, {360, 300}, {360, 1250});
  auto last = app.engine().screenRect(*app.object("MatchRow11"));
  ASSERT_TRUE(last.has_value());
  EXPECT_GT(last->y, app.engine().design().designToPixel({0, 100}).y);
  EXPECT_LT(last->y, app.engine().design().designToPixel({0, 400}).y);

  // A tap on a row opens its report; DELETE there, and UNDO on the list brings it back.
  app.tap(app.object("MatchRow11"));
  app.run(1.2f);
  ASSERT_EQ(app.engine().sceneName(), "report");
  EXPECT_EQ(app::History::reportId, ids.front());
  auto* score = app.object("ReportScore")->getComponent<platform::Text>();
  EXPECT_EQ(score->text(), "Team 0 0 - 1 BLUE");
  EXPECT_FALSE(app.object("ReportResume")->activeSelf()) << "a finished match has no resume";
  app.tap(app.object("ReportDelete"));
  app.run(1.2f);
  ASSERT_EQ(app.engine().sceneName(), "history");
  EXPECT_EQ(app::MatchHistory::of(app.dataDir()).find(ids.front()), nullptr);
  EXPECT_EQ(app.object("MatchRow11"), nullptr);
  ASSERT_TRUE(app.object("ButtonUndo")->activeSelf());
  app.tap(app.object("ButtonUndo"));
  app.run(0.3f);
  EXPECT_NE(app::MatchHistory::of(app.dataDir()).find(ids.front()), nullptr);
  EXPECT_EQ(rowScore(app, 11), "Team 0 0 - 1 BLUE");
  EXPECT_FALSE(app.object("ButtonUndo")->activeSelf());

  // The report of a match that is gone meanwhile: back to the list, with a word.
  app::History::reportId = "gone";
  ASSERT_TRUE(app.load("report"));
  app.run(1.5f);
  EXPECT_EQ(app.engine().sceneName(), "history");
  EXPECT_EQ(app.engine().notice(), "That match is no longer kept");
}
