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

bool OpenMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

}  // namespace

SdlAudioDevice::SdlAudioDevice() {
    try {
        opening_ = std::thread([this] { Open(); });
    } catch (const std::system_error&) {
        Open();  // no threads here: open it now
    }
}

void SdlAudioDevice::Open() {
    mixInitFlags_ = Mix_Init(MIX_INIT_OGG);
    if (OpenMixer()) audioInit_ = opened_ = true;
    else openingNote_ = "audio: no sound device (" + std::string(SDL_GetError()) + "), playing silently";
}

void SdlAudioDevice::Ready() const {
    if (!opening_.joinable()) return;
    opening_.join();
    auto* self = const_cast<SdlAudioDevice*>(this);  // finishing the opening, once
    if (!opened_) {
        Log::Info(openingNote_);
        // Overrides even an SDL_AUDIODRIVER from the environment: that one just failed. Set here
        // on the main thread, where hints are read, not on the opening thread.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        self->audioInit_ = self->opened_ = OpenMixer();
        if (!opened_) Log::Error("audio: the silent driver failed too: " + std::string(SDL_GetError()));
    }
    if (opened_) {
        // SDL_mixer records a pause as the SDL tick count it happened at, so a pause in the
        // first millisecond after SDL started would read as "not paused" and be lost.
        while (SDL_GetTicks64() == 0) SDL_Delay(1);
        Mix_AllocateChannels(32);
        self->generation_.assign(32, 0);
    }
}

SdlAudioDevice::~SdlAudioDevice() {
    Ready();
    if (opened_) Mix_HaltChannel(-1);
    for (Mix_Chunk* c : clips_) Mix_FreeChunk(c);
    if (opened_) Mix_CloseAudio();
    if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (mixInitFlags_) Mix_Quit();
}

std::uint32_t SdlAudioDevice::LoadClip(const std::string& file) {
    Ready();
    if (!opened_) return 0;
    if (auto it = clipsByFile_.find(file); it != clipsByFile_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) return 0;
    // The mixer converts a sound to the device's format in a buffer sized for the widest step
    // of the conversion (a mono 16-bit file goes through 32-bit float stereo: four times its
    // size) and keeps all of it; the sound itself takes only the first part.
    if (chunk->allocated && chunk->alen > 0)
        if (void* fitted = SDL_realloc(chunk->abuf, chunk->alen)) chunk->abuf = static_cast<Uint8*>(fitted);
    clips_.push_back(chunk);
    auto id = std::uint32_t(clips_.size());
    clipsByFile_[file] = id;
    return id;
}

int SdlAudioDevice::Channel(std::uint32_t voice) const {
    Ready();
    int ch = int(voice & 0xFF) - 1;
    if (ch < 0 || ch >= int(generation_.size()) || generation_[ch] != (voice >> 8)) return -1;
    return ch;
}

int SdlAudioDevice::FreeChannel() {
    int ch = Mix_GroupAvailable(-1);
    if (ch >= 0 || int(generation_.size()) >= kMaxChannels) return ch;
    int more = std::min(kMaxChannels, int(generation_.size()) * 2);
    Mix_AllocateChannels(more);
    generation_.resize(std::size_t(more), 0);
    return Mix_GroupAvailable(-1);
}

std::uint32_t SdlAudioDevice::Play(std::uint32_t clip, float volume, bool loop) {
    Ready();
    if (clip == 0 || clip > clips_.size()) return 0;
    int ch = FreeChannel();
    if (ch < 0) return 0;
    // Volume first, so the first samples are not heard at the channel's old volume.
    Mix_Volume(ch, MixVolume(volume));
    if (Mix_PlayChannel(ch, clips_[clip - 1], loop ? -1 : 0) < 0) return 0;
    generation_[ch] = (generation_[ch] + 1) & 0xFFFFFF;
    return (generation_[ch] << 8) | std::uint32_t(ch + 1);
}

void SdlAudioDevice::Pause(std::uint32_t voice) {
    if (int ch = Channel(voice); ch >= 0) Mix_Pause(ch);
}

void SdlAudioDevice::Resume(std::uint32_t voice) {
    if (int ch = Channel(voice); ch >= 0) Mix_Resume(ch);
}

void SdlAudioDevice::Stop(std::uint32_t voice) {
    if (int ch = Channel(voice); ch >= 0) {
        Mix_HaltChannel(ch);
        // The id is spent even before the channel is reused.
        generation_[ch] = (generation_[ch] + 1) & 0xFFFFFF;
    }
}

void SdlAudioDevice::SetVolume(std::uint32_t voice, float volume) {
    if (int ch = Channel(voice); ch >= 0) Mix_Volume(ch, MixVolume(volume));
}

bool SdlAudioDevice::IsPlaying(std::uint32_t voice) const {
    int ch = Channel(voice);
    return ch >= 0 && Mix_Playing(ch) && !Mix_Paused(ch);
}

}  // namespace gq
