// Typing a team name on the options screen: the field starts with the typed name selected (so
// typing replaces it) or empty while the team is named after its colour; Enter, a tap elsewhere and
// the back key keep what was typed, Escape drops it; the IME's composition shows until committed;
// a name longer than 20 characters is cut while typed; leaving the screen ends the typing.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "settings/global_status.h"
#include "settings/menu.h"
#include "support/test_app.h"

using app::GlobalStatus;
using testing_support::TestApp;

namespace {

struct Options {
  TestApp app;
  app::Menu* menu = nullptr;
  Options() {
    if (!app.load("menu")) return;
    app.frame();
    menu = dynamic_cast<app::Menu*>(app.engine().findBehaviour("Menu"));
    app.run(0.3f);
  }
  platform::Input& in() { return app.engine().input(); }
  std::string left() const { return menu->txtNameL->text(); }
  std::string right() const { return menu->txtNameR->text(); }
};

}  // namespace

TEST(TeamNameEntry, TypedEnteredKeptCancelledAndCut) {
  Options o;
  ASSERT_NE(o.menu, nullptr);
  EXPECT_EQ(o.left(), "RED");
  EXPECT_FALSE(o.in().textEntryActive());

  // A team named after its colour: the field opens empty.
  o.app.tap(o.app.object("NameL"));
  ASSERT_TRUE(o.in().textEntryActive());
  EXPECT_EQ(o.in().entryText(), "");
  o.in().pushText("Ha");
  o.in().pushComposition("wk");
  o.app.frame();
  EXPECT_EQ(o.left(), "Hawk|") << "the composition shows after the text, with the caret";
  o.in().pushText("wks");
  o.in().pushEnter();
  o.app.frame();
  EXPECT_FALSE(o.in().textEntryActive());
  EXPECT_EQ(o.left(), "Hawks");
  EXPECT_EQ(GlobalStatus::leftName(), "Hawks");
  EXPECT_EQ(o.app.engine().prefs().getText("nameL", ""), "Hawks");

  // A typed name opens selected: the first text typed replaces it; Escape drops the change.
  o.app.tap(o.app.object("NameL"));
  EXPECT_EQ(o.in().entryText(), "Hawks");
  o.in().pushText("Owls");
  o.app.frame();
  EXPECT_EQ(o.in().entryText(), "Owls");
  o.in().pushEntryCancel();
  o.app.frame();
  EXPECT_FALSE(o.in().textEntryActive());
  EXPECT_EQ(o.left(), "Hawks");
  EXPECT_EQ(GlobalStatus::leftName(), "Hawks");

  // Backspace on the selection clears it; then one character at a time (never half of one).
  o.app.tap(o.app.object("NameR"));
  o.in().pushText("Café");
  o.in().pushBackspace();
  o.app.frame();
  EXPECT_EQ(o.in().entryText(), "Caf");
  // A tap on another control keeps what was typed.
  o.app.tap(o.app.object("SoundSet"));
  EXPECT_FALSE(o.in().textEntryActive());
  EXPECT_EQ(GlobalStatus::rightName(), "Caf");

  // Longer than 20 characters: cut while typed; the back key closes the field and keeps it.
  o.app.tap(o.app.object("NameR"));
  o.in().pushText("The Very Long Netball Club Name");
  o.app.frame();
  EXPECT_EQ(o.in().entryText(), "The Very Long Netbal");
  o.in().pushBack();
  o.app.frame();
  o.app.run(0.5f);
  EXPECT_FALSE(o.in().textEntryActive());
  EXPECT_EQ(GlobalStatus::rightName(), "The Very Long Netbal");
  EXPECT_EQ(o.app.engine().sceneName(), "menu") << "the back key only closed the field";

  // Emptied: the colour's name again, and nothing kept in the preferences.
  o.app.tap(o.app.object("NameR"));
  o.in().pushBackspace();
  o.in().pushEnter();
  o.app.frame();
  EXPECT_EQ(o.right(), "BLUE");
  EXPECT_FALSE(o.app.engine().prefs().hasKey("nameR"));

  // Leaving the screen while typing keeps the name and closes the field.
  o.app.tap(o.app.object("NameL"));
  o.in().pushText("Kestrels");
  o.app.frame();
  o.app.tap(o.app.object("ButtonBack"));
  o.app.run(1.5f);
  EXPECT_FALSE(o.in().textEntryActive());
  EXPECT_EQ(GlobalStatus::leftName(), "Kestrels");
}

// Text events with no field open go nowhere, and what follows an Enter in the same frame waits for
// no field either.
TEST(TeamNameEntry, TypingWithNoFieldOpenIsDropped) {
  platform::Input in;
  in.pushText("stray");
  in.beginFrame();
  EXPECT_EQ(in.entryText(), "");
  in.beginTextEntry("", {0, 0, 10, 10}, 20);
  in.pushText("a");
  in.pushEnter();
  in.pushText("b");
  in.beginFrame();
  EXPECT_EQ(in.takeEnteredText(), std::optional<std::string>("a"));
  EXPECT_FALSE(in.takeEnteredText().has_value()) << "taken once";
  in.beginFrame();
  EXPECT_EQ(in.entryText(), "a");
  EXPECT_TRUE(in.idle());
}
