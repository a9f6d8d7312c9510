// SDL2_mixer linked in (the browser build has only its WAV decoder, nothing to defer).
#include "platform/services/mixer.h"

#include <emscripten.h>

namespace platform {
namespace {
// SDL's output on the page is a script processor on one audio context; a running context calls
// it every 1024 frames (about 43 times a second) on the page's main thread. Closing the device
// would close the context, and a new one may need a fresh tap; a suspended one resumes without
// one once a tap has unlocked it. The page itself resumes a context on the first touch after it
// is made (emscripten's autoResumeAudioContext), so a suspended one is asked whether it runs.
void suspendOutput() {
  EM_ASM({
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (ctx && ctx.state === 'running') ctx.suspend();
  });
}
void resumeOutput() {
  EM_ASM({
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume().catch(function() {});
  });
}
bool outputRunning() {
  return EM_ASM_INT({
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    return ctx && ctx.state === 'running' ? 1 : 0;
  }) != 0;
}
}  // namespace

const MixerApi* loadMixer(const std::string& library, std::string& error) {
  (void)library;
  (void)error;
  static const MixerApi api{&::Mix_OpenAudio, &::Mix_CloseAudio,    &::Mix_QuerySpec, &::Mix_AllocateChannels,
                            &::Mix_LoadWAV,   &::Mix_FreeChunk,     &::Mix_PlayChannel, &::Mix_HaltChannel,
                            &::Mix_Playing,   &::Mix_Volume,        &suspendOutput,   &resumeOutput,
                            &outputRunning};
  return &api;
}

}  // namespace platform
