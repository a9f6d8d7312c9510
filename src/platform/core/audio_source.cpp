/*
 * Plays a source's main clip on one mixer channel, reserved at the first play and kept until the
 * source is destroyed, so a new play replaces the old sound. One-shots go to channels the device
 * picks, so stop and setVolume here do not reach them. Calls are recorded before the output is
 * checked, so silent runs record them too.
 */
#include "platform/core/audio_source.h"

#include "platform/core/engine.h"
#include "platform/services/mixer.h"

namespace platform {

AudioSource::~AudioSource() {
  if (channel_ >= 0) engine().audio().releaseChannel(channel_);
}

void AudioSource::play() {
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::Play, id(), clip ? clip->path() : "", volume, loop});
  if (channel_ < 0) channel_ = dev.reserveChannel();
  // Set before the channel and output checks, so isPlaying can answer even when nothing sounds.
  playingFlag_ = clip != nullptr;
  playUntil_ = engine().time() + (clip ? clip->lengthSeconds() : 0);
  if (channel_ < 0) return;
  // Nothing to play: a resting output has nothing to stop either.
  if (!clip) {
    if (dev.isOpen()) dev.mixer()->HaltChannel(channel_);
    return;
  }
  if (!dev.wake()) return;
  const MixerApi& mix = *dev.mixer();
  mix.HaltChannel(channel_);
  if (Mix_Chunk* samples = dev.samples(*clip)) {
    playUntil_ = engine().time() + clip->lengthSeconds();
    mix.Volume(channel_, int(volume * MIX_MAX_VOLUME));
    // A loop count of -1 repeats until halted; 0 plays once.
    mix.PlayChannel(channel_, samples, loop ? -1 : 0);
  }
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::OneShot, id(), c ? c->path() : "", volume * volumeScale, false});
  if (!c || !dev.wake()) return;
  Mix_Chunk* samples = dev.samples(*c);
  if (!samples) return;
  int ch = dev.freeOneShotChannel();
  // Both factors scale the mixer's range of 128: volume 0.5 with scale 0.5 gives 32.
  dev.mixer()->Volume(ch, int(volume * volumeScale * MIX_MAX_VOLUME));
  dev.mixer()->PlayChannel(ch, samples, 0);
}

void AudioSource::stop() {
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::Stop, id(), clip ? clip->path() : "", volume, loop});
  playingFlag_ = false;
  if (dev.isOpen() && channel_ >= 0) dev.mixer()->HaltChannel(channel_);
}

void AudioSource::setVolume(float v) {
  volume = v;
  auto& dev = engine().audio();
  dev.record({AudioEvent::Kind::Volume, id(), clip ? clip->path() : "", v, loop});
  if (dev.isOpen() && channel_ >= 0) dev.mixer()->Volume(channel_, int(v * MIX_MAX_VOLUME));
}

// Asks the mixer when the clip can really sound, else goes by the engine's time: a 2-second clip
// played at time 10 without looping counts as playing until just before 12.
bool AudioSource::isPlaying() const {
  auto& dev = engine().audio();
  // A resting output plays nothing (it rests only once every channel is done).
  if (dev.canSound() && channel_ >= 0 && clip && clip->chunk()) return dev.isOpen() && dev.mixer()->Playing(channel_) != 0;
  // Silent runs: playing for the clip's length, or until stopped when looping.
  return playingFlag_ && (loop || engine().time() < playUntil_);
}

}  // namespace platform
