// The audio device opens SDL2_mixer at run time, on the first clip load: clips then hold their
// samples; without the library the app runs silent after one warning.
#include "platform/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"

namespace {

using platform::AudioDevice;

struct WarningLog {
  std::vector<std::string> lines;
  int handle = platform::log::addSink([this](platform::log::Level level, const std::string& line) {
    if (level == platform::log::Level::Warning) lines.push_back(line);
  });
  ~WarningLog() { platform::log::removeSink(handle); }
};

// The clip's length from the file itself, at the mixer's output format.
double wavSeconds(const std::string& file) {
  SDL_AudioSpec spec;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &buf, &len)) return -1;
  SDL_FreeWAV(buf);
  return double(len) / (spec.freq * spec.channels * (SDL_AUDIO_BITSIZE(spec.format) / 8));
}

TEST(AudioDevice, OpensTheMixerOnTheFirstClipAndLoadsItsSamples) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // an output that exists on every machine
  WarningLog log;
  AudioDevice dev;
  dev.setAssetRoot(NETBALL_SOURCE_ASSETS);
  dev.openOnDemand();
  EXPECT_FALSE(dev.isOpen()) << "nothing is opened before a clip is needed";
  auto clip = dev.loadClip("sound/se20");
  ASSERT_NE(clip, nullptr);
  ASSERT_TRUE(dev.isOpen()) << (log.lines.empty() ? "" : log.lines[0]);
  ASSERT_NE(dev.mixer(), nullptr);
  ASSERT_NE(clip->chunk(), nullptr);
  const double seconds = wavSeconds(std::string(NETBALL_SOURCE_ASSETS) + "/sound/se20.wav");
  ASSERT_GT(seconds, 0);
  EXPECT_NEAR(clip->lengthSeconds(), seconds, 0.002);
  EXPECT_NE(dev.loadClip("sound/se21"), nullptr);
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
