// Sound: effects overlap on the default source, channels replace, music start / volume / stop,
// switches that are off create nothing, and the holder with its sources survives scene loads.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "settings/global_status.h"
#include "support/test_app.h"

using app::GlobalStatus;
using app::Sound;
using platform::AudioEvent;
using testing_support::TestApp;

namespace {
// Copies the matching events in the order they were logged, so an index counts the plays and
// back() is the latest one.
std::vector<AudioEvent> eventsOf(TestApp& app, AudioEvent::Kind kind) {
  std::vector<AudioEvent> out;
  for (auto& e : app.engine().audio().events())
    if (e.kind == kind) out.push_back(e);
  return out;
}
}  // namespace

TEST(Sound, EffectsWithoutChannelOverlapOnTheDefaultSource) {
  TestApp app;
  Sound::LoadSE("push_ok", "se20");
  EXPECT_TRUE(Sound::PlaySE("push_ok", -1, 1.0f));
  EXPECT_TRUE(Sound::PlaySE("push_ok", -1, 1.0f));
  // Channel 4 is expected to behave as -1 does: a one-shot on the default source, counted with the
  // other two below.
  EXPECT_TRUE(Sound::PlaySE("push_ok", 4, 1.0f));
  auto shots = eventsOf(app, AudioEvent::Kind::OneShot);
  ASSERT_EQ(shots.size(), 3u);
  auto& s = Sound::GetInstance();
  for (auto& e : shots) {
    // The key is registered with the bare name "se20"; the resource path gains the "sound/" prefix
    // on the way.
    EXPECT_EQ(e.clip, "sound/se20");
    EXPECT_EQ(e.source, s.defaultSeSource()->id());
  }
  EXPECT_TRUE(eventsOf(app, AudioEvent::Kind::Stop).empty()) << "a one-shot never cuts what already sounds";
  EXPECT_FALSE(Sound::PlaySE("unknown", -1, 1.0f));
}

TEST(Sound, AChannelIsReplacedByTheNextEffect) {
  TestApp app;
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ng", "se21");
  ASSERT_TRUE(Sound::PlaySE("push_ok", 2, 1.0f));
  ASSERT_TRUE(Sound::PlaySE("push_ng", 2, 0.5f));
  auto* ch2 = Sound::GetInstance().seChannel(2);
  // The second effect takes over the channel's clip and volume, so the source holds the state of
  // the last play only.
  EXPECT_EQ(ch2->clip->path(), "sound/se21");
  EXPECT_FLOAT_EQ(ch2->volume, 0.5f);
  auto plays = eventsOf(app, AudioEvent::Kind::Play);
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[1].source, ch2->id());
  EXPECT_EQ(plays[1].clip, "sound/se21");
}

TEST(Sound, RegisteringAKeyAgainReplacesItsResource) {
  TestApp app;
  Sound::LoadSE("push_ok", "se20");
  Sound::LoadSE("push_ok", "se21");
  auto& pool = Sound::GetInstance().sePool();
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool.at("push_ok").ResName, "sound/se21");
  // The clip must be there too: registering again replaces the loaded sound and not just its name.
  EXPECT_TRUE(pool.at("push_ok").Clip);
}

TEST(Sound, MusicStartsAtFullVolumeAndScalesByPercent) {
  TestApp app;
  Sound::LoadBGM("tune", "se01");
  ASSERT_TRUE(Sound::PlayBGM("tune", 0.8f, true));
  auto& s = Sound::GetInstance();
  EXPECT_TRUE(s.bgmSource()->loop);
  // The 0.8 is stored as the base for later percentages and is not applied at the start, so the
  // source plays at 1.0 until the first change.
  EXPECT_FLOAT_EQ(s.bgmSource()->volume, 1.0f);
  EXPECT_FLOAT_EQ(s.volumeBGMValue(), 0.8f);
  Sound::ChangeVolumeBGM(50);
  // Base times percent: 0.8 * 50 / 100 = 0.4.
  EXPECT_FLOAT_EQ(s.bgmSource()->volume, 0.4f);
  EXPECT_FALSE(Sound::PlayBGM("missing", 1.0f, true));
  EXPECT_TRUE(Sound::IsPlayingBGM()) << "an unknown key leaves the music playing";
  // Zero percent stops the music and does not write a volume of 0, which is why the source still
  // reads 0.4 below.
  Sound::ChangeVolumeBGM(0);
  EXPECT_FALSE(Sound::IsPlayingBGM());
  Sound::ChangeVolumeBGM(50);  // nothing plays: nothing changes
  EXPECT_FLOAT_EQ(s.bgmSource()->volume, 0.4f);
  EXPECT_FALSE(Sound::IsPlayingBGM());

  // The second argument is the source's starting volume and the third the base for percentages:
  // after this call, 50 percent would mean 0.3.
  ASSERT_TRUE(Sound::PlayBGMStartVolume("tune", 0.2f, 0.6f, false));
  EXPECT_FLOAT_EQ(s.bgmSource()->volume, 0.2f);
  EXPECT_FLOAT_EQ(s.volumeBGMValue(), 0.6f);
  EXPECT_TRUE(Sound::StopBGM());
  EXPECT_FALSE(Sound::IsPlayingBGM());
}

TEST(Sound, SwitchesOffCreateNothing) {
  TestApp app;
  // Both switches go off before the first Sound call, since the check below needs that no instance
  // was ever made.
  GlobalStatus::setOptionSE(0);
  GlobalStatus::setOptionBGM(0);
  EXPECT_FALSE(Sound::PlaySE("push_ok", -1, 1.0f));
  EXPECT_FALSE(Sound::PlayBGM("tune", 1.0f, true));
  EXPECT_FALSE(Sound::PlayBGMStartVolume("tune", 1.0f, 1.0f, true));
  EXPECT_FALSE(Sound::hasInstance());
  // With the key registered, the next refusal can only come from the switch and not from an
  // unknown key. Registering must not put a holder in the scene or log an audio event either.
  Sound::LoadSE("push_ok", "se20");
  EXPECT_FALSE(Sound::PlaySE("push_ok", -1, 1.0f));
  EXPECT_EQ(app.engine().find("Sound"), nullptr);
  EXPECT_TRUE(app.engine().audio().events().empty());
}

TEST(Sound, HolderAndPoolsSurviveASceneLoad) {
  TestApp app;
  ASSERT_TRUE(app.load("signature"));
  Sound::LoadSE("push_ok", "se20");
  ASSERT_TRUE(Sound::PlaySE("push_ok", -1, 1.0f));
  // The holder is looked up after the first play, and its address is kept to compare after the
  // next load.
  auto* holder = app.engine().find("Sound");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->components().size(), 6u);
  auto* def = Sound::GetInstance().defaultSeSource();
  ASSERT_TRUE(app.load("select"));
  app.frame();
  // Comparing addresses shows that the same object lived on; a holder rebuilt under the same name
  // would normally differ.
  EXPECT_EQ(app.engine().find("Sound"), holder);
  EXPECT_EQ(Sound::GetInstance().defaultSeSource(), def);
  // No LoadSE runs after the scene change, so this succeeds only if the pool kept its entry.
  EXPECT_TRUE(Sound::PlaySE("push_ok", -1, 1.0f));
  EXPECT_EQ(eventsOf(app, AudioEvent::Kind::OneShot).back().source, def->id());
}
