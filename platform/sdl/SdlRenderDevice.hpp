#pragma once
// Drawing over an SDL_Renderer, shared by the desktop window and the headless backend.
// The renderer's current target is the 1080 x 1920 frame; engine coordinates (y up) are
// flipped here and nowhere else.
//
// A frame's drawing calls are kept, not drawn at once: FinishFrame (called by the backend's
// Present) compares them with the calls of the frame the target shows and draws again only
// where the two differ. A still picture with a few things moving costs the places that moved.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "PictureDecoder.hpp"
#include "engine/Platform.hpp"

namespace gq {

class SdlRenderDevice final : public RenderDevice {
public:
    // `renderer` must stay alive longer than this device; its current target is the frame.
    // `fontFile` is the TTF every text is drawn with; when it cannot be opened one error
    // line is logged and texts are skipped.
    SdlRenderDevice(SDL_Renderer* renderer, const std::string& fontFile);
    // The same with a decoder already at work on `early` (files whose decoding started before
    // the renderer existed): asking for one of them finds its decode under way.
    SdlRenderDevice(SDL_Renderer* renderer, const std::string& fontFile, std::unique_ptr<PictureDecoder> decoder,
                    const std::vector<EarlyPicture>& early);
    ~SdlRenderDevice() override;
    SdlRenderDevice(const SdlRenderDevice&) = delete;
    SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

    // The same file loaded twice gives the same texture (the same id, also after a release),
    // so scenes that reload their pictures do not pile up copies.
    TextureInfo LoadTexture(const std::string& file) override;
    // PNG and QOI files are decoded on worker threads; others load as LoadTexture does.
    TextureInfo RequestTexture(const std::string& file) override;
    // The look's format is the PictureHeader kind.
    PictureLook LookAtPicture(const std::string& file) const override;
    TextureInfo RequestLookedTexture(const std::string& file, const PictureLook& look) override;
    void BeginLoad() override;
    void SetDeferred(std::uint32_t id, bool deferred) override;
    void FinishTextures() override;
    void PrepareTextures() override;
    // Whether the backend calls PrepareTextures as it shows each frame (true), or Clear does as
    // a frame's drawing begins (false, the default).
    void SetTexturesMadeAtPresent(bool atPresent) { texturesAtPresent_ = atPresent; }
    // Whether a decoded picture is kept as it is until it is first drawn, and made into a
    // texture then (default false: as soon as it is decoded). For a backend that draws a frame
    // only when asked for one (headless: a screenshot, a test), where most pictures a
    // playthrough decodes are never drawn; in a window, making them in a shown frame would
    // hold that frame up.
    void SetTexturesWhenDrawn(bool whenDrawn) { texturesWhenDrawn_ = whenDrawn; }
    void ReleaseTexture(std::uint32_t id) override;
    std::size_t TextureBytes(std::uint32_t id) const override;
    // Begins a frame: what follows is drawn over the colour `c`.
    void Clear(Color c) override;
    void DrawTexture(const TextureInfo& tex, const Rect& dest, float degrees, Color tint, bool mirrorX = false,
                     bool mirrorY = false) override;
    void FillRect(const Rect& dest, Color c) override;
    // On a GPU renderer the world's sprites are drawn into a layer of their own, the frame's
    // size, and the frame is that layer with the interface drawn over it (see FinishLayered).
    void BeginWorld(int originX, int originY) override;
    void EndWorld() override;
    // The text block is placed horizontally by `align` and centred vertically in `box`;
    // wrapped lines are aligned the same way inside the block. A '\n' always breaks a line.
    void DrawText(const std::string& text, float pixelSize, const Rect& box, TextAlign align, Color c,
                  float wrapWidth) override;
    void PrepareTextSize(float pixelSize) override;
    // Writes the frame as drawn so far (between Present and the next Clear: the last finished
    // frame).
    bool SaveScreenshot(const std::string& file) override;
    void InvalidateFrame() override;

    // Brings the target up to date with the calls since the last Clear (or draws the calls
    // since the last FinishFrame over what it shows, when there was no Clear). Backends call
    // it before they show the target; SaveScreenshot calls it too.
    void FinishFrame();
    // Pixels the last FinishFrame drew again (tests and the frame log look at it).
    std::size_t RepaintedPixels() const { return repaintedPixels_; }
    // Of those, the pixels of the world's layer it drew again (the frame's pixels copied from
    // the layer are not counted).
    std::size_t LayerRepaintedPixels() const { return layerRepaintedPixels_; }

    // One small, invisible draw of each kind the game makes, so that the driver prepares its
    // shaders now (while the first scene's pictures decode) instead of in the first frame.
    void WarmUp();

    // Text textures kept for reuse (tests look at the bound).
    std::size_t CachedTextCount() const { return textLru_.size(); }
    static constexpr std::size_t kMaxCachedTexts = 256;            // entries
    static constexpr std::size_t kMaxCachedTextBytes = 64u << 20;  // bytes of pixels

private:
    // RequestTexture's work, with the header when it was read ahead (else null: read here).
    TextureInfo Request(const std::string& file, const PictureLook* look);
    // Hands a decode to the workers; between loads they wake for it at WakeDecoders (the next
    // PrepareTextures, or a load's beginning).
    void Submit(std::uint32_t id, const std::string& file, PictureHeader::Kind kind);
    void WakeDecoders();
    bool wakeForQueued_ = false;
    struct Texture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint32_t generation = 0;  // counts the textures made for the same picture
        // The longest run of rows [opaqueTop, opaqueBottom) in which every pixel is opaque, out
        // of the picture's `rows` (which is its height unless its file lied about it).
        int opaqueTop = 0, opaqueBottom = 0, rows = 0;
        // A large picture made between loads is made in bands of rows, one or two a frame:
        // making a texture costs the driver fresh memory (7 ms for the menu's 8 MB backdrop
        // here). Each band holds a row of its neighbours' on either side, so that filtering
        // across a seam reads what it would in one texture. `texture` is the first band.
        std::vector<SDL_Texture*> bands;
        int bandRows = 0;  // rows each band draws (the last one, those left)
    };
    // A picture being made in bands: its decoded pixels and the bands made so far, both given
    // up with it unless taken out.
    struct Making {
        SDL_Surface* surface = nullptr;
        double decodeMs = 0, makeMs = 0;
        std::pair<int, int> opaque{0, 0};
        std::vector<SDL_Texture*> bands;
        Making() = default;
        Making(const Making&) = delete;
        Making& operator=(const Making&) = delete;
        ~Making() {
            for (SDL_Texture* b : bands) SDL_DestroyTexture(b);
            if (surface) SDL_FreeSurface(surface);
        }
    };
    // A picture from a file: its texture once made, or its decode under way, or neither
    // (released, or its file did not decode).
    struct Picture {
        Texture tex;
        std::string file;
        PictureHeader::Kind kind = PictureHeader::Kind::None;
        bool decoding = false;
        bool failed = false;  // its file did not decode: not tried again
        bool deferred = false;  // the load under way leaves it to the frames after
        std::unique_ptr<Making> making;  // its bands under way
        // Decoded, to become its texture when first drawn (see SetTexturesWhenDrawn), with
        // its opaque rows as the decoder found them.
        SDL_Surface* pixels = nullptr;
        std::pair<int, int> pixelsOpaque{0, 0};
    };
    // Text is rendered white once and tinted when drawn, so a fading label reuses one texture.
    using TextKey = std::tuple<std::string, int, int, int>;  // text, pixel size, wrap width, wrapped alignment
    struct CachedText {
        TextKey key;
        Texture tex;
    };

    // One drawing call of a frame. Two calls are the same when every field is.
    struct DrawCall {
        enum class Kind : std::uint8_t { Picture, Fill, Text };
        Kind kind = Kind::Picture;
        std::uint32_t id = 0;          // picture
        std::uint32_t generation = 0;  // which texture of the picture (one read again is another)
        SDL_FRect dest{};              // picture and fill, target pixels
        SDL_Rect textDest{};           // text, whole target pixels
        double angle = 0;              // clockwise on the target
        int flip = SDL_FLIP_NONE;
        Uint8 r = 255, g = 255, b = 255, a = 255;
        std::string text;  // text: what and how it is rendered
        int textSize = 0, textWrap = 0;
        TextAlign textAlign = TextAlign::Left;
        SDL_Rect bounds{};  // every target pixel the call may change
        std::uint64_t hash = 0;
        bool operator==(const DrawCall& o) const;
    };
    void Record(DrawCall&& call);
    static std::uint64_t HashOf(const DrawCall& call);
    // Draws the call moved by `offset` pixels (whole pixels: a picture on the world's grid
    // stays exactly on it).
    void Issue(const DrawCall& call, SDL_Point offset = {0, 0});
    // The target pixels a call paints opaque whatever lies below (empty for most calls).
    SDL_Rect OpaquePixels(const DrawCall& call) const;
    // For each call of `calls`, whether later opaque calls cover all of it, and the rows
    // [first, second) outside the screen-wide opaque bands drawn after it.
    void FindHidden(const std::vector<DrawCall>& calls, std::vector<std::uint8_t>& hidden,
                    std::vector<std::pair<int, int>>& rows) const;
    // Target rectangles where `shown` and `next` may give different pixels, each call's
    // bounds taken only in the rows its frame leaves open for it (`shownRows`, `nextRows`, as
    // FindHidden gives them); `whole` when redrawing everything is the cheaper way.
    // Changes inside one of `drawnAnyway` (rectangles drawn again in any case) are left out.
    // `drawnOver`, when given, gets the calls of `next` that make it when drawn over what
    // `shown` made (a panel and its mask opened over a frame that stays as it was), or none
    // when that cannot be done. Calls that were there and are drawn later over them (a button
    // over the mask) make that impossible, unless `drawnAgain` is given: it then gets their
    // places, to be drawn again as regions afterwards.
    std::vector<SDL_Rect> ChangedRegions(const std::vector<DrawCall>& shown,
                                         const std::vector<std::pair<int, int>>& shownRows,
                                         const std::vector<DrawCall>& next,
                                         const std::vector<std::pair<int, int>>& nextRows, bool& whole,
                                         const std::vector<SDL_Rect>& drawnAnyway = {},
                                         std::vector<std::size_t>* drawnOver = nullptr,
                                         std::vector<SDL_Rect>* drawnAgain = nullptr) const;
    // Draws those calls of the frame being drawn over what the target shows.
    void DrawOver(const std::vector<std::size_t>& calls);
    // Draws the frame being drawn again inside each of `regions`, from its clear colour up.
    void RedrawRegions(const std::vector<SDL_Rect>& regions);
    // Whether a call of the frame being drawn paints every pixel of `area` opaque, so that
    // what the area held before does not show.
    bool PaintedOpaque(const SDL_Rect& area) const;
    // Overlapping rectangles become their union, and past kMaxRegions the closest ones too;
    // empty when they are too many or too large to pay off, with `whole` set.
    std::vector<SDL_Rect> MergeRegions(std::vector<SDL_Rect> changed, const SDL_Rect& box, bool& whole) const;
    // The pixels redrawing `area` of the frame being drawn fills: the area itself (cleared, for
    // `wholeFrame`), and every call drawn there inside its open rows.
    std::size_t RedrawCost(const SDL_Rect& area, bool wholeFrame) const;

    // The font at `pixelSize`, opened when first asked for, or the one with its glyphs
    // rendered ahead once they are.
    TTF_Font* Font(int pixelSize);
    // Waits for the glyphs being rendered ahead, and closes their fonts.
    void AwaitGlyphs();
    const Texture* TextTexture(const std::string& text, int pixelSize, int wrap, TextAlign align);
    void EvictTexts(std::size_t incomingBytes);
    SDL_FRect ToSdl(const Rect& r) const;
    // Makes the texture of a decoded picture (and frees the surface); `opaque` is its
    // OpaqueRows.
    void Upload(std::uint32_t id, SDL_Surface* surface, double decodeMs, bool waited, std::pair<int, int> opaque);
    // Makes `p`'s texture of `surface` (freed) in one piece; the milliseconds it took.
    double MakeTexture(Picture& p, SDL_Surface* surface, std::pair<int, int> opaque);
    // Makes textures of the pictures decoded so far, until `budgetMs` have been spent (in a
    // load, of those it does not defer).
    void UploadFinished(double budgetMs = 1e9);
    static constexpr double kUploadMsPerFrame = 2;
    // Bytes of pixels past which a picture made between loads is made in bands of about this.
    static constexpr std::size_t kBandBytes = std::size_t(2) << 20;
    // Begins making the picture `id` in bands, when it is one to make so (false: made whole).
    bool StartBands(std::uint32_t id, Picture& p, SDL_Surface* surface, double decodeMs, std::pair<int, int> opaque);
    // Makes the next band of `id`; its last band makes it a texture. False when there is none.
    bool MakeBand(std::uint32_t id);
    // Makes the bands left of `id` now (it is drawn, or a load waits for it).
    void FinishBands(std::uint32_t id);
    // Bands are made while `budgetMs` last, one at least; false when none is left to make.
    bool MakeBands(double budgetMs);
    static void DestroyTexture(Texture& t);
    std::vector<std::uint32_t> making_;  // pictures being made in bands, first come first
    // Draws a picture made in bands.
    void IssueBands(const DrawCall& c, const Texture& info);
    // Decodes run at once between loads on a GPU renderer (see PictureDecoder::SetMostAtOnce).
    static constexpr int kDecodesAtOnceInPlay = 2;
    // Freed pictures' pages given back to the system in a frame, at most (about 1 ms here).
    static constexpr std::size_t kReleaseBytesPerFrame = std::size_t(8) << 20;
    // And those left kept: the next pictures made between loads take them, instead of fresh
    // pages each.
    static constexpr std::size_t kKeptBytesAtRest = std::size_t(4) << 20;
    // The picture's texture, waiting for or doing its decode when it has none yet.
    SDL_Texture* Ready(std::uint32_t id);

    SDL_Renderer* renderer_;
    std::string fontFile_;
    bool fontOk_ = false;
    bool ttfInit_ = false;
    bool loading_ = false;  // between BeginLoad and FinishTextures
    bool texturesAtPresent_ = false;  // see SetTexturesMadeAtPresent
    bool texturesWhenDrawn_ = false;  // see SetTexturesWhenDrawn
    // Set by a load's end: the scene's first frame is drawn before any deferred picture is made.
    bool firstFrame_ = false;
    std::map<int, TTF_Font*> fonts_;  // by pixel size
    // Fonts opened for PrepareTextSize have their common glyphs rendered on a thread: the font
    // library keeps each font's glyphs with it, and a font is used by one thread at a time (this
    // one takes it into fonts_ once its job is done).
    struct GlyphJob {
        TTF_Font* font = nullptr;
        std::future<void> done;
    };
    std::map<int, GlyphJob> glyphJobs_;  // by pixel size
    std::vector<int> glyphSizesWaiting_;  // told of, begun as a frame after a load's first is shown
    void StartGlyphJobs();
    std::unordered_map<std::uint32_t, Picture> textures_;
    std::unordered_map<std::string, TextureInfo> texturesByFile_;
    std::unique_ptr<PictureDecoder> decoder_;
    std::uint32_t nextTextureId_ = 1;
    std::list<CachedText> textLru_;  // most recently drawn first
    std::map<TextKey, std::list<CachedText>::iterator> textIndex_;
    std::size_t textBytes_ = 0;

    std::vector<DrawCall> pending_;  // calls of the frame being drawn
    bool pendingCleared_ = false;    // the frame being drawn began with a Clear
    SDL_Color pendingClear_{0, 0, 0, 255};
    std::vector<DrawCall> shown_;  // the calls the target shows, over shownClear_
    // For each of shown_: the rows where it may show (no later screen-wide opaque band covers
    // them), as found when it was drawn; all rows for calls drawn on top without a Clear.
    std::vector<std::pair<int, int>> shownOpenRows_;
    SDL_Color shownClear_{0, 0, 0, 255};
    bool shownKnown_ = false;  // false: what the target shows is not described by shown_
    // A GPU renderer: drawing inside a clip rectangle gives the same pixels there as drawing
    // everything, and an opaque picture drawn without blending the same as with it. (SDL's
    // software renderer rescales clipped pictures differently.)
    bool gpu_ = false;
    std::size_t repaintedPixels_ = 0;
    // The calls of pending_ to draw (those not hidden), in the order to draw them: on a GPU
    // renderer, calls whose pixels cannot overlap are drawn together when they share their
    // texture and state (each change of texture ends a batch of the renderer's quads, and with
    // a software OpenGL a batch costs tens of microseconds); only overlapping calls keep their
    // order, which is all the pixels depend on.
    // With `regions`, only the calls that touch one of them.
    void BatchOrder(const std::vector<SDL_Rect>* regions);
    std::vector<std::size_t> order_;                          // BatchOrder's result
    std::vector<std::uint64_t> batchKeys_;                    // BatchOrder's scratch
    std::vector<std::uint32_t> waitsFor_, edgeStart_, edges_, edgeAt_;  // BatchOrder's scratch
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;  // BatchOrder's scratch
    std::vector<std::uint8_t> hidden_;            // FinishFrame's scratch
    std::vector<std::pair<int, int>> openRows_;  // FinishFrame's: those of pending_

    // The world's layer. It is a torus: the world's pixel (x, y) is kept at ((x - phase.x) mod
    // width, (y - phase.y) mod height), so the view moved by a pan still fits it, and only the
    // rows and columns coming into view are drawn. A sprite there is always drawn at its place
    // in the world less the same multiples of the layer's size, so it gives the same pixels
    // every time.
    //
    // Draws the frame whose calls [0, worldEnd) are the world's (see FinishFrame).
    void FinishLayered(std::size_t worldEnd);
    // Fills `r` (target pixels) with the frame's background colour.
    void FillWithClear(const SDL_Rect& r);
    // The frame log's words for a frame's redraw: whole, or how many regions and pixels.
    std::string RedrawText(bool whole, std::size_t regions) const;
    // The frame's calls become the frame shown, which the next is compared with.
    void KeepShown(bool layered);
    // Draws the calls of order_ that touch `r` (frame pixels), each inside `r` and its open
    // rows, moved by `offset` into the target; the clip rectangle is `r` moved, as the caller
    // set it.
    void DrawCallsIn(const SDL_Rect& r, SDL_Point offset);
    bool MakeLayer();
    void DropLayer();
    // The pieces of `r` (frame pixels) that lie unbroken in the layer, each with what to add
    // to a frame pixel to find its pixel of the layer; `shift` takes a frame pixel to its place
    // counted from the world's pixel at the layer's (0, 0).
    struct LayerPiece {
        SDL_Rect frame;
        SDL_Point offset;
    };
    int LayerPieces(const SDL_Rect& r, SDL_Point shift, LayerPiece out[4]) const;
    SDL_Texture* layer_ = nullptr;
    bool worldOpen_ = false;        // between BeginWorld and EndWorld
    std::size_t worldEnd_ = 0;      // the world's calls of pending_: [0, worldEnd_), 0 for none
    SDL_Point worldShift_{0, 0};    // frame pixel + shift = the world's pixel, y down
    bool shownLayered_ = false;     // the frame shows the layer with shown_ (the interface) over it
    bool layerKnown_ = false;       // the layer holds layerShown_ inside layerArea_
    bool layerShownKnown_ = false;  // layerShown_ are the world's calls of the last layered frame
    std::vector<DrawCall> layerShown_;  // those calls, as placed in their frame
    std::vector<std::pair<int, int>> layerShownRows_;
    SDL_Point layerShift_{0, 0};    // their frame's shift
    // The world's pixel kept at the layer's (0, 0). When the layer is drawn whole, the view is
    // laid in unbroken (one piece, at offset 0), so its pixels are those of the same frame drawn
    // straight into the frame. A frame drawn whole because it was forgotten (InvalidateFrame)
    // keeps the phase, and so gives the pixels the layer held.
    SDL_Point layerPhase_{0, 0};
    bool keepPhase_ = false;
    SDL_Rect layerArea_{0, 0, 0, 0};  // the frame pixels of their frame it holds
    SDL_Color layerClear_{0, 0, 0, 255};
    std::size_t layerRepaintedPixels_ = 0;
};

}  // namespace gq
