/*
 * Loads clips into keyed pools and plays them through sources on one scene object. The static
 * calls forward to the instance; the play calls first check the user's sound options and then look
 * the key up, returning false if either fails. _GetAudioSource builds the holder and its six
 * sources on first need, and again once that object is gone or another engine is current, while
 * the pools keep their clips.
 */
#include "audio/sound.h"

#include <limits>

#include "platform/core/engine.h"
#include "settings/global_status.h"

namespace app {

using platform::Engine;

Sound::_Data::_Data(std::string key, const std::string& res) : Key(std::move(key)), ResName("sound/" + res) {
  Clip = Engine::current().audio().loadClip(ResName);
}

Sound& Sound::GetInstance() {
  if (!_singleton) _singleton.reset(new Sound());
  return *_singleton;
}

void Sound::resetForTests() { _singleton.reset(); }

// Looks the object up by id on every call, so the stored source pointers are used only once it is
// known to live. Null means no engine, a different engine, or an object that is gone or marked
// destroyed.
platform::SceneObject* Sound::holder() const {
  Engine* e = Engine::currentOrNull();
  if (!e || e != _objectEngine) return nullptr;
  platform::SceneObject* o = e->objectById(_object);
  return o && !o->destroyed() ? o : nullptr;
}

void Sound::LoadBGM(const std::string& key, const std::string& resName) { GetInstance()._LoadBgm(key, resName); }
void Sound::LoadSE(const std::string& key, const std::string& resName) { GetInstance()._LoadSe(key, resName); }
bool Sound::PlayBGM(const std::string& key, float volume, bool loop) {
  // With music off, this returns before the instance is touched or created.
  if (GlobalStatus::optionBGM() == 0) return false;
  return GetInstance()._PlayBgm(key, 1.0f, volume, loop);
}
bool Sound::PlayBGMStartVolume(const std::string& key, float startvolume, float volume, bool loop) {
  if (GlobalStatus::optionBGM() == 0) return false;
  return GetInstance()._PlayBgm(key, startvolume, volume, loop);
}
void Sound::ChangeVolumeBGM(float par) { GetInstance()._ChangeVolumeBGM(par); }
bool Sound::StopBGM() { return GetInstance()._StopBgm(); }
bool Sound::IsPlayingBGM() { return GetInstance()._isPlayingBgm(); }
bool Sound::PlaySE(const std::string& key, int channel, float volume) {
  if (GlobalStatus::optionSE() == 0) return false;
  return GetInstance()._PlaySe(key, channel, volume);
}

platform::AudioSource* Sound::_GetAudioSource(TYPE type, int channel) {
  if (!holder()) {
    Engine& e = Engine::current();
    platform::SceneObject* o = e.createObject("Sound");
    e.dontDestroyOnLoad(o);
    _object = o->id();
    _objectEngine = &e;
    _sourceBgm = o->addComponent<platform::AudioSource>();
    _sourceSeDefault = o->addComponent<platform::AudioSource>();
    for (auto& s : _sourceSeArray) s = o->addComponent<platform::AudioSource>();
  }
  if (type == TYPE::BGM) return _sourceBgm;
  if (channel >= 0 && channel < SE_CHANNEL) return _sourceSeArray[std::size_t(channel)];
  return _sourceSeDefault;
}

void Sound::_LoadBgm(const std::string& key, const std::string& resName) {
  _Data data(key, resName);
  // emplace leaves an existing key alone, so the old entry must go first.
  _poolBgm.erase(key);
  _poolBgm.emplace(key, std::move(data));
}
void Sound::_LoadSe(const std::string& key, const std::string& resName) {
  // Loaded before the old entry goes: a clip loaded again is then the one already decoded.
  _Data data(key, resName);
  _poolSe.erase(key);
  _poolSe.emplace(key, std::move(data));
}

bool Sound::_PlayBgm(const std::string& key, float startvolume, float volume, bool loop) {
  auto it = _poolBgm.find(key);
  if (it == _poolBgm.end()) return false;
  auto* src = _GetAudioSource(TYPE::BGM, 0);
  src->stop();
  src->loop = loop;
  src->clip = it->second.Clip;
  src->setVolume(startvolume);
  // Only remembered here: the source starts at startvolume, and _ChangeVolumeBGM scales from this
  // value.
  volumeBGM = volume;
  src->play();
  return true;
}

void Sound::_ChangeVolumeBGM(float par) {
  auto* src = _GetAudioSource(TYPE::BGM, 0);
  // par is a percentage of volumeBGM: with 0.8 stored, 50 sets 0.4. Zero or less stops the music
  // instead.
  if (par > std::numeric_limits<float>::denorm_min()) {
    if (src->isPlaying()) src->setVolume(volumeBGM * par / 100.0f);
  } else {
    src->stop();
  }
}

bool Sound::_StopBgm() {
  _GetAudioSource(TYPE::BGM, 0)->stop();
  return true;
}
bool Sound::_isPlayingBgm() { return _GetAudioSource(TYPE::BGM, 0)->isPlaying(); }

bool Sound::_PlaySe(const std::string& key, int channel, float volume) {
  auto it = _poolSe.find(key);
  if (it == _poolSe.end()) return false;
  // Channels 0 to 3 each hold one clip, so a new sound there takes the place of the last; any
  // other number, such as -1, goes to the default source as a one-shot, without assigning its
  // clip.
  if (channel >= 0 && channel < SE_CHANNEL) {
    auto* src = _GetAudioSource(TYPE::SE, channel);
    src->clip = it->second.Clip;
    src->setVolume(volume);
    src->play();
  } else {
    auto* src = _GetAudioSource(TYPE::SE, channel);
    src->setVolume(volume);
    src->playOneShot(it->second.Clip);
  }
  return true;
}

}  // namespace app
