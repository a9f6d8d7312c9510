#include "platform/services/audio.h"

#include <SDL.h>

#include <filesystem>

#include "platform/base/log.h"
#include "platform/services/mixer.h"

namespace platform {
namespace {
constexpr int kChannels = 32;
}

AudioClip::~AudioClip() {
  if (chunk_ && mix_) mix_->FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

AudioDevice::AudioDevice() : library_(kMixerLibrary), reserved_(kChannels, false) {}

AudioDevice::~AudioDevice() {
  if (open_) {
    mix_->HaltChannel(-1);
    mix_->CloseAudio();
  }
}

bool AudioDevice::open() {
  if (open_) return true;
  tried_ = true;
  std::string error;
  const MixerApi* mix = loadMixer(library_, error);
  if (!mix) {
    log::warning("no audio mixer, the app runs silent: " + error);
    return false;
  }
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::warning(std::string("no audio device, the app runs silent: ") + SDL_GetError());
    return false;
  }
  if (mix->OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    log::warning(std::string("no audio device, the app runs silent: ") + SDL_GetError());
    return false;
  }
  mix->AllocateChannels(kChannels);
  mix_ = mix;
  open_ = true;
  return true;
}

std::shared_ptr<AudioClip> AudioDevice::loadClip(const std::string& resourcePath) {
  if (openOnDemand_ && !tried_) open();
  // A clip in use (a screen shown again loads its sounds again) is the same samples: decoding and
  // converting it again would cost the screen's first frame milliseconds for nothing.
  if (auto it = clips_.find(resourcePath); it != clips_.end()) {
    if (auto kept = it->second.lock(); kept && (kept->chunk_ != nullptr) == open_) return kept;
    clips_.erase(it);
  }
  for (const char* ext : {".wav", ".ogg"}) {
    std::filesystem::path file = std::filesystem::path(assetRoot_) / (resourcePath + ext);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->path_ = resourcePath;
    if (open_) {
      Mix_Chunk* c = mix_->LoadWAV(file.c_str());
      if (!c) {
        log::warning("cannot read sound " + file.string() + ": " + SDL_GetError());
        return nullptr;
      }
      clip->chunk_ = c;
      clip->mix_ = mix_;
      int freq = 44100, channels = 2;
      Uint16 fmt = 0;
      mix_->QuerySpec(&freq, &fmt, &channels);
      clip->length_ = float(c->alen) / float(freq * channels * 2);
      ++clipsDecoded_;
    } else {
      // Silent run: the clip exists (so keys behave the same) but holds no samples.
      clip->length_ = 0.5f;
    }
    clips_[resourcePath] = clip;
    return clip;
  }
  log::warning("no sound at " + (std::filesystem::path(assetRoot_) / resourcePath).string());
  return nullptr;
}

int AudioDevice::reserveChannel() {
  for (int i = 0; i < kChannels / 2; ++i)
    if (!reserved_[std::size_t(i)]) {
      reserved_[std::size_t(i)] = true;
      return i;
    }
  return -1;
}
void AudioDevice::releaseChannel(int ch) {
  if (ch >= 0 && ch < kChannels) {
    if (open_) mix_->HaltChannel(ch);
    reserved_[std::size_t(ch)] = false;
  }
}
int AudioDevice::freeOneShotChannel() {
  if (!open_) return -1;
  for (int i = kChannels / 2; i < kChannels; ++i)
    if (!mix_->Playing(i)) return i;
  return kChannels / 2;  // all busy: take over the first one-shot channel
}

}  // namespace platform
