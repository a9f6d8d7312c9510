// The audio device opens SDL2_mixer at run time, on the first clip load, and the output on the first
// sound: clips then hold their samples, through a rest of the output and after it; without the
// library the app runs silent after one warning.
#include "platform/core/audio_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/services/mixer.h"

namespace {

using platform::AudioDevice;

struct WarningLog {
  std::vector<std::string> lines;
  int handle = platform::log::addSink([this](platform::log::Level level, const std::string& line) {
    if (level == platform::log::Level::Warning) lines.push_back(line);
  });
  ~WarningLog() { platform::log::removeSink(handle); }
};

// The clip's length from the WAV file itself: its data chunk's size over the byte rate of its
// format chunk.
double wavSeconds(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24; };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return -1;
  std::uint32_t byteRate = 0, dataBytes = 0;
  for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + ((u32(at + 4) + 1) & ~1u)) {
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && at + 20 <= b.size()) byteRate = u32(at + 16);
    if (std::memcmp(b.data() + at, "data", 4) == 0) dataBytes = u32(at + 4);
  }
  return byteRate ? double(dataBytes) / byteRate : -1;
}

TEST(AudioDevice, OpensTheMixerOnTheFirstClipAndLoadsItsSamples) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // an output that exists on every machine
  WarningLog log;
  AudioDevice dev;
  dev.setAssetRoot(NETBALL_SOURCE_ASSETS);
  dev.openOnDemand();
  EXPECT_FALSE(dev.canSound()) << "nothing is opened before a clip is needed";
  auto clip = dev.loadClip("sound/se20");
  ASSERT_NE(clip, nullptr);
  ASSERT_TRUE(dev.canSound()) << (log.lines.empty() ? "" : log.lines[0]);
  ASSERT_NE(dev.mixer(), nullptr);
  EXPECT_FALSE(dev.isOpen()) << "the output opens for the first sound, not for a load";
  ASSERT_TRUE(dev.wake()) << (log.lines.empty() ? "" : log.lines[0]);
  ASSERT_NE(dev.samples(*clip), nullptr);
  ASSERT_NE(clip->chunk(), nullptr);
  const double seconds = wavSeconds(std::string(NETBALL_SOURCE_ASSETS) + "/sound/se20.wav");
  ASSERT_GT(seconds, 0);
  EXPECT_NEAR(clip->lengthSeconds(), seconds, 0.002);
  EXPECT_NE(dev.loadClip("sound/se21"), nullptr);
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
  // A clip loaded again while held (a screen shown again) is the one decoded; once let go, it is
  // decoded anew.
  const std::uint64_t decoded = dev.clipsDecoded();
  EXPECT_EQ(dev.loadClip("sound/se20"), clip);
  EXPECT_EQ(dev.clipsDecoded(), decoded);
  // The real output closed and opened again in the same format keeps the samples (the mixer
  // converts them for the format it opens with).
  Mix_Chunk* before = clip->chunk();
  dev.rest();
  EXPECT_FALSE(dev.isOpen());
  ASSERT_TRUE(dev.wake());
  EXPECT_EQ(dev.samples(*clip), before);
  EXPECT_EQ(dev.clipsDecoded(), decoded);
  EXPECT_EQ(dev.wakes(), 2u);
  clip.reset();
  auto again = dev.loadClip("sound/se20");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(dev.samples(*again), nullptr);
  EXPECT_EQ(dev.clipsDecoded(), decoded + 1);
}

// A short clip loaded while the output rests is converted on a worker; its first play takes those
// samples, which must be the very bytes the mixer's own load makes for the open output (same
// length, same converter), whether the output never opened yet (the format asked for) or rests
// after an open (the format it had). A long one (the clock's end sound) is left to its first play.
TEST(AudioDevice, SamplesMadeAheadAreTheMixersOwn) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  WarningLog log;
  AudioDevice dev;
  dev.setAssetRoot(NETBALL_SOURCE_ASSETS);
  dev.openOnDemand();
  struct Case {
    const char* clip;
    bool ahead;  // its samples made on a worker
  };
  const Case cases[] = {
      {"sound/se20", true},   // before the output ever opened
      {"sound/se21", true},   // the output resting after its first open
      {"sound/se01", false},  // a second of sound: decoded when first played
  };
  std::vector<std::shared_ptr<platform::AudioClip>> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    dev.rest();
    const std::uint64_t ahead = dev.clipsDecodedAhead();
    auto clip = dev.loadClip(c.clip);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(dev.wake()) << (log.lines.empty() ? "" : log.lines[0]);
    Mix_Chunk* made = dev.samples(*clip);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dev.clipsDecodedAhead(), ahead + (c.ahead ? 1 : 0));
    const std::string file = std::string(NETBALL_SOURCE_ASSETS) + "/" + c.clip + ".wav";
    Mix_Chunk* mixers = dev.mixer()->LoadWAV(file.c_str());
    ASSERT_NE(mixers, nullptr);
    EXPECT_EQ(made->alen, mixers->alen);
    EXPECT_EQ(made->volume, mixers->volume);
    EXPECT_TRUE(made->alen == mixers->alen && std::memcmp(made->abuf, mixers->abuf, made->alen) == 0)
        << "the samples differ from the mixer's";
    dev.mixer()->FreeChunk(mixers);
    EXPECT_NEAR(clip->lengthSeconds(), wavSeconds(file), 0.002);
    EXPECT_GE(dev.mixer()->PlayChannel(16, made, 0), 0);
    held.push_back(std::move(clip));
  }
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
}

TEST(AudioDevice, WithoutTheMixerLibraryOneWarningThenSilentClips) {
  WarningLog log;
  AudioDevice dev;
  dev.setAssetRoot(NETBALL_SOURCE_ASSETS);
  dev.setMixerLibrary("libSDL2_mixer-missing.so.0");
  dev.openOnDemand();
  for (const char* name : {"sound/se20", "sound/se21", "sound/se01"}) {
    auto clip = dev.loadClip(name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_EQ(clip->chunk(), nullptr);
    EXPECT_GT(clip->lengthSeconds(), 0);  // silent clips still last, so timing stays the same
  }
  EXPECT_FALSE(dev.isOpen());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("runs silent"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("libSDL2_mixer-missing.so.0"), std::string::npos) << log.lines[0];
}

}  // namespace
