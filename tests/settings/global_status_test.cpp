// GlobalStatus: first-use values, the defaults of an empty store, the palette, the preset and
// switch writes, and values surviving a restart on the same data directory.
#include <gtest/gtest.h>

#include "settings/global_status.h"
#include "support/test_app.h"

using app::GlobalStatus;
using testing_support::TestApp;
using testing_support::TestAppOptions;

TEST(GlobalStatus, FirstUseValuesThenEmptyStoreDefaults) {
  TestApp app;
  EXPECT_EQ(GlobalStatus::scoreMode, GlobalStatus::FAST5);
  EXPECT_EQ(GlobalStatus::colorL, 0);
  EXPECT_EQ(GlobalStatus::colorR, 0);
  EXPECT_EQ(GlobalStatus::timeSet, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(GlobalStatus::optionBGM(), 1);
  EXPECT_EQ(GlobalStatus::optionSE(), 1);

  GlobalStatus::scoreMode = GlobalStatus::SIMPLE;
  GlobalStatus::loadData();
  EXPECT_EQ(GlobalStatus::colorL, 0);
  EXPECT_EQ(GlobalStatus::colorR, 1);
  EXPECT_EQ(GlobalStatus::timeSet, (std::array<int, 3>{900, 300, 180}));
  EXPECT_EQ(GlobalStatus::optionBGM(), 1);
  EXPECT_EQ(GlobalStatus::optionSE(), 1);
  EXPECT_EQ(GlobalStatus::scoreMode, GlobalStatus::SIMPLE) << "loadData never touches the scoring mode";
  // Loading writes nothing back.
  for (const char* k : {"colorL", "colorR", "timeSet1", "timeSet2", "timeSet3", "optBGM", "optSE"})
    EXPECT_FALSE(app.engine().prefs().hasKey(k)) << k;
}

TEST(GlobalStatus, Palette) {
  struct Case {
    int index;
    platform::Color c;
  } cases[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}},       {2, {0, 1, 0, 1}},
               {3, {1, 0, 1, 1}}, {4, {0, 1, 1, 1}},       {5, {1, 235.0f / 255, 4.0f / 255, 1}},
               {6, {1, 0.6f, 0, 1}}, {7, {0, 0, 0, 1}},    {-1, {0, 0, 0, 1}}, {100, {0, 0, 0, 1}}};
  for (auto& c : cases) {
    platform::Color got = GlobalStatus::getColor(c.index);
    EXPECT_FLOAT_EQ(got.r, c.c.r) << c.index;
    EXPECT_FLOAT_EQ(got.g, c.c.g) << c.index;
    EXPECT_FLOAT_EQ(got.b, c.c.b) << c.index;
    EXPECT_FLOAT_EQ(got.a, c.c.a) << c.index;
  }
}

TEST(GlobalStatus, PresetWritesOnlyInRangeAndOnlyWhenChanged) {
  TestApp app;
  auto& prefs = app.engine().prefs();
  GlobalStatus::loadData();
  GlobalStatus::changeTimeSet(3, 600);
  GlobalStatus::changeTimeSet(-1, 600);
  GlobalStatus::changeTimeSet(1, 300);  // already 300
  EXPECT_EQ(GlobalStatus::timeSet, (std::array<int, 3>{900, 300, 180}));
  for (const char* k : {"timeSet0", "timeSet1", "timeSet2", "timeSet3", "timeSet4"}) EXPECT_FALSE(prefs.hasKey(k)) << k;
  GlobalStatus::changeTimeSet(1, 240);
  EXPECT_EQ(GlobalStatus::timeSet[1], 240);
  EXPECT_EQ(prefs.getInt("timeSet2", -1), 240);
}

TEST(GlobalStatus, StoredValuesSurviveARestart) {
  std::filesystem::path dir;
  {
    TestApp first;
    dir = first.dataDir();
    GlobalStatus::loadData();
    GlobalStatus::changeLeftColor(4);
    GlobalStatus::changeRightColor(6);
    GlobalStatus::changeTimeSet(0, 720);
    GlobalStatus::changeTimeSet(2, 60);
    GlobalStatus::setOptionSE(0);
    EXPECT_EQ(GlobalStatus::optionSE(), 0);
    EXPECT_EQ(first.engine().prefs().getInt("optSE", -1), 0);
    GlobalStatus::scoreMode = GlobalStatus::NORMAL;
    // Keep the directory for the second run.
    std::filesystem::copy(dir, dir.string() + "-kept", std::filesystem::copy_options::recursive);
  }
  std::filesystem::path kept = dir.string() + "-kept";
  {
    TestAppOptions o;
    o.dataDir = kept;
    TestApp second(o);
    EXPECT_EQ(GlobalStatus::scoreMode, GlobalStatus::FAST5) << "the scoring mode is never stored";
    GlobalStatus::loadData();
    EXPECT_EQ(GlobalStatus::colorL, 4);
    EXPECT_EQ(GlobalStatus::colorR, 6);
    EXPECT_EQ(GlobalStatus::timeSet, (std::array<int, 3>{720, 300, 60}));
    EXPECT_EQ(GlobalStatus::optionSE(), 0);
    EXPECT_EQ(GlobalStatus::optionBGM(), 1);
  }
  std::filesystem::remove_all(kept);
}

TEST(GlobalStatus, AnyNonZeroSwitchCountsAsOn) {
  TestApp app;
  app.engine().prefs().setInt("optSE", 2);
  GlobalStatus::loadData();
  EXPECT_EQ(GlobalStatus::optionSE(), 2);
  EXPECT_FALSE(app.engine().prefs().hasKey("optBGM")) << "loading the switches writes nothing back";
}

// A stored length the wheels cannot show falls back to that preset's default; the store keeps what
// it holds (loading writes nothing).
TEST(GlobalStatus, OutOfRangeStoredPresetsFallBackToTheirDefaults) {
  struct Case {
    int stored;
    bool kept;
  };
  const Case cases[] = {{0, false},       {-5, false}, {6000, false}, {INT32_MAX, false},
                        {INT32_MIN, false}, {1, true},   {5999, true},  {450, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TestApp app;
    for (const char* key : {"timeSet1", "timeSet2", "timeSet3"}) app.engine().prefs().setInt(key, c.stored);
    GlobalStatus::loadData();
    std::array<int, 3> want = c.kept ? std::array<int, 3>{c.stored, c.stored, c.stored} : std::array<int, 3>{900, 300, 180};
    EXPECT_EQ(GlobalStatus::timeSet, want);
    EXPECT_EQ(app.engine().prefs().getInt("timeSet2", 12345), c.stored);
  }
}

// Team names: the colour's name until one is typed (following a colour change), a typed name kept
// trimmed and cut, an empty one back to the colour; a stored name survives a restart and a stored
// value that is no team name is ignored alone.
TEST(GlobalStatus, TeamNames) {
  TestApp app;
  GlobalStatus::loadData();
  EXPECT_EQ(GlobalStatus::leftName(), "RED");
  EXPECT_EQ(GlobalStatus::rightName(), "BLUE");
  GlobalStatus::changeLeftColor(2);
  EXPECT_EQ(GlobalStatus::leftName(), "GREEN");
  EXPECT_EQ(GlobalStatus::changeLeftName("  Hawks of the North Shore  "), "Hawks of the North S");
  EXPECT_EQ(app.engine().prefs().getText("nameL", ""), "Hawks of the North S");
  EXPECT_EQ(GlobalStatus::changeRightName("\xE3\x83\x95\xE3\x82\xAF\xE3\x83\xAD\xE3\x82\xA6"), "フクロウ");
  GlobalStatus::resetForTests();
  GlobalStatus::loadData();
  EXPECT_EQ(GlobalStatus::leftName(), "Hawks of the North S");
  EXPECT_EQ(GlobalStatus::rightName(), "フクロウ");
  EXPECT_EQ(GlobalStatus::changeRightName("   "), "BLUE");
  EXPECT_FALSE(app.engine().prefs().hasKey("nameR"));

  // Hand-edited values: untrimmed or too long is not used; the other name and the colours stay.
  app.engine().prefs().setText("nameL", " padded ");
  app.engine().prefs().setText("nameR", std::string(21, 'x'));
  GlobalStatus::loadData();
  EXPECT_EQ(GlobalStatus::leftName(), "GREEN");
  EXPECT_EQ(GlobalStatus::rightName(), "BLUE");
  app.engine().prefs().setText("nameR", std::string(20, 'x'));
  GlobalStatus::loadData();
  EXPECT_EQ(GlobalStatus::rightName(), std::string(20, 'x'));
}
