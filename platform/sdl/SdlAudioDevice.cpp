#include "SdlAudioDevice.hpp"

#include <SDL.h>

#include <algorithm>
#include <system_error>

#include "engine/Log.hpp"

namespace gq {
namespace {

int MixVolume(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return MIX_MAX_VOLUME;
    return int(v * MIX_MAX_VOLUME + 0.5f);
}

bool OpenMixer(const MixerLibrary& mix) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (mix.Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

}  // namespace

SdlAudioDevice::SdlAudioDevice(std::function<void()> beforeOpening, bool openLater)
    : beforeOpening_(std::move(beforeOpening)) {
    if (!openLater) StartOpening();
}

void SdlAudioDevice::StartOpening() {
    if (openingStarted_) return;
    openingStarted_ = true;
    auto run = [this] {
        if (beforeOpening_) beforeOpening_();
        std::string why;
        mix_ = LoadMixerLibrary(why);
        if (!mix_) {
            openingNote_ = "audio: the sound mixer could not be loaded (" + why + "), playing silently";
        } else {
            mixInitFlags_ = mix_->Mix_Init(MIX_INIT_OGG);
            if (OpenMixer(*mix_)) audioInit_ = opened_ = true;
            else openingNote_ = "audio: no sound device (" + std::string(SDL_GetError()) + "), playing silently";
        }
        openDone_.store(true, std::memory_order_release);
    };
    try {
        opening_ = std::thread([run] {
            run();
            SDL_TLSCleanup();  // the error text SDL keeps for this thread
        });
    } catch (const std::system_error&) {
        run();  // no threads here: open it now
    }
}

void SdlAudioDevice::Settle(bool wait) {
    if (settled_ || (!wait && !openDone_.load(std::memory_order_acquire))) return;
    StartOpening();  // waited for before it was started: open it now
    if (opening_.joinable()) opening_.join();
    settled_ = true;
    if (!opened_ && !mix_) {
        Log::Error(openingNote_);
    } else if (!opened_) {
        Log::Info(openingNote_);
        // Overrides even an SDL_AUDIODRIVER from the environment: that one just failed. Set here
        // on the main thread, where hints are read, not on the opening thread.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        audioInit_ = opened_ = OpenMixer(*mix_);
        if (!opened_) Log::Error("audio: the silent driver failed too: " + std::string(SDL_GetError()));
    }
    if (opened_) {
        // SDL_mixer records a pause as the SDL tick count it happened at, so a pause in the
        // first millisecond after SDL started would read as "not paused" and be lost.
        while (SDL_GetTicks64() == 0) SDL_Delay(1);
        mix_->Mix_AllocateChannels(32);
        generation_.assign(32, 0);
    }
    // What the game asked for meanwhile, as if the device had been there all along.
    for (Clip& c : clips_) LoadPendingClip(c);
    for (EarlyVoice& v : early_) {
        if (v.stopped) continue;
        v.voice = PlayNow(v.clip, v.volume, v.loop);
        if (v.paused) Pause(v.voice);
    }
}

SdlAudioDevice::~SdlAudioDevice() {
    if (!openingStarted_) return;  // nothing was opened
    Settle(true);
    if (opened_) mix_->Mix_HaltChannel(-1);
    for (Clip& c : clips_)
        if (c.chunk) mix_->Mix_FreeChunk(c.chunk);
    if (opened_) mix_->Mix_CloseAudio();
    if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (mixInitFlags_) mix_->Mix_Quit();
}

void SdlAudioDevice::LoadPendingClip(Clip& c) {
    if (c.loaded) return;
    c.loaded = true;
    if (!opened_) return;
    // The mixer's loader leaves the file open when it cannot tell what kind of sound it holds,
    // so the file is closed here, whatever the loader made of it.
    SDL_RWops* rw = SDL_RWFromFile(c.file.c_str(), "rb");
    c.chunk = mix_->Mix_LoadWAV_RW(rw, 0);
    if (rw) SDL_RWclose(rw);
    if (!c.chunk) {
        Log::Error("audio: \"" + c.file + "\" could not be read: " + std::string(SDL_GetError()));
        return;
    }
    // The mixer converts a sound to the device's format in a buffer sized for the widest step
    // of the conversion (a mono 16-bit file goes through 32-bit float stereo: four times its
    // size) and keeps all of it; the sound itself takes only the first part.
    if (c.chunk->allocated && c.chunk->alen > 0)
        if (void* fitted = SDL_realloc(c.chunk->abuf, c.chunk->alen)) c.chunk->abuf = static_cast<Uint8*>(fitted);
}

std::uint32_t SdlAudioDevice::LoadClip(const std::string& file) {
    Settle(false);
    if (settled_ && !opened_) return 0;
    if (auto it = clipsByFile_.find(file); it != clipsByFile_.end()) return it->second;
    Clip c;
    c.file = file;
    if (settled_) {
        LoadPendingClip(c);
        if (!c.chunk) return 0;
    } else if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
        SDL_RWclose(rw);  // there: it is read once the device is
    } else {
        return 0;
    }
    clips_.push_back(std::move(c));
    auto id = std::uint32_t(clips_.size());
    clipsByFile_[file] = id;
    return id;
}

std::uint32_t SdlAudioDevice::Mixer(std::uint32_t voice) const {
    if (!(voice & kEarly)) return voice;
    std::uint32_t i = voice & ~kEarly;
    return i >= 1 && i <= early_.size() ? early_[i - 1].voice : 0;
}

SdlAudioDevice::EarlyVoice* SdlAudioDevice::Early(std::uint32_t voice) {
    std::uint32_t i = voice & ~kEarly;
    if (settled_ || !(voice & kEarly) || i < 1 || i > early_.size()) return nullptr;
    return &early_[i - 1];
}

int SdlAudioDevice::Channel(std::uint32_t voice) const {
    voice = Mixer(voice);
    int ch = int(voice & 0xFF) - 1;
    if (ch < 0 || ch >= int(generation_.size()) || generation_[std::size_t(ch)] != (voice >> 8)) return -1;
    return ch;
}

int SdlAudioDevice::FreeChannel() {
    int ch = mix_->Mix_GroupAvailable(-1);
    if (ch >= 0 || int(generation_.size()) >= kMaxChannels) return ch;
    int more = std::min(kMaxChannels, int(generation_.size()) * 2);
    mix_->Mix_AllocateChannels(more);
    generation_.resize(std::size_t(more), 0);
    return mix_->Mix_GroupAvailable(-1);
}

std::uint32_t SdlAudioDevice::Play(std::uint32_t clip, float volume, bool loop) {
    Settle(false);
    if (clip == 0 || clip > clips_.size()) return 0;
    if (settled_) return PlayNow(clip, volume, loop);
    EarlyVoice v;
    v.clip = clip;
    v.volume = volume;
    v.loop = loop;
    early_.push_back(v);
    return kEarly | std::uint32_t(early_.size());
}

std::uint32_t SdlAudioDevice::PlayNow(std::uint32_t clip, float volume, bool loop) {
    if (!opened_ || clip == 0 || clip > clips_.size() || !clips_[clip - 1].chunk) return 0;
    int ch = FreeChannel();
    if (ch < 0) return 0;
    // Volume first, so the first samples are not heard at the channel's old volume.
    mix_->Mix_Volume(ch, MixVolume(volume));
    if (mix_->Mix_PlayChannel(ch, clips_[clip - 1].chunk, loop ? -1 : 0) < 0) return 0;
    std::uint32_t& gen = generation_[std::size_t(ch)];
    gen = (gen + 1) & kGenerationMask;
    return (gen << 8) | std::uint32_t(ch + 1);
}

void SdlAudioDevice::Pause(std::uint32_t voice) {
    Settle(false);
    if (EarlyVoice* v = Early(voice)) v->paused = true;
    else if (int ch = Channel(voice); ch >= 0) mix_->Mix_Pause(ch);
}

void SdlAudioDevice::Resume(std::uint32_t voice) {
    Settle(false);
    if (EarlyVoice* v = Early(voice)) v->paused = false;
    else if (int ch = Channel(voice); ch >= 0) mix_->Mix_Resume(ch);
}

void SdlAudioDevice::Stop(std::uint32_t voice) {
    Settle(false);
    if (EarlyVoice* v = Early(voice)) {
        v->stopped = true;
    } else if (int ch = Channel(voice); ch >= 0) {
        mix_->Mix_HaltChannel(ch);
        // The id is spent even before the channel is reused.
        std::uint32_t& gen = generation_[std::size_t(ch)];
        gen = (gen + 1) & kGenerationMask;
    }
}

void SdlAudioDevice::SetVolume(std::uint32_t voice, float volume) {
    Settle(false);
    if (EarlyVoice* v = Early(voice)) v->volume = volume;
    else if (int ch = Channel(voice); ch >= 0) mix_->Mix_Volume(ch, MixVolume(volume));
}

bool SdlAudioDevice::IsPlaying(std::uint32_t voice) const {
    const_cast<SdlAudioDevice*>(this)->Settle(false);
    if (const EarlyVoice* v = Early(voice)) return !v->stopped && !v->paused;
    int ch = Channel(voice);
    return ch >= 0 && mix_->Mix_Playing(ch) && !mix_->Mix_Paused(ch);
}

}  // namespace gq
