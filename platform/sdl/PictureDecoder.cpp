#include "PictureDecoder.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/QoiStrips.hpp"

namespace gq {
namespace {

std::uint32_t BigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Larger pictures than this are left to the plain path (SDL refuses surfaces past 2 GiB).
constexpr std::uint64_t kMaxPixels = 1u << 28;

// Where each of red, green, blue and alpha lies among the four bytes of a pixel, for formats
// of 8-bit channels; false for any other format.
bool ChannelBytes(Uint32 format, int bytes[4]) {
    int bpp = 0;
    Uint32 masks[4] = {};
    if (!SDL_PixelFormatEnumToMasks(format, &bpp, &masks[0], &masks[1], &masks[2], &masks[3]) || bpp != 32) return false;
    for (int c = 0; c < 4; ++c) {
        bytes[c] = -1;
        for (int b = 0; b < 4; ++b)
            if (masks[c] == Uint32(0xFF) << (8 * b)) bytes[c] = SDL_BYTEORDER == SDL_LIL_ENDIAN ? b : 3 - b;
        if (bytes[c] < 0) return false;
    }
    return true;
}

// `s` in `format`, its channels put in their new places in the same memory, so that the
// picture is never held twice (as a conversion to a new surface holds it); nullptr, with `s`
// untouched, where the formats are not both of four 8-bit channels.
SDL_Surface* ReorderChannels(SDL_Surface* s, Uint32 format) {
    int from[4], to[4];
    if (SDL_MUSTLOCK(s) || !ChannelBytes(s->format->format, from) || !ChannelBytes(format, to)) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormatFrom(s->pixels, s->w, s->h, 32, s->pitch, format);
    if (!out) return nullptr;
    // A pixel as four bytes in memory order, read as one word: byte b is bits 8b..8b+7.
    unsigned shiftFrom[4], shiftTo[4];
    for (int c = 0; c < 4; ++c) {
        shiftFrom[c] = unsigned(8 * from[c]);
        shiftTo[c] = unsigned(8 * to[c]);
    }
    // The usual case (the decoders' byte order to the software renderer's) swaps the first and
    // third bytes and keeps the others: one word operation a pixel, which the compiler can do
    // several pixels at a time.
    bool swapOuter = from[0] == to[2] && from[2] == to[0] && from[1] == to[1] && from[3] == to[3] &&
                     ((from[0] == 0 && from[2] == 2) || (from[0] == 2 && from[2] == 0));
    for (int y = 0; y < s->h; ++y) {
        Uint8* row = static_cast<Uint8*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
        if (swapOuter) {
            Uint32* px = reinterpret_cast<Uint32*>(row);  // rows of 32-bit pixels are 4-byte aligned
            for (int x = 0; x < s->w; ++x) {
                Uint32 v = SDL_SwapLE32(px[x]);
                px[x] = SDL_SwapLE32((v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
            }
            continue;
        }
        for (int x = 0; x < s->w; ++x) {
            Uint32 v;
            std::memcpy(&v, row + std::size_t(x) * 4, 4);
            v = SDL_SwapLE32(v);
            Uint32 out = 0;
            for (int c = 0; c < 4; ++c) out |= ((v >> shiftFrom[c]) & 0xFFu) << shiftTo[c];
            out = SDL_SwapLE32(out);
            std::memcpy(row + std::size_t(x) * 4, &out, 4);
        }
    }
    // The pixels change hands: the new surface frees them as the old one would have.
    out->flags = (out->flags & ~Uint32(SDL_PREALLOC)) | (s->flags & (SDL_PREALLOC | SDL_SIMD_ALIGNED));
    s->flags |= SDL_PREALLOC;
    SDL_FreeSurface(s);
    return out;
}

}  // namespace

namespace {

// Whether every pixel of a row of 32-bit pixels is opaque: eight pixels at a time, and the rest
// one by one, stopping at the first that is not.
bool RowOpaque(const Uint32* row, int width, Uint32 amask) {
    bool opaque = true;
    int x = 0;
    for (; x + 8 <= width && opaque; x += 8)
        opaque = (row[x] & row[x + 1] & row[x + 2] & row[x + 3] & row[x + 4] & row[x + 5] & row[x + 6] & row[x + 7] &
                  amask) == amask;
    for (; x < width && opaque; ++x) opaque = (row[x] & amask) == amask;
    return opaque;
}

// The longest run of rows marked opaque: [first, second), or [0, 0).
std::pair<int, int> LongestRun(const std::vector<std::uint8_t>& opaque) {
    int bestTop = 0, bestBottom = 0, runTop = -1;
    for (int y = 0; y < int(opaque.size()); ++y) {
        if (!opaque[std::size_t(y)]) {
            runTop = -1;
            continue;
        }
        if (runTop < 0) runTop = y;
        if (y + 1 - runTop > bestBottom - bestTop) bestTop = runTop, bestBottom = y + 1;
    }
    return {bestTop, bestBottom};
}

}  // namespace

// Each row is read until its first pixel that is not opaque, so a picture with see-through
// edges costs a read per row. On the worker that decoded it, which has the pixels at hand.
std::pair<int, int> OpaqueRows(SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    if (f->Amask == 0) {
        if (f->palette || SDL_HasColorKey(s)) return {0, 0};  // see-through colours may be among them
        return {0, s->h};
    }
    if (f->BytesPerPixel != 4 || SDL_LockSurface(s) != 0) return {0, 0};
    std::vector<std::uint8_t> opaque(std::size_t(s->h));
    for (int y = 0; y < s->h; ++y)
        opaque[std::size_t(y)] = RowOpaque(
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch), s->w,
            f->Amask);
    SDL_UnlockSurface(s);
    return LongestRun(opaque);
}

PictureHeader ReadPictureHeader(const std::string& file) {
    PictureHeader h;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return h;
    unsigned char b[26] = {};
    std::size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint32_t w = 0, ht = 0;
    if (n >= 24 && std::equal(kPng, kPng + 8, b) && BigEndian(b + 8) == 13 && std::equal(b + 12, b + 16, "IHDR")) {
        w = BigEndian(b + 16);
        ht = BigEndian(b + 20);
        h.kind = PictureHeader::Kind::Png;
    } else if (n >= 14 && std::equal(b, b + 4, "qoif") && (b[12] == 3 || b[12] == 4) && b[13] <= 1) {
        w = BigEndian(b + 4);
        ht = BigEndian(b + 8);
        h.kind = PictureHeader::Kind::Qoi;
    }
    if (w == 0 || ht == 0 || std::uint64_t(w) * ht > kMaxPixels) return {};
    h.width = int(w);
    h.height = int(ht);
    return h;
}

namespace {

// `s` in `format` where it has alpha and another format (SDL_PIXELFORMAT_UNKNOWN: as it is).
SDL_Surface* InFormat(SDL_Surface* s, Uint32 format) {
    if (s && format != SDL_PIXELFORMAT_UNKNOWN && s->format->format != format && SDL_ISPIXELFORMAT_ALPHA(s->format->format)) {
        if (SDL_Surface* reordered = ReorderChannels(s, format)) return reordered;
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, format, 0);
        if (converted) {  // otherwise kept as it is: the texture converts it
            SDL_FreeSurface(s);
            s = converted;
        }
    }
    return s;
}

bool ReadFile(const std::string& file, std::vector<std::uint8_t>& out) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff size = in.tellg();
    if (size <= 0) return false;
    out.resize(std::size_t(size));
    in.seekg(0);
    return bool(in.read(reinterpret_cast<char*>(out.data()), size));
}

// The QOI file in `data` decoded whole by SDL_image, which reads any QOI picture (a picture in
// strips too: its trailer comes after the end marker, where the reader stops).
SDL_Surface* DecodeQoiWhole(const std::vector<std::uint8_t>& data, Uint32 format) {
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    if (!rw) return nullptr;
    SDL_Surface* s = IMG_LoadQOI_RW(rw);
    SDL_RWclose(rw);
    return InFormat(s, format);
}

// A surface for a picture in strips, in `format` when its channels are four bytes of their own
// (otherwise in the byte order R, G, B, A, as SDL_image gives QOI pictures), with `order` set to
// where each channel goes. Its pixels are left as they are: the strips write every one.
SDL_Surface* StripSurface(const qoi::Strips& strips, Uint32 format, int order[4]) {
    if (format == SDL_PIXELFORMAT_UNKNOWN || !ChannelBytes(format, order)) {
        format = SDL_PIXELFORMAT_RGBA32;
        if (!ChannelBytes(format, order)) return nullptr;
    }
    const std::size_t pitch = std::size_t(strips.width) * 4;
    void* pixels = SDL_malloc(pitch * strips.height);
    if (!pixels) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, int(strips.width), int(strips.height), 32, int(pitch), format);
    if (!s) {
        SDL_free(pixels);
        return nullptr;
    }
    s->flags &= ~Uint32(SDL_PREALLOC);  // freed with the surface
    return s;
}

// Strip `i` into `s`, and whether each of its rows is opaque into `opaque` (when given).
bool DecodeStripInto(const std::vector<std::uint8_t>& data, const qoi::Strips& strips, std::size_t i, SDL_Surface* s,
                     const int order[4], std::vector<std::uint8_t>* opaque) {
    auto* pixels = static_cast<std::uint8_t*>(s->pixels);
    if (!qoi::DecodeStrip(data.data(), strips, i, pixels, std::size_t(s->pitch), order)) return false;
    if (!opaque) return true;
    const std::size_t first = i * std::size_t(strips.rowsPerStrip);
    const std::size_t end = std::min<std::size_t>(strips.height, first + strips.rowsPerStrip);
    for (std::size_t y = first; y < end; ++y)
        (*opaque)[y] = RowOpaque(reinterpret_cast<const Uint32*>(pixels + y * std::size_t(s->pitch)), s->w, s->format->Amask);
    return true;
}

SDL_Surface* DecodeQoi(const std::vector<std::uint8_t>& data, Uint32 format) {
    qoi::Strips strips = qoi::FindStrips(data.data(), data.size());
    int order[4];
    SDL_Surface* s = strips.Count() > 1 ? StripSurface(strips, format, order) : nullptr;
    if (!s) return DecodeQoiWhole(data, format);
    // One strip after another; the opaque rows are found by whoever asked for the picture.
    for (std::size_t i = 0; i < strips.Count(); ++i) {
        if (!DecodeStripInto(data, strips, i, s, order, nullptr)) {
            SDL_FreeSurface(s);
            return DecodeQoiWhole(data, format);
        }
    }
    return InFormat(s, format);  // a format of other channels than four bytes: converted
}

}  // namespace

SDL_Surface* DecodePicture(const std::string& file, PictureHeader::Kind kind, Uint32 format) {
    if (kind == PictureHeader::Kind::Qoi) {
        std::vector<std::uint8_t> data;
        return ReadFile(file, data) ? DecodeQoi(data, format) : nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) return nullptr;
    // Straight to the format's own loader: guessing the format would ask every loader in turn.
    SDL_Surface* s = kind == PictureHeader::Kind::Png ? IMG_LoadPNG_RW(rw) : IMG_Load_RW(rw, 0);
    SDL_RWclose(rw);
    return InFormat(s, format);
}

int DecodeWorkers() {
    int cores = SDL_GetCPUCount();
    return std::clamp(cores - 1, 0, 8);
}

std::vector<EarlyPicture> StartEarlyPictures(PictureDecoder& decoder, const std::vector<std::string>& files) {
    std::vector<EarlyPicture> early;
    for (const std::string& f : files) {
        PictureHeader h = ReadPictureHeader(f);
        if (h.kind == PictureHeader::Kind::None) continue;
        bool seen = std::any_of(early.begin(), early.end(), [&](const EarlyPicture& e) { return e.file == f; });
        if (seen) continue;
        early.push_back({std::uint32_t(early.size() + 1), f, h});
        decoder.Submit(early.back().id, f, h.kind);
    }
    return early;
}

struct PictureDecoder::Split {
    std::vector<std::uint8_t> data;  // the file
    qoi::Strips strips;
    SDL_Surface* surface = nullptr;  // the strips' pixels, until the result takes it
    int order[4] = {0, 1, 2, 3};
    std::vector<std::uint8_t> opaque;  // whether each row is opaque, as its strip finds
    std::chrono::steady_clock::time_point t0;
    // With the decoder's mutex held: strips not yet done, and whether one did not decode.
    std::size_t left = 0;
    bool failed = false;
    Split() = default;
    Split(const Split&) = delete;
    Split& operator=(const Split&) = delete;
    ~Split() {
        if (surface) SDL_FreeSurface(surface);
    }
};

PictureDecoder::PictureDecoder(int workers) : workers_(std::max(0, workers)) {}

PictureDecoder::~PictureDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (auto& [id, d] : finished_) SDL_FreeSurface(d.surface);
}

void PictureDecoder::Start() {
    started_ = true;
    // The PNG library is readied on this thread before any worker decodes with it.
    IMG_Init(IMG_INIT_PNG);
    for (int i = 0; i < workers_; ++i) {
        try {
            threads_.emplace_back([this] {
                Work();
                SDL_TLSCleanup();  // the error text SDL keeps for this thread
            });
        } catch (const std::system_error&) {
            break;  // no more threads: the ones there are (or the main thread) do the work
        }
    }
}

bool PictureDecoder::CanStart() const {
    // A strip finishes a picture already begun: the pixels waiting do not hold it back.
    return idle_ > 0 && !queue_.empty() && (queue_.front().split || finishedBytes_ < kMaxWaitingBytes) &&
           (mostAtOnce_ == 0 || running_.size() < mostAtOnce_);
}

void PictureDecoder::Submit(std::uint32_t id, const std::string& file, PictureHeader::Kind kind, bool wake) {
    if (!started_) Start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({id, file, kind, nullptr, 0});
        // Busy workers come back for it by themselves. Signalling costs the main thread little
        // only when a waiting worker can take the picture: a worker woken for nothing (all the
        // decodes allowed at once under way) can take the main thread's core from it.
        if (!CanStart()) return;
    }
    if (wake) wake_.notify_one();
}

void PictureDecoder::WakeForQueued() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!CanStart()) return;
    }
    wake_.notify_all();
}

void PictureDecoder::SetFormat(Uint32 format) {
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
}

PictureDecoder::Done PictureDecoder::Decode(const Job& job, Uint32 format) {
    auto t0 = std::chrono::steady_clock::now();
    SDL_Surface* s = DecodePicture(job.file, job.kind, format);
    std::pair<int, int> opaque = s ? OpaqueRows(s) : std::pair<int, int>{0, 0};
    return {job.id, s, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), opaque};
}

std::shared_ptr<PictureDecoder::Split> PictureDecoder::ReadQoi(const Job& job, Uint32 format, Done& whole) const {
    auto t0 = std::chrono::steady_clock::now();
    auto split = std::make_shared<Split>();
    split->t0 = t0;
    if (ReadFile(job.file, split->data)) {
        split->strips = qoi::FindStrips(split->data.data(), split->data.size());
        if (split->strips.Count() > 1) split->surface = StripSurface(split->strips, format, split->order);
        if (split->surface) {
            split->opaque.assign(split->strips.height, 0);
            return split;
        }
    }
    SDL_Surface* s = split->data.empty() ? nullptr : DecodeQoiWhole(split->data, format);
    std::pair<int, int> opaque = s ? OpaqueRows(s) : std::pair<int, int>{0, 0};
    whole = {job.id, s, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), opaque};
    return nullptr;
}

void PictureDecoder::QueueStrips(const Job& job, const std::shared_ptr<Split>& split) {
    split->left = split->strips.Count();
    for (std::size_t i = split->strips.Count(); i-- > 1;) queue_.push_front({job.id, job.file, job.kind, split, i});
}

void PictureDecoder::FinishStrip(std::unique_lock<std::mutex>& lock, std::uint32_t id, const std::shared_ptr<Split>& split,
                                 bool ok) {
    split->failed = split->failed || !ok;
    if (--split->left > 0) {
        running_.erase(std::find(running_.begin(), running_.end(), id));
        return;
    }
    // The last strip: the picture stays among those running until its result is in.
    const Uint32 format = format_;
    lock.unlock();
    Done d{id, nullptr, 0, {0, 0}};
    if (split->failed) {
        d.surface = DecodeQoiWhole(split->data, format);
        if (d.surface) d.opaque = OpaqueRows(d.surface);
    } else {
        d.surface = InFormat(std::exchange(split->surface, nullptr), format);
        d.opaque = LongestRun(split->opaque);
    }
    d.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - split->t0).count();
    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), id));
    finished_[id] = d;
    finishedBytes_ += Bytes(d);
    done_.notify_all();
}

std::size_t PictureDecoder::Bytes(const Done& d) {
    return d.surface ? std::size_t(d.surface->pitch) * std::size_t(d.surface->h) : 0;
}

void PictureDecoder::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || CanStart(); });
        --idle_;
        if (stopping_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_.push_back(job.id);
        mostRun_ = std::max(mostRun_, running_.size());
        Uint32 format = format_;
        lock.unlock();
        if (job.split) {
            bool ok = DecodeStripInto(job.split->data, job.split->strips, job.strip, job.split->surface, job.split->order,
                                      &job.split->opaque);
            lock.lock();
            FinishStrip(lock, job.id, job.split, ok);
            continue;
        }
        Done d;
        std::shared_ptr<Split> split;
        if (job.kind == PictureHeader::Kind::Qoi && workers_ > 1) split = ReadQoi(job, format, d);
        else d = Decode(job, format);
        if (split) {
            lock.lock();
            QueueStrips(job, split);
            bool more = CanStart();
            lock.unlock();
            if (more) wake_.notify_all();
            done_.notify_all();  // one waiting for this picture can decode strips of it too
            bool ok = DecodeStripInto(split->data, split->strips, 0, split->surface, split->order, &split->opaque);
            lock.lock();
            FinishStrip(lock, job.id, split, ok);
            continue;
        }
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), job.id));
        finished_[job.id] = d;
        finishedBytes_ += Bytes(finished_[job.id]);
        done_.notify_all();
    }
}

void PictureDecoder::SetMostAtOnce(int n) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t most = std::size_t(std::max(0, n));
        if (most == mostAtOnce_) return;
        bool raised = most == 0 || (mostAtOnce_ != 0 && most > mostAtOnce_);
        mostAtOnce_ = most;
        if (!raised || !CanStart()) return;
    }
    wake_.notify_all();
}

int PictureDecoder::MostRunSoFar() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(mostRun_);
}

PictureDecoder::Done PictureDecoder::Take(std::uint32_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto queuedJob = [&] { return std::find_if(queue_.begin(), queue_.end(), [id](const Job& j) { return j.id == id; }); };
    while (finished_.count(id) == 0) {
        auto queued = queuedJob();
        if (queued == queue_.end()) {
            if (std::find(running_.begin(), running_.end(), id) == running_.end()) return {id, nullptr, 0};
            done_.wait(lock, [&] { return finished_.count(id) > 0 || queuedJob() != queue_.end(); });
            continue;
        }
        // Nobody has started on it (or on this strip of it): waiting for a worker would be
        // slower than doing it here.
        Job job = std::move(*queued);
        queue_.erase(queued);
        if (!job.split) {
            Uint32 format = format_;
            lock.unlock();
            return Decode(job, format);
        }
        running_.push_back(id);
        lock.unlock();
        bool ok = DecodeStripInto(job.split->data, job.split->strips, job.strip, job.split->surface, job.split->order,
                                  &job.split->opaque);
        lock.lock();
        FinishStrip(lock, id, job.split, ok);
    }
    Done d = finished_[id];
    finished_.erase(id);
    finishedBytes_ -= Bytes(d);
    bool waiting = CanStart();  // held back by the bytes waiting
    lock.unlock();
    if (waiting) wake_.notify_all();
    return d;
}

std::vector<PictureDecoder::Done> PictureDecoder::TakeFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<Done> out;
    out.reserve(finished_.size());
    for (auto& [id, d] : finished_) out.push_back(d);
    finished_.clear();
    finishedBytes_ = 0;
    bool waiting = CanStart();
    lock.unlock();
    if (!out.empty() && waiting) wake_.notify_all();
    // In the order they were asked for, so textures are made in a stable order.
    std::sort(out.begin(), out.end(), [](const Done& a, const Done& b) { return a.id < b.id; });
    return out;
}

void PictureDecoder::PutBack(std::vector<Done> done) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Done& d : done) {
        finished_[d.id] = d;
        finishedBytes_ += Bytes(d);
    }
}

bool PictureDecoder::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty() || !running_.empty() || !finished_.empty();
}

}  // namespace gq
