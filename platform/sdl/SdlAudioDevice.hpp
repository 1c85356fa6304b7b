#pragma once
// Sound on SDL2_mixer: a clip is a decoded chunk, a voice is a mixer channel. A voice id
// carries the channel's generation, so an id kept after its sound ended (and the channel
// went to another sound) does nothing.
#include <SDL_mixer.h>

#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Platform.hpp"

namespace gq {

class SdlAudioDevice final : public AudioDevice {
public:
    // Opens the sound device; without one it falls back to SDL's silent driver so the game
    // runs the same. When even that fails every clip loads as 0. The opening runs on a thread
    // of its own (a missing device can take a tenth of a second to give up on), so the window
    // opens meanwhile; the first call that needs the mixer waits for it.
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // WAV or OGG; the same file twice gives the same clip.
    std::uint32_t LoadClip(const std::string& file) override;
    std::uint32_t Play(std::uint32_t clip, float volume, bool loop) override;
    void Pause(std::uint32_t voice) override;
    void Resume(std::uint32_t voice) override;
    void Stop(std::uint32_t voice) override;
    void SetVolume(std::uint32_t voice, float volume) override;
    // False once the sound has ended, while it is paused, and after Stop.
    bool IsPlaying(std::uint32_t voice) const override;

    bool Opened() const {
        Ready();
        return opened_;
    }

private:
    void Open();         // on the opening thread
    void Ready() const;  // waits for the opening (once); falls back to the silent driver
    static constexpr int kMaxChannels = 128;  // voices sounding at once
    int Channel(std::uint32_t voice) const;  // -1 when the voice is stale or unknown
    int FreeChannel();

    mutable std::thread opening_;
    std::string openingNote_;  // why the device did not open, logged by Ready
    bool audioInit_ = false;
    bool opened_ = false;
    int mixInitFlags_ = 0;
    std::vector<Mix_Chunk*> clips_;  // clip id - 1
    std::unordered_map<std::string, std::uint32_t> clipsByFile_;
    std::vector<std::uint32_t> generation_;  // per channel
};

}  // namespace gq
