// What a sound costs the frame that asks for it: on an output that is open, and on one that rests
// (closed after silence) and opens again for it. The driver is SDL_AUDIODRIVER's (dummy in the
// quick run; pulseaudio against a sound server for the figures in BENCHMARKS.md). Real time: the
// open waits on the driver and its server. A set number of rounds: each rest waits for the
// driver's thread to end (a buffer's time), outside the figure.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "platform/base/log.h"
#include "platform/services/audio.h"
#include "platform/services/mixer.h"

namespace {

struct Output {
  platform::AudioDevice dev;
  std::shared_ptr<platform::AudioClip> clip;
  bool ready = false;
  Output() {
    platform::log::setQuiet(true);
    dev.setAssetRoot(NETBALL_SOURCE_ASSETS);
    dev.openOnDemand();
    clip = dev.loadClip("sound/se20");
    ready = clip && dev.wake() && dev.samples(*clip);
  }
  // Hands the click to the output, as a tap's sound does.
  bool play() {
    if (!dev.wake()) return false;
    Mix_Chunk* samples = dev.samples(*clip);
    return samples && dev.mixer()->PlayChannel(16, samples, 0) >= 0;
  }
};

void BM_SoundOnAnOpenOutput(benchmark::State& state) {
  Output out;
  if (!out.ready) return state.SkipWithError("no sound output");
  for (auto _ : state) {
    if (!out.play()) return state.SkipWithError("the click was not played");
    state.PauseTiming();
    out.dev.mixer()->HaltChannel(-1);
    state.ResumeTiming();
  }
  state.SetLabel(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
}
BENCHMARK(BM_SoundOnAnOpenOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_SoundOnARestingOutputOpenedAgain(benchmark::State& state) {
  Output out;
  if (!out.ready) return state.SkipWithError("no sound output");
  for (auto _ : state) {
    state.PauseTiming();
    out.dev.rest();
    state.ResumeTiming();
    if (!out.play()) return state.SkipWithError("the click was not played");
  }
  if (out.dev.clipsDecoded() != 1) state.SkipWithError("the samples were decoded again after a rest");
  state.SetLabel(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
}
BENCHMARK(BM_SoundOnARestingOutputOpenedAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The first play of a clip after its screen loaded it, the output resting (closed) as it is when a
// screen starts: the click of a screen's first tap, and the clock's end sound (a second of sound),
// in the frame that plays it. A new device each round, so the clip is met for the first time; 50 ms
// pass between the load and the play, outside the figure (a screen's start and a play are seconds
// apart).
void BM_FirstSoundOfAClip(benchmark::State& state, const char* clipPath) {
  platform::log::setQuiet(true);
  for (auto _ : state) {
    state.PauseTiming();
    auto dev = std::make_unique<platform::AudioDevice>();
    dev->setAssetRoot(NETBALL_SOURCE_ASSETS);
    dev->openOnDemand();
    auto clip = dev->loadClip(clipPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.ResumeTiming();
    Mix_Chunk* samples = dev->wake() && clip ? dev->samples(*clip) : nullptr;
    if (!samples || dev->mixer()->PlayChannel(16, samples, 0) < 0) return state.SkipWithError("no sound output");
    state.PauseTiming();
    clip.reset();
    dev.reset();
    state.ResumeTiming();
  }
  state.SetLabel(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
}
BENCHMARK_CAPTURE(BM_FirstSoundOfAClip, Click, "sound/se20")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK_CAPTURE(BM_FirstSoundOfAClip, EndSound, "sound/se01")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
