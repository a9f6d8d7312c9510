// Bad preference files at app start: corrupt, truncated, empty, huge or wrongly typed files never stop
// the app. The file is moved aside (or the bad member dropped) with a warning, the defaults apply, and
// the scoreboard and the options screen still load and run. Colour indices outside the palette are
// kept as stored and show black.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/ui.h"
#include "settings/global_status.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using app::GlobalStatus;
using testing_support::TestApp;
using testing_support::TestAppOptions;

struct DataDir {
  fs::path path;
  DataDir() {
    std::string pattern = (fs::temp_directory_path() / "bad-prefs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Case {
  const char* name;
  std::string content;
  bool movedAside;     // the whole file is set aside (else bad members are dropped)
  int colorL, colorR;  // after loadData
  std::array<int, 3> timeSet;
  int optSE;
  bool warns = true;  // a warning names the file
};

TEST(BadPrefs, AppStartsWithDefaultsOrKeptValuesAndScreensRun) {
  const std::array<int, 3> kDefaults{900, 300, 180};
  const Case cases[] = {
      {"corrupt", "{\"colorL\": 3,, }", true, 0, 1, kDefaults, 1},
      {"truncated", "{\"colorL\": 3, \"timeSet1\": 6", true, 0, 1, kDefaults, 1},
      {"empty", "", true, 0, 1, kDefaults, 1},
      {"blank", " \n\t\n", true, 0, 1, kDefaults, 1},
      {"huge", "{\"colorL\": 3, \"pad\": \"" + std::string(2 << 20, 'x') + "\"}", true, 0, 1, kDefaults, 1},
      {"not an object", "[3, 4, 600]", true, 0, 1, kDefaults, 1},
      {"binary", std::string("\x00\xff\xfe{", 4), true, 0, 1, kDefaults, 1},
      {"strings where integers belong", R"({"colorL": "3", "colorR": "x", "timeSet1": "600", "optSE": "0"})", false,
       0, 1, kDefaults, 1},
      {"floats, booleans, null and 64-bit", R"({"colorL": 2.5, "colorR": true, "timeSet2": null, "timeSet3": 4294967296})",
       false, 0, 1, kDefaults, 1},
      {"good members kept beside bad ones", R"({"colorL": 4, "colorR": "blue", "timeSet2": 450, "optSE": 0})", false, 4,
       1, {900, 450, 180}, 0},
      {"colours outside the palette kept", R"({"colorL": -1, "colorR": 12})", false, -1, 12, kDefaults, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir dir;
    {
      std::ofstream out(dir.path / "prefs.json", std::ios::binary);
      out << c.content;
    }
    TestAppOptions options;
    options.dataDir = dir.path;
    {
    TestApp app(options);
    GlobalStatus::loadData();
    EXPECT_EQ(GlobalStatus::colorL, c.colorL);
    EXPECT_EQ(GlobalStatus::colorR, c.colorR);
    EXPECT_EQ(GlobalStatus::timeSet, c.timeSet);
    EXPECT_EQ(GlobalStatus::optionSE(), c.optSE);
    EXPECT_EQ(fs::exists(dir.path / "prefs.json.corrupt-1"), c.movedAside);
    EXPECT_EQ(app.logged("prefs: "), c.warns) << "a warning about the bad file, and only then";
    if (c.movedAside) {
      std::ifstream kept(dir.path / "prefs.json.corrupt-1", std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, c.content) << "the bad file must be kept as it was";
    }

    // The scoreboard and the options screen still load and run on these values.
    ASSERT_TRUE(app.load("main"));
    app.frames(10);
    if (auto* color = app.object("PointL/Color")) {
      auto* img = color->getComponent<platform::Image>();
      ASSERT_NE(img, nullptr);
      const platform::Color want = GlobalStatus::getColor(c.colorL);
      EXPECT_EQ(img->color().r, want.r);
      EXPECT_EQ(img->color().g, want.g);
      EXPECT_EQ(img->color().b, want.b);
    } else {
      ADD_FAILURE() << "no PointL/Color on the scoreboard";
    }
    ASSERT_TRUE(app.load("menu"));
    app.frames(10);
    // A setting changed after a bad start is written to a fresh, readable file.
    GlobalStatus::changeLeftColor(5);
    }
    TestApp again(options);
    GlobalStatus::loadData();
    EXPECT_EQ(GlobalStatus::colorL, 5);
  }
}

}  // namespace
