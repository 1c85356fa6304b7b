#include "Resources.hpp"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "FrameLog.hpp"

namespace gq {

Resources::Resources(std::string assetDir, RenderDevice* renderer, AudioDevice* audio)
    : assetDir_(std::move(assetDir)), renderer_(renderer), audio_(audio) {
    if (!renderer_) return;
    std::ifstream in(assetDir_ + "/Textures/qoi_sizes.json");
    if (!in) return;
    nlohmann::json sizes = nlohmann::json::parse(in, nullptr, false);
    if (!sizes.is_object()) return;
    for (auto it = sizes.begin(); it != sizes.end(); ++it) {
        const nlohmann::json& v = *it;
        if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) continue;
        int w = v[0].get<int>(), h = v[1].get<int>();
        if (w > 0 && h > 0) pictureSizes_["Textures/" + it.key()] = {w, h};
    }
}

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

Sprite Resources::LoadSprite(const std::string& path, bool shownAtOnce) { return LoadSprite(path, shownAtOnce, nullptr); }

Sprite Resources::LoadSprite(const std::string& path, bool shownAtOnce, const Looked* looked) {
    Sprite s = LoadSpriteNow(path, looked);
    // In a load, a picture only hidden things ask for is left to the frames after it.
    if (loading_ && renderer_ && s.texture) {
        if (shownAtOnce) {
            if (shownThisLoad_.insert(s.texture.id).second) renderer_->SetDeferred(s.texture.id, false);
        } else if (!shownThisLoad_.count(s.texture.id)) {
            renderer_->SetDeferred(s.texture.id, true);
        }
    }
    return s;
}

Sprite Resources::LoadSpriteNow(const std::string& path, const Looked* looked) {
    Sprite s;
    s.path = path;
    auto it = textures_.find(path);
    if (it != textures_.end()) {
        Picture& p = it->second;
        p.scene = scene_;
        p.lastUse = ++uses_;
        // Released to keep within the budget: read again (the same texture id).
        if (p.texture && renderer_ && renderer_->TextureBytes(p.texture.id) == 0) {
            if (loading_) KeepWithinBudget(p.bytes);
            if (looked) renderer_->RequestLookedTexture(looked->file, looked->look);
            else renderer_->RequestTexture(FileFor(path, {".qoi", ".png"}));
            heldAtMost_ += p.bytes;
            ++decodes_;
        }
        ++sceneRequests_;
        s.texture = p.texture;
        return s;
    }
    TextureInfo tex;
    std::size_t bytes = 0;
    if (renderer_) {
        // The QOI copy decodes several times faster than the PNG it was made from.
        std::string file = looked ? looked->file : FileFor(path, {".qoi", ".png"});
        if (!file.empty()) {
            tex = looked ? renderer_->RequestLookedTexture(file, looked->look) : renderer_->RequestTexture(file);
            if (tex) {
                ++decodes_;
                bytes = std::size_t(tex.width) * std::size_t(tex.height) * 4;
                // A copy stored smaller is drawn over the picture's own size.
                auto own = pictureSizes_.find(path);
                if (own != pictureSizes_.end() && file.size() > 4 && file.compare(file.size() - 4, 4, ".qoi") == 0) {
                    tex.width = own->second.first;
                    tex.height = own->second.second;
                }
                if (loading_) KeepWithinBudget(0);
            }
        }
    }
    textures_[path] = {tex, bytes, scene_, ++uses_};
    heldAtMost_ += bytes;  // after the budget's look above, which did not count it
    ++sceneRequests_;
    s.texture = tex;
    return s;
}

std::vector<std::string> Resources::PictureFilesOfScene(const std::string& assetDir, const std::string& sceneFile) {
    Resources files(assetDir, nullptr, nullptr);
    std::vector<std::string> out;
    for (const std::string& path : SpritePathsOfScene(sceneFile)) {
        std::string f = files.FileFor(path, {".qoi", ".png"});
        if (!f.empty() && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    return out;
}

std::vector<std::string> Resources::SpritePathsOfScene(const std::string& sceneFile) {
    std::string dir = sceneFile.substr(0, sceneFile.find_last_of('/') == std::string::npos ? 0 : sceneFile.find_last_of('/'));
    std::vector<std::string> out;
    std::function<void(const nlohmann::json&, int)> walk = [&](const nlohmann::json& j, int depth) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (it.key() == "sprite" && it->is_string()) {
                    const std::string& path = it->get_ref<const std::string&>();
                    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
                } else if (it.key() == "include" && it->is_string() && depth < 16) {
                    std::string rel = it->get<std::string>();
                    if (rel.empty() || rel.front() == '/' || rel.find("..") != std::string::npos) continue;
                    std::ifstream in((dir.empty() ? std::string(".") : dir) + "/" + rel);
                    walk(nlohmann::json::parse(in, nullptr, false), depth + 1);
                } else {
                    walk(*it, depth);
                }
            }
        } else if (j.is_array()) {
            for (const auto& e : j) walk(e, depth);
        }
    };
    std::ifstream in(sceneFile);
    walk(nlohmann::json::parse(in, nullptr, false), 0);
    return out;
}

void Resources::Prefetch(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) LoadSprite(p);
}

Resources::Looked Resources::Look(const std::string& path) const {
    Looked l;
    l.path = path;
    l.file = FileFor(path, {".qoi", ".png"});
    if (!l.file.empty() && renderer_) l.look = renderer_->LookAtPicture(l.file);
    l.read = true;
    return l;
}

bool Resources::Holds(const std::string& path) const {
    auto it = textures_.find(path);
    if (it == textures_.end()) return false;
    const Picture& p = it->second;
    return !p.texture || !renderer_ || renderer_->TextureBytes(p.texture.id) != 0;
}

void Resources::PrefetchLooked(const Looked& looked) { LoadSprite(looked.path, true, looked.read ? &looked : nullptr); }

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

void Resources::BeginScene() {
    if (renderer_) renderer_->BeginLoad();
    loading_ = true;
    releasedInLoad_ = 0;
    ++scene_;
    idleLeft_ = true;
    idleSorted_ = false;
    sceneRequests_ = 0;
    shownThisLoad_.clear();
}

void Resources::EndSceneLoad() {
    loading_ = false;
    releasedInLoad_ = 0;
    if (!renderer_) return;
    // The pictures of scenes left behind go before the rest of this scene's become textures,
    // so that those find the memory given up (above all after pictures asked for between
    // loads, when the scene left and the one coming are both held).
    KeepWithinBudget(0);
    renderer_->FinishTextures();
    // The memory of the pictures given up in this load goes back to the system a few frames
    // after it (see EndOfFrame).
    if (releasedSinceTrim_ >= kTrimAtBytes) trimInFrames_ = kTrimAfterFrames;
}

void Resources::EndOfFrame() {
    if (trimInFrames_ == 0 || --trimInFrames_ > 0) return;
    if (FrameLog::On()) FrameLog::Event("trim", std::to_string(releasedSinceTrim_ >> 20) + " MB of pictures released");
    releasedSinceTrim_ = 0;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void Resources::SetPictureBudget(std::size_t bytes) {
    budget_ = bytes;
    KeepWithinBudget(0);
}

std::size_t Resources::PictureBytes() const {
    if (!renderer_) return 0;
    std::size_t total = 0;
    for (const auto& [path, p] : textures_)
        if (p.texture) total += renderer_->TextureBytes(p.texture.id);
    return total;
}

void Resources::KeepWithinBudget(std::size_t incoming) {
    // In a load nothing is drawn, so what it released stays released until the load ends: taken
    // off the bound until then, a load over the budget adds up its pictures only when it must
    // release more, not for every picture it asks for (a seventh of a load's main-thread work).
    std::size_t bound = heldAtMost_ - std::min(heldAtMost_, loading_ ? releasedInLoad_ : 0);
    if (!renderer_ || bound + incoming <= budget_ || (loading_ && !idleLeft_)) return;
    // Released pictures are not taken off heldAtMost_: one drawn again is read again by the
    // renderer without being asked for here, and the bound must still hold.
    heldAtMost_ = PictureBytes();
    releasedInLoad_ = 0;
    std::size_t total = heldAtMost_ + incoming;
    if (total <= budget_) return;
    // Pictures no scene since the running one began has asked for, least recently used first.
    // In a load nothing is drawn, so the list only loses pictures (released, or asked for
    // again) until the load ends, and is made once.
    if (!loading_ || !idleSorted_) {
        idle_.clear();
        for (const auto& [path, p] : textures_)
            if (p.texture && p.scene < scene_ && renderer_->TextureBytes(p.texture.id) > 0) idle_.push_back({p.lastUse, &path});
        std::sort(idle_.begin(), idle_.end());
        idleNext_ = 0;
        idleSorted_ = loading_;
    }
    for (; idleNext_ < idle_.size() && total > budget_; ++idleNext_) {
        const Picture& p = textures_[*idle_[idleNext_].second];
        std::size_t bytes = p.scene < scene_ ? renderer_->TextureBytes(p.texture.id) : 0;
        if (bytes == 0) continue;
        total -= bytes;
        if (loading_) releasedInLoad_ += bytes;
        renderer_->ReleaseTexture(p.texture.id);
        if (FrameLog::On()) FrameLog::Event("release", *idle_[idleNext_].second);
        releasedSinceTrim_ += bytes;
    }
    if (loading_ && idleNext_ == idle_.size()) idleLeft_ = false;
    if (!loading_) idle_.clear();
}

}  // namespace gq
