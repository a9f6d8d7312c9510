// SDL2_mixer linked in (the browser build has only its WAV decoder, nothing to defer).
#include "platform/services/mixer.h"

namespace platform {

const MixerApi* loadMixer(const std::string& library, std::string& error) {
  (void)library;
  (void)error;
  static const MixerApi api{&::Mix_OpenAudio, &::Mix_CloseAudio,    &::Mix_QuerySpec, &::Mix_AllocateChannels,
                            &::Mix_LoadWAV,   &::Mix_FreeChunk,     &::Mix_PlayChannel, &::Mix_HaltChannel,
                            &::Mix_Playing,   &::Mix_Volume};
  return &api;
}

}  // namespace platform
