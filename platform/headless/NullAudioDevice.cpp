/*
 * Keeps a record in place of a mixer: LoadClip turns a file into a clip id after checking its
 * first bytes, Play turns a clip id into a new voice id, and the calls on a voice look it up in
 * one map. Both kinds of id start at 1, which leaves 0 to mean failure. A voice leaves the map
 * only through Stop, and calls naming an unknown voice change nothing.
 */
#include "NullAudioDevice.hpp"

#include <cstdio>
#include <cstring>

namespace gq {
namespace {

// The formats SDL_mixer decodes into chunks, told apart by their first bytes, so that a
// file the SDL device would refuse gives 0 here too.
bool LooksLikeSound(const unsigned char* b, std::size_t n) {
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0) return true;
    if (n >= 12 && std::memcmp(b, "FORM", 4) == 0 && std::memcmp(b + 8, "AIF", 3) == 0) return true;
    if (n >= 4 && (std::memcmp(b, "OggS", 4) == 0 || std::memcmp(b, "fLaC", 4) == 0)) return true;
    if (n >= 3 && std::memcmp(b, "ID3", 3) == 0) return true;
    // The mask keeps the top three bits of the second byte: 0xFB gives 0xE0 and passes, 0x1F gives
    // 0 and fails.
    return n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;  // an MP3 frame
}

}  // namespace

std::uint32_t NullAudioDevice::LoadClip(const std::string& file) {
    if (auto it = clipsByFile_.find(file); it != clipsByFile_.end()) return it->second;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return 0;
    unsigned char head[12] = {};
    std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Failures are not remembered, so a later call reads the file again.
    if (!LooksLikeSound(head, n)) return 0;
    clips_.push_back(file);
    // Taken after the push, so the first file gets id 1 and Play finds it at index 0.
    auto id = std::uint32_t(clips_.size());
    clipsByFile_[file] = id;
    return id;
}

std::uint32_t NullAudioDevice::Play(std::uint32_t clip, float volume, bool loop) {
    if (clip == 0 || clip > clips_.size()) return 0;
    const std::string& file = clips_[clip - 1];
    // Counted by file and kept after Stop, unlike the voice itself.
    ++playCounts_[file];
    std::uint32_t id = nextVoice_++;
    voices_[id] = {file, volume, loop, false};
    return id;
}

void NullAudioDevice::Pause(std::uint32_t voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.paused = true;
}

void NullAudioDevice::Resume(std::uint32_t voice) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.paused = false;
}

void NullAudioDevice::Stop(std::uint32_t voice) { voices_.erase(voice); }

void NullAudioDevice::SetVolume(std::uint32_t voice, float volume) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.volume = volume;
}

bool NullAudioDevice::IsPlaying(std::uint32_t voice) const {
    auto it = voices_.find(voice);
    return it != voices_.end() && !it->second.paused;
}

int NullAudioDevice::PlayCount(const std::string& file) const {
    auto it = playCounts_.find(file);
    return it == playCounts_.end() ? 0 : it->second;
}

const NullAudioDevice::VoiceState* NullAudioDevice::Voice(std::uint32_t voice) const {
    auto it = voices_.find(voice);
    // Points into the map: other voices may come and go, but stopping this one leaves the pointer
    // dangling.
    return it == voices_.end() ? nullptr : &it->second;
}

}  // namespace gq
