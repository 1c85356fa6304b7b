#pragma once
// Pictures and sounds by resource path ("Textures/button/1_text" names
// <assets>/Textures/button/1_text.qoi, or .png when there is no QOI copy). A path with no file
// gives an empty sprite or clip, and the game goes on. A QOI copy may be stored smaller than
// its picture (no larger than the picture is ever drawn): Textures/qoi_sizes.json names those
// with the picture's own size, which its sprite keeps.
//
// Pictures are asked for without waiting: a sprite's size is known at once and its pixels are
// decoded beside the main thread; a scene load ends by waiting for every picture it asked for,
// so nothing a scene needs is decoded in a frame a player sees. The pictures of a scene are
// released when another replaces it, but kept (most recently used last to go) while all the
// pictures held stay within the picture budget, so going back to a scene finds them ready.
// A released picture that is drawn again is simply read again. Sounds stay for the game's life.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

    // `shownAtOnce` false: what asks for it is hidden as a scene loads, so its load need not
    // wait for the picture (unless something shown asks for it too).
    Sprite LoadSprite(const std::string& path, bool shownAtOnce = true);
    // Starts on pictures the scene will need later (a level's icons and labels), so that they
    // are ready by the end of the scene's load. Between loads (the next level's pictures asked
    // for while this one plays) the picture budget is kept at the next load, not in the frame.
    void Prefetch(const std::vector<std::string>& paths);
    // A picture to be asked for later, its file found and its header read ahead.
    struct Looked {
        std::string path;  // resource path
        std::string file;  // "" when the path names no picture file
        PictureLook look;
        bool read = false;  // whether Look has found the file and read the header
    };
    // Finds the file of `path` and reads its header. Safe on any thread: it reads only the
    // asset folder and the renderer's LookAtPicture, never what the pictures asked for hold.
    Looked Look(const std::string& path) const;
    // Whether `path` has been asked for before and its picture is still held (asking again
    // reads nothing; one released to keep within the budget is read again).
    bool Holds(const std::string& path) const;
    // Prefetch of one picture, touching no file when Look has looked at it.
    void PrefetchLooked(const Looked& looked);
    std::uint32_t LoadClip(const std::string& path);
    AudioDevice* Audio() const { return audio_; }
    RenderDevice* Renderer() const { return renderer_; }
    const std::string& AssetDir() const { return assetDir_; }
    // The picture files a scene file names (its includes and templates followed), to decode
    // them before the scene loads. Pictures that code chooses are not among them.
    static std::vector<std::string> PictureFilesOfScene(const std::string& assetDir, const std::string& sceneFile);
    // The same pictures as resource paths, as LoadSprite and Prefetch take them.
    static std::vector<std::string> SpritePathsOfScene(const std::string& sceneFile);
    // The file a resource path names, with the first of the extensions that exists ("" if none).
    std::string FileFor(const std::string& path, std::initializer_list<const char*> extensions) const;

    // The scene loader's calls: a scene's load begins; it has been built and woken.
    void BeginScene();
    void EndSceneLoad();
    // The end of a frame that changes no scene, once it is drawn (World::AfterDraw).
    void EndOfFrame();
    // Bytes of picture pixels the game may keep; pictures the running scene uses are kept
    // whatever their size. Default 48 MiB.
    void SetPictureBudget(std::size_t bytes);
    std::size_t PictureBudget() const { return budget_; }
    // Bytes of pixels the pictures hold now (those on their way included).
    std::size_t PictureBytes() const;
    // Pictures asked for since the game started that needed a decode (tests and benchmarks).
    int Decodes() const { return decodes_; }

private:
    struct Picture {
        TextureInfo texture;        // the size the picture is laid out at
        std::size_t bytes = 0;      // of the pixels it is stored with
        std::uint64_t scene = 0;    // the last scene that asked for it
        std::uint64_t lastUse = 0;  // when it was last asked for
    };
    void KeepWithinBudget(std::size_t incoming);
    Sprite LoadSpriteNow(const std::string& path, const Looked* looked = nullptr);
    Sprite LoadSprite(const std::string& path, bool shownAtOnce, const Looked* looked);

    std::string assetDir_;
    RenderDevice* renderer_;
    AudioDevice* audio_;
    std::unordered_map<std::string, Picture> textures_;
    std::unordered_map<std::string, std::uint32_t> clips_;
    // Resource path -> the picture's own size, for QOI copies stored smaller.
    std::unordered_map<std::string, std::pair<int, int>> pictureSizes_;
    std::size_t budget_ = std::size_t(48) << 20;
    std::uint64_t scene_ = 1;
    // Between BeginScene and EndSceneLoad. Releasing pictures to keep within the budget waits
    // for a load: giving up large blocks costs a play frame more than the bytes are worth.
    bool loading_ = false;
    std::uint64_t uses_ = 0;
    int decodes_ = 0;
    int sceneRequests_ = 0;
    std::unordered_set<std::uint32_t> shownThisLoad_;  // texture ids something shown asked for
    // Bytes of pictures released since their memory last went back: it goes back only once
    // there is enough of it. A next level's load gives up a few MB of the last level's item
    // pictures, and giving memory back takes 2-4 ms whatever there is (it walks the heap).
    std::size_t releasedSinceTrim_ = 0;
    static constexpr std::size_t kTrimAtBytes = std::size_t(8) << 20;
    // Frames left until the memory given up goes back (0: nothing to give back).
    int trimInFrames_ = 0;
    // Given back in the load's own frame, that memory was taken again as fresh pages by the
    // scene's first frames: in a window, the driver's buffers for the new scene's whole redraw
    // (a next level's load frame took 17-26 ms instead of 11-15). Giving it back takes 2-5 ms
    // itself, so it waits until the scene's first frames, which draw much of it, are past.
    static constexpr int kTrimAfterFrames = 30;
    // The most bytes the pictures can hold (a picture whose decode failed holds none), kept as
    // pictures are asked for and released: while within the budget, so is PictureBytes, and
    // nothing is walked.
    std::size_t heldAtMost_ = 0;
    std::size_t releasedInLoad_ = 0;  // bytes released in this load since heldAtMost_ was exact
    // In a load, whether pictures of the scenes left behind may still be held: once all are
    // released, the budget has nothing more to give up until the load ends.
    bool idleLeft_ = true;
    // In a load, the pictures of the scenes left behind by last use, and the next to release.
    std::vector<std::pair<std::uint64_t, const std::string*>> idle_;
    std::size_t idleNext_ = 0;
    bool idleSorted_ = false;
};

}  // namespace gq
