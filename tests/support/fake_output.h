#pragma once
// A sound output in place of SDL2_mixer's, on the engine's clock: channels play a clip for its
// length of that clock, and every call that the real mixer would crash on (a channel played,
// halted or asked while the output is closed) is counted as a fault. One output per test.
#include <SDL_mixer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/stopwatch.h"
#include "platform/core/engine.h"
#include "platform/services/mixer.h"

namespace testing_support {

struct FakeOutput {
  static constexpr int kChannels = 32;
  struct Play {
    int channel;
    std::int64_t at;   // the clock's microseconds
    Uint32 bytes;      // the samples handed over
    bool outputOpen;   // the output was open (or resumed) when the play was asked
  };

  // The output's state, read and set by the tests.
  static inline const platform::Clock* clock = nullptr;
  static inline bool open = false;
  static inline bool suspended = false;
  static inline bool failOpen = false;
  static inline int frequency = 44100;
  static inline int opens = 0, closes = 0, suspends = 0, resumes = 0, decodes = 0;
  static inline int faults = 0;  // channel calls on a closed output
  static inline std::vector<Play> plays;
  static inline std::array<std::int64_t, kChannels> endsAt{};  // clock micros; -1 loops
  static inline std::vector<Mix_Chunk*> live;                  // chunks not freed

  static std::int64_t now() { return clock ? clock->nowMicros() : 0; }
  static bool channelCall(int channel) {
    if (!open || channel < -1 || channel >= kChannels) {
      ++faults;
      return false;
    }
    return true;
  }
  static bool playing(int ch) { return endsAt[std::size_t(ch)] < 0 || endsAt[std::size_t(ch)] > now(); }

  static int OpenAudio(int, Uint16, int, int) {
    if (failOpen) {
      SDL_SetError("the fake output refuses to open");
      return -1;
    }
    open = true;
    ++opens;
    endsAt.fill(0);
    return 0;
  }
  static void CloseAudio() {
    open = false;
    ++closes;
  }
  static int QuerySpec(int* freq, Uint16* format, int* channels) {
    *freq = frequency;
    *format = AUDIO_S16SYS;
    *channels = 2;
    return open ? 1 : 0;
  }
  static int AllocateChannels(int n) { return n; }
  // A quarter of a second of 16-bit stereo at the output's rate; the real mixer decodes only
  // into an open output.
  static Mix_Chunk* LoadWAV(const char* file) {
    if (!open) {
      SDL_SetError("Audio device hasn't been opened");
      return nullptr;
    }
    if (std::string(file).find("missing") != std::string::npos) {
      SDL_SetError("cannot open the file");
      return nullptr;
    }
    ++decodes;
    auto* c = new Mix_Chunk{};
    c->alen = Uint32(frequency / 4 * 2 * 2);
    c->volume = MIX_MAX_VOLUME;
    live.push_back(c);
    return c;
  }
  static void FreeChunk(Mix_Chunk* c) {
    std::erase(live, c);
    delete c;
  }
  static int PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
    plays.push_back({channel, now(), chunk ? chunk->alen : 0, open && !suspended});
    if (!channelCall(channel) || !chunk) return -1;
    endsAt[std::size_t(channel)] =
        loops != 0 ? -1 : now() + std::int64_t(chunk->alen) * 1'000'000 / (std::int64_t(frequency) * 4);
    return channel;
  }
  static int HaltChannel(int channel) {
    if (!channelCall(channel)) return 0;
    if (channel < 0) endsAt.fill(0);
    else endsAt[std::size_t(channel)] = 0;
    return 0;
  }
  static int Playing(int channel) {
    if (!channelCall(channel)) return 0;
    if (channel >= 0) return playing(channel) ? 1 : 0;
    int n = 0;
    for (int i = 0; i < kChannels; ++i) n += playing(i) ? 1 : 0;
    return n;
  }
  static int Volume(int channel, int volume) {
    channelCall(channel);
    return volume;
  }
  static void Suspend() {
    suspended = true;
    ++suspends;
  }
  static void Resume() {
    suspended = false;
    ++resumes;
  }
  static bool Running() { return open && !suspended; }

  // Fresh state, on this clock. `pageStyle`: the output rests suspended instead of closed.
  static const platform::MixerApi* reset(const platform::Clock& on, bool pageStyle = false) {
    clock = &on;
    open = suspended = failOpen = false;
    frequency = 44100;
    opens = closes = suspends = resumes = decodes = faults = 0;
    plays.clear();
    endsAt.fill(0);
    static platform::MixerApi closing{&OpenAudio, &CloseAudio,  &QuerySpec, &AllocateChannels, &LoadWAV,
                                      &FreeChunk, &PlayChannel, &HaltChannel, &Playing,        &Volume};
    static platform::MixerApi suspending = [] {
      platform::MixerApi api = closing;
      api.Suspend = &Suspend;
      api.Resume = &Resume;
      api.Running = &Running;
      return api;
    }();
    return pageStyle ? &suspending : &closing;
  }

  // Puts the fake output under the engine's audio (before any clip is loaded).
  static void install(platform::Engine& engine, bool pageStyle = false) {
    engine.audio().useMixer(reset(engine.clock(), pageStyle));
    engine.audio().open();
  }
};

}  // namespace testing_support
