/*
 * Plays clips through SDL_mixer, or keeps the same bookkeeping without sound when no device opens.
 * The channels are split in half: a source reserves one from the lower half on play() and keeps it
 * until destroyed, while one-shots borrow from the upper half. Sources record their events before
 * checking the device, so silent runs log them too. Call open() before loadClip(), since a clip
 * loaded earlier holds no samples.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>

#include "platform/engine.h"
#include "platform/log.h"

namespace platform {
namespace {
constexpr int kChannels = 32;
}

AudioClip::~AudioClip() {
  if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

AudioDevice::AudioDevice() : reserved_(kChannels, false) {}

AudioDevice::~AudioDevice() {
  if (open_) {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
  }
}

bool AudioDevice::open() {
  if (open_) return true;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::warning(std::string("no audio device, the app runs silent: ") + SDL_GetError());
    return false;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    log::warning(std::string("no audio device, the app runs silent: ") + Mix_GetError());
    return false;
  }
  Mix_AllocateChannels(kChannels);
  open_ = true;
  return true;
}

std::shared_ptr<AudioClip> AudioDevice::loadClip(const std::string& resourcePath) {
  for (const char* ext : {".wav", ".ogg"}) {
    std::filesystem::path file = std::filesystem::path(assetRoot_) / (resourcePath + ext);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->path_ = resourcePath;
    if (open_) {
      Mix_Chunk* c = Mix_LoadWAV(file.c_str());
      // A .wav that exists but cannot be read ends the search; the .ogg is not tried.
      if (!c) {
        log::warning("cannot read sound " + file.string() + ": " + Mix_GetError());
        return nullptr;
      }
      clip->chunk_ = c;
      int freq = 44100, channels = 2;
      Uint16 fmt = 0;
      Mix_QuerySpec(&freq, &fmt, &channels);
      // Bytes divided by bytes per second, at 2 bytes a sample: 176400 bytes at 44100 Hz stereo
      // last 1 s.
      clip->length_ = float(c->alen) / float(freq * channels * 2);
    } else {
      // Silent run: the clip exists (so keys behave the same) but holds no samples.
      clip->length_ = 0.5f;
    }
    return clip;
  }
  log::warning("no sound at " + (std::filesystem::path(assetRoot_) / resourcePath).string());
  return nullptr;
}

// Gives out channels 0 to 15. When all are taken it returns -1, and the source stays silent until
// a later play() finds one free.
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
    if (open_) Mix_HaltChannel(ch);
    reserved_[std::size_t(ch)] = false;
  }
}
// Nothing is reserved here: the caller must start its sound at once, or the next call may return
// the same channel.
int AudioDevice::freeOneShotChannel() {
  if (!open_) return -1;
  for (int i = kChannels / 2; i < kChannels; ++i)
    if (!Mix_Playing(i)) return i;
  return kChannels / 2;  // all busy: take over the first one-shot channel
}

AudioSource::~AudioSource() {
  // The engine's audio device must still exist when a source is destroyed.
  if (channel_ >= 0) engine().audio().releaseChannel(channel_);
}

void AudioSource::play() {
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::Play, id(), clip ? clip->path() : "", volume, loop});
  if (channel_ < 0) channel_ = dev.reserveChannel();
  playingFlag_ = clip != nullptr;
  playUntil_ = engine().time() + (clip ? clip->lengthSeconds() : 0);
  if (!dev.isOpen() || channel_ < 0) return;
  // Halted even when there is no clip, so the previous sound does not run on.
  Mix_HaltChannel(channel_);
  if (clip && clip->chunk()) {
    Mix_Volume(channel_, int(volume * MIX_MAX_VOLUME));
    Mix_PlayChannel(channel_, static_cast<Mix_Chunk*>(clip->chunk()), loop ? -1 : 0);
  }
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::OneShot, id(), c ? c->path() : "", volume * volumeScale, false});
  if (!dev.isOpen() || !c || !c->chunk()) return;
  int ch = dev.freeOneShotChannel();
  // A channel keeps the volume of its last sound, so it is set each time: 0.5 scaled by 0.5 gives
  // 32 of 128.
  Mix_Volume(ch, int(volume * volumeScale * MIX_MAX_VOLUME));
  Mix_PlayChannel(ch, static_cast<Mix_Chunk*>(c->chunk()), 0);
}

void AudioSource::stop() {
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::Stop, id(), clip ? clip->path() : "", volume, loop});
  playingFlag_ = false;
  if (dev.isOpen() && channel_ >= 0) Mix_HaltChannel(channel_);
}

void AudioSource::setVolume(float v) {
  volume = v;
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::Volume, id(), clip ? clip->path() : "", v, loop});
  if (dev.isOpen() && channel_ >= 0) Mix_Volume(channel_, int(v * MIX_MAX_VOLUME));
}

bool AudioSource::isPlaying() const {
  auto& dev = engine().audio();
  // The mixer can answer only for a source with both a channel and samples. Otherwise the clock
  // decides: a silent 0.5 s clip started at 10 s counts as playing until 10.5 s.
  if (dev.isOpen() && channel_ >= 0 && clip && clip->chunk()) return Mix_Playing(channel_) != 0;
  // Silent runs: playing for the clip's length, or until stopped when looping.
  return playingFlag_ && (loop || engine().time() < playUntil_);
}

}  // namespace platform
