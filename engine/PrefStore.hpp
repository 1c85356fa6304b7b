#pragma once
// The on-device preference store: everything the player has earned (locks, the stored level of
// each theme, the objects found so far, settings, magnifiers) as integers and strings by key.
// Each write is committed on its own, so killing the game at any moment keeps every write that
// returned (of AppendStringSoon's, every one that settled); writes that belong to one event go
// through WriteTogether and land all or none.
// Keys are plain case-sensitive text.
//
// The game is the store's only writer: a key read or written once is answered from memory
// afterwards (what it holds is what the file holds once the write returned), so a frame that
// reads a setting does not wait on the file's locks. Writes still go to the file at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace gq {

class PrefStore {
public:
    // Opens (creating if needed) the store at `file`. Never fails: a damaged file is logged and
    // moved aside (renamed to "<file>.broken-<unix time>", never deleted) and a fresh store starts
    // at the same path; when the file cannot be used at all, the store lives in memory only and
    // the log says so. A write-ahead log left by a killed session whose committed writes cannot
    // all be recovered is logged and copied (with the store as it stood) beside the file first.
    static std::unique_ptr<PrefStore> Open(const std::string& file);
    static std::unique_ptr<PrefStore> OpenInMemory();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    bool HasKey(const std::string& key) const;
    // A missing key, or a string stored under it, reads as defaultValue.
    int GetInt(const std::string& key, int defaultValue = 0) const;
    // A missing key, or an integer stored under it, reads as defaultValue.
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    // Both setters replace whatever the key held, of either type.
    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, const std::string& value);
    // Adds `suffix` to the end of the string under `key` in one write: the key's old string
    // followed by `suffix`, or `suffix` alone when the key is missing or holds an integer (as
    // SetString(key, GetString(key) + suffix) would leave it, without reading it first).
    void AppendString(const std::string& key, const std::string& suffix);
    // The same write, made later on the store's own thread: it returns at once, and reads see
    // it at once. StartWrites wakes the thread for the writes asked for so far, and Settle
    // returns once every one is in the file (making those the thread has not begun itself).
    // The frame loop starts them as its drawing begins and settles before it shows the frame,
    // so nothing a player has seen is still on its way (a kill before that loses only what a
    // frame never showed). Every other operation settles first. A write that fails is logged
    // when it settles, and the key is read from the file again. Where the store has no thread
    // of its own (in memory, inside WriteTogether, no threads), it is AppendString.
    void AppendStringSoon(const std::string& key, const std::string& suffix);
    void StartWrites() const;
    void Settle() const;
    void DeleteKey(const std::string& key);
    // Runs `writes` (setters and DeleteKey on this store) as one transaction: a kill, a power
    // loss or a failed write leaves either all of them in the store or none. Reads inside see
    // the writes made so far; a call inside another joins the outer one. False, with an error
    // line, when the writes were not kept.
    bool WriteTogether(const std::function<void()>& writes);
    // The file the store writes to; empty when it lives in memory only.
    const std::string& Path() const { return path_; }

private:
    enum class Outcome {
        Ok,
        Damaged,   // readable, but not a usable store: move it aside and start afresh
        Unusable,  // cannot be opened or written at all: leave it where it is
    };
    PrefStore() = default;
    Outcome Connect(const std::string& file, std::string& why);
    Outcome ConnectSteps(const std::string& file, std::string& why);
    void Close();
    // Copies of the write-ahead log into the store (a checkpoint, with the two disk flushes it
    // takes) are made on a thread of their own, over a connection of their own, once the log
    // has grown by a thousand pages: a find's write never waits on the disk for one. Where no
    // thread or second connection can be had, SQLite makes them inside a commit as usual.
    void StartCheckpoints();
    void StopCheckpoints();
    struct Checkpoints;
    // The thread that makes AppendStringSoon's writes.
    struct Writer;
    void StartWriter();
    void StopWriter();
    void ReportFailure(const char* action, const std::string& key) const;
    bool Run(sqlite3_stmt* stmt);  // a prepared statement without parameters, once

    // What the file holds under a key, as last read or written.
    struct Known {
        enum Kind : std::uint8_t { kMissing, kInt, kText, kOther } kind = kMissing;
        std::int64_t number = 0;
        std::string text;
    };
    // The key's value from memory, else read from the file (and kept); null when the read failed.
    const Known* Look(const std::string& key) const;
    void Remember(const std::string& key, Known value);

    sqlite3* db_ = nullptr;           // null only when even a memory database could not be made
    std::string path_;                // file of the store; empty in memory
    // Kept prepared for the life of the store: a find writes on the main thread, so each
    // operation is a bind, one step and a reset.
    sqlite3_stmt* getStmt_ = nullptr;
    sqlite3_stmt* setStmt_ = nullptr;
    sqlite3_stmt* appendStmt_ = nullptr;
    sqlite3_stmt* deleteStmt_ = nullptr;
    sqlite3_stmt* beginStmt_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    sqlite3_stmt* rollbackStmt_ = nullptr;
    mutable std::unordered_map<std::string, Known> known_;
    std::unique_ptr<Checkpoints> checkpoints_;
    std::unique_ptr<Writer> writer_;
    int togetherDepth_ = 0;           // WriteTogether calls under way
    mutable bool togetherFailed_ = false;  // a write inside the current WriteTogether failed
};

// The one store of the running game, set by the app at start (tests set their own). Asking for
// it before one is set aborts with a message.
PrefStore& Prefs();
void SetPrefs(PrefStore* store);  // not owned; null clears it
// StartWrites and Settle on the store of the running game, if one is set (the frame loop: as its
// drawing begins, and before it shows the frame).
void StartPrefsWrites();
void SettlePrefs();

}  // namespace gq
