// The scoreboard with a sound output that rests while silent: the time-up sound after a long
// silence is handed to an open output whole, and with the sound switched off no tap, no goal and
// no time-up ever opens the output.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "scoreboard_fixture.h"
#include "support/fake_output.h"

namespace {

using app::GlobalStatus;
using scoreboard_test::Board;
using testing_support::FakeOutput;

void withFakeOutput(platform::Engine& engine) { FakeOutput::install(engine); }

TEST(ScoreboardSoundOutput, TimeUpAfterASilentQuarterPlaysAndSoundOffNeverOpensTheOutput) {
  struct Case {
    const char* name;
    int optionSE;
  };
  for (const Case& c : {Case{"sound on", 1}, Case{"sound off", 0}}) {
    SCOPED_TRACE(c.name);
    Board b(GlobalStatus::NORMAL, {}, &withFakeOutput);
    ASSERT_NE(b.main, nullptr);
    GlobalStatus::setOptionSE(c.optionSE);
    auto& m = *b.main;
    auto& dev = b.app.engine().audio();
    b.typeLength(0, 0, 1, 0);  // 0:10
    b.press("PointGSL");
    b.press("PointGAR");
    b.tap("ButtonStart");
    const std::size_t playsBefore = FakeOutput::plays.size();
    for (int frames = 0; m.flgStart && frames < 400; ++frames) b.app.frame(0.05f);
    ASSERT_FALSE(m.flgStart) << "the quarter ended";
    b.app.run(1.0f);
    if (c.optionSE == 0) {
      EXPECT_EQ(FakeOutput::opens, 0) << "sound off opened the output";
      EXPECT_TRUE(FakeOutput::plays.empty());
      EXPECT_EQ(dev.wakes(), 0u);
    } else {
      EXPECT_GE(dev.rests(), 1u) << "ten silent seconds rest the output";
      ASSERT_EQ(FakeOutput::plays.size(), playsBefore + 1) << "one time-up sound";
      const auto& horn = FakeOutput::plays.back();
      EXPECT_TRUE(horn.outputOpen);
      const platform::AudioClip& end = *app::Sound::GetInstance().sePool().at("se_end").Clip;
      ASSERT_NE(end.chunk(), nullptr);
      EXPECT_EQ(horn.bytes, end.chunk()->alen) << "the whole time-up sound";
      EXPECT_GE(FakeOutput::opens, 2) << "opened for the taps, and again for the time-up";
    }
    EXPECT_EQ(FakeOutput::faults, 0);
    GlobalStatus::setOptionSE(1);
  }
}

}  // namespace
