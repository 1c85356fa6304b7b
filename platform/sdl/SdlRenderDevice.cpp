#include "SdlRenderDevice.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/FrameLog.hpp"
#include "platform/LargeBlocks.hpp"
#include "engine/Log.hpp"

namespace gq {
namespace {

// SDL turns the float rectangles it is given into ints. One that is not finite, or lies this
// far off the screen (a broken scale or position), cannot show anyway and is not drawn.
constexpr float kFarOff = 1e7f;
bool Drawable(const SDL_FRect& r) {
    for (float v : {r.x, r.y, r.w, r.h})
        if (!(std::fabs(v) <= kFarOff)) return false;
    return true;
}

Uint8 ToByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return Uint8(v * 255.0f + 0.5f);
}

constexpr std::size_t kMaxFonts = 16;  // distinct pixel sizes kept open

// A frame that never begins with a Clear keeps adding calls on top; past this many the target
// is no longer described by them, and the next cleared frame is drawn whole.
constexpr std::size_t kMaxKeptCalls = 4096;
// Separate regions stop paying off when they are many or cover much of the screen; one region
// around all the changes is drawn then.
constexpr std::size_t kMaxChangedCalls = 64;
constexpr std::size_t kMaxRegions = 12;
constexpr double kMaxRegionShare = 0.6;  // of the screen's pixels
// One region around many changes is drawn unless it costs nearly as much as the whole frame.
constexpr double kMaxBoxCost = 0.9;  // of the whole frame's pixels filled
// A call matches one of the shown frame at most this many calls further on than the previous
// match's distance in the order; further on, it counts as new (a call that moved far in the
// order). Calls that all changed in a run (the world's, with the camera panning) do not keep
// what follows them from matching.
constexpr std::ptrdiff_t kMaxSkip = 64;
// Past this many calls a frame is drawn in its own order (working out another costs n squared).
constexpr std::size_t kMaxBatchedCalls = 2048;

void HashIn(std::uint64_t& h, std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
std::uint64_t Bits(float v) {
    std::uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
std::uint64_t Bits(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
std::uint64_t Bits(int v) { return std::uint32_t(v); }

// The whole pixels a rectangle may touch, turned `angle` degrees about its centre, with two
// pixels to spare (rounding, and the software renderer's turned copies), cut to the screen
// (empty when it misses it).
SDL_Rect PixelBounds(const SDL_FRect& r, double angle) {
    double cx = r.x + r.w * 0.5, cy = r.y + r.h * 0.5, hw = r.w * 0.5, hh = r.h * 0.5;
    TurnedHalfSize(angle, hw, hh);
    double x0 = std::max(0.0, std::floor(cx - hw) - 2), y0 = std::max(0.0, std::floor(cy - hh) - 2);
    double x1 = std::min(double(kScreenWidth), std::ceil(cx + hw) + 2);
    double y1 = std::min(double(kScreenHeight), std::ceil(cy + hh) + 2);
    if (!(x1 > x0) || !(y1 > y0)) return {0, 0, 0, 0};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}
std::size_t Area(const SDL_Rect& r) { return std::size_t(r.w) * std::size_t(r.h); }
bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Opaque calls that hide what lies below them are looked for among the large ones only.
constexpr std::size_t kMinCoverPixels = std::size_t(kScreenWidth) * kScreenHeight / 32;
constexpr std::size_t kMaxCovers = 8;

}  // namespace

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, const std::string& fontFile)
    : SdlRenderDevice(renderer, fontFile, std::make_unique<PictureDecoder>(DecodeWorkers()), {}) {}

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, const std::string& fontFile,
                                 std::unique_ptr<PictureDecoder> decoder, const std::vector<EarlyPicture>& early)
    : renderer_(renderer), fontFile_(fontFile), decoder_(std::move(decoder)) {
    for (const EarlyPicture& e : early) {
        Picture& p = textures_[e.id];
        p.file = e.file;
        p.kind = e.header.kind;
        p.tex.width = e.header.width;
        p.tex.height = e.header.height;
        p.decoding = true;
        p.deferred = true;  // until something asks for it: a load does not wait for it
        texturesByFile_[e.file] = {e.id, e.header.width, e.header.height};
        nextTextureId_ = std::max(nextTextureId_, e.id + 1);
    }
    // The software renderer keeps each texture as a surface in the format it is made in and
    // blits it to the frame; made from a surface already in its first format, a texture is a
    // plain copy (about three times quicker here than from the byte order the decoders give).
    // Other renderers take the decoders' order as it is.
    SDL_RendererInfo info;
    bool known = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0;
    if (known && (info.flags & SDL_RENDERER_SOFTWARE) && info.num_texture_formats > 0)
        decoder_->SetFormat(info.texture_formats[0]);
    gpu_ = known && !(info.flags & SDL_RENDERER_SOFTWARE) && std::strcmp(info.name, "software") != 0;
    ttfInit_ = TTF_Init() == 0;
    if (!ttfInit_) {
        Log::Error("font: cannot start the font library: " + std::string(SDL_GetError()));
        return;
    }
    // Opening one size up front tells whether the file is a font at all.
    TTF_Font* probe = fontFile_.empty() ? nullptr : TTF_OpenFont(fontFile_.c_str(), 32);
    if (!probe) {
        Log::Error("font: cannot open \"" + fontFile_ + "\"; texts are not drawn");
        return;
    }
    fonts_[32] = probe;
    fontOk_ = true;
}

SdlRenderDevice::~SdlRenderDevice() {
    AwaitGlyphs();  // the jobs use the fonts closed below
    if (layer_) SDL_DestroyTexture(layer_);
    for (CachedText& t : textLru_) SDL_DestroyTexture(t.tex.texture);
    for (auto& [id, p] : textures_) {
        DestroyTexture(p.tex);
        if (p.pixels) SDL_FreeSurface(p.pixels);
        p.making.reset();
    }
    for (auto& [size, f] : fonts_) TTF_CloseFont(f);
    if (ttfInit_) TTF_Quit();
}

SDL_FRect SdlRenderDevice::ToSdl(const Rect& r) const {
    return {r.x, float(kScreenHeight) - (r.y + r.h), r.w, r.h};
}

TextureInfo SdlRenderDevice::LoadTexture(const std::string& file) {
    if (auto it = texturesByFile_.find(file); it != texturesByFile_.end()) {
        Ready(it->second.id);
        return it->second;
    }
    // A missing picture is normal for the game, so nothing is logged here.
    SDL_Surface* surface = IMG_Load(file.c_str());
    if (!surface) return {};
    TextureInfo info{nextTextureId_++, surface->w, surface->h};
    Picture& p = textures_[info.id];
    p.file = file;
    p.kind = PictureHeader::Kind::None;
    p.tex.width = info.width;
    p.tex.height = info.height;
    Upload(info.id, surface, 0, true, OpaqueRows(surface));
    if (!textures_[info.id].tex.texture) {
        textures_.erase(info.id);
        return {};
    }
    texturesByFile_[file] = info;
    return info;
}

TextureInfo SdlRenderDevice::RequestTexture(const std::string& file) { return Request(file, nullptr); }

PictureLook SdlRenderDevice::LookAtPicture(const std::string& file) const {
    PictureHeader h = ReadPictureHeader(file);
    return {h.width, h.height, int(h.kind)};
}

TextureInfo SdlRenderDevice::RequestLookedTexture(const std::string& file, const PictureLook& look) {
    return Request(file, &look);
}

TextureInfo SdlRenderDevice::Request(const std::string& file, const PictureLook* look) {
    // In a load, making textures of what is decoded keeps few pictures waiting in memory; in a
    // play frame it would cost that frame what the drawing spreads over several.
    if (loading_) UploadFinished();
    if (auto it = texturesByFile_.find(file); it != texturesByFile_.end()) {
        Picture& p = textures_[it->second.id];
        p.deferred = false;
        if (!p.tex.texture && !p.pixels && !p.decoding && !p.making && !p.failed) {  // released: read it again
            p.decoding = true;
            Submit(it->second.id, p.file, p.kind);
        }
        return it->second;
    }
    PictureHeader h;
    if (look && (look->format == int(PictureHeader::Kind::Png) || look->format == int(PictureHeader::Kind::Qoi))) {
        h.kind = PictureHeader::Kind(look->format);
        h.width = look->width;
        h.height = look->height;
    } else {
        h = ReadPictureHeader(file);
    }
    if (h.kind == PictureHeader::Kind::None) return LoadTexture(file);
    TextureInfo info{nextTextureId_++, h.width, h.height};
    Picture& p = textures_[info.id];
    p.file = file;
    p.kind = h.kind;
    p.tex.width = h.width;
    p.tex.height = h.height;
    p.decoding = true;
    texturesByFile_[file] = info;
    Submit(info.id, file, h.kind);
    return info;
}

void SdlRenderDevice::Submit(std::uint32_t id, const std::string& file, PictureHeader::Kind kind) {
    // Between loads, the decodes a frame asks for start together as its drawing begins: one
    // worker woken for them all, after the frame's steps.
    decoder_->Submit(id, file, kind, loading_);
    if (!loading_) wakeForQueued_ = true;
}

void SdlRenderDevice::WakeDecoders() {
    if (!wakeForQueued_) return;
    wakeForQueued_ = false;
    decoder_->WakeForQueued();
}

void SdlRenderDevice::Upload(std::uint32_t id, SDL_Surface* surface, double decodeMs, bool waited,
                             std::pair<int, int> opaque) {
    auto it = textures_.find(id);
    if (it == textures_.end()) {
        SDL_FreeSurface(surface);
        return;
    }
    Picture& p = it->second;
    p.decoding = false;
    if (!surface) {
        p.failed = true;
        Log::Error("picture \"" + p.file + "\" could not be decoded; it is left empty");
        return;
    }
    if (!waited && texturesWhenDrawn_) {
        if (p.pixels) SDL_FreeSurface(p.pixels);
        p.pixels = surface;
        p.pixelsOpaque = opaque;
        if (FrameLog::On()) FrameLog::Event("decode", p.file, decodeMs);
        return;
    }
    if (!waited && StartBands(id, p, surface, decodeMs, opaque)) return;
    double uploadMs = MakeTexture(p, surface, opaque);
    if (FrameLog::On()) FrameLog::Event(waited ? "decode-main" : "decode", p.file, decodeMs + uploadMs);
}

double SdlRenderDevice::MakeTexture(Picture& p, SDL_Surface* surface, std::pair<int, int> opaque) {
    auto t0 = std::chrono::steady_clock::now();
    int rows = surface->h;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    bool sizeAsSaid = surface->w == p.tex.width && surface->h == p.tex.height;
    SDL_FreeSurface(surface);
    if (texture && !sizeAsSaid) {
        // The header promised another size than the picture has: drawn at the promised size.
        Log::Error("picture \"" + p.file + "\" is not the size its header gives");
    }
    if (!texture) return 0;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Sprites are drawn scaled by the camera, so they are filtered.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    p.tex.texture = texture;
    ++p.tex.generation;
    p.tex.opaqueTop = opaque.first;
    p.tex.opaqueBottom = opaque.second;
    p.tex.rows = rows;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool SdlRenderDevice::StartBands(std::uint32_t id, Picture& p, SDL_Surface* surface, double decodeMs,
                                 std::pair<int, int> opaque) {
    // Only between loads (a load waits for its pictures anyway), on a GPU renderer, for pixels
    // that can be cut into rows as they are, at the size the header gave.
    const std::size_t bytes = std::size_t(surface->pitch) * std::size_t(surface->h);
    if (loading_ || !gpu_ || bytes <= kBandBytes || SDL_ISPIXELFORMAT_INDEXED(surface->format->format) ||
        surface->w != p.tex.width || surface->h != p.tex.height || SDL_MUSTLOCK(surface))
        return false;
    p.making = std::make_unique<Making>();
    p.making->surface = surface;
    p.making->decodeMs = decodeMs;
    p.making->opaque = opaque;
    p.decoding = true;  // on its way still
    making_.push_back(id);
    MakeBand(id);
    return true;
}

bool SdlRenderDevice::MakeBand(std::uint32_t id) {
    auto it = textures_.find(id);
    if (it == textures_.end() || !it->second.making) return false;
    Picture& p = it->second;
    Making& m = *p.making;
    SDL_Surface* s = m.surface;
    const int bandRows = std::max(1, int(kBandBytes / std::size_t(s->pitch)));
    const int first = int(m.bands.size()) * bandRows, end = std::min(s->h, first + bandRows);
    const int held0 = std::max(0, first - 1), held1 = std::min(s->h, end + 1);
    auto t0 = std::chrono::steady_clock::now();
    SDL_Surface* rows = SDL_CreateRGBSurfaceWithFormatFrom(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(held0) * s->pitch,
                                                           s->w, held1 - held0, s->format->BitsPerPixel, s->pitch,
                                                           s->format->format);
    SDL_Texture* band = rows ? SDL_CreateTextureFromSurface(renderer_, rows) : nullptr;
    if (rows) SDL_FreeSurface(rows);
    m.makeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!band) {
        // Made whole after all, as it would have been.
        std::unique_ptr<Making> failed = std::move(p.making);
        making_.erase(std::remove(making_.begin(), making_.end(), id), making_.end());
        failed->surface = nullptr;  // Upload takes it
        Upload(id, s, failed->decodeMs, true, failed->opaque);
        return true;
    }
    SDL_SetTextureBlendMode(band, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(band, SDL_ScaleModeLinear);
    m.bands.push_back(band);
    if (end < s->h) return true;
    // The last band: the picture is ready.
    std::unique_ptr<Making> done = std::move(p.making);
    making_.erase(std::remove(making_.begin(), making_.end(), id), making_.end());
    p.decoding = false;
    p.tex.bands.swap(done->bands);
    p.tex.bandRows = bandRows;
    p.tex.texture = p.tex.bands.front();
    ++p.tex.generation;
    p.tex.opaqueTop = done->opaque.first;
    p.tex.opaqueBottom = done->opaque.second;
    p.tex.rows = s->h;
    if (FrameLog::On()) {
        FrameLog::Event("decode", p.file, done->decodeMs + done->makeMs);
        FrameLog::Event("bands", p.file + ": " + std::to_string(p.tex.bands.size()));
    }
    return true;
}

void SdlRenderDevice::FinishBands(std::uint32_t id) {
    while (MakeBand(id)) {
        auto it = textures_.find(id);
        if (it == textures_.end() || !it->second.making) break;
    }
}

bool SdlRenderDevice::MakeBands(double budgetMs) {
    auto t0 = std::chrono::steady_clock::now();
    do {
        if (making_.empty()) return false;
        if (!MakeBand(making_.front())) making_.erase(making_.begin());  // gone meanwhile
    } while (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() < budgetMs);
    return !making_.empty();
}

void SdlRenderDevice::DestroyTexture(Texture& t) {
    if (t.bands.empty()) {
        if (t.texture) SDL_DestroyTexture(t.texture);
    } else {
        for (SDL_Texture* b : t.bands) SDL_DestroyTexture(b);
    }
    t.bands.clear();
    t.bandRows = 0;
    t.texture = nullptr;
}

void SdlRenderDevice::UploadFinished(double budgetMs) {
    if (!decoder_->Busy()) return;
    auto t0 = std::chrono::steady_clock::now();
    std::vector<PictureDecoder::Done> done = decoder_->TakeFinished();
    std::vector<PictureDecoder::Done> later;
    for (std::size_t i = 0; i < done.size(); ++i) {
        double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (spent > budgetMs) {
            later.insert(later.end(), done.begin() + std::ptrdiff_t(i), done.end());
            break;
        }
        if (loading_ || firstFrame_)
            if (auto it = textures_.find(done[i].id); it != textures_.end() && it->second.deferred) {
                later.push_back(done[i]);
                continue;
            }
        Upload(done[i].id, done[i].surface, done[i].ms, false, done[i].opaque);
    }
    if (!later.empty()) decoder_->PutBack(std::move(later));
}


void SdlRenderDevice::SetDeferred(std::uint32_t id, bool deferred) {
    if (auto it = textures_.find(id); it != textures_.end()) it->second.deferred = deferred;
}

SDL_Texture* SdlRenderDevice::Ready(std::uint32_t id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return nullptr;
    Picture& p = it->second;
    if (p.tex.texture || p.failed) return p.tex.texture;
    if (p.pixels) {
        MakeTexture(p, std::exchange(p.pixels, nullptr), p.pixelsOpaque);
        return p.tex.texture;
    }
    if (p.making) {
        // Drawn before its bands are all made: the rest now.
        FinishBands(id);
        return textures_[id].tex.texture;
    }
    if (!p.decoding) {
        // Released and drawn again before anyone asked for it: read it here and now.
        p.decoding = true;
        decoder_->Submit(id, p.file, p.kind);
    }
    PictureDecoder::Done d = decoder_->Take(id);
    Upload(id, d.surface, d.ms, true, d.opaque);
    return textures_[id].tex.texture;
}

void SdlRenderDevice::BeginLoad() {
    WakeDecoders();
    loading_ = true;
    decoder_->SetMostAtOnce(0);  // the load waits for them
}

void SdlRenderDevice::FinishTextures() {
    const std::vector<std::uint32_t> making = making_;
    for (std::uint32_t id : making) FinishBands(id);
    UploadFinished();
    std::vector<std::uint32_t> waiting;
    for (auto& [id, p] : textures_)
        if (p.decoding && !p.deferred) waiting.push_back(id);
    std::sort(waiting.begin(), waiting.end());
    for (std::uint32_t id : waiting) {
        PictureDecoder::Done d = decoder_->Take(id);
        Upload(id, d.surface, d.ms, false, d.opaque);
    }
    // The deferred ones become textures as the frames after the scene's first begin.
    loading_ = false;
    // A driver that draws on threads of its own shares the cores with the decodes that run
    // between loads.
    if (gpu_) decoder_->SetMostAtOnce(kDecodesAtOnceInPlay);
    firstFrame_ = true;
}

void SdlRenderDevice::PrepareTextures() {
    WakeDecoders();
    // Bands under way first; the pictures decoded since wait while they are made.
    auto t0 = std::chrono::steady_clock::now();
    if (!MakeBands(kUploadMsPerFrame))
        UploadFinished(kUploadMsPerFrame - std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!firstFrame_ && !glyphSizesWaiting_.empty()) StartGlyphJobs();
    firstFrame_ = false;
    // The pages of pictures freed and not used again go back a few MB a frame (a load can
    // leave tens of them, the textures of the scene it left), all but a few MB for the next.
    large_blocks::ReleaseKept(kReleaseBytesPerFrame, kKeptBytesAtRest);
}

void SdlRenderDevice::ReleaseTexture(std::uint32_t id) {
    auto it = textures_.find(id);
    if (it == textures_.end() || it->second.file.empty()) return;
    Picture& p = it->second;
    if (p.making) {
        p.making.reset();
        p.decoding = false;
        making_.erase(std::remove(making_.begin(), making_.end(), id), making_.end());
    }
    if (p.decoding) {
        // Let its decode finish and drop the result: the id must not see a stale one later.
        SDL_FreeSurface(decoder_->Take(id).surface);
        p.decoding = false;
    }
    if (p.pixels) SDL_FreeSurface(std::exchange(p.pixels, nullptr));
    DestroyTexture(p.tex);
}

std::size_t SdlRenderDevice::TextureBytes(std::uint32_t id) const {
    auto it = textures_.find(id);
    if (it == textures_.end()) return 0;
    const Picture& p = it->second;
    if (!p.tex.texture && !p.pixels && !p.decoding) return 0;
    return std::size_t(p.tex.width) * std::size_t(p.tex.height) * 4;
}

void SdlRenderDevice::WarmUp() {
    // The driver builds a shader for each kind of draw, and what it depends on includes whether a
    // texture's sides are powers of two: the pictures' are not, so neither are these (3 x 3).
    // Pictures come in the decoders' byte order, texts in the font library's.
    SDL_Texture* kinds[2] = {nullptr, nullptr};
    const Uint32 formats[2] = {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888};
    for (int k = 0; k < 2; ++k) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 3, 32, formats[k]);
        if (!s) continue;
        SDL_FillRect(s, nullptr, 0);
        kinds[k] = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
    }
    SDL_Texture* t = kinds[0];
    SDL_FRect d{0, 0, 2, 2};
    SDL_Rect di{0, 0, 2, 2};
    if (t) {
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        SDL_SetTextureAlphaMod(t, 0);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_RenderCopyF(renderer_, t, nullptr, &d);
        SDL_RenderCopyExF(renderer_, t, nullptr, &d, 10, nullptr, SDL_FLIP_HORIZONTAL);
        // An opaque picture is drawn without blending (this one shows; the first frame is drawn
        // whole over it).
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_RenderCopyF(renderer_, t, nullptr, &d);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        // And a redrawn region: clipped.
        SDL_RenderSetClipRect(renderer_, &di);
        SDL_RenderCopyF(renderer_, t, nullptr, &d);
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    if (SDL_Texture* text = kinds[1]) {  // as text is drawn
        SDL_SetTextureBlendMode(text, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(text, SDL_ScaleModeNearest);
        SDL_SetTextureAlphaMod(text, 0);
        SDL_RenderCopy(renderer_, text, nullptr, &di);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderFillRectF(renderer_, &d);
    SDL_RenderFlush(renderer_);
    for (SDL_Texture* k : kinds)
        if (k) SDL_DestroyTexture(k);
    shownKnown_ = false;
}

void SdlRenderDevice::Clear(Color c) {
    // A frame's drawing begins: pictures decoded in the meantime become textures now (unless the
    // backend makes them as it shows the frame), a few milliseconds' worth a frame, so that a
    // later scene load finds them ready.
    if (!texturesAtPresent_) PrepareTextures();
    // The screen is opaque: there is nothing behind it to show through.
    pending_.clear();
    pendingCleared_ = true;
    worldOpen_ = false;
    worldEnd_ = 0;
    pendingClear_ = {ToByte(c.r), ToByte(c.g), ToByte(c.b), 255};
}

void SdlRenderDevice::DrawTexture(const TextureInfo& tex, const Rect& dest, float degrees, Color tint, bool mirrorX,
                                  bool mirrorY) {
    // The picture is made ready now, so that drawing it waits for its decode as it always has.
    SDL_Texture* t = Ready(tex.id);
    if (!t) return;
    DrawCall c;
    c.kind = DrawCall::Kind::Picture;
    c.id = tex.id;
    c.generation = textures_[tex.id].tex.generation;
    c.dest = ToSdl(dest);
    if (!Drawable(c.dest) || !std::isfinite(degrees)) return;
    // The engine turns counter-clockwise with y up; SDL turns clockwise on screen. SDL mirrors
    // the texture inside the rectangle and then turns it, as a negative scale then a rotation do.
    c.angle = -double(degrees);
    c.flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
    c.r = ToByte(tint.r), c.g = ToByte(tint.g), c.b = ToByte(tint.b), c.a = ToByte(tint.a);
    c.bounds = PixelBounds(c.dest, c.angle);
    Record(std::move(c));
}

void SdlRenderDevice::FillRect(const Rect& dest, Color c) {
    DrawCall d;
    d.kind = DrawCall::Kind::Fill;
    d.dest = ToSdl(dest);
    if (!Drawable(d.dest)) return;
    d.r = ToByte(c.r), d.g = ToByte(c.g), d.b = ToByte(c.b), d.a = ToByte(c.a);
    d.bounds = PixelBounds(d.dest, 0);
    Record(std::move(d));
}

TTF_Font* SdlRenderDevice::Font(int pixelSize) {
    // A font whose glyphs were rendered ahead takes the place of one opened meanwhile.
    if (auto j = glyphJobs_.find(pixelSize);
        j != glyphJobs_.end() && j->second.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        if (auto it = fonts_.find(pixelSize); it != fonts_.end()) TTF_CloseFont(it->second);
        fonts_[pixelSize] = j->second.font;
        glyphJobs_.erase(j);
    }
    if (auto it = fonts_.find(pixelSize); it != fonts_.end()) return it->second;
    // Animated text sizes would otherwise open a font per frame; start over when full.
    if (fonts_.size() >= kMaxFonts) {
        for (auto& [size, f] : fonts_) TTF_CloseFont(f);
        fonts_.clear();
    }
    TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), pixelSize);
    if (f) fonts_[pixelSize] = f;
    return f;
}

void SdlRenderDevice::PrepareTextSize(float pixelSize) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return;  // a page without threads: the glyphs are rendered as texts come
#endif
    // Only where frames are drawn as they are shown; headless, texts are drawn for screenshots.
    if (!gpu_ || !fontOk_ || !(pixelSize >= 0.5f) || pixelSize > 4096) return;
    const int size = int(std::lround(pixelSize));
    // A size opened already keeps the glyphs of the texts drawn with it.
    if (fonts_.count(size) || glyphJobs_.count(size) ||
        std::find(glyphSizesWaiting_.begin(), glyphSizesWaiting_.end(), size) != glyphSizesWaiting_.end())
        return;
    glyphSizesWaiting_.push_back(size);
}

void SdlRenderDevice::StartGlyphJobs() {
    // About 7 ms a size, each on a thread of its own, begun once the scene's first frame is
    // drawn: begun in its load, they took the cores from the driver's drawing of that frame.
    // Until a size is ready its texts use a font of their own, as before. (Rendered as they
    // came, the glyphs of the intro panel's title took 3-5 ms of the frame that first showed it.)
    for (int size : std::exchange(glyphSizesWaiting_, {})) {
        if (fonts_.count(size) || glyphJobs_.count(size) || glyphJobs_.size() >= kMaxFonts) continue;
        TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), size);
        if (!f) continue;
        try {
            glyphJobs_[size] = {f, std::async(std::launch::async, [f] {
                                    static const char kCommon[] =
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:;!?'\"-+/%()&";
                                    SDL_FreeSurface(TTF_RenderUTF8_Blended(f, kCommon, SDL_Color{255, 255, 255, 255}));
                                    SDL_TLSCleanup();  // an error text SDL kept for this thread
                                })};
        } catch (const std::system_error&) {
            // No thread: the size's font stays open, and its glyphs are rendered as texts come.
            glyphJobs_.erase(size);
            if (fonts_.size() < kMaxFonts) fonts_[size] = f;
            else TTF_CloseFont(f);
        }
    }
}

void SdlRenderDevice::AwaitGlyphs() {
    for (auto& [size, job] : glyphJobs_) {
        job.done.wait();
        TTF_CloseFont(job.font);
    }
    glyphJobs_.clear();
}

void SdlRenderDevice::EvictTexts(std::size_t incomingBytes) {
    while (!textLru_.empty() &&
           (textLru_.size() >= kMaxCachedTexts || textBytes_ + incomingBytes > kMaxCachedTextBytes)) {
        CachedText& old = textLru_.back();
        textBytes_ -= std::size_t(old.tex.width) * std::size_t(old.tex.height) * 4;
        SDL_DestroyTexture(old.tex.texture);
        textIndex_.erase(old.key);
        textLru_.pop_back();
    }
}

const SdlRenderDevice::Texture* SdlRenderDevice::TextTexture(const std::string& text, int pixelSize, int wrap,
                                                               TextAlign align) {
    bool wrapped = wrap > 0 || text.find('\n') != std::string::npos;
    TextKey key{text, pixelSize, wrap, wrapped ? int(align) : 0};
    if (auto it = textIndex_.find(key); it != textIndex_.end()) {
        textLru_.splice(textLru_.begin(), textLru_, it->second);
        return &it->second->tex;
    }
    TTF_Font* font = Font(pixelSize);
    if (!font) return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = nullptr;
    if (wrapped) {
        TTF_SetFontWrappedAlign(font, align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                      : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_LEFT);
        s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, Uint32(wrap > 0 ? wrap : 0));
    } else {
        s = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    }
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    Texture tex;
    tex.texture = t;
    tex.width = s->w;
    tex.height = s->h;
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    std::size_t bytes = std::size_t(tex.width) * std::size_t(tex.height) * 4;
    EvictTexts(bytes);
    textLru_.push_front({key, tex});
    textIndex_[key] = textLru_.begin();
    textBytes_ += bytes;
    return &textLru_.front().tex;
}

void SdlRenderDevice::DrawText(const std::string& text, float pixelSize, const Rect& box, TextAlign align, Color c,
                               float wrapWidth) {
    if (!fontOk_ || text.empty() || !(pixelSize >= 0.5f) || pixelSize > 4096) return;
    int size = int(std::lround(pixelSize));
    int wrap = wrapWidth > 0 && wrapWidth < 1e6f ? std::max(1, int(std::lround(wrapWidth))) : 0;
    const Texture* tex = TextTexture(text, size, wrap, align);
    if (!tex) return;
    SDL_FRect top = ToSdl(box);
    if (!Drawable(top)) return;
    float x = top.x;
    if (align == TextAlign::Center) x = top.x + (top.w - float(tex->width)) * 0.5f;
    if (align == TextAlign::Right) x = top.x + top.w - float(tex->width);
    float y = top.y + (top.h - float(tex->height)) * 0.5f;
    DrawCall d;
    d.kind = DrawCall::Kind::Text;
    // Whole pixels keep glyphs crisp.
    d.textDest = {int(std::floor(x + 0.5f)), int(std::floor(y + 0.5f)), tex->width, tex->height};
    d.text = text;
    d.textSize = size;
    d.textWrap = wrap;
    d.textAlign = align;
    d.r = ToByte(c.r), d.g = ToByte(c.g), d.b = ToByte(c.b), d.a = ToByte(c.a);
    SDL_FRect f{float(d.textDest.x), float(d.textDest.y), float(d.textDest.w), float(d.textDest.h)};
    d.bounds = PixelBounds(f, 0);
    Record(std::move(d));
}

bool SdlRenderDevice::DrawCall::operator==(const DrawCall& o) const {
    if (kind != o.kind || hash != o.hash || r != o.r || g != o.g || b != o.b || a != o.a) return false;
    switch (kind) {
    case Kind::Picture:
        return id == o.id && generation == o.generation && dest.x == o.dest.x && dest.y == o.dest.y &&
               dest.w == o.dest.w && dest.h == o.dest.h && angle == o.angle && flip == o.flip;
    case Kind::Fill: return dest.x == o.dest.x && dest.y == o.dest.y && dest.w == o.dest.w && dest.h == o.dest.h;
    case Kind::Text:
        return SDL_RectEquals(&textDest, &o.textDest) && textSize == o.textSize && textWrap == o.textWrap &&
               textAlign == o.textAlign && text == o.text;
    }
    return false;
}

void SdlRenderDevice::Record(DrawCall&& c) {
    // Nothing of it lands on the screen, or it adds nothing to what is there.
    if (c.bounds.w <= 0 || c.bounds.h <= 0 || c.a == 0) return;
    c.hash = HashOf(c);
    pending_.push_back(std::move(c));
    // A frame that never ends would keep every call: draw what there is so far.
    if (pending_.size() >= kMaxKeptCalls) FinishFrame();
}

std::uint64_t SdlRenderDevice::HashOf(const DrawCall& c) {
    std::uint64_t h = std::uint64_t(c.kind);
    HashIn(h, c.r | (c.g << 8) | (c.b << 16) | (std::uint64_t(c.a) << 24));
    if (c.kind == DrawCall::Kind::Text) {
        HashIn(h, std::hash<std::string>()(c.text));
        HashIn(h, Bits(c.textDest.x) | (Bits(c.textDest.y) << 32));
        HashIn(h, Bits(c.textSize) | (Bits(c.textWrap) << 32));
        HashIn(h, std::uint64_t(c.textAlign));
    } else {
        HashIn(h, c.id | (std::uint64_t(c.generation) << 32));
        HashIn(h, Bits(c.dest.x) | (Bits(c.dest.y) << 32));
        HashIn(h, Bits(c.dest.w) | (Bits(c.dest.h) << 32));
        HashIn(h, Bits(c.angle) ^ std::uint64_t(c.flip));
    }
    return h;
}

void SdlRenderDevice::Issue(const DrawCall& call, SDL_Point offset) {
    const DrawCall* moved = &call;
    DrawCall copy;
    if (offset.x != 0 || offset.y != 0) {
        copy = call;
        copy.dest.x += float(offset.x), copy.dest.y += float(offset.y);
        copy.textDest.x += offset.x, copy.textDest.y += offset.y;
        moved = &copy;
    }
    const DrawCall& c = *moved;
    switch (c.kind) {
    case DrawCall::Kind::Picture: {
        SDL_Texture* t = Ready(c.id);
        if (!t) return;
        // An opaque picture drawn opaque gives the same pixels without blending, which a GPU
        // renderer does with less work (the software renderer's blits are left as they are).
        const Texture& info = textures_[c.id].tex;
        bool solid = gpu_ && c.a == 255 && info.rows > 0 && info.opaqueTop == 0 && info.opaqueBottom == info.rows;
        if (!info.bands.empty()) {
            IssueBands(c, info);
            return;
        }
        SDL_SetTextureBlendMode(t, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(t, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(t, c.a);
        if (c.angle == 0 && c.flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(renderer_, t, nullptr, &c.dest);
        else
            SDL_RenderCopyExF(renderer_, t, nullptr, &c.dest, c.angle, nullptr, SDL_RendererFlip(c.flip));
        return;
    }
    case DrawCall::Kind::Fill:
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer_, &c.dest);
        return;
    case DrawCall::Kind::Text: {
        const Texture* tex = TextTexture(c.text, c.textSize, c.textWrap, c.textAlign);
        if (!tex) return;
        SDL_SetTextureColorMod(tex->texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(tex->texture, c.a);
        SDL_RenderCopy(renderer_, tex->texture, nullptr, &c.textDest);
        return;
    }
    }
}

void SdlRenderDevice::IssueBands(const DrawCall& c, const Texture& info) {
    // The picture's rectangle, mirrored and turned about its centre as SDL turns one (clockwise
    // on the target), cut where the bands meet. A seam's two corners are worked out once and
    // shared by the bands on either side, so that no pixel along it is drawn twice or missed.
    const bool solid = c.a == 255 && info.opaqueTop == 0 && info.opaqueBottom == info.rows;
    const double radians = c.angle * M_PI / 180.0;
    const float sn = float(std::sin(radians)), cs = float(std::cos(radians));
    const float cx = c.dest.x + c.dest.w / 2, cy = c.dest.y + c.dest.h / 2;
    const bool flipX = (c.flip & SDL_FLIP_HORIZONTAL) != 0, flipY = (c.flip & SDL_FLIP_VERTICAL) != 0;
    // Where the picture's point (u across, t down, each 0..1) lands on the target.
    auto place = [&](float u, float t) {
        const float dx = (flipX ? 1 - u : u) * c.dest.w - c.dest.w / 2, dy = (flipY ? 1 - t : t) * c.dest.h - c.dest.h / 2;
        return SDL_FPoint{cs * dx - sn * dy + cx, sn * dx + cs * dy + cy};
    };
    const SDL_Color tint{c.r, c.g, c.b, c.a};
    const float rows = float(info.rows);
    SDL_FPoint top[2] = {place(0, 0), place(1, 0)};
    const int indices[6] = {0, 1, 2, 2, 1, 3};
    for (std::size_t i = 0; i < info.bands.size(); ++i) {
        SDL_Texture* band = info.bands[i];
        const int first = int(i) * info.bandRows, end = std::min(info.rows, first + info.bandRows);
        const int held0 = std::max(0, first - 1), held1 = std::min(info.rows, end + 1);
        const SDL_FPoint bottom[2] = {place(0, float(end) / rows), place(1, float(end) / rows)};
        const float v0 = float(first - held0) / float(held1 - held0), v1 = float(end - held0) / float(held1 - held0);
        const SDL_Vertex quad[4] = {{top[0], tint, {0, v0}}, {top[1], tint, {1, v0}},
                                    {bottom[0], tint, {0, v1}}, {bottom[1], tint, {1, v1}}};
        SDL_SetTextureBlendMode(band, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(band, 255, 255, 255);
        SDL_SetTextureAlphaMod(band, 255);
        SDL_RenderGeometry(renderer_, band, quad, 4, indices, 6);
        top[0] = bottom[0], top[1] = bottom[1];
    }
}

std::vector<SDL_Rect> SdlRenderDevice::ChangedRegions(const std::vector<DrawCall>& shown,
                                                      const std::vector<std::pair<int, int>>& shownRows,
                                                      const std::vector<DrawCall>& next,
                                                      const std::vector<std::pair<int, int>>& nextRows,
                                                      bool& whole, const std::vector<SDL_Rect>& drawnAnyway,
                                                      std::vector<std::size_t>* drawnOver,
                                                      std::vector<SDL_Rect>* drawnAgain) const {
    // A pixel that no unmatched call touches is covered by the same calls in the same order in
    // both frames, so it keeps its value. Matches keep the order of both lists.
    //
    // An unmatched call counts only in the rows its own frame leaves open for it: a pixel below
    // a later screen-wide opaque band takes its value from that band and what follows. Take a
    // pixel that no unmatched call touches in its open rows, and in either frame the last call
    // there that paints it opaque. Everything that frame draws over the pixel from that call on
    // lies in its open rows (a band covering it further on would be a later opaque call), so
    // is matched; where no call paints it opaque, no call is clipped off it and all are
    // matched. Matched calls are equal (same picture, place and tint), so the last opaque call
    // of one frame is matched with one that paints the pixel opaque in the other, and as the
    // matches keep the order, the two last opaque calls are each other's match. What follows
    // them over the pixel is the same matched calls in the same order: the pixel is the same.
    // (Open rows that are too wide only make more pixels count as changed.)
    whole = false;
    auto open = [](const SDL_Rect& b, const std::pair<int, int>& rows) -> SDL_Rect {
        int y0 = std::max(b.y, rows.first), y1 = std::min(b.y + b.h, rows.second);
        if (y1 <= y0 || b.w <= 0) return {0, 0, 0, 0};
        return {b.x, y0, b.w, y1 - y0};
    };
    auto rowsOf = [](const std::vector<std::pair<int, int>>& rows, std::size_t i) {
        return i < rows.size() ? rows[i] : std::pair<int, int>{0, kScreenHeight};
    };
    std::vector<std::pair<std::uint64_t, std::ptrdiff_t>> byHash;
    byHash.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) byHash.push_back({shown[i].hash, std::ptrdiff_t(i)});
    std::sort(byHash.begin(), byHash.end());
    std::vector<bool> matched(shown.size(), false);
    std::vector<SDL_Rect> changed;
    SDL_Rect box{0, 0, 0, 0};  // around all of them
    auto add = [&](const SDL_Rect& r) {
        if (r.w <= 0 || r.h <= 0) return;
        for (const SDL_Rect& d : drawnAnyway)
            if (Inside(r, d)) return;
        box = changed.empty() ? r : Union(box, r);
        changed.push_back(r);
    };
    std::ptrdiff_t last = -1, lastNext = -1;  // the previous match, in shown and in next
    std::vector<std::size_t> added;           // the calls of next not matched
    if (drawnOver) drawnOver->clear();
    if (drawnAgain) drawnAgain->clear();
    for (std::size_t k = 0; k < next.size(); ++k) {
        const DrawCall& c = next[k];
        std::ptrdiff_t found = -1;
        const std::ptrdiff_t reach = last + kMaxSkip + (std::ptrdiff_t(k) - lastNext - 1);
        for (auto it = std::lower_bound(byHash.begin(), byHash.end(), std::make_pair(c.hash, last + 1));
             it != byHash.end() && it->first == c.hash && it->second <= reach; ++it)
            if (shown[std::size_t(it->second)] == c) {
                found = it->second;
                break;
            }
        if (found >= 0) {
            matched[std::size_t(found)] = true;
            last = found;
            lastNext = std::ptrdiff_t(k);
        } else {
            add(open(c.bounds, rowsOf(nextRows, k)));
            if (drawnOver) added.push_back(k);
        }
    }
    bool removed = false;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (!matched[i]) {
            add(open(shown[i].bounds, rowsOf(shownRows, i)));
            removed = true;
        }
    if (changed.empty()) return {};
    // With every call shown still there, the calls added change only what they cover: drawn
    // over the frame as it is, in their order, they give the new frame where no call that was
    // there already is drawn later over one of them. Those calls' places are drawn again
    // afterwards, as regions. (Calls whose pixels do not overlap can go in either order.)
    if (drawnOver && !removed && !added.empty() && added.size() <= kMaxChangedCalls) {
        std::vector<bool> isAdded(next.size(), false);
        for (std::size_t k : added) isAdded[k] = true;
        std::vector<SDL_Rect> again;
        bool can = true;
        for (std::size_t j = added[0] + 1; j < next.size() && can; ++j) {
            if (isAdded[j]) continue;
            for (std::size_t a = 0; a < added.size() && added[a] < j; ++a)
                if (Overlap(next[j].bounds, next[added[a]].bounds)) {
                    again.push_back(next[j].bounds);
                    break;
                }
            can = again.empty() || (drawnAgain && again.size() <= kMaxRegions);
        }
        if (can) {
            drawnOver->swap(added);
            if (drawnAgain) drawnAgain->swap(again);
        }
    }
    return MergeRegions(std::move(changed), box, whole);
}

std::vector<SDL_Rect> SdlRenderDevice::MergeRegions(std::vector<SDL_Rect> changed, const SDL_Rect& box,
                                                    bool& whole) const {
    whole = false;
    // Many changes (a panning camera moves every sprite of the world): one region around them
    // all still leaves out what did not change, unless it is (nearly) the whole frame.
    auto oneRegion = [&]() -> std::vector<SDL_Rect> {
        const SDL_Rect screen{0, 0, kScreenWidth, kScreenHeight};
        if (double(RedrawCost(box, false)) > kMaxBoxCost * double(RedrawCost(screen, true))) {
            whole = true;
            return {};
        }
        return {box};
    };
    if (changed.size() > kMaxChangedCalls) return oneRegion();
    // Overlapping rectangles become their union, until a few disjoint ones are left.
    std::vector<SDL_Rect> regions;
    for (SDL_Rect r : changed) {
        for (std::size_t i = 0; i < regions.size();) {
            if (Overlap(regions[i], r)) {
                r = Union(regions[i], r);
                regions[i] = regions.back();
                regions.pop_back();
                i = 0;
            } else {
                ++i;
            }
        }
        regions.push_back(r);
    }
    while (regions.size() > kMaxRegions) {
        // The two whose union adds the fewest pixels become one.
        std::size_t bi = 0, bj = 1, best = ~std::size_t(0);
        for (std::size_t i = 0; i < regions.size(); ++i)
            for (std::size_t j = i + 1; j < regions.size(); ++j) {
                std::size_t extra = Area(Union(regions[i], regions[j])) - Area(regions[i]) - Area(regions[j]);
                if (extra < best) best = extra, bi = i, bj = j;
            }
        SDL_Rect u = Union(regions[bi], regions[bj]);
        regions[bj] = regions.back();
        regions.pop_back();
        regions[bi] = u;
        // The union may now overlap others: fold them in.
        for (std::size_t i = 0; i < regions.size();) {
            if (i != bi && Overlap(regions[i], regions[bi])) {
                regions[bi] = Union(regions[bi], regions[i]);
                regions[i] = regions.back();
                regions.pop_back();
                if (bi == regions.size()) bi = i;
                i = 0;
            } else {
                ++i;
            }
        }
    }
    std::size_t area = 0;
    for (const SDL_Rect& r : regions) area += Area(r);
    if (double(area) > kMaxRegionShare * double(kScreenWidth) * double(kScreenHeight)) return oneRegion();
    return regions;
}

bool SdlRenderDevice::PaintedOpaque(const SDL_Rect& area) const {
    for (std::size_t k = 0; k < pending_.size() && k < hidden_.size() && k < openRows_.size(); ++k) {
        if (hidden_[k] || !Overlap(pending_[k].bounds, area)) continue;
        SDL_Rect o = OpaquePixels(pending_[k]);
        int y0 = std::max(o.y, openRows_[k].first), y1 = std::min(o.y + o.h, openRows_[k].second);
        if (o.w > 0 && y1 > y0 && Inside(area, {o.x, y0, o.w, y1 - y0})) return true;
    }
    return false;
}

std::size_t SdlRenderDevice::RedrawCost(const SDL_Rect& area, bool wholeFrame) const {
    // A region is filled before its calls are drawn (unless one of them paints all of it); a
    // whole frame is cleared, which costs about as much as a fill.
    std::size_t cost = !wholeFrame && PaintedOpaque(area) ? 0 : Area(area);
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        if (k < hidden_.size() && hidden_[k]) continue;
        SDL_Rect b = pending_[k].bounds, in;
        if (k < openRows_.size()) {
            int y0 = std::max(b.y, openRows_[k].first), y1 = std::min(b.y + b.h, openRows_[k].second);
            if (y1 <= y0) continue;
            b.y = y0, b.h = y1 - y0;
        }
        if (SDL_IntersectRect(&b, &area, &in)) cost += Area(in);
    }
    return cost;
}

void SdlRenderDevice::FinishFrame() {
    // A frame finished before its world's end (too many calls) has its world drawn as the rest.
    const std::size_t worldEnd = worldOpen_ ? 0 : worldEnd_;
    worldOpen_ = false;
    worldEnd_ = 0;
    if (!pendingCleared_ && pending_.empty()) return;  // nothing drawn since the last time
    repaintedPixels_ = 0;
    layerRepaintedPixels_ = 0;
    if (pendingCleared_ && worldEnd > 0 && worldEnd <= pending_.size() && gpu_ && MakeLayer()) {
        pendingCleared_ = false;
        FinishLayered(worldEnd);
        return;
    }
    if (pendingCleared_) DropLayer();  // a frame without a world: the layer's memory goes
    if (pendingCleared_ && shownLayered_) shownKnown_ = false;  // shown_ is only what was over the layer
    if (!pendingCleared_) {
        // Drawn over what the target shows, as it stands.
        for (const DrawCall& c : pending_) {
            Issue(c);
            repaintedPixels_ += Area(c.bounds);
        }
        if (shownKnown_) {
            shown_.insert(shown_.end(), pending_.begin(), pending_.end());
            // What they cover of the calls below is not worked out: theirs stay as they were
            // (wider than need be, which only redraws more), and they may show anywhere.
            shownOpenRows_.resize(shown_.size(), {0, kScreenHeight});
        }
        if (shown_.size() >= kMaxKeptCalls) {
            shownKnown_ = false;
            shown_.clear();
            shownOpenRows_.clear();
        }
        pending_.clear();
        return;
    }
    pendingCleared_ = false;
    // What later opaque pictures cover is not drawn; on a GPU renderer the rows that screen-wide
    // ones cover (the item bar) are also clipped off what is drawn before them.
    FindHidden(pending_, hidden_, openRows_);
    bool whole = !shownKnown_ || pendingClear_.r != shownClear_.r || pendingClear_.g != shownClear_.g ||
                 pendingClear_.b != shownClear_.b;
    std::vector<SDL_Rect> regions, again;
    std::vector<std::size_t> over;
    // (SDL's software renderer draws a clipped picture differently: it draws no regions.)
    if (!whole) regions = ChangedRegions(shown_, shownOpenRows_, pending_, openRows_, whole, {}, &over, gpu_ ? &again : nullptr);
    if (!over.empty()) {
        // Calls only added (a panel and the mask under it): those over the frame as it is, and
        // then the places of the calls drawn over them (a button over the mask) again.
        DrawOver(over);
        RedrawRegions(again);
        if (FrameLog::On() && repaintedPixels_ > 0)
            FrameLog::Event("redraw", std::to_string(over.size()) + " calls drawn over, " + std::to_string(again.size()) +
                                          " regions, " + std::to_string(repaintedPixels_) + " pixels");
        KeepShown(false);
        return;
    }
    // SDL's software renderer draws a clipped picture differently: a changed frame is drawn whole.
    if (!whole && !regions.empty() && !gpu_) whole = true;
    const std::pair<int, int> allRows{0, kScreenHeight};
    if (whole) {
        SDL_SetRenderDrawColor(renderer_, pendingClear_.r, pendingClear_.g, pendingClear_.b, 255);
        SDL_RenderClear(renderer_);
        std::pair<int, int> clipped = allRows;
        BatchOrder(nullptr);
        for (std::size_t k : order_) {
            if (gpu_ && openRows_[k] != clipped) {
                clipped = openRows_[k];
                SDL_Rect open{0, clipped.first, kScreenWidth, clipped.second - clipped.first};
                SDL_RenderSetClipRect(renderer_, clipped == allRows ? nullptr : &open);
            }
            Issue(pending_[k]);
        }
        if (clipped != allRows) SDL_RenderSetClipRect(renderer_, nullptr);
        repaintedPixels_ = std::size_t(kScreenWidth) * std::size_t(kScreenHeight);
    } else {
        RedrawRegions(regions);
    }
    if (FrameLog::On() && repaintedPixels_ > 0) FrameLog::Event("redraw", RedrawText(whole, regions.size()));
    KeepShown(false);
}

void SdlRenderDevice::RedrawRegions(const std::vector<SDL_Rect>& regions) {
    BatchOrder(&regions);
    for (const SDL_Rect& r : regions) {
        SDL_RenderSetClipRect(renderer_, &r);
        if (!PaintedOpaque(r)) FillWithClear(r);
        DrawCallsIn(r, {0, 0});
        repaintedPixels_ += Area(r);
    }
    if (!regions.empty()) SDL_RenderSetClipRect(renderer_, nullptr);
}

std::string SdlRenderDevice::RedrawText(bool whole, std::size_t regions) const {
    return whole ? std::string("whole") : std::to_string(regions) + " regions, " + std::to_string(repaintedPixels_) + " pixels";
}

void SdlRenderDevice::DrawOver(const std::vector<std::size_t>& calls) {
    // Not clipped: the software renderer draws each of them as it does in a whole frame.
    for (std::size_t k : calls) {
        if (k < hidden_.size() && hidden_[k]) continue;  // covered by a later one of them
        Issue(pending_[k]);
        repaintedPixels_ += Area(pending_[k].bounds);
    }
}

void SdlRenderDevice::KeepShown(bool layered) {
    shown_.swap(pending_);
    shownOpenRows_.swap(openRows_);
    pending_.clear();
    shownClear_ = pendingClear_;
    shownKnown_ = true;
    shownLayered_ = layered;
}

void SdlRenderDevice::FillWithClear(const SDL_Rect& r) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, pendingClear_.r, pendingClear_.g, pendingClear_.b, 255);
    SDL_RenderFillRect(renderer_, &r);
}

void SdlRenderDevice::DrawCallsIn(const SDL_Rect& r, SDL_Point offset) {
    SDL_Rect clip{r.x + offset.x, r.y + offset.y, r.w, r.h};
    // A part of a drawing order that keeps every overlapping pair's order keeps it too.
    for (std::size_t k : order_) {
        const DrawCall& c = pending_[k];
        if (!Overlap(c.bounds, r)) continue;
        SDL_Rect open{0, openRows_[k].first, kScreenWidth, openRows_[k].second - openRows_[k].first};
        SDL_Rect want;
        if (!SDL_IntersectRect(&r, &open, &want)) continue;
        want.x += offset.x, want.y += offset.y;
        if (!SDL_RectEquals(&want, &clip)) {
            clip = want;
            SDL_RenderSetClipRect(renderer_, &clip);
        }
        Issue(c, offset);
    }
}

void SdlRenderDevice::BeginWorld(int originX, int originY) {
    // Only a world drawn first, right after the frame's Clear, goes to the layer.
    worldOpen_ = pendingCleared_ && pending_.empty();
    worldEnd_ = 0;
    worldShift_ = {originX, -originY};
}

void SdlRenderDevice::EndWorld() {
    if (worldOpen_) worldEnd_ = pending_.size();
    worldOpen_ = false;
}

bool SdlRenderDevice::MakeLayer() {
    if (layer_) return true;
    SDL_Texture* frame = SDL_GetRenderTarget(renderer_);
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    if (frame) SDL_QueryTexture(frame, &format, nullptr, nullptr, nullptr);
    layer_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, kScreenWidth, kScreenHeight);
    if (!layer_) return false;  // drawn as a frame without a layer
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(layer_, SDL_ScaleModeNearest);
    layerKnown_ = false;
    return true;
}

void SdlRenderDevice::DropLayer() {
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    layerKnown_ = false;
    layerShownKnown_ = false;
    keepPhase_ = false;
    layerShown_.clear();
    layerShownRows_.clear();
}

int SdlRenderDevice::LayerPieces(const SDL_Rect& r, SDL_Point shift, LayerPiece out[4]) const {
    if (r.w <= 0 || r.h <= 0) return 0;
    // The world's pixel of a frame pixel, taken modulo the layer's size; the frame's rows and
    // columns wrap at most once since the frame is the layer's size.
    auto wrap = [](long long v, int size) { return int(((v % size) + size) % size); };
    const int lx = wrap((long long)r.x + shift.x, kScreenWidth), ly = wrap((long long)r.y + shift.y, kScreenHeight);
    const int w0 = std::min(r.w, kScreenWidth - lx), h0 = std::min(r.h, kScreenHeight - ly);
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        const int x = i == 0 ? r.x : r.x + w0, w = i == 0 ? w0 : r.w - w0;
        const int ox = i == 0 ? lx - r.x : -(r.x + w0);
        if (w <= 0) continue;
        for (int j = 0; j < 2; ++j) {
            const int y = j == 0 ? r.y : r.y + h0, h = j == 0 ? h0 : r.h - h0;
            const int oy = j == 0 ? ly - r.y : -(r.y + h0);
            if (h <= 0) continue;
            out[n++] = {{x, y, w, h}, {ox, oy}};
        }
    }
    return n;
}

void SdlRenderDevice::FinishLayered(std::size_t worldEnd) {
    // The frame is the world's layer with the interface drawn over it. The layer is brought up
    // to date first, in the frame's own pixels (the layer's pieces are only where they are
    // kept): the world's calls are compared with those the layer holds, moved by the pan since,
    // and drawn again where they differ and where the view has come to pixels it does not hold.
    // Then the frame is composed again where the world or the interface changed: the layer's
    // pixels copied there, and the interface's calls drawn over them. A world that changed as a
    // whole is drawn straight into the frame instead (see below).
    const SDL_Point shift = worldShift_;
    const SDL_Rect screen{0, 0, kScreenWidth, kScreenHeight};
    // The rows the screen-wide opaque pictures of the interface (the item bar) leave to the world.
    FindHidden(pending_, hidden_, openRows_);
    const std::pair<int, int> band = openRows_[worldEnd - 1];
    const SDL_Rect world{0, band.first, kScreenWidth, std::max(0, band.second - band.first)};
    std::vector<DrawCall> ui(std::make_move_iterator(pending_.begin() + std::ptrdiff_t(worldEnd)),
                             std::make_move_iterator(pending_.end()));
    std::vector<std::uint8_t> uiHidden(hidden_.begin() + std::ptrdiff_t(worldEnd), hidden_.end());
    std::vector<std::pair<int, int>> uiRows(openRows_.begin() + std::ptrdiff_t(worldEnd), openRows_.end());
    pending_.resize(worldEnd);
    // What the world's own opaque pictures cover; the interface's do not count, since the layer
    // must hold what shows once they are gone.
    FindHidden(pending_, hidden_, openRows_);
    for (auto& rows : openRows_) {
        rows.first = std::max(rows.first, band.first);
        rows.second = std::max(rows.first, std::min(rows.second, band.second));
    }

    // The layer's regions to draw again, in frame pixels, and whether the world changed as a
    // whole (a zoom, a jump, another background) or what the layer last saw is not known (its
    // first frame, or one forgotten).
    const bool sawBefore = layerShownKnown_;
    bool changedWhole = !sawBefore || pendingClear_.r != layerClear_.r || pendingClear_.g != layerClear_.g ||
                        pendingClear_.b != layerClear_.b;
    bool layerWhole = false;  // the layer drawn again in full
    std::vector<SDL_Rect> layerRegions;
    if (!changedWhole) {
        // What it holds, placed in this frame.
        const SDL_Point d{layerShift_.x - shift.x, layerShift_.y - shift.y};
        std::vector<DrawCall> before = std::move(layerShown_);
        std::vector<std::pair<int, int>> beforeRows = std::move(layerShownRows_);
        for (std::size_t i = 0; (d.x != 0 || d.y != 0) && i < before.size(); ++i) {
            DrawCall& c = before[i];
            c.dest.x += float(d.x), c.dest.y += float(d.y);
            c.textDest.x += d.x, c.textDest.y += d.y;
            SDL_Rect b{c.bounds.x + d.x, c.bounds.y + d.y, c.bounds.w, c.bounds.h};
            if (!SDL_IntersectRect(&b, &screen, &c.bounds)) c.bounds = {0, 0, 0, 0};
            c.hash = HashOf(c);
            beforeRows[i] = {beforeRows[i].first + d.y, beforeRows[i].second + d.y};
        }
        const SDL_Rect heldBefore{layerArea_.x + d.x, layerArea_.y + d.y, layerArea_.w, layerArea_.h};
        SDL_Rect held{0, 0, 0, 0};
        if (!layerKnown_ || !SDL_IntersectRect(&heldBefore, &world, &held)) held = {0, 0, 0, 0};
        // What has come into view: the world's rows less those held, in up to four strips. A
        // call that was not in view before and lies inside one of them changes nothing else.
        std::vector<SDL_Rect> strips;
        if (held.w > 0) {
            const int hx1 = held.x + held.w, hy1 = held.y + held.h, wy1 = world.y + world.h;
            for (const SDL_Rect& r : {SDL_Rect{0, world.y, kScreenWidth, held.y - world.y},
                                      SDL_Rect{0, hy1, kScreenWidth, wy1 - hy1}, SDL_Rect{0, held.y, held.x, held.h},
                                      SDL_Rect{hx1, held.y, kScreenWidth - hx1, held.h}})
                if (r.w > 0 && r.h > 0) strips.push_back(r);
        }
        std::vector<SDL_Rect> changed;
        if (layerKnown_ && held.w == 0) changedWhole = true;  // the view jumped off all the layer holds
        else changed = ChangedRegions(before, beforeRows, pending_, openRows_, changedWhole, strips);
        if (!changedWhole) {
            SDL_Rect box{0, 0, 0, 0};
            auto add = [&](const SDL_Rect& r) {
                SDL_Rect in;
                if (!SDL_IntersectRect(&r, &world, &in)) return;
                box = layerRegions.empty() ? in : Union(box, in);
                layerRegions.push_back(in);
            };
            for (const SDL_Rect& r : changed) add(r);
            if (!layerRegions.empty()) layerRegions = MergeRegions(std::move(layerRegions), box, changedWhole);
            // Changes that cost about as much as the whole view (a zoom moves every sprite a
            // little) are the world changed as a whole.
            const double wholeCost = kMaxBoxCost * double(RedrawCost(world, false));
            std::size_t cost = 0;
            for (const SDL_Rect& r : layerRegions) cost += RedrawCost(r, false);
            if (double(cost) > wholeCost) changedWhole = true;
            // The strips are drawn as they are: one joined with a change near a corner of the view
            // would join them all, and make the whole view.
            layerRegions.insert(layerRegions.end(), strips.begin(), strips.end());
            // Regions that overlap are drawn twice where they do: past what the whole view costs,
            // it is drawn once instead.
            for (const SDL_Rect& r : strips) cost += RedrawCost(r, false);
            if (double(cost) > wholeCost) layerWhole = true;
        }
        if (!layerKnown_) layerWhole = true;  // what it saw was drawn straight into the frame
    }
    // A world that changed as a whole is drawn straight into the frame, and the layer only
    // notes its calls: laid into the layer unbroken, it would give the same pixels and cost a
    // copy more. The next frame that does not change it all draws the layer whole; a frame drawn
    // whole because it was forgotten draws the layer, where it keeps its pixels' places.
    const bool straight = changedWhole && sawBefore && !keepPhase_;
    if (changedWhole || layerWhole) {
        layerWhole = true;
        layerRegions.assign(1, world);
        if (!keepPhase_) layerPhase_ = shift;
    }
    keepPhase_ = false;
    const SDL_Point torus{shift.x - layerPhase_.x, shift.y - layerPhase_.y};
    if (!layerRegions.empty() && world.h > 0) {
        BatchOrder(&layerRegions);
        SDL_Texture* frame = SDL_GetRenderTarget(renderer_);
        if (!straight) SDL_SetRenderTarget(renderer_, layer_);
        LayerPiece pieces[4];
        for (const SDL_Rect& r : layerRegions) {
            if (r.w <= 0 || r.h <= 0) continue;
            const bool opaque = PaintedOpaque(r);
            for (int p = 0, n = LayerPieces(r, torus, pieces); p < n; ++p) {
                const SDL_Rect& f = pieces[p].frame;
                const SDL_Point o = pieces[p].offset;
                const SDL_Rect clip{f.x + o.x, f.y + o.y, f.w, f.h};
                SDL_RenderSetClipRect(renderer_, &clip);
                if (!opaque) FillWithClear(clip);
                DrawCallsIn(f, o);
            }
            if (!straight) layerRepaintedPixels_ += Area(r);
        }
        SDL_RenderSetClipRect(renderer_, nullptr);
        if (!straight) SDL_SetRenderTarget(renderer_, frame);
    }
    const bool moved = straight || !layerKnown_ || shift.x != layerShift_.x || shift.y != layerShift_.y;
    layerShown_ = std::move(pending_);
    layerShownRows_ = std::move(openRows_);
    layerShift_ = shift;
    layerArea_ = world;
    layerClear_ = pendingClear_;
    layerShownKnown_ = true;
    layerKnown_ = !straight;

    // The frame's regions: where the interface changed, and where the world did (all of it when
    // it moved).
    pending_ = std::move(ui);
    hidden_ = std::move(uiHidden);
    openRows_ = std::move(uiRows);
    bool whole = !shownKnown_ || !shownLayered_ || pendingClear_.r != shownClear_.r ||
                 pendingClear_.g != shownClear_.g || pendingClear_.b != shownClear_.b;
    std::vector<SDL_Rect> regions;
    if (!whole) {
        std::vector<std::size_t> over;
        regions = ChangedRegions(shown_, shownOpenRows_, pending_, openRows_, whole, {}, moved || !layerRegions.empty() ? nullptr : &over);
        if (!over.empty()) {
            // The world as it was, and interface calls only added on top (a panel and its mask).
            DrawOver(over);
            if (FrameLog::On() && repaintedPixels_ > 0)
                FrameLog::Event("redraw", std::to_string(over.size()) + " calls drawn over, " + std::to_string(repaintedPixels_) + " pixels");
            KeepShown(true);
            return;
        }
        if (!whole) {
            std::vector<SDL_Rect> all = std::move(regions);
            if (moved) all.push_back(world);
            else all.insert(all.end(), layerRegions.begin(), layerRegions.end());
            all.erase(std::remove_if(all.begin(), all.end(), [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }),
                      all.end());
            regions.clear();
            if (!all.empty()) {
                SDL_Rect box = all[0];
                for (const SDL_Rect& r : all) box = Union(box, r);
                regions = MergeRegions(std::move(all), box, whole);
            }
        }
    }
    if (whole) regions.assign(1, screen);
    BatchOrder(&regions);
    LayerPiece pieces[4];
    for (const SDL_Rect& r : regions) {
        SDL_RenderSetClipRect(renderer_, &r);
        SDL_Rect fromLayer;
        const bool hasWorld = SDL_IntersectRect(&r, &world, &fromLayer);
        // The rows above and below the world's are filled, unless the interface paints them.
        const int y0 = hasWorld ? fromLayer.y : r.y + r.h, y1 = hasWorld ? fromLayer.y + fromLayer.h : r.y + r.h;
        for (const SDL_Rect& rest : {SDL_Rect{r.x, r.y, r.w, y0 - r.y}, SDL_Rect{r.x, y1, r.w, r.y + r.h - y1}}) {
            if (rest.h > 0 && !PaintedOpaque(rest)) FillWithClear(rest);
        }
        for (int p = 0, n = hasWorld && !straight ? LayerPieces(fromLayer, torus, pieces) : 0; p < n; ++p) {
            const SDL_Rect& f = pieces[p].frame;
            const SDL_Rect src{f.x + pieces[p].offset.x, f.y + pieces[p].offset.y, f.w, f.h};
            SDL_RenderCopy(renderer_, layer_, &src, &f);
        }
        DrawCallsIn(r, {0, 0});
        repaintedPixels_ += Area(r);
    }
    if (!regions.empty()) SDL_RenderSetClipRect(renderer_, nullptr);
    if (FrameLog::On() && repaintedPixels_ > 0)
        FrameLog::Event("redraw", RedrawText(whole, regions.size()) + "; world " + std::to_string(layerRepaintedPixels_) + " pixels");
    KeepShown(true);
}

void SdlRenderDevice::BatchOrder(const std::vector<SDL_Rect>* regions) {
    // The calls to draw: those not hidden (and touching one of the regions, if given).
    order_.clear();
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        if (hidden_[k]) continue;
        bool touches = !regions;
        for (std::size_t i = 0; regions && i < regions->size() && !touches; ++i) touches = Overlap(pending_[k].bounds, (*regions)[i]);
        if (touches) order_.push_back(k);
    }
    const std::size_t n = order_.size();
    if (!gpu_ || n < 3 || n > kMaxBatchedCalls) return;
    // What must be the same for two calls to be drawn as one batch: the texture with its tint
    // (and so its blending), or a fill's colour, and the rows they are clipped to. (Keys alike
    // by chance only make a batch fewer.)
    batchKeys_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const DrawCall& c = pending_[order_[i]];
        std::uint64_t h = std::uint64_t(c.kind) + 1;
        if (c.kind == DrawCall::Kind::Text) {
            HashIn(h, std::hash<std::string>()(c.text));
            HashIn(h, (std::uint64_t(c.textSize) << 32) ^ (std::uint64_t(c.textWrap) << 8) ^ std::uint64_t(c.textAlign));
        } else if (c.kind == DrawCall::Kind::Picture) {
            HashIn(h, (std::uint64_t(c.id) << 32) | c.generation);
        }
        HashIn(h, (std::uint64_t(c.r) << 24) | (std::uint64_t(c.g) << 16) | (std::uint64_t(c.b) << 8) | c.a);
        const std::pair<int, int>& rows = openRows_[order_[i]];
        HashIn(h, (std::uint64_t(std::uint32_t(rows.first)) << 32) | std::uint32_t(rows.second));
        batchKeys_[i] = h;
    }
    // Each call waits for the earlier calls whose pixels may overlap its own.
    pairs_.clear();
    waitsFor_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (Overlap(pending_[order_[j]].bounds, pending_[order_[i]].bounds)) {
                pairs_.push_back({std::uint32_t(j), std::uint32_t(i)});
                ++waitsFor_[i];
            }
    edgeStart_.assign(n + 1, 0);
    for (const auto& e : pairs_) ++edgeStart_[e.first + 1];
    for (std::size_t i = 0; i < n; ++i) edgeStart_[i + 1] += edgeStart_[i];
    edges_.resize(pairs_.size());
    edgeAt_.assign(edgeStart_.begin(), edgeStart_.end() - 1);  // where each call's next edge goes
    for (const auto& e : pairs_) edges_[edgeAt_[e.first]++] = e.second;
    // Calls free to go, by position; the next is one with the last call's key if there is one,
    // else the earliest.
    std::set<std::size_t> ready;
    std::unordered_map<std::uint64_t, std::set<std::size_t>> readyByKey;
    for (std::size_t i = 0; i < n; ++i)
        if (waitsFor_[i] == 0) {
            ready.insert(i);
            readyByKey[batchKeys_[i]].insert(i);
        }
    std::vector<std::size_t> calls;
    calls.swap(order_);
    order_.reserve(n);
    std::uint64_t lastKey = 0;
    while (!ready.empty()) {
        std::size_t i = *ready.begin();
        if (!order_.empty())
            if (auto it = readyByKey.find(lastKey); it != readyByKey.end() && !it->second.empty()) i = *it->second.begin();
        ready.erase(i);
        readyByKey[batchKeys_[i]].erase(i);
        order_.push_back(calls[i]);
        lastKey = batchKeys_[i];
        for (std::uint32_t e = edgeStart_[i]; e < edgeStart_[i + 1]; ++e) {
            std::uint32_t next = edges_[e];
            if (--waitsFor_[next] == 0) {
                ready.insert(next);
                readyByKey[batchKeys_[next]].insert(next);
            }
        }
    }
}

SDL_Rect SdlRenderDevice::OpaquePixels(const DrawCall& c) const {
    if (c.kind != DrawCall::Kind::Picture || c.a != 255 || c.angle != 0) return {0, 0, 0, 0};
    auto it = textures_.find(c.id);
    if (it == textures_.end()) return {0, 0, 0, 0};
    const Texture& t = it->second.tex;
    if (!t.texture || t.generation != c.generation || t.rows <= 0 || t.opaqueBottom <= t.opaqueTop) return {0, 0, 0, 0};
    int top = t.opaqueTop, bottom = t.opaqueBottom;
    if (c.flip & SDL_FLIP_VERTICAL) top = t.rows - t.opaqueBottom, bottom = t.rows - t.opaqueTop;
    // A pixel is painted when its centre lies inside the rectangle, with the two rows of the
    // picture nearest its centre filtered together (past the picture's edge, the edge row):
    // both must be opaque. Every column of those rows is.
    double scale = double(c.dest.h) / double(t.rows);
    double x0 = c.dest.x, x1 = double(c.dest.x) + c.dest.w;
    double y0 = top == 0 ? c.dest.y : c.dest.y + (top + 0.5) * scale;
    double y1 = bottom == t.rows ? double(c.dest.y) + c.dest.h : c.dest.y + (bottom - 0.5) * scale;
    // Whole pixels with their centres inside, and one fewer wherever an edge is on the screen.
    auto first = [](double v, int limit) { return v <= 0 ? 0 : std::min(limit, int(std::ceil(v - 0.5 + 1e-3)) + 1); };
    auto last = [](double v, int limit) { return v >= limit ? limit : std::max(0, int(std::ceil(v - 0.5 - 1e-3)) - 1); };
    SDL_Rect r{first(x0, kScreenWidth), first(y0, kScreenHeight), 0, 0};
    r.w = last(x1, kScreenWidth) - r.x;
    r.h = last(y1, kScreenHeight) - r.y;
    if (r.w <= 0 || r.h <= 0 || Area(r) < kMinCoverPixels) return {0, 0, 0, 0};
    return r;
}

void SdlRenderDevice::FindHidden(const std::vector<DrawCall>& calls, std::vector<std::uint8_t>& hidden,
                                 std::vector<std::pair<int, int>>& rows) const {
    hidden.assign(calls.size(), 0);
    rows.assign(calls.size(), {0, kScreenHeight});
    // Walking back from the last call: the rows no screen-wide opaque band covers yet, and
    // other large opaque rectangles.
    int openTop = 0, openBottom = kScreenHeight;
    SDL_Rect covers[kMaxCovers];
    std::size_t coverCount = 0;
    for (std::size_t k = calls.size(); k-- > 0;) {
        const SDL_Rect& b = calls[k].bounds;
        bool h = openTop >= openBottom || b.y >= openBottom || b.y + b.h <= openTop;
        for (std::size_t i = 0; i < coverCount && !h; ++i) h = Inside(b, covers[i]);
        hidden[k] = h;
        rows[k] = {openTop, openBottom};
        if (h) continue;
        SDL_Rect o = OpaquePixels(calls[k]);
        if (o.w <= 0) continue;
        if (o.x == 0 && o.w == kScreenWidth && o.y <= openTop && o.y + o.h > openTop) {
            openTop = o.y + o.h;
        } else if (o.x == 0 && o.w == kScreenWidth && o.y + o.h >= openBottom && o.y < openBottom) {
            openBottom = o.y;
        } else if (coverCount < kMaxCovers) {
            covers[coverCount++] = o;
        } else {
            // Full: the new one replaces the smallest when it is larger.
            std::size_t small = 0;
            for (std::size_t i = 1; i < coverCount; ++i)
                if (Area(covers[i]) < Area(covers[small])) small = i;
            if (Area(o) > Area(covers[small])) covers[small] = o;
        }
    }
}

void SdlRenderDevice::InvalidateFrame() {
    shownKnown_ = false;
    layerKnown_ = false;
    layerShownKnown_ = false;
    keepPhase_ = layer_ != nullptr;
    shown_.clear();
    shownOpenRows_.clear();
}

bool SdlRenderDevice::SaveScreenshot(const std::string& file) {
    FinishFrame();
    int w = kScreenWidth, h = kScreenHeight;
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer_))
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    else
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot) {
        Log::Error("screenshot: out of memory");
        return false;
    }
    SDL_Rect all{0, 0, w, h};
    bool ok = SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0;
    if (ok) {
        // The frame is opaque whatever the target kept in its alpha channel.
        for (int row = 0; row < h; ++row) {
            auto* p = static_cast<Uint8*>(shot->pixels) + std::size_t(row) * std::size_t(shot->pitch);
            for (int col = 0; col < w; ++col) p[col * 4 + 3] = 255;
        }
        ok = IMG_SavePNG(shot, file.c_str()) == 0;
    }
    if (!ok) Log::Error("screenshot: cannot write \"" + file + "\": " + std::string(SDL_GetError()));
    SDL_FreeSurface(shot);
    return ok;
}

}  // namespace gq
