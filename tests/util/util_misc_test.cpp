// Press feedback, the banner, the encryption helpers and the small helpers of Util.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/log.h"
#include "platform/core/theme.h"
#include "support/test_app.h"
#include "util/app_settings.h"
#include "util/util.h"

using app::Util;
using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {

class Probe : public platform::Behaviour {
 public:
  // Ties the name "Done" to the method, so that pushAnim can reach it by the string it is given.
  Probe() { handle("Done", &Probe::Done); }
  void Done() { ++calls; }
  int calls = 0;
};

// The log lines that start with "### Banner", in order; rfind from position 0 matches only at the
// start of a line.
std::vector<std::string> bannerLines(const TestApp& app) {
  std::vector<std::string> out;
  for (auto& l : app.logs())
    if (l.rfind("### Banner", 0) == 0) out.push_back(l);
  return out;
}

}  // namespace

// Follows one press through its 0.2 s: shrunk before any frame has run, part of the way back at
// 0.1 s, and at rest with the callback made at 0.25 s.
TEST(PushAnim, ShrinksAtOnceSpringsBackAndCallsBackAfterTheAnimation) {
  TestApp app;
  auto* button = app.engine().createObject("Button");
  auto* ctrl = app.engine().createObject("Controller");
  auto* probe = ctrl->addComponent<Probe>();
  app.frame();
  Util::pushAnim(button, ctrl, "Done", 0.7f, 0.2f);
  EXPECT_EQ(button->localScale(), platform::Vec3(0.7f, 0.7f, 1));
  app.frame(0.1f);
  EXPECT_GT(button->localScale().x, 0.7f);
  EXPECT_LT(button->localScale().x, 1.0f);
  EXPECT_EQ(probe->calls, 0) << "the completion waits for the end of the spring-back";
  // The second 0.1 s frame could leave the sum a rounding error short of 0.2 s; the extra 0.05 s
  // takes it clearly past the end.
  app.frame(0.1f);
  app.frame(0.05f);
  EXPECT_EQ(button->localScale(), platform::Vec3(1, 1, 1));
  EXPECT_EQ(probe->calls, 1);
  // More frames after the end show that the callback is made once and not on each later frame.
  app.frames(5);
  EXPECT_EQ(probe->calls, 1);
}

TEST(PushAnim, NonUnitScaleAndNoTarget) {
  TestApp app;
  auto* button = app.engine().createObject("Button");
  auto* ctrl = app.engine().createObject("Controller");
  auto* probe = ctrl->addComponent<Probe>();
  // Three different values show that each axis returns to its own scale. The press multiplies x
  // and y by 0.7, so 2 becomes 1.4 and 0.5 becomes 0.35.
  button->setLocalScale({2, 0.5f, 3});
  Util::pushAnim(button, nullptr, "Done", 0.7f, 0.2f);
  EXPECT_NEAR(button->localScale().x, 1.4f, 1e-6);
  EXPECT_NEAR(button->localScale().y, 0.35f, 1e-6);
  EXPECT_EQ(button->localScale().z, 3) << "depth is never scaled";
  app.run(0.3f);
  EXPECT_EQ(button->localScale(), platform::Vec3(2, 0.5f, 3));
  EXPECT_EQ(probe->calls, 0) << "without a target no method is called, whatever the name";
}

// Guards against presses that build on each other. If a press shrank from the current scale, one
// landing at x = 1.5 would go to 1.05 and the button would spring back to a wrong size; here each
// press must start again from 1.4.
TEST(PushAnim, QuickPressesEachShrinkFromAndSpringBackToTheRestScale) {
  TestApp app;
  auto* button = app.engine().createObject("Button");
  button->setLocalScale({2, 0.5f, 3});
  app.frame();
  // Presses 0.03 s apart: each lands during the spring-back of the one before.
  for (int i = 0; i < 10; ++i) {
    Util::pushAnim(button, nullptr, "CompleteHandler", 0.7f, 0.2f);
    EXPECT_NEAR(button->localScale().x, 1.4f, 1e-6) << "press " << i;
    EXPECT_NEAR(button->localScale().y, 0.35f, 1e-6) << "press " << i;
    app.frame(0.03f);
    EXPECT_GT(button->localScale().x, 1.4f);
  }
  // Longer than the 0.2 s of the last press, so its spring-back has ended.
  app.run(0.3f);
  EXPECT_EQ(button->localScale(), platform::Vec3(2, 0.5f, 3));
}

TEST(Banner, KeptOnASecondRequestReplacedWhenForcedAndDestroyed) {
  TestApp app;
  auto& ads = app.engine().ads();
  Util::bannerDestroy();  // nothing to destroy
  EXPECT_EQ(Util::banner(), nullptr);
  Util::bannerViewBottom(false);
  auto* first = Util::banner();
  ASSERT_NE(first, nullptr);
  // Taken now because the log line checked below must name this same banner, the one that was
  // kept.
  std::string form = first->toString();
  EXPECT_TRUE(first->loaded());
  EXPECT_EQ(first->position(), platform::AdPosition::Bottom);
  EXPECT_EQ(first->adUnitId(), app::appSettings().adUnitId);
  EXPECT_EQ(first->size().width, 320);
  EXPECT_EQ(first->size().height, 50);
  Util::bannerViewTop(false);
  EXPECT_EQ(Util::banner(), first);
  EXPECT_EQ(first->position(), platform::AdPosition::Bottom) << "a kept banner does not move";
  // Two Init lines but a single Start: the second request is logged, then ends at the banner that
  // already exists.
  EXPECT_EQ(bannerLines(app), (std::vector<std::string>{"### Banner: Init", "### Banner: Start", "### Banner: Init",
                                                        "### Banner: Stop False " + form}));
  // With true the old banner is replaced, so the pointer in `first` is only compared from here on
  // and no longer followed.
  Util::bannerViewTop(true);
  EXPECT_NE(Util::banner(), first);
  EXPECT_EQ(Util::banner()->position(), platform::AdPosition::Top);
  EXPECT_EQ(ads.liveBanners(), 1) << "a forced request destroys the old banner first";
  Util::bannerDestroy();
  EXPECT_EQ(Util::banner(), nullptr);
  EXPECT_EQ(ads.liveBanners(), 0);
  EXPECT_EQ(ads.visibleBanner(), nullptr);
}

TEST(AppSettings, ADeeplyNestedOrNonRegularSettingsFileKeepsTheBuiltInValues) {
  // The settings are shared by the whole program, and this copy is what they must still equal
  // after both failed loads.
  const app::AppSettings saved = app::appSettings();
  const auto dir = std::filesystem::temp_directory_path() / ("netball-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The brackets balance, so depth is the only thing wrong with this file. storeLink stands before
  // the nesting, so a loader that applied members while still reading would leave the new link
  // behind.
  std::ofstream(dir / "deep.json") << "{\"storeLink\": \"https://elsewhere\", \"x\": " << std::string(100'000, '[')
                                   << std::string(100'000, ']') << "}";
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);  // no writer: reading it would hang
  std::vector<std::string> lines;
  // There is no TestApp here to gather the log, so the test adds its own sink. It writes into a
  // local vector and is removed before that goes out of scope.
  int sink = platform::log::addSink([&](platform::log::Level, const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(app::loadAppSettings(dir / "deep.json"));
  EXPECT_FALSE(app::loadAppSettings(dir / "fifo.json"));
  platform::log::removeSink(sink);
  EXPECT_EQ(app::appSettings().storeLink, saved.storeLink);
  // One line for each refused file, in the order of the two loads; the checks below index into
  // them, hence the ASSERT.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("nested deeper than 64 levels"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("is not a regular file"), std::string::npos) << lines[1];
  std::filesystem::remove_all(dir);
}

// A number beyond range costs only its member, as a member of the wrong type does.
TEST(AppSettings, ANumberBeyondRangeCostsOnlyItsMember) {
  const app::AppSettings saved = app::appSettings();
  const auto dir = std::filesystem::temp_directory_path() / ("netball-settings-range-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // 1e400 is beyond the largest double, about 1.8e308. It stands once nested in a member the test
  // does not check and once in adUnitId, while the valid storeLink beside them must still be
  // taken.
  std::ofstream(dir / "s.json") << R"({"storeLink": "https://elsewhere.example/get", "x": [1e400], "adUnitId": -1e400})";
  EXPECT_TRUE(app::loadAppSettings(dir / "s.json"));
  EXPECT_EQ(app::appSettings().storeLink, "https://elsewhere.example/get");
  EXPECT_EQ(app::appSettings().adUnitId, saved.adUnitId) << "the unreadable member keeps the built-in value";
  // This load succeeded and changed the shared settings, so they are put back for the tests that
  // follow.
  app::mutableAppSettings() = saved;
  std::filesystem::remove_all(dir);
}

// Runs each test with the shipped settings loaded, since the expected ciphertexts hold only for
// that password and salt, and puts the earlier settings back afterwards.
class UtilCrypto : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the load that may fail, because TearDown runs even then and writes this copy
    // back.
    saved_ = app::appSettings();
    ASSERT_TRUE(app::loadAppSettings(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "settings.json"));
    // A second copy, because a test clears the password and still needs its value to search the
    // log for.
    loaded_ = app::appSettings();
  }
  void TearDown() override { app::mutableAppSettings() = saved_; }
  app::AppSettings saved_, loaded_;
};

// Vectors made with the openssl command line from the shipped password and salt:
//   openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt pass:<password> -kdfopt salt:<salt> -kdfopt iter:1000 PBKDF2
//   printf '%s' "$text" | openssl enc -aes-256-cbc -K <first 32 bytes> -iv <last 16 bytes> -base64 -A
TEST_F(UtilCrypto, MatchesOpensslVectorsAndRoundTrips) {
  // The plain texts cover the padding, which always adds 1 to 16 bytes: the empty text becomes one
  // block, and the 16-byte one needs a second block for padding alone. In the third text the
  // literal is split before the "e", which would otherwise be read as another digit of the \x9f
  // escape.
  struct Case {
    std::string plain, cipher;
  } cases[] = {{"", "oRYR3886SsYD5cIq0S6OHA=="},
               {"hello", "jqqwDkEgOJRsbtrplEAULg=="},
               {"Netball 42 \xe2\x80\x93 Gr\xc3\xbc\xc3\x9f" "e \xe2\x9a\xbd", "0aRxfAZP6yDoo9lJMofW/vRtlmHJ6XGAPW/RwtyxJv0="},
               {"0123456789abcdef", "dsAHKECmGw61XPv1xIxpj6Rn85d2FmhmrWrU9oipC20="}};
  for (auto& c : cases) {
    auto enc = Util::Encrypt(c.plain);
    ASSERT_TRUE(enc.has_value()) << c.plain;
    EXPECT_EQ(*enc, c.cipher) << c.plain;
    EXPECT_EQ(Util::Encrypt(c.plain), enc) << "deterministic";
    auto dec = Util::Decrypt(c.cipher);
    ASSERT_TRUE(dec.has_value()) << c.cipher;
    EXPECT_EQ(*dec, c.plain);
  }
  // One block of 16 bytes is six base64 groups of four characters, so 24.
  EXPECT_EQ(Util::Encrypt("")->size(), 24u);
}

TEST_F(UtilCrypto, MalformedInputAndMissingSecretsGiveNoResult) {
  // Each entry fails in its own way: empty, characters outside base64, three bytes instead of a
  // whole block, missing "=" signs, a whole block that does not decrypt to valid padding, and a
  // good text with a newline after it.
  for (const char* bad : {"", "not base64!", "AAAA", "oRYR3886SsYD5cIq0S6OHA", "AAAAAAAAAAAAAAAAAAAAAA==",
                          "oRYR3886SsYD5cIq0S6OHA==\n"}) {
    EXPECT_FALSE(Util::Decrypt(bad).has_value()) << bad;
  }
  // The two calls below use a pair that works with the password in place, so only its absence can
  // explain their failure.
  app::mutableAppSettings().encryptionPassword.clear();
  std::vector<std::string> lines;
  int sink = platform::log::addSink([&](platform::log::Level, const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(Util::Encrypt("hello").has_value());
  EXPECT_FALSE(Util::Decrypt("jqqwDkEgOJRsbtrplEAULg==").has_value());
  platform::log::removeSink(sink);
  // Without a line in the log the loop below would check nothing and still pass.
  ASSERT_FALSE(lines.empty());
  for (auto& l : lines) {
    EXPECT_EQ(l.find(loaded_.encryptionPassword), std::string::npos) << "secrets never reach the log: " << l;
    EXPECT_EQ(l.find(loaded_.encryptionSalt), std::string::npos) << "secrets never reach the log: " << l;
  }
}

TEST(UtilHelpers, DigitsPathsVersion) {
  struct Case {
    // Negative numbers count as one digit, down to the smallest int. That one is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    int value, digits;
  } cases[] = {{0, 1}, {9, 1}, {-5, 1}, {-2147483647 - 1, 1}, {10, 2}, {99, 2}, {100, 3}, {2147483647, 10}};
  for (auto& c : cases) EXPECT_EQ(Util::calcDigit(c.value), c.digits) << c.value;
  TestApp app;
  auto& dev = app.engine().device();
  // The folder and the name are simply joined, so the caller brings the slash, as the call without
  // one shows below.
  EXPECT_EQ(Util::getFilePath("/ss.png"), dev.persistentDataPath() + "/ss.png");
  EXPECT_EQ(Util::getTempFilePath("/x.tmp"), dev.temporaryCachePath() + "/x.tmp");
  EXPECT_EQ(Util::getFilePath("ss.png"), dev.persistentDataPath() + "ss.png") << "no separator is inserted";
  EXPECT_EQ(Util::getVersion(), dev.version());
  EXPECT_FALSE(Util::getVersion().empty());
}

// The fit changes fontSize on the text itself, so a later call has to tell a size it set from one
// the owner set. Otherwise a text shrunk once would stay small for short lines too.
TEST(UtilHelpers, FittedTextStartsEachFitFromItsGivenSize) {
  TestApp app(TestAppOptions::drawing(720, 1280));
  auto* o = app.engine().createObject("Score");
  o->setSize({300, 50});
  auto* t = o->addComponent<platform::Text>();
  t->font = "bold";
  t->fontSize = 40;
  const std::string longLine = "Northern Lights 12 - 11 Harbour Side Stars";
  Util::setFittedText(t, longLine, 20);
  EXPECT_LT(t->fontSize, 40) << "a long line shrinks";
  EXPECT_GE(t->fontSize, 20);
  Util::setFittedText(t, "3 - 2", 20);
  EXPECT_EQ(t->fontSize, 40) << "a short line after it is at the size the text was given";
  EXPECT_EQ(t->text(), "3 - 2");
  // A size its owner sets is the size later fits start from.
  Util::setFittedText(t, longLine, 20);
  // The owner's change comes while the text is still shrunk from 40; the next fit must start from
  // 30 and not go back to 40.
  t->fontSize = 30;
  Util::setFittedText(t, "3 - 2", 20);
  EXPECT_EQ(t->fontSize, 30);
  // Without a smallest size the font stays and the line is cut with an ellipsis.
  Util::setFittedText(t, longLine);
  EXPECT_EQ(t->fontSize, 30);
  EXPECT_NE(t->text(), longLine);
  // The ellipsis is three bytes in UTF-8, so the last three bytes of the text are that one
  // character.
  EXPECT_EQ(t->text().substr(t->text().size() - 3), "\u2026");
}

// Without an ad network the banner keeps its place as a quiet strip: nothing in it but the strip
// and its hairline (no placeholder text). The developer look draws the marked test placeholder.
TEST(Banner, QuietStripByDefaultPlaceholderAsADeveloperLook) {
  TestApp app(testing_support::TestAppOptions::drawing(720, 1280));
  ASSERT_TRUE(app.load("select"));
  app.frames(2);
  auto* banner = Util::banner();
  ASSERT_NE(banner, nullptr);
  // The banner's rectangle, 320 x 50 density-independent units at the bottom centre.
  const float d = app.engine().design().density();
  const int w = int(320 * d), h = int(50 * d);
  // Leaves out one pixel at each edge, where the rounded sizes may not meet the drawn strip. At a
  // density of 2 the strip is 640 x 100, and x runs from 41 to 678.
  const int x0 = (720 - w) / 2 + 1, x1 = x0 + w - 2;
  struct Count {
    int light = 0, other = 0, total = 0;
  };
  // Counts the banner's pixels in the presented frame: `other` are those more than 2 away in some
  // channel from each of the given colours, `light` those above 200 in all three.
  auto count = [&](std::initializer_list<std::array<int, 3>> quiet) {
    auto frame = app.engine().presentedFrame();
    Count c;
    for (int y = 1280 - h + 1; y < 1280 - 1; ++y) {
      const std::uint8_t* row = frame->pixels() + std::size_t(y) * std::size_t(frame->pitch());
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = row + 3 * x;
        bool known = false;
        for (auto& q : quiet) known = known || (std::abs(p[0] - q[0]) <= 2 && std::abs(p[1] - q[1]) <= 2 && std::abs(p[2] - q[2]) <= 2);
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++c.light;
        if (!known) ++c.other;
        ++c.total;
      }
    }
    return c;
  };
  // The strip (0.07, 0.1, 0.15) and the hairline (0.2, 0.25, 0.32).
  Count quiet = count({{18, 26, 38}, {51, 64, 82}});
  EXPECT_EQ(quiet.other, 0) << "of " << quiet.total << " pixels, some are neither strip nor hairline";
  EXPECT_EQ(quiet.light, 0);

  app.engine().ads().setBannerLook(platform::BannerLook::Placeholder);
  app.frame();
  Count marked = count({{18, 26, 38}, {51, 64, 82}});
  // The same dark colours are passed again, so the placeholder must turn most pixels both light
  // and unknown.
  EXPECT_GT(marked.light, marked.total / 2) << "the placeholder's light ground";
  EXPECT_GT(marked.other, marked.total / 2);
  EXPECT_TRUE(app.logged("### Banner: Start")) << "the log lines stay";

  // Under the sun theme the quiet strip follows the page: light, with its hairline, not a dark slab.
  app.engine().ads().setBannerLook(platform::BannerLook::Quiet);
  app.engine().setTheme(platform::Theme::Sun);
  app.frame();
  auto rgb = [](platform::Color c) {
    return std::array<int, 3>{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
  };
  // The strip and hairline colours as the sun theme maps them, rounded to bytes the way the
  // literals above were: 0.07 * 255 = 17.85 gives 18.
  const auto strip = rgb(platform::themedColor({0.07f, 0.1f, 0.15f, 1}, platform::Theme::Sun));
  const auto hairline = rgb(platform::themedColor({0.2f, 0.25f, 0.32f, 1}, platform::Theme::Sun));
  Count sun = count({strip, hairline});
  EXPECT_EQ(sun.other, 0) << "of " << sun.total << " pixels, some are neither the sun strip nor its hairline";
  // Matching the theme's colours would not prove the strip light, so brightness is checked on its
  // own; the tenth left over allows for the hairline.
  EXPECT_GT(sun.light, sun.total * 9 / 10) << "the strip is light under the sun theme";
}
