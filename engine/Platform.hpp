#pragma once
// The contract between the engine and a backend (desktop window or headless). It is kept
// small on purpose: poll input, report the frame time, draw, play sound, present.
// The engine never includes a platform header; backends live in platform/.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Input.hpp"
#include "Math.hpp"

namespace gq {

// A picture the renderer holds. Empty (id 0) when the file had no picture.
struct TextureInfo {
    std::uint32_t id = 0;
    int width = 0;   // pixels
    int height = 0;  // pixels
    explicit operator bool() const { return id != 0; }
};

// What a picture file's header says, read ahead of asking for the picture (see
// RenderDevice::LookAtPicture).
struct PictureLook {
    int width = 0, height = 0;  // pixels
    int format = 0;             // the backend's own code for how it decodes the file; 0 = unknown
};

enum class TextAlign { Left, Center, Right };

// Drawing into the virtual 1080 x 1920 screen. Coordinates here are screen pixels with
// y up from the bottom edge, as everywhere in the engine; the backend flips them.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    // Loads a PNG (or any format SDL_image reads); an empty TextureInfo when there is none.
    virtual TextureInfo LoadTexture(const std::string& file) = 0;
    // The same texture, its pixels possibly still on their way: the size is known at once from
    // the file's header and the decoding goes on beside the main thread (a file whose header
    // says nothing is loaded as LoadTexture does). Drawing it, or FinishTextures, waits for it.
    virtual TextureInfo RequestTexture(const std::string& file) { return LoadTexture(file); }
    // Reads the header of `file` and nothing else, on any thread (it touches no texture), so
    // that pictures asked for ahead can have their headers read off the main thread. An
    // unknown format (0) when the backend reads no headers or the file is no picture it knows.
    virtual PictureLook LookAtPicture(const std::string& file) const { return {}; }
    // RequestTexture with the header LookAtPicture read; a look of format 0 reads it again here.
    virtual TextureInfo RequestLookedTexture(const std::string& file, const PictureLook& look) {
        (void)look;
        return RequestTexture(file);
    }
    // A scene load begins: until FinishTextures ends it, requests may spend the main thread's
    // time on the pictures decoded so far (the load frame is waited on anyway). Requests
    // between loads (a level fetching the next level's pictures while it plays) only start
    // decodes; the frames' drawing makes their textures a little at a time.
    virtual void BeginLoad() {}
    // Whether a load may leave a picture to the frames after it: one that the scene's first
    // frame does not show (it belongs to a panel still hidden). Drawing it before its texture
    // is made waits for it as ever. Asking for a picture (RequestTexture) undoes its deferral;
    // pictures decoded before anything asked for them are deferred until something does.
    virtual void SetDeferred(std::uint32_t id, bool deferred) {}
    // Waits for every requested texture still being decoded (but those deferred) and makes it
    // ready to draw.
    virtual void FinishTextures() {}
    // Makes textures of pictures decoded since, a few milliseconds' worth. Clear does it as a
    // frame's drawing begins; a frame that draws nothing calls it instead.
    virtual void PrepareTextures() {}
    // Gives up a texture's pixels; its id stays valid, and asking for it (or drawing it) again
    // reads its file again.
    virtual void ReleaseTexture(std::uint32_t id) {}
    // Bytes of pixels the texture holds, or will hold once decoded (0 when released).
    virtual std::size_t TextureBytes(std::uint32_t id) const { return 0; }
    virtual void Clear(Color c) = 0;
    // Draws the whole texture into `dest` (screen pixels), rotated by `degrees`
    // counter-clockwise about the centre of `dest`, multiplied by `tint` (alpha included).
    // A mirrored texture is flipped left to right (`mirrorX`) or upside down (`mirrorY`) inside
    // `dest` before it turns, as a negative scale of its object asks.
    virtual void DrawTexture(const TextureInfo& tex, const Rect& dest, float degrees, Color tint, bool mirrorX = false,
                             bool mirrorY = false) = 0;
    virtual void FillRect(const Rect& dest, Color c) = 0;
    // The world's sprites of the frame follow, up to EndWorld, right after its Clear. Each is at
    // its place in the world's pixels less (originX, originY) (y up), and those places stay the
    // same, to the bit, from frame to frame while the camera keeps its zoom. A device may keep
    // the world's pixels apart from what is drawn over them, and move them as the camera pans.
    virtual void BeginWorld(int originX, int originY) {}
    virtual void EndWorld() {}
    // Renders `text` at `pixelSize`, wrapped to `wrapWidth` pixels when it is above 0,
    // and aligned inside `box`.
    virtual void DrawText(const std::string& text, float pixelSize, const Rect& box, TextAlign align, Color c,
                          float wrapWidth) = 0;
    // Texts will be drawn at `pixelSize`: the glyphs texts mostly have may be rendered ahead,
    // beside the frames, so that the first frame showing a text does not render them (a scene
    // says so for its texts as it loads). What is drawn does not change.
    virtual void PrepareTextSize(float pixelSize) {}
    // Writes what the last finished frame showed, 1080 x 1920, as a PNG.
    virtual bool SaveScreenshot(const std::string& file) = 0;
    // Forgets what the screen shows: the next frame is drawn whole (after the system lost the
    // screen's contents, or for a measurement of whole frames).
    virtual void InvalidateFrame() {}
};

// Sound, as the game's audio sources use it. Clip ids are 0 when the file had no sound.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual std::uint32_t LoadClip(const std::string& file) = 0;
    // A voice is one playing source; `loop` repeats the clip. Returns a voice id (0: none).
    virtual std::uint32_t Play(std::uint32_t clip, float volume, bool loop) = 0;
    virtual void Pause(std::uint32_t voice) = 0;
    virtual void Resume(std::uint32_t voice) = 0;
    virtual void Stop(std::uint32_t voice) = 0;
    virtual void SetVolume(std::uint32_t voice, float volume) = 0;
    virtual bool IsPlaying(std::uint32_t voice) const = 0;
    // Once a frame, from the backend's input step, for a device that opens in the background:
    // what was asked of it before it was there happens now. Never waits; whether it is there.
    virtual bool Update() { return true; }
};

class Platform {
public:
    virtual ~Platform() = default;
    // Folds this frame's events into `input` (which keeps held state between frames).
    virtual void PollInput(InputAccumulator& input) = 0;
    // Seconds since the previous frame: real time on the desktop, a fixed step headless.
    virtual float FrameTime() = 0;
    virtual RenderDevice& Renderer() = 0;
    virtual AudioDevice& Audio() = 0;
    // Shows the frame just drawn.
    virtual void Present() = 0;
};

}  // namespace gq
