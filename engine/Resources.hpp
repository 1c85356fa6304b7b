#pragma once
// Pictures and sounds by resource path ("Textures/button/1_text" names
// <assets>/Textures/button/1_text.png). A path with no file gives an empty sprite or clip,
// and the game goes on. Loaded files are cached for the life of the game.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Math.hpp"
#include "Platform.hpp"

namespace gq {

struct Sprite {
    TextureInfo texture;
    std::string path;           // resource path it was loaded from
    float pixelsPerUnit = 100;  // texture pixels per world unit
    explicit operator bool() const { return bool(texture); }
    Vec2 WorldSize() const { return {texture.width / pixelsPerUnit, texture.height / pixelsPerUnit}; }
};

class Resources {
public:
    // Either device may be null (logic-only tests): sprites and clips then load empty.
    Resources(std::string assetDir, RenderDevice* renderer, AudioDevice* audio);

    Sprite LoadSprite(const std::string& path);
    std::uint32_t LoadClip(const std::string& path);
    AudioDevice* Audio() const { return audio_; }
    RenderDevice* Renderer() const { return renderer_; }
    const std::string& AssetDir() const { return assetDir_; }
    // The file a resource path names, with the first of the extensions that exists ("" if none).
    std::string FileFor(const std::string& path, std::initializer_list<const char*> extensions) const;

private:
    std::string assetDir_;
    RenderDevice* renderer_;
    AudioDevice* audio_;
    std::unordered_map<std::string, TextureInfo> textures_;
    std::unordered_map<std::string, std::uint32_t> clips_;
};

}  // namespace gq
