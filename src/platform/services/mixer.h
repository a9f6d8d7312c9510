#pragma once
// SDL2_mixer, opened at run time. Linking it would load it and its codec chain (fluidsynth with
// GLib, JACK and readline, FLAC, mpg123, Opus, Vorbis, ModPlug: about 30 libraries) before the
// first frame; opened on first use, that cost falls behind the first screen's fade.
#include <SDL_mixer.h>

#include <string>

namespace platform {

struct MixerApi {
  decltype(&::Mix_OpenAudio) OpenAudio;
  decltype(&::Mix_CloseAudio) CloseAudio;
  decltype(&::Mix_QuerySpec) QuerySpec;
  decltype(&::Mix_AllocateChannels) AllocateChannels;
  decltype(&::Mix_LoadWAV) LoadWAV;
  decltype(&::Mix_FreeChunk) FreeChunk;
  decltype(&::Mix_PlayChannel) PlayChannel;
  decltype(&::Mix_HaltChannel) HaltChannel;
  decltype(&::Mix_Playing) Playing;
  decltype(&::Mix_Volume) Volume;
  // How the output rests while silent. Null: Mix_CloseAudio, and Mix_OpenAudio again for the next
  // sound. Set (the page): the output stays open and these suspend and resume its audio context.
  void (*Suspend)() = nullptr;
  void (*Resume)() = nullptr;
  // Whether the suspended output runs again all the same (the page resumes a context on a touch).
  bool (*Running)() = nullptr;
};

// The library's functions; nullptr with `error` set when the library or one of them is missing.
// A loaded library stays loaded for the rest of the run.
const MixerApi* loadMixer(const std::string& library, std::string& error);

// The library's file name on this system.
inline constexpr const char* kMixerLibrary = NETBALL_MIXER_LIBRARY;

}  // namespace platform
