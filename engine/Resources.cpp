#include "Resources.hpp"

#include <filesystem>

namespace gq {

Resources::Resources(std::string assetDir, RenderDevice* renderer, AudioDevice* audio)
    : assetDir_(std::move(assetDir)), renderer_(renderer), audio_(audio) {}

std::string Resources::FileFor(const std::string& path, std::initializer_list<const char*> extensions) const {
    // Resource paths are relative names inside the asset folder; anything that tries to
    // leave it ("..", an absolute path) names nothing.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) return {};
    std::error_code ec;
    for (const char* ext : extensions) {
        std::string file = assetDir_ + "/" + path + ext;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return {};
}

Sprite Resources::LoadSprite(const std::string& path) {
    Sprite s;
    s.path = path;
    auto it = textures_.find(path);
    if (it != textures_.end()) {
        s.texture = it->second;
        return s;
    }
    TextureInfo tex;
    if (renderer_) {
        std::string file = FileFor(path, {".png"});
        if (!file.empty()) tex = renderer_->LoadTexture(file);
    }
    textures_.emplace(path, tex);
    s.texture = tex;
    return s;
}

std::uint32_t Resources::LoadClip(const std::string& path) {
    auto it = clips_.find(path);
    if (it != clips_.end()) return it->second;
    std::uint32_t clip = 0;
    if (audio_) {
        std::string file = FileFor(path, {".ogg", ".wav"});
        if (!file.empty()) clip = audio_->LoadClip(file);
    }
    clips_.emplace(path, clip);
    return clip;
}

}  // namespace gq
