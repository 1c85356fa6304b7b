#pragma once
// Sound for headless runs: nothing is heard, but every call is recorded so a test can
// check what the game played. Clip ids follow the SDL device (a missing file gives 0),
// so the game takes the same paths in both backends.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Platform.hpp"

namespace gq {

class NullAudioDevice final : public AudioDevice {
public:
    struct VoiceState {
        std::string file;     // clip file the voice plays
        float volume = 1;     // 0..1, as last set
        bool loop = false;    // repeats the clip
        bool paused = false;  // paused and not yet resumed
    };

    // 0 when the file is missing or is no sound file; the same file twice gives the same clip.
    std::uint32_t LoadClip(const std::string& file) override;
    std::uint32_t Play(std::uint32_t clip, float volume, bool loop) override;
    void Pause(std::uint32_t voice) override;
    void Resume(std::uint32_t voice) override;
    void Stop(std::uint32_t voice) override;
    void SetVolume(std::uint32_t voice, float volume) override;
    // Nothing ends by itself here: a voice plays until it is stopped (false while paused).
    bool IsPlaying(std::uint32_t voice) const override;

    // Play calls that started a voice for this clip file (as given to LoadClip).
    int PlayCount(const std::string& file) const;
    // The voice as it stands; nullptr once stopped or for an unknown id.
    const VoiceState* Voice(std::uint32_t voice) const;
    // Voices started and not stopped, paused ones included.
    int ActiveVoices() const { return int(voices_.size()); }

private:
    std::vector<std::string> clips_;  // clip id - 1 -> file
    std::unordered_map<std::string, std::uint32_t> clipsByFile_;
    std::unordered_map<std::string, int> playCounts_;
    std::map<std::uint32_t, VoiceState> voices_;
    std::uint32_t nextVoice_ = 1;
};

}  // namespace gq
