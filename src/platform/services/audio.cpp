#include "platform/services/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/log.h"
#include "platform/base/workers.h"
#include "platform/services/mixer.h"

namespace platform {
namespace {
constexpr int kChannels = 32;
// The output asked for; the driver may open another format, which QuerySpec tells.
constexpr int kOutputFreq = 44100;
constexpr Uint16 kOutputFormat = AUDIO_S16SYS;
constexpr int kOutputChannels = 2;

// The most a clip's converted samples may take to be made ahead: the taps' clicks (tens of
// kilobytes). A longer clip (the clock's end sound, 172 KiB) is decoded on its first play, so a
// run that never plays it does not keep it.
constexpr std::size_t kAheadMaxBytes = 64 << 10;

// A WAV file read for conversion to `out`'s format as the mixer's own load converts it (SDL's
// converter, the data cut to whole sample frames), so a clip sounds the same whichever way its
// samples were made. The file is read and the buffer allocated here, on the caller's thread (what
// a worker allocates stays in its heap arena); `cvt` is then converted with SDL_ConvertAudio,
// which keeps no shared state, on a worker. False (nothing to free) for a file that is not a
// readable WAV or whose converted samples would pass kAheadMaxBytes.
bool readWavForConversion(const std::string& file, SamplesAhead& out, SDL_AudioCVT& cvt) {
  SDL_AudioSpec spec{};
  Uint8* wav = nullptr;
  Uint32 wavLength = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &wav, &wavLength)) return false;
  const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, int(spec.freq), out.format,
                                      Uint8(out.channels), out.freq);
  const Uint32 frameBytes = Uint32(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  const double outBytes = double(wavLength) * (built > 0 ? cvt.len_ratio : 1.0);
  if (built < 0 || frameBytes == 0 || outBytes > double(kAheadMaxBytes)) {
    SDL_FreeWAV(wav);
    return false;
  }
  if (built == 0) {  // already the output's format: nothing to convert
    cvt.needed = 0;
    cvt.buf = wav;
    cvt.len = cvt.len_cvt = int(wavLength);
  } else {
    cvt.len = int(wavLength & ~(frameBytes - 1));
    cvt.buf = static_cast<Uint8*>(SDL_calloc(1, std::size_t(cvt.len) * std::size_t(cvt.len_mult)));
    if (cvt.buf) std::memcpy(cvt.buf, wav, std::size_t(cvt.len));
    SDL_FreeWAV(wav);
    if (!cvt.buf) return false;
  }
  out.bytes = {cvt.buf, SDL_free};
  return true;
}
}  // namespace

void MixChunkDeleter::operator()(Mix_Chunk* chunk) const {
  if (chunk && freeChunk) freeChunk(chunk);
}

AudioDevice::AudioDevice() : library_(kMixerLibrary), reserved_(kChannels, false) {}

AudioDevice::~AudioDevice() {
  if (held_) {
    mix_->HaltChannel(-1);
    mix_->CloseAudio();
  }
}

bool AudioDevice::open() {
  if (ready_) return true;
  tried_ = true;
  if (!fake_) {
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
    mix_ = mix;
  }
  ready_ = true;
  return true;
}

bool AudioDevice::wake() {
  if (open_) return true;
  if (!ready_) return false;
  if (held_) {
    mix_->Resume();
  } else {
    if (mix_->OpenAudio(kOutputFreq, kOutputFormat, kOutputChannels, 1024) != 0) {
      // One warning; from here on the app runs silent (timing as without a mixer).
      log::warning(std::string("no audio device, the app runs silent: ") + SDL_GetError());
      ready_ = false;
      return false;
    }
    mix_->AllocateChannels(kChannels);  // a fresh open has the mixer's default count
    int freq = 0, channels = 0;
    Uint16 format = 0;
    mix_->QuerySpec(&freq, &format, &channels);
    if (freq != freq_ || format != format_ || channels != channels_) {
      // Samples are converted to the format the output had when they were decoded: another
      // device (a headset plugged in while resting) may open at another rate.
      for (auto& [path, weak] : clips_)
        if (auto clip = weak.lock()) clip->chunk_.reset();
      freq_ = freq;
      format_ = format;
      channels_ = channels;
    }
    held_ = true;
  }
  open_ = true;
  quietSince_.reset();
  ++wakes_;
  return true;
}

void AudioDevice::rest() {
  if (!open_) return;
  open_ = false;
  quietSince_.reset();
  ++rests_;
  if (mix_->Suspend) {
    mix_->Suspend();
    return;
  }
  mix_->HaltChannel(-1);
  mix_->CloseAudio();
  held_ = false;
}

void AudioDevice::idle(std::int64_t nowMicros) {
  // A suspended output that something else resumed (the page does on a touch) counts as open
  // again, so it rests again after the silence.
  if (!open_ && held_ && mix_->Running && mix_->Running()) {
    open_ = true;
    quietSince_.reset();
  }
  if (!open_) return;
  if (mix_->Playing(-1) > 0) {
    quietSince_.reset();
    return;
  }
  if (!quietSince_) quietSince_ = nowMicros;
  else if (nowMicros - *quietSince_ >= kRestAfterMicros) rest();
}

Mix_Chunk* AudioDevice::samples(AudioClip& clip) {
  if (!open_) return nullptr;
  if (!clip.chunk_ && !clip.unreadable_ && !takeAhead(clip) && !decode(clip)) clip.unreadable_ = true;
  return clip.chunk_.get();
}

void AudioDevice::decodeAhead(AudioClip& clip) {
  // A fake mixer decodes in its own way; without threads the job would cost the load's frame.
  if (fake_ || !ready_ || !workers::threaded()) return;
  if (std::filesystem::path(clip.file_).extension() != ".wav") return;  // the mixer's codecs
  auto ahead = std::make_shared<SamplesAhead>();
  ahead->freq = freq_ ? freq_ : kOutputFreq;
  ahead->format = freq_ ? format_ : kOutputFormat;
  ahead->channels = freq_ ? channels_ : kOutputChannels;
  SDL_AudioCVT cvt{};
  if (!readWavForConversion(clip.file_, *ahead, cvt)) return;  // the first play decodes it
  try {
    clip.aheadJob_ = workers::run([ahead, cvt]() mutable -> std::string {
      if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return SDL_GetError();
      ahead->length = Uint32(cvt.len_cvt);
      return {};
    });
  } catch (const std::system_error&) {
    return;  // no worker: the first play decodes it
  }
  clip.ahead_ = std::move(ahead);
}

bool AudioDevice::takeAhead(AudioClip& clip) {
  if (!clip.ahead_) return false;
  std::shared_ptr<SamplesAhead> ahead = std::move(clip.ahead_);
  const std::string error = clip.aheadJob_.get();  // waits while it is still converting
  // Failed, or for a format the output did not open with: the mixer decodes it (and warns).
  if (!error.empty() || ahead->freq != freq_ || ahead->format != format_ || ahead->channels != channels_)
    return false;
  // The chunk as the mixer's own load makes it (freed by Mix_FreeChunk), its samples copied out
  // at their length: the converter's buffer has room for its steps (len_mult) that is not kept.
  auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
  auto* bytes = static_cast<Uint8*>(SDL_malloc(std::max<std::size_t>(ahead->length, 1)));
  if (!chunk || !bytes) {
    SDL_free(chunk);
    SDL_free(bytes);
    return false;
  }
  std::memcpy(bytes, ahead->bytes.get(), ahead->length);
  chunk->allocated = 1;
  chunk->abuf = bytes;
  chunk->alen = ahead->length;
  chunk->volume = MIX_MAX_VOLUME;
  clip.chunk_ = MixChunkPtr(chunk, MixChunkDeleter{mix_->FreeChunk});
  const int bytesPerSecond = freq_ * channels_ * int(SDL_AUDIO_BITSIZE(format_) / 8);
  if (bytesPerSecond > 0) clip.length_ = float(clip.chunk_->alen) / float(bytesPerSecond);
  ++clipsDecoded_;
  ++clipsDecodedAhead_;
  return true;
}

bool AudioDevice::decode(AudioClip& clip) {
  MixChunkPtr c(mix_->LoadWAV(clip.file_.c_str()), MixChunkDeleter{mix_->FreeChunk});
  if (!c) {
    log::warning("cannot read sound " + clip.file_ + ": " + SDL_GetError());
    return false;
  }
  clip.chunk_ = std::move(c);
  const int bytesPerSecond = freq_ * channels_ * int(SDL_AUDIO_BITSIZE(format_) / 8);
  if (bytesPerSecond > 0) clip.length_ = float(clip.chunk_->alen) / float(bytesPerSecond);
  ++clipsDecoded_;
  return true;
}

std::shared_ptr<AudioClip> AudioDevice::loadClip(const std::string& resourcePath) {
  if (openOnDemand_ && !tried_) open();
  // A clip in use (a screen shown again loads its sounds again) is the same samples: decoding and
  // converting it again would cost the screen's first frame milliseconds for nothing.
  if (auto it = clips_.find(resourcePath); it != clips_.end()) {
    if (auto kept = it->second.lock()) return kept;
    clips_.erase(it);
  }
  for (const char* ext : {".wav", ".ogg"}) {
    std::filesystem::path file = std::filesystem::path(assetRoot_) / (resourcePath + ext);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->path_ = resourcePath;
    clip->file_ = file.string();
    // Until the output opens the clip lasts this long for the silent timing (and for good in a
    // silent run, so keys behave the same); its samples are converted on a worker meanwhile, or
    // decoded on its first play.
    clip->length_ = 0.5f;
    if (open_ && !decode(*clip)) return nullptr;
    if (!open_) decodeAhead(*clip);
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
