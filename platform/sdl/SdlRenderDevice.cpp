#include "SdlRenderDevice.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/FrameLog.hpp"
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
        texturesByFile_[e.file] = {e.id, e.header.width, e.header.height};
        nextTextureId_ = std::max(nextTextureId_, e.id + 1);
    }
    // The software renderer keeps each texture as a surface in the format it is made in and
    // blits it to the frame; made from a surface already in its first format, a texture is a
    // plain copy (about three times quicker here than from the byte order the decoders give).
    // Other renderers take the decoders' order as it is.
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
        info.num_texture_formats > 0)
        decoder_->SetFormat(info.texture_formats[0]);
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
    for (CachedText& t : textLru_) SDL_DestroyTexture(t.tex.texture);
    for (auto& [id, p] : textures_)
        if (p.tex.texture) SDL_DestroyTexture(p.tex.texture);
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
    Upload(info.id, surface, 0, true);
    if (!textures_[info.id].tex.texture) {
        textures_.erase(info.id);
        return {};
    }
    texturesByFile_[file] = info;
    return info;
}

TextureInfo SdlRenderDevice::RequestTexture(const std::string& file) {
    // In a load, making textures of what is decoded keeps few pictures waiting in memory; in a
    // play frame it would cost that frame what the drawing spreads over several.
    if (loading_) UploadFinished();
    if (auto it = texturesByFile_.find(file); it != texturesByFile_.end()) {
        Picture& p = textures_[it->second.id];
        if (!p.tex.texture && !p.decoding && !p.failed) {  // released: read it again
            p.decoding = true;
            decoder_->Submit(it->second.id, p.file, p.kind);
        }
        return it->second;
    }
    PictureHeader h = ReadPictureHeader(file);
    if (h.kind == PictureHeader::Kind::None) return LoadTexture(file);
    TextureInfo info{nextTextureId_++, h.width, h.height};
    Picture& p = textures_[info.id];
    p.file = file;
    p.kind = h.kind;
    p.tex.width = h.width;
    p.tex.height = h.height;
    p.decoding = true;
    texturesByFile_[file] = info;
    decoder_->Submit(info.id, file, h.kind);
    return info;
}

void SdlRenderDevice::Upload(std::uint32_t id, SDL_Surface* surface, double decodeMs, bool waited) {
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
    auto t0 = std::chrono::steady_clock::now();
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    bool sizeAsSaid = surface->w == p.tex.width && surface->h == p.tex.height;
    SDL_FreeSurface(surface);
    if (texture && !sizeAsSaid) {
        // The header promised another size than the picture has: drawn at the promised size.
        Log::Error("picture \"" + p.file + "\" is not the size its header gives");
    }
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Sprites are drawn scaled by the camera, so they are filtered.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    p.tex.texture = texture;
    if (FrameLog::On()) {
        double uploadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        FrameLog::Event(waited ? "decode-main" : "decode", p.file, decodeMs + uploadMs);
    }
}

void SdlRenderDevice::UploadFinished(double budgetMs) {
    if (!decoder_->Busy()) return;
    auto t0 = std::chrono::steady_clock::now();
    std::vector<PictureDecoder::Done> done = decoder_->TakeFinished();
    for (std::size_t i = 0; i < done.size(); ++i) {
        double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (spent > budgetMs) {
            decoder_->PutBack(std::vector<PictureDecoder::Done>(done.begin() + std::ptrdiff_t(i), done.end()));
            return;
        }
        Upload(done[i].id, done[i].surface, done[i].ms, false);
    }
}

SDL_Texture* SdlRenderDevice::Ready(std::uint32_t id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return nullptr;
    Picture& p = it->second;
    if (p.tex.texture || p.failed) return p.tex.texture;
    if (!p.decoding) {
        // Released and drawn again before anyone asked for it: read it here and now.
        p.decoding = true;
        decoder_->Submit(id, p.file, p.kind);
    }
    PictureDecoder::Done d = decoder_->Take(id);
    Upload(id, d.surface, d.ms, true);
    return textures_[id].tex.texture;
}

void SdlRenderDevice::FinishTextures() {
    loading_ = false;
    UploadFinished();
    std::vector<std::uint32_t> waiting;
    for (auto& [id, p] : textures_)
        if (p.decoding) waiting.push_back(id);
    std::sort(waiting.begin(), waiting.end());
    for (std::uint32_t id : waiting) {
        PictureDecoder::Done d = decoder_->Take(id);
        Upload(id, d.surface, d.ms, false);
    }
}

void SdlRenderDevice::ReleaseTexture(std::uint32_t id) {
    auto it = textures_.find(id);
    if (it == textures_.end() || it->second.file.empty()) return;
    Picture& p = it->second;
    if (p.decoding) {
        // Let its decode finish and drop the result: the id must not see a stale one later.
        Ready(id);
    }
    if (p.tex.texture) SDL_DestroyTexture(p.tex.texture);
    p.tex.texture = nullptr;
}

std::size_t SdlRenderDevice::TextureBytes(std::uint32_t id) const {
    auto it = textures_.find(id);
    if (it == textures_.end()) return 0;
    const Picture& p = it->second;
    if (!p.tex.texture && !p.decoding) return 0;
    return std::size_t(p.tex.width) * std::size_t(p.tex.height) * 4;
}

void SdlRenderDevice::WarmUp() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    SDL_FillRect(s, nullptr, 0);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    SDL_SetTextureAlphaMod(t, 0);
    SDL_FRect d{0, 0, 2, 2};
    SDL_RenderCopyF(renderer_, t, nullptr, &d);
    SDL_RenderCopyExF(renderer_, t, nullptr, &d, 10, nullptr, SDL_FLIP_HORIZONTAL);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);  // as text is drawn
    SDL_Rect di{0, 0, 2, 2};
    SDL_RenderCopy(renderer_, t, nullptr, &di);
    FillRect({0, 0, 2, 2}, {0, 0, 0, 0});
    SDL_RenderFlush(renderer_);
    SDL_DestroyTexture(t);
}

void SdlRenderDevice::Clear(Color c) {
    // A frame's drawing begins: pictures decoded in the meantime become textures now, a few
    // milliseconds' worth a frame, so that a later scene load finds them ready.
    PrepareTextures();
    // The screen is opaque: there is nothing behind it to show through.
    SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
    SDL_RenderClear(renderer_);
}

void SdlRenderDevice::DrawTexture(const TextureInfo& tex, const Rect& dest, float degrees, Color tint, bool mirrorX,
                                  bool mirrorY) {
    SDL_Texture* t = Ready(tex.id);
    if (!t) return;
    SDL_SetTextureColorMod(t, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
    SDL_SetTextureAlphaMod(t, ToByte(tint.a));
    SDL_FRect d = ToSdl(dest);
    if (!Drawable(d) || !std::isfinite(degrees)) return;
    // The engine turns counter-clockwise with y up; SDL turns clockwise on screen. SDL mirrors
    // the texture inside the rectangle and then turns it, as a negative scale then a rotation do.
    int flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
    if (degrees == 0 && flip == 0)
        SDL_RenderCopyF(renderer_, t, nullptr, &d);
    else
        SDL_RenderCopyExF(renderer_, t, nullptr, &d, -double(degrees), nullptr, SDL_RendererFlip(flip));
}

void SdlRenderDevice::FillRect(const Rect& dest, Color c) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_FRect d = ToSdl(dest);
    if (!Drawable(d)) return;
    SDL_RenderFillRectF(renderer_, &d);
}

TTF_Font* SdlRenderDevice::Font(int pixelSize) {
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
    Texture tex{t, s->w, s->h};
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
    // Whole pixels keep glyphs crisp.
    SDL_Rect d{int(std::floor(x + 0.5f)), int(std::floor(y + 0.5f)), tex->width, tex->height};
    SDL_SetTextureColorMod(tex->texture, ToByte(c.r), ToByte(c.g), ToByte(c.b));
    SDL_SetTextureAlphaMod(tex->texture, ToByte(c.a));
    SDL_RenderCopy(renderer_, tex->texture, nullptr, &d);
}

bool SdlRenderDevice::SaveScreenshot(const std::string& file) {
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
