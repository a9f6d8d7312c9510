// Redrawing only the changed part of the screen gives exactly the picture of a full redraw.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/rendering/renderer.h"
#include "support/test_app.h"
#include "util/util.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;
using testing_support::screenBytes;

namespace {

TEST(DirtyRects, PartialRedrawsMatchAFullRedraw) {
  TestApp app(TestAppOptions::drawing(360, 780));
  ASSERT_TRUE(app.load("demo"));
  app.frames(3);
  auto* button = app.object("ButtonCount");
  auto* count = app.object("Canvas/Count")->getComponent<platform::Text>();
  auto* hint = app.object("Canvas/Hint");
  int partialFrames = 0;
  for (int step = 0; step < 12; ++step) {
    switch (step % 4) {
      case 0: count->setText(std::to_string(step * 111)); break;
      case 1: hint->setLocalPosition({float(step * 7 - 40), -400, 0}); break;
      case 2: hint->setActive(step % 8 != 2); break;
      case 3: app.tap(button); break;
    }
    app.frame(0.05f);
    const auto& redrawn = app.engine().lastRedrawn();
    bool partial = !redrawn.empty() && !(redrawn[0].w >= 360 && redrawn[0].h >= 780);
    partialFrames += partial;
    auto incremental = screenBytes(app.engine());
    app.engine().markDirty();
    app.frame(0.0f);  // the same state, drawn in full
    auto full = screenBytes(app.engine());
    ASSERT_EQ(incremental.size(), full.size());
    EXPECT_TRUE(incremental == full) << "step " << step << " differs from a full redraw";
  }
  EXPECT_GT(partialFrames, 4) << "changes to single elements should redraw only part of the screen";
}

// The scoreboard's clock below one minute changes its text every frame: each partial frame must
// equal the full picture, glyphs and blinking separator included, and only the digits that
// changed are redrawn (not the clock's whole width), at a small and at a phone's size.
TEST(DirtyRects, RunningClockFramesMatchAFullRedraw) {
  for (auto [w, h] : {std::pair{540, 1170}, std::pair{1170, 2532}}) {
    TestApp app(TestAppOptions::drawing(w, h));
    app.engine().prefs().setInt("timeSet1", 30);
    ASSERT_TRUE(app.load("main"));
    app.run(0.5f);
    app.tap(app.object("ButtonStart"));
    app.run(0.5f);  // the press feedback is over
    auto clock = app.engine().screenRect(*app.object("Canvas/Clock"));
    ASSERT_TRUE(clock);
    int partial = 0, narrow = 0;
    for (int i = 0; i < 12; ++i) {
      app.frame(0.0333f);
      const auto& r = app.engine().lastRedrawn();
      partial += !r.empty() && r[0].w * r[0].h < float(w) * float(h) / 2;
      narrow += r.size() == 1 && r[0].w < clock->w * 0.6f;
      auto incremental = screenBytes(app.engine());
      app.engine().markDirty();
      app.frame(0.0f);
      EXPECT_TRUE(incremental == screenBytes(app.engine())) << w << "x" << h << " frame " << i;
    }
    EXPECT_GE(partial, 10) << w << "x" << h;
    EXPECT_GE(narrow, 8) << w << "x" << h << ": the running digits only";
  }
}

// A text that keeps its length and width redraws from its first changed glyph: for every
// alignment, and across changes that do or do not keep the width, the picture is a full redraw's.
TEST(DirtyRects, TextChangedAtItsEndMatchesAFullRedraw) {
  using Align = platform::Text::Align;
  for (Align align : {Align::Left, Align::Center, Align::Right}) {
    TestApp app(TestAppOptions::drawing(360, 780));
    ASSERT_TRUE(app.load("demo"));
    app.frames(2);
    app.engine().tweens().removeFor(app.object("Controller")->id());  // stop the demo's pulse
    auto* hint = app.object("Canvas/Hint");
    auto* text = hint->getComponent<platform::Text>();
    text->align = align;
    text->fontSize = 44;
    text->setText("Quarter 10:00.00");
    app.engine().markDirty();
    app.frame();
    const float width = app.engine().screenRect(*hint)->w;
    int narrow = 0;
    for (const char* t : {"Quarter 10:00.01", "Quarter 10:00.11", "Quarter 10:01.99", "Quarter 10:01.9!",
                          "Quarter 10:01.9W", "Quarter 1O:01.9W", "Quarter 10:01.98", "Quarter 10:01.98 "}) {
      text->setText(t);
      app.frame(0.0f);
      const auto& r = app.engine().lastRedrawn();
      narrow += r.size() == 1 && r[0].w < width * 0.5f;
      auto incremental = screenBytes(app.engine());
      app.engine().markDirty();
      app.frame(0.0f);
      EXPECT_TRUE(incremental == screenBytes(app.engine())) << "align " << int(align) << ", \"" << t << "\"";
    }
    EXPECT_GE(narrow, 3) << "align " << int(align) << ": changes at the end redraw only the end";
  }
}

// Outlines stand out of their element's rectangle: changing or moving an outlined text or image
// redraws them whole, with nothing of the old outline left behind.
TEST(DirtyRects, OutlinedElementsRedrawWhole) {
  TestApp app(TestAppOptions::drawing(540, 1170));
  ASSERT_TRUE(app.load("main"));
  app.run(0.5f);
  auto* label = app.object("ButtonStart/Label")->getComponent<platform::Text>();
  auto* strip = app.object("Teams/PointL/Color");
  ASSERT_GT(label->outline.width, 0);
  ASSERT_GT(strip->getComponent<platform::Image>()->outline.width, 0);
  for (int step = 0; step < 6; ++step) {
    switch (step % 3) {
      case 0: label->setText(step % 2 ? "START" : "PAUSE"); break;
      case 1: strip->getComponent<platform::Image>()->setColor({0, 0, float(step % 2), 1}); break;
      case 2: strip->setLocalPosition({float(step * 5), 118, 0}); break;
    }
    app.frame(0.0f);
    auto incremental = screenBytes(app.engine());
    app.engine().markDirty();
    app.frame(0.0f);
    EXPECT_TRUE(incremental == screenBytes(app.engine())) << "step " << step;
  }
}

TEST(DirtyRects, AnUnchangedFrameIsNotRedrawn) {
  TestApp app(TestAppOptions::drawing(360, 640));
  ASSERT_TRUE(app.load("demo"));
  app.frames(2);
  auto* count = app.object("Canvas/Count")->getComponent<platform::Text>();
  count->setText("0");  // the same text: no change
  app.engine().tweens().removeFor(app.object("Controller")->id());  // stop the demo's pulse
  app.frame();
  app.frame();
  EXPECT_FALSE(app.engine().frameWasDrawn());
  // An object made at run time for sound only (the app's player) draws nothing.
  auto* player = app.engine().createObject("Player");
  player->addComponent<platform::AudioSource>();
  app.frame();
  EXPECT_FALSE(app.engine().frameWasDrawn());
  count->setText("5");
  app.frame();
  EXPECT_TRUE(app.engine().frameWasDrawn());
  ASSERT_EQ(app.engine().lastRedrawn().size(), 1u);
  EXPECT_LT(app.engine().lastRedrawn()[0].w * app.engine().lastRedrawn()[0].h, 360.0f * 640.0f / 4);
  // Something that draws, made at run time, is drawn.
  app.engine().createObject("Marker")->addComponent<platform::SpriteRenderer>();
  app.frame();
  EXPECT_TRUE(app.engine().frameWasDrawn());
}

// The presented frame (with the banner and a notice drawn over the scene) is kept between frames
// and only its changed parts are copied and overdrawn: every frame must still be the picture made
// from scratch while an element moves under the banner and under the notice, the notice comes and
// goes and the banner's look changes. The same holds for the frame put together from its two parts
// (the scene, and the overlays over their areas), as the browser presents it.
TEST(DirtyRects, PresentedFrameWithOverlaysMatchesOneMadeAfresh) {
  for (bool fromParts : {false, true}) {
    TestApp app(TestAppOptions::drawing(360, 780));
    ASSERT_TRUE(app.load("demo"));
    app::Util::bannerViewBottom(false);
    ASSERT_NE(app::Util::banner(), nullptr);
    app.frames(2);
    app.engine().tweens().removeFor(app.object("Controller")->id());  // stop the demo's pulse
    auto* hint = app.object("Canvas/Hint");
    auto rows = [](const platform::Texture* t, std::vector<std::uint8_t>& out) {
      out.clear();
      for (int y = 0; y < t->height(); ++y)
        out.insert(out.end(), t->pixels() + y * t->pitch(), t->pixels() + y * t->pitch() + t->width() * 4);
    };
    auto presented = [&] {
      std::vector<std::uint8_t> out;
      rows(app.engine().presentedScreen(), out);
      return out;
    };
    auto composed = [&] {
      auto parts = app.engine().compositor().presentedParts();
      std::vector<std::uint8_t> out, over;
      rows(parts.scene, out);
      if (parts.overlays) rows(parts.overlays, over);
      for (const auto& a : parts.overlayAreas)
        for (int y = 0; y < 780; ++y)
          for (int x = 0; x < 360; ++x)
            if (x >= int(std::floor(a.x)) && x < int(std::ceil(a.x + a.w)) && 779 - y >= int(std::floor(a.y)) &&
                779 - y < int(std::ceil(a.y + a.h)))
              std::copy_n(over.begin() + (y * 360 + x) * 4, 4, out.begin() + (y * 360 + x) * 4);
      return out;
    };
    int partial = 0;
    for (int i = 0; i < 24; ++i) {
      if (i == 1) app.engine().showNotice("Saved to the data folder", 30.0f);
      if (i == 20) app.engine().ads().setBannerLook(platform::BannerLook::Placeholder);
      hint->setLocalPosition({float(i * 9 - 100), float(i * 40 - 760), 0});  // bottom to top, through both
      app.frame(0.05f);
      const auto& r = app.engine().lastRedrawn();
      partial += !r.empty() && r[0].w * r[0].h < 360.0f * 780.0f / 2;
      auto kept = fromParts ? composed() : presented();
      app.engine().markDirty();  // the same state, presented from scratch
      app.frame(0.0f);
      EXPECT_TRUE(kept == presented()) << (fromParts ? "from parts, " : "") << "frame " << i;
    }
    EXPECT_GE(partial, 18);
  }
}

}  // namespace

// A window made active over an unchanged screen is drawn over the frame already there, and where
// something under it changed in the same frame that part is drawn whole: either way the picture
// must be the full redraw's, on the scoreboard's and the options' windows, with changes beside,
// under and inside the window, before and after it opens.
TEST(DirtyRects, WindowsOpenedOverTheScreenMatchAFullRedraw) {
  struct Case {
    const char* scene;
    const char* window;
    const char* changed;  // an object moved in the same frame, or nullptr
    bool changeFirst;     // moved before the window opens (else after)
  };
  const Case cases[] = {
      {"main", "Canvas/Window", nullptr, true},
      {"main", "Canvas/Window", "Canvas/ButtonStart", true},   // under the dimmed part
      {"main", "Canvas/Window", "Canvas/ButtonMenu", false},   // another part of the screen
      {"main", "Canvas/Window", "Window/Title", true},         // inside the window itself
      {"menu", "TimeWindow", nullptr, true},
      {"menu", "ColorWindow", "TimeSet2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.window + " " + (c.changed ? c.changed : "alone"));
    TestApp app(TestAppOptions::drawing(540, 1170));
    ASSERT_TRUE(app.load(c.scene));
    app.run(1.0f);
    platform::SceneObject* window = app.object(c.window);
    ASSERT_NE(window, nullptr);
    platform::SceneObject* moved = c.changed ? app.object(c.changed) : nullptr;
    if (c.changed) {
      ASSERT_NE(moved, nullptr);
    }
    // Closed, idle, then opened: each time compared with the same state drawn in full.
    for (int round = 0; round < 2; ++round) {
      window->setActive(false);
      app.frames(3);
      auto move = [&] {
        if (moved) moved->setLocalPosition(moved->localPosition() + platform::Vec3{float(7 + round), 3.5f, 0});
      };
      if (c.changeFirst) move();
      window->setActive(true);
      if (!c.changeFirst) move();
      app.frame(0.0f);
      ASSERT_TRUE(app.engine().frameWasDrawn());
      auto opened = screenBytes(app.engine());
      app.engine().markDirty();
      app.frame(0.0f);
      EXPECT_TRUE(opened == screenBytes(app.engine())) << "round " << round << ": the opening frame differs from a full redraw";
    }
  }
}

// A loop that rests between frames (the window, the page) still runs the idle frames that make the
// hidden windows' texts, and then rests: a screen opened and left alone opens its windows without
// making texts in their opening frame (it once made them all there: at rest no idle frame came).
TEST(DirtyRects, HiddenWindowsTextsAreMadeWhileTheScreenRests) {
  struct Case {
    const char* scene;
    std::vector<const char*> windows;
  };
  const Case cases[] = {{"main", {"Window"}}, {"menu", {"TimeWindow", "ColorWindow"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    TestApp app(TestAppOptions::drawing(540, 1170));
    ASSERT_TRUE(app.load(c.scene));
    platform::Renderer* r = app.engine().renderer();
    ASSERT_NE(r, nullptr);
    // Frames until the loop would rest for the first time: from then on no idle frame may come
    // for a long while.
    int frames = 0;
    for (; frames < 600; ++frames) {
      app.frame(1.0f / 60.0f);
      if (app.engine().restFor() > 0) break;
    }
    EXPECT_LT(frames, 600) << "it never came to rest";
    const auto made = r->textsRasterised();
    for (const char* name : c.windows) {
      platform::SceneObject* w = app.object(name);
      ASSERT_NE(w, nullptr) << name;
      w->setActive(true);
      app.frame();
      EXPECT_EQ(r->textsRasterised(), made) << name << " opened with texts still to make";
      w->setActive(false);
      app.frame();
    }
  }
}

// The texts and shapes of a screen's hidden windows are made on idle frames, so the frame that
// opens one draws no new text; what the idle frames made draws nothing on screen.
TEST(DirtyRects, HiddenWindowsTextsAreMadeOnIdleFrames) {
  TestApp app(TestAppOptions::drawing(540, 1170));
  ASSERT_TRUE(app.load("menu"));
  app.run(0.5f);
  platform::Renderer* r = app.engine().renderer();
  ASSERT_NE(r, nullptr);
  const auto before = screenBytes(app.engine());
  app.run(1.0f);  // idle
  EXPECT_TRUE(before == screenBytes(app.engine())) << "making them changed the screen";
  const auto made = r->textsRasterised();
  for (const char* name : {"TimeWindow", "ColorWindow"}) {
    platform::SceneObject* w = app.object(name);
    ASSERT_NE(w, nullptr);
    w->setActive(true);
    app.frame();
    EXPECT_EQ(r->textsRasterised(), made) << name << " opened with texts still to make";
    w->setActive(false);
    app.frame();
  }
}
