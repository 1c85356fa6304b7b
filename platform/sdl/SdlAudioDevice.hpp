#pragma once
// Sound on SDL2_mixer: a clip is a decoded chunk, a voice is a mixer channel. A voice id
// carries the channel's generation, so an id kept after its sound ended (and the channel
// went to another sound) does nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "MixerLibrary.hpp"
#include "engine/Platform.hpp"

namespace gq {

class SdlAudioDevice final : public AudioDevice {
public:
    // Opens the sound device; without one it falls back to SDL's silent driver so the game
    // runs the same. When even that fails, or the mixer library cannot be loaded, every clip
    // loads as 0. The opening (the mixer's loading with it) runs on a thread of its own (a
    // missing device can take a tenth of a second to give up on), and nothing waits for it:
    // clips asked for and voices started meanwhile are kept, and they load and begin to sound
    // in the first Update after the device is there. `beforeOpening` (tests) runs on the
    // opening thread before the device opens (a test holds the opening back there). With
    // `openLater` the opening begins at StartOpening(), not here.
    explicit SdlAudioDevice(std::function<void()> beforeOpening = {}, bool openLater = false);
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // WAV or OGG; the same file twice gives the same clip. Before the device is there only a
    // missing file gives 0; a file that then does not decode plays nothing.
    std::uint32_t LoadClip(const std::string& file) override;
    std::uint32_t Play(std::uint32_t clip, float volume, bool loop) override;
    void Pause(std::uint32_t voice) override;
    void Resume(std::uint32_t voice) override;
    void Stop(std::uint32_t voice) override;
    void SetVolume(std::uint32_t voice, float volume) override;
    // False once the sound has ended, while it is paused, and after Stop. A voice started
    // before the device is there counts as playing from its start.
    bool IsPlaying(std::uint32_t voice) const override;

    // Begins the opening, if it has not begun.
    void StartOpening();
    // Takes the device over once its opening has finished.
    bool Update() override {
        Settle(false);
        return settled_;
    }
    // Waits for the opening; whether a device (real or silent) is open.
    bool Opened() const {
        const_cast<SdlAudioDevice*>(this)->Settle(true);
        return opened_;
    }


private:
    struct Clip {
        std::string file;
        Mix_Chunk* chunk = nullptr;
        bool loaded = false;  // tried (chunk stays null when the file did not decode)
    };
    // A voice started before the device was there, and what has been done to it since.
    struct EarlyVoice {
        std::uint32_t clip = 0;
        float volume = 1;
        bool loop = false, paused = false, stopped = false;
        std::uint32_t voice = 0;  // the mixer's voice, once the device is there
    };
    static constexpr std::uint32_t kEarly = 0x80000000u;  // marks an early voice's id
    static constexpr std::uint32_t kGenerationMask = 0x7FFFFF;  // mixer ids stay clear of kEarly

    void Settle(bool wait);  // takes over the device once opened (waiting for it when `wait`)
    void LoadPendingClip(Clip& c);
    std::uint32_t PlayNow(std::uint32_t clip, float volume, bool loop);
    // The mixer's voice for `voice` (an early voice's once the device is there; 0 before).
    std::uint32_t Mixer(std::uint32_t voice) const;
    EarlyVoice* Early(std::uint32_t voice);
    const EarlyVoice* Early(std::uint32_t voice) const { return const_cast<SdlAudioDevice*>(this)->Early(voice); }
    static constexpr int kMaxChannels = 128;  // voices sounding at once
    int Channel(std::uint32_t voice) const;  // -1 when the voice is stale or unknown
    int FreeChannel();

    std::function<void()> beforeOpening_;
    bool openingStarted_ = false;
    std::thread opening_;
    const MixerLibrary* mix_ = nullptr;  // set by the opening thread; null when it did not load
    std::atomic<bool> openDone_{false};  // set by the opening thread as it ends
    bool settled_ = false;
    std::string openingNote_;  // why the device did not open, logged when settling
    bool audioInit_ = false;
    bool opened_ = false;
    int mixInitFlags_ = 0;
    std::vector<Clip> clips_;  // clip id - 1
    std::unordered_map<std::string, std::uint32_t> clipsByFile_;
    std::vector<EarlyVoice> early_;  // early voice id - kEarly - 1
    std::vector<std::uint32_t> generation_;  // per channel
};

}  // namespace gq
