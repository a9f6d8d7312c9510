// Legibility at the court, measured from the pixels the app draws: every screen and state that
// shows text is rendered at 720 x 1280, and each text element found in the scene (whatever its name,
// so texts added later are measured too) is compared with what stands right around its glyphs.
// Texts need 4.5:1 (WCAG AA for normal text), team colour strips 3:1 against their surroundings
// (non-text contrast). In the sun theme, made for direct sunlight, the bar is higher: 7:1 for every
// text (WCAG AAA) and 4.5:1 for the strips. The test prints a table of every text and strip with its
// measured ratio.
//
// How a text is measured: the frame is drawn as it is (A), with the text hidden (B) and with the
// text's colour swapped between black and white (C). Pixels that differ between A and C are the
// glyphs' own; the fully covered ones give the text's colour as seen. The pixels right next to the
// glyphs and their rim, which the swap leaves (nearly) unchanged, are what the eye sets the glyphs
// against: an outline where the text has one, else whatever is behind it. A text's ratio is the
// fifth percentile of the contrasts against those pixels, so a text that is legible over most of
// its length but not over a part of it still fails. Texts behind a window's screen-wide dimming are covered on purpose and
// listed as such; texts drawn by nothing (hidden by an opaque element) are listed as hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cointoss/coin_toss.h"
#include "cointoss/obj_coin.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "settings/global_status.h"
#include "support/test_app.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {

constexpr int kW = 720, kH = 1280;
constexpr double kTextMin = 4.5;
constexpr double kStripMin = 3.0;
constexpr double kSunTextMin = 7.0;
constexpr double kSunStripMin = 4.5;

// The theme the states are drawn in (set per test).
platform::Theme gTheme = platform::Theme::Dark;

struct Frame {
  std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel
  const std::uint8_t* at(int i) const { return rgb.data() + std::size_t(i) * 3; }
};

double channel(std::uint8_t v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const std::uint8_t* p) {
  return 0.2126 * channel(p[0]) + 0.7152 * channel(p[1]) + 0.0722 * channel(p[2]);
}
double contrast(double a, double b) {
  if (a < b) std::swap(a, b);
  return (a + 0.05) / (b + 0.05);
}
int maxDiff(const std::uint8_t* a, const std::uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

void grab(TestApp& app, Frame& f) {
  app.frame(0.0f);  // no time passes: only the change just made is drawn
  auto t = app.engine().captureScreen();
  f.rgb.resize(std::size_t(kW) * kH * 3);
  for (int y = 0; y < t->height(); ++y)
    std::copy(t->pixels() + y * t->pitch(), t->pixels() + y * t->pitch() + t->width() * 3, f.rgb.data() + std::size_t(y) * kW * 3);
}

// The pixels that differ between two frames lie in this box (rows top first); empty if none.
struct Box {
  int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0; }
};
Box differing(const Frame& a, const Frame& b, int margin) {
  Box box;
  const std::size_t row = std::size_t(kW) * 3;
  for (int y = 0; y < kH; ++y) {
    const std::uint8_t* pa = a.rgb.data() + std::size_t(y) * row;
    const std::uint8_t* pb = b.rgb.data() + std::size_t(y) * row;
    if (std::equal(pa, pa + row, pb)) continue;
    box.y0 = std::min(box.y0, y);
    box.y1 = y;
    for (int x = 0; x < kW; ++x)
      if (maxDiff(pa + x * 3, pb + x * 3) > 0) {
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
      }
  }
  if (box.empty()) return box;
  return Box{std::max(0, box.x0 - margin), std::max(0, box.y0 - margin), std::min(kW - 1, box.x1 + margin),
             std::min(kH - 1, box.y1 + margin)};
}

// A mark for each pixel of a box.
struct Mask {
  Box box;
  int w = 0, h = 0;
  std::vector<char> m;
  explicit Mask(const Box& b) : box(b), w(b.x1 - b.x0 + 1), h(b.y1 - b.y0 + 1), m(std::size_t(std::max(0, w * h)), 0) {}
  char& at(int x, int y) { return m[std::size_t(y - box.y0) * std::size_t(w) + std::size_t(x - box.x0)]; }
};

// Screen pixels (as indices) within `r` (Chebyshev) of a marked pixel, not marked themselves.
std::vector<int> ringAround(Mask& marked, int r) {
  const Box& b = marked.box;
  Mask near(b);
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      if (!marked.at(x, y)) continue;
      for (int yy = std::max(b.y0, y - r); yy <= std::min(b.y1, y + r); ++yy)
        for (int xx = std::max(b.x0, x - r); xx <= std::min(b.x1, x + r); ++xx) near.at(xx, yy) = 1;
    }
  std::vector<int> out;
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x)
      if (near.at(x, y) && !marked.at(x, y)) out.push_back(y * kW + x);
  return out;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

// The graphics in drawing order: canvases by sort order, each tree depth first, active objects only.
std::vector<platform::Graphic*> drawOrder(platform::Engine& e) {
  std::vector<std::pair<int, platform::SceneObject*>> canvases;
  for (auto& r : e.roots())
    if (auto* c = r->getComponent<platform::Canvas>(); c && r->activeInHierarchy()) canvases.emplace_back(c->sortOrder, r.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<platform::Graphic*> out;
  std::function<void(platform::SceneObject&)> walk = [&](platform::SceneObject& o) {
    if (!o.activeSelf() || o.destroyed()) return;
    for (auto& c : o.components())
      if (auto* g = dynamic_cast<platform::Graphic*>(c.get())) out.push_back(g);
    for (auto& ch : o.children()) walk(*ch);
  };
  for (auto& [order, root] : canvases) walk(*root);
  return out;
}

struct Row {
  std::string state, path, text;
  double ratio = 0;
  std::string note;  // "", "covered by ...", "hidden"
  bool fails = false;
};

// A screen-wide image drawn after `index` (a window's dimming) covers the text there.
std::string coveredBy(platform::Engine& e, const std::vector<platform::Graphic*>& order, std::size_t index) {
  for (std::size_t j = index + 1; j < order.size(); ++j) {
    auto* img = dynamic_cast<platform::Image*>(order[j]);
    if (!img || img->color().a <= 0) continue;
    auto r = e.screenRect(img->object());
    bool whole = img->fillScreen || (r && r->x <= 0 && r->y <= 0 && r->x + r->w >= kW && r->y + r->h >= kH);
    if (whole) return img->object().path();
  }
  return "";
}

Row measureText(TestApp& app, platform::Text& t) {
  static Frame a, b, c;  // a screen's worth each, kept between texts
  Row row;
  row.path = t.object().path();
  row.text = t.text();
  const platform::Color c0 = t.color();
  grab(app, a);
  t.setColor({c0.r, c0.g, c0.b, 0});
  grab(app, b);
  const double l0 = 0.2126 * c0.r + 0.7152 * c0.g + 0.0722 * c0.b;
  t.setColor(l0 > 0.5 ? platform::Color{0, 0, 0, c0.a} : platform::Color{1, 1, 1, c0.a});
  grab(app, c);
  t.setColor(c0);
  app.frame(0.0f);

  const Box box = differing(a, b, 4);
  if (box.empty()) {
    row.note = "hidden";
    return row;
  }
  Mask glyph(box);
  std::vector<int> diff(glyph.m.size(), 0);
  int dmax = 0;
  auto d = [&](int x, int y) -> int& { return diff[std::size_t(y - box.y0) * std::size_t(glyph.w) + std::size_t(x - box.x0)]; };
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      d(x, y) = maxDiff(a.at(y * kW + x), c.at(y * kW + x));
      dmax = std::max(dmax, d(x, y));
    }
  if (dmax == 0) {
    row.note = "hidden";
    return row;
  }
  // The glyphs with their anti-aliased rim: every pixel the swap changes by more than a twentieth;
  // the fully covered ones show the text's colour.
  std::vector<double> core;
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      glyph.at(x, y) = d(x, y) * 20 > dmax;
      if (d(x, y) * 10 >= dmax * 9) core.push_back(luminance(a.at(y * kW + x)));
    }
  const double lt = percentile(core, 0.5);
  std::vector<double> ratios;
  for (int i : ringAround(glyph, 1)) ratios.push_back(contrast(lt, luminance(a.at(i))));
  row.ratio = percentile(ratios, 0.05);
  row.fails = row.ratio < kTextMin;
  return row;
}

// A team colour strip: the median of its outermost two pixels (its edge, where it has one) against
// the median of the two pixels just outside it.
Row measureStrip(TestApp& app, platform::Image& img) {
  static Frame a, b;
  Row row;
  row.path = img.object().path();
  const platform::Color c0 = img.color();
  std::ostringstream name;
  name << "strip (" << std::lround(c0.r * 255) << "," << std::lround(c0.g * 255) << "," << std::lround(c0.b * 255) << ")";
  row.text = name.str();
  grab(app, a);
  img.setColor({c0.r, c0.g, c0.b, 0});
  grab(app, b);
  img.setColor(c0);
  app.frame(0.0f);
  const Box box = differing(a, b, 4);
  if (box.empty()) {
    row.note = "hidden";
    return row;
  }
  Mask inside(box), outside(box);
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      inside.at(x, y) = maxDiff(a.at(y * kW + x), b.at(y * kW + x)) > 8;
      outside.at(x, y) = !inside.at(x, y);
    }
  std::vector<double> out, edge;
  for (int i : ringAround(inside, 2)) out.push_back(luminance(a.at(i)));
  for (int i : ringAround(outside, 2)) edge.push_back(luminance(a.at(i)));
  row.ratio = contrast(percentile(edge, 0.5), percentile(out, 0.5));
  row.fails = row.ratio < kStripMin;
  return row;
}

struct State {
  std::string name;
  std::string scene;
  app::GlobalStatus::SCORE_MODE mode = app::GlobalStatus::NORMAL;
  std::vector<std::pair<std::string, int>> stored;
  std::function<void(TestApp&)> setup;  // taps and waits after the scene has settled
};

void tapPath(TestApp& app, const std::string& path) {
  platform::SceneObject* o = app.object(path);
  ASSERT_NE(o, nullptr) << path;
  app.tap(o);
  app.run(0.4f);
}
std::function<void(TestApp&)> taps(std::vector<std::string> paths) {
  return [paths](TestApp& app) {
    for (auto& p : paths) tapPath(app, p);
  };
}

// Opens a state and measures every visible text (and, with `strips`, every image painted in a
// team colour).
std::vector<Row> measureState(const State& s, bool strips) {
  TestApp app(TestAppOptions::drawing(kW, kH));
  for (auto& [k, v] : s.stored) app.engine().prefs().setInt(k, v);
  // The theme as stored (for the screens that read the settings) and as the engine draws.
  app.engine().prefs().setInt("optTheme", gTheme == platform::Theme::Sun ? 1 : 0);
  app.engine().setTheme(gTheme);
  app::GlobalStatus::scoreMode = s.mode;
  if (!app.load(s.scene)) return {};
  app.run(0.5f);
  if (s.setup) s.setup(app);
  app.run(0.5f);
  std::vector<Row> rows;
  auto order = drawOrder(app.engine());
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto* t = dynamic_cast<platform::Text*>(order[i]);
    if (!t || t->text().empty() || t->color().a <= 0 || !t->object().activeInHierarchy()) continue;
    Row row;
    if (std::string by = coveredBy(app.engine(), order, i); !by.empty()) {
      row.path = t->object().path();
      row.text = t->text();
      row.note = "covered by " + by;
    } else {
      row = measureText(app, *t);
    }
    row.state = s.name;
    rows.push_back(row);
  }
  if (strips) {
    const platform::Color left = app::GlobalStatus::getLeftColor(), right = app::GlobalStatus::getRightColor();
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto* img = dynamic_cast<platform::Image*>(order[i]);
      if (!img || !img->object().activeInHierarchy() || !(img->color() == left || img->color() == right)) continue;
      if (!coveredBy(app.engine(), order, i).empty()) continue;
      Row row = measureStrip(app, *img);
      row.state = s.name;
      rows.push_back(row);
    }
  }
  return rows;
}

// Pads to `width` characters as shown (UTF-8 continuation bytes take no column).
std::string pad(const std::string& s, std::size_t width) {
  std::size_t shown = 0;
  for (unsigned char ch : s) shown += (ch & 0xC0) != 0x80;
  return s + std::string(width > shown ? width - shown : 1, ' ');
}

void printAndCheck(std::vector<Row> rows, double min) {
  // Each row against this test's bar (the rows were measured against the dark theme's).
  for (Row& r : rows) r.fails = r.note.empty() && r.ratio < min;
  std::ostringstream table;
  table << pad("state", 26) << pad("element", 48) << pad("text", 30) << "ratio\n";
  int failures = 0, measured = 0;
  for (auto& r : rows) {
    std::string shown = r.text;
    if (shown.size() > 28) {
      std::size_t cut = 25;
      while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // whole characters
      shown = shown.substr(0, cut) + "...";
    }
    table << pad(r.state, 26) << pad(r.path, 48) << pad("\"" + shown + "\"", 30);
    if (r.note.empty()) {
      table << std::fixed << std::setprecision(2) << r.ratio << ":1" << (r.fails ? "  BELOW " : "");
      if (r.fails) table << min << ":1";
      ++measured;
    } else {
      table << "-  (" << r.note << ")";
    }
    table << "\n";
    failures += r.fails;
  }
  std::cout << table.str();
  EXPECT_GT(measured, 0);
  EXPECT_EQ(failures, 0) << failures << " element(s) below " << min << ":1, see the table above";
}

using Mode = app::GlobalStatus::SCORE_MODE;

class Legibility : public ::testing::TestWithParam<platform::Theme> {
 protected:
  void SetUp() override { gTheme = GetParam(); }
  void TearDown() override { gTheme = platform::Theme::Dark; }
  bool sun() const { return GetParam() == platform::Theme::Sun; }
};

TEST_P(Legibility, EveryTextOfEveryScreenReachesItsBar) {
  auto openMainWindow = [](TestApp& app) { tapPath(app, "Canvas/Clock"); };
  std::vector<State> states = {
      {"hub", "select", Mode::NORMAL, {}, nullptr},
      {"hub update ready", "select", Mode::NORMAL, {},
       [](TestApp& app) {
         app.engine().device().setUpdateReady(true);
         app.frame();
       }},
      {"normal", "main", Mode::NORMAL, {}, taps({"PointGSL", "PointGAR"})},
      {"normal POINT- q2", "main", Mode::NORMAL, {}, taps({"ButtonPointMode", "ButtonQ"})},
      {"simple", "main", Mode::SIMPLE, {}, taps({"PointL"})},
      {"fast5", "main", Mode::FAST5, {}, taps({"PointF53L"})},
      {"fast5 power play", "main", Mode::FAST5, {}, taps({"PointF5PL", "PointF5PR"})},
      {"running", "main", Mode::NORMAL, {}, taps({"ButtonStart"})},
      {"paused", "main", Mode::NORMAL, {}, taps({"ButtonStart", "ButtonStart"})},
      {"time window", "main", Mode::NORMAL, {}, openMainWindow},
      {"time window 0:00", "main", Mode::NORMAL, {{"timeSet1", 60}},
       [](TestApp& app) {
         tapPath(app, "Canvas/Clock");
         tapPath(app, "Window/Time2/ButtonDown");
       }},
      {"time-up window", "main", Mode::NORMAL, {{"timeSet1", 1}},
       [](TestApp& app) {
         tapPath(app, "ButtonStart");
         app.run(1.5f);
       }},
      {"time up", "main", Mode::NORMAL, {{"timeSet1", 1}},
       [](TestApp& app) {
         tapPath(app, "ButtonStart");
         app.run(1.5f);
         tapPath(app, "ButtonClose");
       }},
      {"break", "main", Mode::NORMAL, {{"timeSet1", 1}, {"breakSet1", 120}},
       [](TestApp& app) {
         tapPath(app, "ButtonStart");
         app.run(1.5f);
         tapPath(app, "ButtonClose");
       }},
      {"options", "menu", Mode::NORMAL, {}, nullptr},
      {"options break window", "menu", Mode::NORMAL, {{"breakSet1", 120}}, taps({"BreakSetQuarter"})},
      {"options same colours", "menu", Mode::NORMAL, {{"colorL", 1}, {"colorR", 1}}, nullptr},
      {"options time window", "menu", Mode::NORMAL, {}, taps({"TimeSet1"})},
      {"options time window 0:00", "menu", Mode::NORMAL, {{"timeSet1", 60}}, taps({"TimeSet1", "Time2/ButtonDown"})},
      {"options colour window", "menu", Mode::NORMAL, {}, taps({"ColorL"})},
      {"options typing a name", "menu", Mode::NORMAL, {}, taps({"NameL"})},
      {"matches, none kept", "history", Mode::NORMAL, {}, nullptr},
      {"coin toss", "cointoss", Mode::NORMAL, {}, nullptr},
      {"coin toss result", "cointoss", Mode::NORMAL, {},
       [](TestApp& app) {
         // The coin thrown and come to rest: the camera moves in over it, the title changes.
         app.engine().findComponent<app::CoinToss>()->proc = app::CoinToss::THROW;
         app.engine().findComponent<app::ObjCoin>()->proc = app::ObjCoin::RESULT;
         app.run(1.0f);
         ASSERT_EQ(app.engine().findComponent<app::CoinToss>()->proc, app::CoinToss::RESULT);
       }},
      {"position", "position", Mode::NORMAL, {}, nullptr},
  };
  for (const char* p : {"ButtonGS", "ButtonGA", "ButtonWA", "ButtonC", "ButtonWD", "ButtonGD", "ButtonGK"})
    states.push_back({std::string("position ") + (p + 6), "position", Mode::NORMAL, {}, taps({p})});
  std::vector<Row> rows;
  for (auto& s : states) {
    auto r = measureState(s, false);
    EXPECT_FALSE(r.empty()) << s.name << ": nothing measured";
    rows.insert(rows.end(), r.begin(), r.end());
  }
  printAndCheck(rows, sun() ? kSunTextMin : kTextMin);
}

TEST_P(Legibility, EveryTeamColourStandsOutToItsBar) {
  std::vector<Row> rows;
  for (int c = 0; c < 8; ++c) {
    // The left team in colour c, the right one in the next: each colour on both sides once.
    std::vector<std::pair<std::string, int>> stored = {{"colorL", c}, {"colorR", (c + 1) % 8}};
    for (auto mode : {Mode::NORMAL, Mode::FAST5}) {
      State s{std::string(mode == Mode::NORMAL ? "normal" : "fast5") + " colour " + std::to_string(c), "main", mode,
              stored, nullptr};
      auto r = measureState(s, true);
      std::erase_if(r, [](const Row& row) { return row.text.rfind("strip", 0) != 0; });
      rows.insert(rows.end(), r.begin(), r.end());
    }
    for (bool window : {false, true}) {
      State m{"options colour " + std::to_string(c) + (window ? " window" : ""), "menu", Mode::NORMAL, stored,
              window ? taps({"ColorL"}) : nullptr};
      auto r = measureState(m, true);
      std::erase_if(r, [](const Row& row) { return row.text.rfind("strip", 0) != 0; });
      rows.insert(rows.end(), r.begin(), r.end());
    }
  }
  printAndCheck(rows, sun() ? kSunStripMin : kStripMin);
}

INSTANTIATE_TEST_SUITE_P(Themes, Legibility, ::testing::Values(platform::Theme::Dark, platform::Theme::Sun),
                         [](const ::testing::TestParamInfo<platform::Theme>& i) {
                           return i.param == platform::Theme::Sun ? "Sun" : "Dark";
                         });

}  // namespace
