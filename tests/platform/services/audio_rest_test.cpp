// The sound output rests while nothing plays and opens again for the next sound: every sound asked
// for is handed to an open output in full, the output rests a few seconds after the last one ends
// (closed on the desktop, suspended on the page), no channel is touched while it is closed, and
// the clips' samples survive a close unless the output comes back in another format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "support/fake_output.h"
#include "support/test_app.h"

namespace {

using app::Sound;
using testing_support::FakeOutput;
using testing_support::TestApp;

constexpr double kRestAfter = double(platform::AudioDevice::kRestAfterMicros) / 1e6;
constexpr double kClip = 0.25;  // the fake output's clips last this long
constexpr float kFrame = 1.0f / 30.0f;

double seconds() { return double(FakeOutput::now()) / 1e6; }

TEST(AudioRest, EverySoundPlaysOnAnOpenOutputThatRestsAfterTheLastOne) {
  struct Case {
    const char* name;
    std::vector<double> clicksAt;  // seconds on the engine's clock
    int opens;                     // outputs opened (or resumed)
    double lastRestAt;             // when the output rests for the last time
  };
  const Case cases[] = {
      {"one click", {0.0}, 1, kClip + kRestAfter},
      {"clicks 2 s apart keep it open", {0.0, 2.0, 4.0, 6.0}, 1, 6.0 + kClip + kRestAfter},
      {"a click just before the rest is due", {0.0, 3.2}, 1, 3.2 + kClip + kRestAfter},
      {"a click after the rest opens it again", {0.0, 4.0}, 2, 4.0 + kClip + kRestAfter},
      {"three rests and three opens", {0.0, 5.0, 10.0}, 3, 10.0 + kClip + kRestAfter},
  };
  for (bool page : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (page ? ", suspended as on the page" : ", closed as on the desktop"));
      TestApp app;
      FakeOutput::install(app.engine(), page);
      auto& dev = app.engine().audio();
      Sound::LoadSE("push_ok", "se20");
      EXPECT_EQ(FakeOutput::opens, 0) << "loading a sound opens nothing";
      EXPECT_EQ(FakeOutput::decodes, 0);
      const double start = seconds();
      std::size_t next = 0;
      double lastRest = -1;
      std::uint64_t rests = 0;
      while (seconds() - start < c.clicksAt.back() + kClip + kRestAfter + 1.0) {
        if (next < c.clicksAt.size() && seconds() - start >= c.clicksAt[next]) {
          ASSERT_TRUE(Sound::PlaySE("push_ok", -1, 1.0f));
          ++next;
        }
        app.frame(kFrame);
        if (dev.rests() != rests) {
          rests = dev.rests();
          lastRest = seconds() - start;
        }
      }
      ASSERT_EQ(FakeOutput::plays.size(), c.clicksAt.size());
      for (const auto& p : FakeOutput::plays) {
        EXPECT_TRUE(p.outputOpen) << "a sound asked for at " << double(p.at) / 1e6 << " s went to a resting output";
        EXPECT_GT(p.bytes, 0u) << "a sound without its samples";
      }
      EXPECT_EQ(page ? FakeOutput::resumes + 1 : FakeOutput::opens, c.opens)
          << "the page's first open is an open, later ones are resumes";
      EXPECT_EQ(page ? FakeOutput::suspends : FakeOutput::closes, c.opens);
      EXPECT_EQ(int(dev.rests()), c.opens);
      EXPECT_FALSE(dev.isOpen());
      EXPECT_GE(lastRest, c.lastRestAt - 1e-6) << "rested while a sound played or too early";
      EXPECT_LE(lastRest, c.lastRestAt + 3 * kFrame) << "stayed open long after the last sound";
      EXPECT_EQ(FakeOutput::faults, 0) << "a channel was used while the output was closed";
      EXPECT_EQ(FakeOutput::decodes, 1) << "the samples outlast a rest in the same format";
    }
  }
}

TEST(AudioRest, MusicThatLoopsKeepsTheOutputOpenUntilItStops) {
  TestApp app;
  FakeOutput::install(app.engine());
  auto& dev = app.engine().audio();
  Sound::LoadBGM("bgm", "se20");
  ASSERT_TRUE(Sound::PlayBGM("bgm", 1.0f, true));
  app.run(20.0f, kFrame);
  EXPECT_TRUE(dev.isOpen());
  EXPECT_TRUE(Sound::IsPlayingBGM());
  EXPECT_EQ(FakeOutput::closes, 0);
  Sound::StopBGM();
  EXPECT_FALSE(Sound::IsPlayingBGM());
  app.run(float(kRestAfter) + 0.5f, kFrame);
  EXPECT_FALSE(dev.isOpen());
  EXPECT_EQ(FakeOutput::closes, 1);
  EXPECT_FALSE(Sound::IsPlayingBGM()) << "a resting output plays nothing";
  EXPECT_EQ(FakeOutput::faults, 0);
}

// The page resumes a suspended context by itself on a touch; the app takes it as open again and
// suspends it after the silence, instead of leaving it fed for good.
TEST(AudioRest, APageContextResumedByATouchIsSuspendedAgainAfterTheSilence) {
  TestApp app;
  FakeOutput::install(app.engine(), true);
  auto& dev = app.engine().audio();
  Sound::LoadSE("push_ok", "se20");
  Sound::PlaySE("push_ok", -1, 1.0f);
  app.run(float(kClip + kRestAfter) + 0.5f, kFrame);
  ASSERT_EQ(FakeOutput::suspends, 1);
  FakeOutput::suspended = false;  // a touch that plays nothing
  app.run(1.0f, kFrame);
  EXPECT_TRUE(dev.isOpen());
  app.run(float(kRestAfter), kFrame);
  EXPECT_EQ(FakeOutput::suspends, 2);
  EXPECT_TRUE(FakeOutput::suspended);
  EXPECT_FALSE(dev.isOpen());
  EXPECT_EQ(FakeOutput::faults, 0);
}

// Another device (a headset plugged in while the output rested) can open at another rate: the
// samples were converted for the old one, so they are decoded again, and the old ones freed.
TEST(AudioRest, AnOutputBackInAnotherFormatGetsItsClipsDecodedAgain) {
  TestApp app;
  FakeOutput::install(app.engine());
  auto& dev = app.engine().audio();
  Sound::LoadSE("push_ok", "se20");
  Sound::PlaySE("push_ok", -1, 1.0f);
  app.run(float(kClip + kRestAfter) + 0.5f, kFrame);
  ASSERT_FALSE(dev.isOpen());
  FakeOutput::frequency = 48000;
  Sound::PlaySE("push_ok", -1, 1.0f);
  ASSERT_EQ(FakeOutput::plays.size(), 2u);
  EXPECT_EQ(FakeOutput::decodes, 2);
  EXPECT_EQ(FakeOutput::plays[1].bytes, Uint32(48000 / 4 * 4)) << "the samples for the new rate";
  EXPECT_EQ(FakeOutput::live.size(), 1u) << "the old samples are freed";
  EXPECT_NEAR(Sound::GetInstance().sePool().at("push_ok").Clip->lengthSeconds(), kClip, 1e-4);
  EXPECT_EQ(FakeOutput::faults, 0);
}

TEST(AudioRest, AnOutputThatWillNotOpenWarnsOnceAndTheAppRunsSilent) {
  TestApp app;
  FakeOutput::install(app.engine());
  FakeOutput::failOpen = true;
  auto& dev = app.engine().audio();
  Sound::LoadSE("push_ok", "se20");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Sound::PlaySE("push_ok", -1, 1.0f));
    app.run(0.5f, kFrame);
  }
  EXPECT_FALSE(dev.canSound());
  EXPECT_EQ(FakeOutput::opens, 0);
  EXPECT_TRUE(FakeOutput::plays.empty());
  EXPECT_EQ(app.countLogged("runs silent"), 1);
  EXPECT_EQ(app.soundsPlayed().size(), 3u) << "the sounds are still asked for (and recorded)";
  EXPECT_EQ(FakeOutput::faults, 0);
}

}  // namespace
