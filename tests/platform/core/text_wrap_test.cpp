// Long messages break into lines instead of shrinking: the line breaker, and the notice drawn with it.
#include "platform/rendering/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rendering/texture.h"
#include "support/test_app.h"

namespace {

using Lines = std::vector<std::string>;

TEST(WrapText, BreaksAtSpacesWithinTheWidth) {
  // Ten units a byte: a line of at most 10 bytes fits a width of 100.
  const auto width = [](const std::string& s) { return 10.0f * float(s.size()); };
  struct Case {
    const char* name;
    std::string text;
    float maxWidth;
    Lines lines;
  };
  const Case cases[] = {
      {"fits on one line", "clock ran on", 200, {"clock ran on"}},
      {"exactly the width", "abcde fghi", 100, {"abcde fghi"}},
      {"one byte too wide", "abcde fghij", 100, {"abcde", "fghij"}},
      {"three lines", "Q1 again - UNDO takes this back", 100, {"Q1 again -", "UNDO takes", "this back"}},
      {"a word wider than the width stands alone", "a abcdefghijklmno b", 50, {"a", "abcdefghijklmno", "b"}},
      {"runs of spaces count as one break", "  ab   cd  ", 100, {"ab cd"}},
      {"spaces at a break are dropped", "abcd efgh", 50, {"abcd", "efgh"}},
      {"empty", "", 100, {}},
      {"only spaces", "   ", 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::wrapText(c.text, c.maxWidth, width), c.lines);
  }
}

// The rows inside the notice's yellow frame that hold white text, as bands of consecutive rows: one band a line.
std::vector<int> noticeTextBands(testing_support::TestApp& app) {
  const platform::Texture* t = app.engine().presentedScreen();
  const int W = t->width(), H = t->height();
  auto at = [&](int x, int y) { return t->pixels() + y * t->pitch() + x * 4; };
  // Pixels are 32-bit ARGB words: blue, green, red, alpha in memory. The frame's own yellow
  // (250, 191, 25), not the demo's (255, 204, 51).
  auto yellow = [&](int x, int y) {
    const auto* p = at(x, y);
    return p[2] >= 240 && p[1] >= 181 && p[1] <= 201 && p[0] <= 40;
  };
  // The top of the frame down the middle column, its left edge along that row, and its foot down
  // the left edge.
  int top = 0;
  while (top < H && !yellow(W / 2, top)) ++top;
  if (top == H) return {};
  int left = W / 2;
  while (left > 0 && yellow(left - 1, top)) --left;
  int bottom = top;
  while (bottom + 1 < H && yellow(left, bottom + 1)) ++bottom;
  if (bottom - top < 8) return {};
  std::vector<int> bands;
  int run = 0;
  for (int y = top + 4; y < bottom; ++y) {
    bool ink = false;
    for (int x = left + 4; x < W - left - 4 && !ink; ++x) {
      const auto* p = at(x, y);
      ink = p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
    if (ink) {
      ++run;
    } else if (run > 0) {
      bands.push_back(run);
      run = 0;
    }
  }
  if (run > 0) bands.push_back(run);
  return bands;
}

// A notice longer than the screen is wide ("Q1 again - ...") was drawn on one line, shrunk to fit:
// it must break into lines of the full text size.
TEST(NoticeText, ALongNoticeWrapsAtFullSizeInsteadOfShrinking) {
  for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2340}, std::pair{360, 780}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    testing_support::TestApp app(testing_support::TestAppOptions::drawing(w, h));
    ASSERT_TRUE(app.load("demo"));
    app.frames(2);
    // A short notice of the same glyph heights (a capital, a digit, a descender) as the first line.
    app.engine().showNotice("Q1 again", 3.0f);
    app.frame();
    const std::vector<int> one = noticeTextBands(app);
    ASSERT_EQ(one.size(), 1u);

    app.engine().showNotice("Q1 again - UNDO takes this back, CLEAR starts a new match", 3.0f);
    app.frame();
    const std::vector<int> lines = noticeTextBands(app);
    ASSERT_GE(lines.size(), 2u) << "the notice is drawn on one line";
    EXPECT_GE(lines[0], one[0] - 1) << "the first line is drawn smaller than a short notice";
    for (int band : lines) EXPECT_GE(band * 10, one[0] * 6) << "a line is drawn shrunk";
  }
}

}  // namespace
