#pragma once
// Decodes picture files into SDL surfaces on worker threads, so that a scene's pictures decode
// side by side while the main thread builds the scene. Only file reading and decoding happen
// off the main thread; making textures of the surfaces stays on it (the renderer is not
// thread-safe). Without threads (a platform that has none) every decode runs where it is
// asked for.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gq {

class PictureDecoder;

// The picture formats told apart by their first bytes, with their size from the header.
struct PictureHeader {
    enum class Kind { None, Png, Qoi };
    Kind kind = Kind::None;
    int width = 0, height = 0;  // pixels
};
// Reads the header of `file`: Kind::None when it is neither a PNG nor a QOI picture of a
// sensible size (or cannot be read).
PictureHeader ReadPictureHeader(const std::string& file);
// Decodes a whole file on the calling thread (nullptr when it is no picture SDL_image reads),
// in `format` when that is not SDL_PIXELFORMAT_UNKNOWN (pictures with alpha only).
SDL_Surface* DecodePicture(const std::string& file, PictureHeader::Kind kind,
                           Uint32 format = SDL_PIXELFORMAT_UNKNOWN);

// Workers for decoding pictures: the cores beside the main thread's, at most eight.
int DecodeWorkers();

// The longest run of rows of `s` in which every pixel is opaque: [first, second), or [0, 0).
std::pair<int, int> OpaqueRows(SDL_Surface* s);

// A picture whose decoding began before there was a renderer (at start-up, beside the window
// being opened): its id among the renderer's textures, its file and header.
struct EarlyPicture {
    std::uint32_t id = 0;
    std::string file;
    PictureHeader header;
};
// Reads the headers of `files` and starts decoding those that are pictures, under ids 1, 2, ...
std::vector<EarlyPicture> StartEarlyPictures(PictureDecoder& decoder, const std::vector<std::string>& files);

class PictureDecoder {
public:
    struct Done {
        std::uint32_t id = 0;
        SDL_Surface* surface = nullptr;  // nullptr: the file did not decode
        double ms = 0;                   // decoding time
        std::pair<int, int> opaque{0, 0};  // its OpaqueRows, found beside the decode
    };

    explicit PictureDecoder(int workers);
    ~PictureDecoder();  // waits for the decodes under way; finished surfaces are freed
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Queues a decode. `wake` false leaves the workers asleep until WakeForQueued: a thread
    // woken costs the caller a system call, and now and then its core.
    void Submit(std::uint32_t id, const std::string& file, PictureHeader::Kind kind, bool wake = true);
    // Wakes workers for the decodes queued without waking them, in one call.
    void WakeForQueued();
    // Pictures with alpha decoded from now on come in `format` (SDL_PIXELFORMAT_UNKNOWN: as
    // the file gives them), so that making a texture of them is a copy instead of a conversion
    // on the main thread.
    void SetFormat(Uint32 format);
    // The result for `id`, waiting for it when it is being decoded, decoding it here when no
    // worker has taken it yet. `id` must have been submitted and not taken.
    Done Take(std::uint32_t id);
    // Every result that is ready now, without waiting.
    std::vector<Done> TakeFinished();
    // Results taken but not used after all, to be taken again later.
    void PutBack(std::vector<Done> done);
    bool Busy() const;
    // At most `n` workers decode at once from now on (0: all of them). Pictures asked for
    // between loads are wanted only later, and the frames meanwhile need the cores too (a
    // software driver draws on threads of its own).
    void SetMostAtOnce(int n);
    // The most decodes that have run at once (tests).
    int MostRunSoFar() const;

private:
    // Whether a waiting worker may start on the next queued picture (with mutex_ held).
    bool CanStart() const;
    // A picture stored in strips (see QoiStrips.hpp), decoded by as many workers as are free:
    // the worker that read it decodes the first strip and queues the others ahead of every
    // other picture. Shared by the jobs of its strips; the last one to finish posts the result.
    struct Split;
    struct Job {
        std::uint32_t id;
        std::string file;
        PictureHeader::Kind kind;
        std::shared_ptr<Split> split;  // a strip's job: the picture it belongs to
        std::size_t strip = 0;
    };
    void Work();
    void Start();
    // The job's picture decoded, timed, and its opaque rows found.
    static Done Decode(const Job& job, Uint32 format);
    // Reads a QOI job's file: a picture in strips comes back to be shared out, any other is
    // decoded into `whole` (as Decode does).
    std::shared_ptr<Split> ReadQoi(const Job& job, Uint32 format, Done& whole) const;
    // With mutex_ held: the strips after the first queued ahead of everything else.
    void QueueStrips(const Job& job, const std::shared_ptr<Split>& split);
    // With mutex_ held (released meanwhile): one of `split`'s strips is done; after the last,
    // the picture's result is posted.
    void FinishStrip(std::unique_lock<std::mutex>& lock, std::uint32_t id, const std::shared_ptr<Split>& split, bool ok);
    static std::size_t Bytes(const Done& d);

    int workers_;
    bool started_ = false;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // workers: a job or the stop
    int idle_ = 0;                  // workers waiting on wake_
    std::condition_variable done_;  // Take: a result
    std::deque<Job> queue_;
    Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
    std::unordered_map<std::uint32_t, Done> finished_;
    // Pixels decoded and not yet taken. Workers wait before a new picture while this many wait
    // (the main thread makes textures more slowly than the workers decode), so a scene's load
    // never holds all of its pictures twice over.
    std::size_t finishedBytes_ = 0;
    static constexpr std::size_t kMaxWaitingBytes = std::size_t(16) << 20;
    std::vector<std::uint32_t> running_;
    std::size_t mostAtOnce_ = 0;  // 0: no limit
    std::size_t mostRun_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace gq
