// What a sound costs the frame that asks for it: on an output that is open, and on one that rests
// (closed after silence) and opens again for it. The driver is SDL_AUDIODRIVER's (dummy in the
// quick run; pulseaudio against a sound server for the figures in BENCHMARKS.md). Real time: the
// open waits on the driver and its server. A set number of rounds: each rest waits for the
// driver's thread to end (a buffer's time), outside the figure.
#include <SDL.h>
#include <benchmark/benchmark.h>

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

}  // namespace
