/*
 * Loads an audio library at run time and hands out a table of its Mix_ functions, so the program
 * needs no link to it. One lock is held from the lookup to the insertion, so two threads that ask
 * for the same library get the same table. Only a complete table is cached; after a failure the
 * next call tries again.
 */
#include "platform/services/mixer.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform {

const MixerApi* loadMixer(const std::string& library, std::string& error) {
  // Never destroyed: clips held by static objects are freed through it at exit.
  static std::mutex& mutex = *new std::mutex;
  static auto& loaded = *new std::map<std::string, std::unique_ptr<MixerApi>>;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(library); it != loaded.end()) return it->second.get();
  void* handle = SDL_LoadObject(library.c_str());
  if (!handle) {
    error = SDL_GetError();  // "Failed loading <library>: <why>"
    return nullptr;
  }
  auto api = std::make_unique<MixerApi>();
  bool ok = true;
  // Keeps the first missing name in the error, though the later lookups still run.
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(handle, name));
    if (!fn && ok) {
      ok = false;
      error = library + " has no " + name;
    }
  };
  bind(api->OpenAudio, "Mix_OpenAudio");
  bind(api->CloseAudio, "Mix_CloseAudio");
  bind(api->QuerySpec, "Mix_QuerySpec");
  bind(api->AllocateChannels, "Mix_AllocateChannels");
  bind(api->LoadWAV, "Mix_LoadWAV");
  bind(api->FreeChunk, "Mix_FreeChunk");
  bind(api->PlayChannel, "Mix_PlayChannel");
  bind(api->HaltChannel, "Mix_HaltChannel");
  bind(api->Playing, "Mix_Playing");
  bind(api->Volume, "Mix_Volume");
  if (!ok) {
    SDL_UnloadObject(handle);
    return nullptr;
  }
  // The map owns the table through a pointer, so the address handed out stays valid as more
  // libraries are added.
  return (loaded[library] = std::move(api)).get();
}

}  // namespace platform
