#include "PrefStore.hpp"

#include <sqlite3.h>

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Log.hpp"

namespace gq {
namespace {

// `value` has no declared type on purpose: a column without one keeps every value exactly as it
// was bound, so the text "42" stays text and GetInt on it gives the default. (A declared type such
// as ANY or NUMERIC would turn "42" into the integer 42.)
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value NOT NULL CHECK (typeof(value) IN ('integer', 'text'))"
    ") WITHOUT ROWID";

// Reset on leaving the operation, whatever way it leaves: the statement must not keep a read
// transaction open (it would hold back WAL checkpoints) nor point at a key string that is gone.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_STATIC is safe: the statement is reset before `text` can go away.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool IsDamage(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string Describe(sqlite3* db) {
    return std::string(sqlite3_errmsg(db)) + " (SQLite code " + std::to_string(sqlite3_extended_errcode(db)) + ")";
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A name for copies of a damaged store that no earlier copy has: "<file>.broken-<unix time>",
// with "-<n>" added when that is taken. Companion files of the copy add their own suffix.
std::string AsideName(const std::string& file) {
    std::string base = file + ".broken-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string aside = base;
    for (int n = 1; Exists(aside) || Exists(aside + "-wal"); ++n) aside = base + "-" + std::to_string(n);
    return aside;
}

// Moves the damaged store and its companion files to "<file>.broken-<unix time>" (plus "-wal" etc.),
// never over an earlier broken copy. The companions must go too: the write-ahead log may hold the
// last writes of the damaged store, and SQLite would drop a stale log when the fresh store starts
// at the same path. Named this way they stay with their file, so the copy can still be opened.
bool MoveAside(const std::string& file, std::string& aside, std::string& why) {
    aside = AsideName(file);
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        why = "cannot rename it: " + ec.message();
        return false;
    }
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        if (!Exists(file + companion)) continue;
        std::filesystem::rename(file + companion, aside + companion, ec);
        if (ec) {
            why = std::string("cannot rename its ") + companion + " file: " + ec.message();
            return false;
        }
    }
    return true;
}

// Copies the store and its write-ahead log, as they are, to "<aside>" and "<aside>-wal", so the
// pair can be opened later just as SQLite found it.
bool CopyAside(const std::string& file, std::string& aside, std::string& why) {
    aside = AsideName(file);
    std::error_code ec;
    if (Exists(file) && !std::filesystem::copy_file(file, aside, ec)) {
        why = "cannot copy the store: " + ec.message();
        return false;
    }
    if (!std::filesystem::copy_file(file + "-wal", aside + "-wal", ec)) {
        why = "cannot copy its log: " + ec.message();
        return false;
    }
    return true;
}

// ---- the write-ahead log a killed session leaves behind ----
//
// SQLite recovers such a log by reading its frames in order while each carries the header's
// salts and a matching running checksum, and keeps them up to the last commit; everything after
// the first frame that fails is dropped without a word. Most of what it drops is harmless: the
// frames of a transaction the kill interrupted (the frame being written when the kill came is
// left bad or cut short: its header may be there without its page, or only part of either), and
// frames of an older generation of the log that a restart after a checkpoint has not overwritten
// yet (other salts). Frames are written one after the other, so a frame of the log's own
// generation after a bad one is what no kill leaves, nor is a bad header: committed writes were
// lost to damage. (Damage to the very last frame looks like a kill and goes unnoticed.)
constexpr std::size_t kWalHeaderBytes = 32;
constexpr std::size_t kWalFrameHeaderBytes = 24;

std::uint32_t BigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// SQLite's running checksum over `bytes` (a multiple of 8), its words in the log's byte order.
void WalChecksum(const unsigned char* bytes, std::size_t size, bool bigEndianWords, std::uint32_t& s0,
                 std::uint32_t& s1) {
    auto word = [&](const unsigned char* p) {
        return bigEndianWords ? BigEndian32(p)
                              : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 |
                                    std::uint32_t(p[0]);
    };
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        s0 += word(bytes + i) + s1;
        s1 += word(bytes + i + 4) + s0;
    }
}

// Empty when the log at `walFile` (if any) loses nothing a kill would not; otherwise what is wrong.
std::string WalDamage(const std::string& walFile) {
    std::ifstream in(walFile, std::ios::binary);
    if (!in) return "";
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* data = reinterpret_cast<const unsigned char*>(content.data());
    const std::size_t size = content.size();
    if (size < kWalHeaderBytes) return "";  // SQLite writes its header whole: nothing was ever in it

    std::uint32_t magic = BigEndian32(data);
    std::uint32_t pageSize = BigEndian32(data + 8);
    bool bigEndianWords = magic == 0x377f0683;
    if ((magic != 0x377f0682 && magic != 0x377f0683) || BigEndian32(data + 4) != 3007000 || pageSize < 512 ||
        pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return "its header is not one of a write-ahead log";
    std::uint32_t s0 = 0, s1 = 0;
    WalChecksum(data, 24, bigEndianWords, s0, s1);
    if (s0 != BigEndian32(data + 24) || s1 != BigEndian32(data + 28)) return "its header does not match its checksum";

    const std::uint32_t salt1 = BigEndian32(data + 16), salt2 = BigEndian32(data + 20);
    const std::size_t frameBytes = kWalFrameHeaderBytes + pageSize;
    auto ofThisLog = [&](std::size_t at) {
        return at + 16 <= size && BigEndian32(data + at + 8) == salt1 && BigEndian32(data + at + 12) == salt2;
    };
    std::size_t at = kWalHeaderBytes;
    std::size_t good = 0;
    for (; at + frameBytes <= size; at += frameBytes, ++good) {
        if (!ofThisLog(at) || BigEndian32(data + at) == 0) break;
        WalChecksum(data + at, 8, bigEndianWords, s0, s1);
        WalChecksum(data + at + kWalFrameHeaderBytes, pageSize, bigEndianWords, s0, s1);
        if (s0 != BigEndian32(data + at + 16) || s1 != BigEndian32(data + at + 20)) break;
    }
    std::size_t later = 0;
    for (std::size_t next = at + frameBytes; next < size; next += frameBytes)
        if (ofThisLog(next)) ++later;
    if (later > 0)
        return "frame " + std::to_string(good + 1) + " cannot be used, and " + std::to_string(later) +
               " frame(s) written after it are lost with it";
    return "";
}

PrefStore* gCurrentStore = nullptr;

}  // namespace

// The checkpoint thread and its connection to the store's file.
struct PrefStore::Checkpoints {
    static constexpr int kPages = 1000;  // log pages that make a checkpoint due (SQLite's own default)
    sqlite3* db = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool due = false, stop = false;

    std::string failure;     // why the last checkpoint failed, for the game's thread to log
    bool reported = false;   // once: every later commit would ask again
    std::string unlogged;    // that failure, taken up by a commit off the game's thread
    std::thread::id owner = std::this_thread::get_id();  // the game's thread

    // After every commit on the store's connection (on the game's thread, or on the writer's
    // for AppendStringSoon), with the pages now in its log.
    static int AfterCommit(void* self, sqlite3*, const char*, int pages) {
        auto* c = static_cast<Checkpoints*>(self);
        std::string failed;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            if (pages >= kPages) {
                c->due = true;
                c->wake.notify_one();
            }
            if (!c->reported && !c->failure.empty()) {
                c->reported = true;
                failed.swap(c->failure);
            }
        }
        if (failed.empty()) return SQLITE_OK;
        // The log is the game's thread's alone: a commit of the writer's thread leaves the line
        // for the game's next Settle.
        if (std::this_thread::get_id() == c->owner) {
            Report(failed);
        } else {
            std::lock_guard<std::mutex> lock(c->mutex);
            c->unlogged = failed;
        }
        return SQLITE_OK;
    }

    static void Report(const std::string& failed) {
        Log::Error("preference store: its write-ahead log could not be copied into it (" + failed +
                   "); it keeps growing until the game restarts");
    }

    // On the game's thread: logs a failure a commit of the writer's thread found.
    void ReportUnlogged() {
        std::string failed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            failed.swap(unlogged);
        }
        if (!failed.empty()) Report(failed);
    }

    void Run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return due || stop; });
                if (stop) return;
                due = false;
            }
            // Passive: copies what no reader still needs and never waits on the game's writes.
            int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
                std::lock_guard<std::mutex> lock(mutex);
                if (failure.empty()) failure = Describe(db);
            }
        }
    }
};

// The thread that makes AppendStringSoon's writes, over the store's own connection: the game's
// thread leaves the connection alone while any of them is under way (it settles first).
struct PrefStore::Writer {
    struct Append {
        std::string key, suffix;
    };
    struct Failure {
        std::string key, why;
    };
    sqlite3* db = nullptr;
    sqlite3_stmt* append = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake, settled;
    std::vector<Append> queue;
    std::vector<Failure> failures;  // for the game's thread to log
    bool busy = false, stop = false;

    // Makes the writes of `batch`, taken from the queue by whoever set `busy`: in the order
    // they were asked for, each committed on its own. Batches never overlap, so the writes
    // land in the order they were asked for.
    void Make(std::vector<Append>& batch) {
        std::vector<Failure> failed;
        for (const Append& a : batch) {
            StatementUse use{append};
            bool ok = BindText(append, 1, a.key) && BindText(append, 2, a.suffix) && sqlite3_step(append) == SQLITE_DONE;
            if (!ok) failed.push_back({a.key, Describe(db)});
        }
        batch.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            busy = false;
            for (Failure& f : failed) failures.push_back(std::move(f));
        }
        settled.notify_all();
    }

    void Run() {
        std::vector<Append> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stop || (!queue.empty() && !busy); });
                if (queue.empty()) return;  // stopped, with every write made
                batch.swap(queue);
                busy = true;
            }
            Make(batch);
        }
    }

    // On the game's thread: returns once every write asked for is made, with the writes that
    // failed. Writes this thread has not begun yet are made here rather than waited for.
    std::vector<Failure> Settle() {
        std::vector<Append> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                settled.wait(lock, [this] { return !busy; });
                if (queue.empty()) return std::exchange(failures, {});
                batch.swap(queue);
                busy = true;
            }
            Make(batch);
        }
    }
};

PrefStore::~PrefStore() { Close(); }

void PrefStore::StartWriter() {
    if (!db_ || !appendStmt_ || path_.empty()) return;
    auto w = std::make_unique<Writer>();
    w->db = db_;
    w->append = appendStmt_;
    try {
        w->thread = std::thread([raw = w.get()] { raw->Run(); });
    } catch (const std::system_error&) {
        return;  // the writes are made where they are asked for
    }
    writer_ = std::move(w);
}

void PrefStore::StopWriter() {
    if (!writer_) return;
    Settle();  // every write made, and those that failed logged
    {
        std::lock_guard<std::mutex> lock(writer_->mutex);
        writer_->stop = true;
    }
    writer_->wake.notify_one();
    writer_->thread.join();
    writer_.reset();
}

void PrefStore::Settle() const {
    if (writer_) {
        for (const Writer::Failure& f : writer_->Settle()) {
            // What memory holds of the key is no longer what the file holds.
            known_.erase(f.key);
            Log::Error("preference store " + path_ + ": cannot write \"" + f.key + "\": " + f.why);
        }
    }
    if (checkpoints_) checkpoints_->ReportUnlogged();
}

void PrefStore::StartCheckpoints() {
    if (!db_ || path_.empty()) return;
    auto c = std::make_unique<Checkpoints>();
    // The connection must have read the file once to know it is in WAL mode.
    bool wal = false;
    if (sqlite3_open_v2(path_.c_str(), &c->db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* mode = nullptr;
        if (sqlite3_prepare_v2(c->db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
            sqlite3_step(mode) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(mode, 0);
            wal = text && std::string(reinterpret_cast<const char*>(text)) == "wal";
        }
        sqlite3_finalize(mode);
    }
    if (!wal) {
        sqlite3_close(c->db);
        return;  // SQLite's own checkpoints inside commits, as before
    }
    try {
        c->thread = std::thread([raw = c.get()] { raw->Run(); });
    } catch (const std::system_error&) {
        sqlite3_close(c->db);
        return;
    }
    // Replaces SQLite's automatic checkpoint on this connection.
    sqlite3_wal_hook(db_, &Checkpoints::AfterCommit, c.get());
    checkpoints_ = std::move(c);
}

void PrefStore::StopCheckpoints() {
    if (!checkpoints_) return;
    if (db_) sqlite3_wal_hook(db_, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(checkpoints_->mutex);
        checkpoints_->stop = true;
        checkpoints_->wake.notify_one();
    }
    checkpoints_->thread.join();
    // Closed first, so that the store's own connection is the file's last: closing that one
    // copies the rest of the log in and removes it.
    sqlite3_close(checkpoints_->db);
    checkpoints_.reset();
}

void PrefStore::Close() {
    StopWriter();
    StopCheckpoints();
    for (sqlite3_stmt** stmt : {&getStmt_, &setStmt_, &appendStmt_, &deleteStmt_, &beginStmt_, &commitStmt_, &rollbackStmt_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    known_.clear();
}

// Opens `file` (":memory:" for a memory store) and sets the connection up; on failure the
// connection is closed again and `why` says what went wrong.
PrefStore::Outcome PrefStore::Connect(const std::string& file, std::string& why) {
    Close();
    Outcome outcome = ConnectSteps(file, why);
    if (outcome != Outcome::Ok) Close();
    return outcome;
}

PrefStore::Outcome PrefStore::ConnectSteps(const std::string& file, std::string& why) {
    // SQLite would take an empty name for a private temporary database and lose it on close.
    if (file.empty()) {
        why = "no file name given";
        return Outcome::Unusable;
    }
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = db_ ? Describe(db_) : std::string(sqlite3_errstr(rc));
        return Outcome::Unusable;
    }
    sqlite3_extended_result_codes(db_, 1);
    // Until the file has passed the checks below, closing must not remove a write-ahead log
    // left by an earlier session: if the file is damaged, that log goes aside with it.
    int keepWal = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keepWal);
    // SQLite quietly opens a write-protected file read-only; every write would then fail.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        why = "the file is read-only";
        return Outcome::Unusable;
    }
    auto failed = [&](int code) {
        why = Describe(db_);
        return IsDamage(code) ? Outcome::Damaged : Outcome::Unusable;
    };
    // Opening succeeds on any file; only reading it shows whether it is a database. Everything
    // up to the switch to WAL leaves an existing file as it was, so a file found damaged here
    // is moved aside byte for byte.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    rc = sqlite3_step(check);
    std::string verdict;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return failed(rc);
    if (verdict != "ok") {
        // The report spans lines; the log wants one.
        for (char& c : verdict)
            if (c == '\n') c = ' ';
        why = "integrity check failed: " + verdict;
        return Outcome::Damaged;
    }
    // The longest the main thread may wait on a lock held by another connection to the file.
    sqlite3_busy_timeout(db_, 1000);
    // WAL with synchronous=NORMAL: a commit appends to the write-ahead log without an fsync, so
    // a find (written on the main thread) never stalls a frame on the disk, and a kill of the
    // process still keeps every committed write, because it is already in the file and only
    // the OS has yet to flush it. Only a power loss could drop the last few commits, and even
    // that cannot corrupt the store. FULL would add an fsync to every single write.
    rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(rc);

    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } statements[] = {
        {&getStmt_, "SELECT value FROM prefs WHERE key = ?1"},
        {&setStmt_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
        {&appendStmt_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                       "CASE WHEN typeof(value) = 'text' THEN value || excluded.value ELSE excluded.value END"},
        {&deleteStmt_, "DELETE FROM prefs WHERE key = ?1"},
        // IMMEDIATE takes the write lock at once, so no write inside can fail on a lock half-way.
        {&beginStmt_, "BEGIN IMMEDIATE"},
        {&commitStmt_, "COMMIT"},
        {&rollbackStmt_, "ROLLBACK"},
    };
    for (auto& s : statements) {
        rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
        if (rc != SQLITE_OK) {
            // A table "prefs" of some other shape: a database, but not one of ours.
            why = Describe(db_);
            return (rc & 0xff) == SQLITE_ERROR ? Outcome::Damaged : Outcome::Unusable;
        }
    }
    rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    keepWal = 0;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keepWal);
    return Outcome::Ok;
}

std::unique_ptr<PrefStore> PrefStore::Open(const std::string& file) {
    std::unique_ptr<PrefStore> store(new PrefStore());
    std::string why;
    // Before SQLite opens the store and silently recovers what it can of the log.
    if (!file.empty()) {
        if (std::string damage = WalDamage(file + "-wal"); !damage.empty()) {
            std::string aside, copyWhy;
            if (CopyAside(file, aside, copyWhy))
                Log::Error("preference store " + file + ": its write-ahead log is damaged (" + damage +
                           "); the writes after the damage cannot be recovered; kept a copy of the store and its log as " +
                           aside + " and " + aside + "-wal");
            else
                Log::Error("preference store " + file + ": its write-ahead log is damaged (" + damage +
                           "); the writes after the damage cannot be recovered, and no copy could be kept (" + copyWhy +
                           ")");
        }
    }
    Outcome outcome = store->Connect(file, why);
    if (outcome == Outcome::Ok) {
        store->path_ = file;
        store->StartCheckpoints();
        store->StartWriter();
        return store;
    }
    if (outcome == Outcome::Damaged) {
        std::string aside, moveWhy;
        if (!MoveAside(file, aside, moveWhy)) {
            Log::Error("preference store " + file + " is damaged (" + why + ") and could not be moved aside (" +
                       moveWhy + ")");
        } else {
            Log::Error("preference store " + file + " is damaged (" + why + "); moved it to " + aside +
                       " and started a fresh store");
            if (store->Connect(file, why) == Outcome::Ok) {
                store->path_ = file;
                store->StartCheckpoints();
                store->StartWriter();
                return store;
            }
            Log::Error("cannot start a fresh preference store at " + file + " (" + why + ")");
        }
    } else {
        Log::Error("cannot open preference store " + file + " (" + why + ")");
    }
    Log::Error("preferences are kept in memory only: progress of this session will not be saved");
    return OpenInMemory();
}

std::unique_ptr<PrefStore> PrefStore::OpenInMemory() {
    std::unique_ptr<PrefStore> store(new PrefStore());
    std::string why;
    if (store->Connect(":memory:", why) != Outcome::Ok) {
        // Only a machine out of memory gets here; the store then reads defaults and logs writes.
        Log::Error("cannot create an in-memory preference store (" + why + ")");
    }
    return store;
}

void PrefStore::ReportFailure(const char* action, const std::string& key) const {
    std::string where = path_.empty() ? std::string("in memory") : path_;
    std::string what = db_ ? Describe(db_) : std::string("no store");
    Log::Error(std::string("preference store ") + where + ": cannot " + action + " \"" + key + "\": " + what);
    // A write of a group that failed, or a read it was built on, spoils the whole group.
    if (togetherDepth_ > 0) togetherFailed_ = true;
}

bool PrefStore::Run(sqlite3_stmt* stmt) {
    if (!stmt) return false;
    StatementUse use{stmt};
    return sqlite3_step(stmt) == SQLITE_DONE;
}

bool PrefStore::WriteTogether(const std::function<void()>& writes) {
    if (togetherDepth_ > 0) {
        writes();
        return !togetherFailed_;
    }
    Settle();
    std::string where = path_.empty() ? std::string("in memory") : path_;
    if (!Run(beginStmt_)) {
        Log::Error("preference store " + where + ": cannot start writes that belong together (" +
                   (db_ ? Describe(db_) : std::string("no store")) + "); none of them was made");
        return false;
    }
    togetherDepth_ = 1;
    togetherFailed_ = false;
    writes();
    togetherDepth_ = 0;
    if (!togetherFailed_ && Run(commitStmt_)) return true;
    std::string what = togetherFailed_ ? std::string("a write among them failed") : Describe(db_);
    if (!sqlite3_get_autocommit(db_)) Run(rollbackStmt_);
    // What memory holds of the group's writes is no longer what the file holds.
    known_.clear();
    Log::Error("preference store " + where + ": writes that belong together were not kept (" + what +
               "); none of them was made");
    return false;
}

const PrefStore::Known* PrefStore::Look(const std::string& key) const {
    if (auto it = known_.find(key); it != known_.end()) return &it->second;
    if (!getStmt_) return nullptr;
    Settle();
    if (auto it = known_.find(key); it != known_.end()) return &it->second;
    StatementUse use{getStmt_};
    int rc = BindText(getStmt_, 1, key) ? sqlite3_step(getStmt_) : SQLITE_MISUSE;
    Known value;
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(getStmt_, 0)) {
            case SQLITE_INTEGER:
                value.kind = Known::kInt;
                value.number = sqlite3_column_int64(getStmt_, 0);
                break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(getStmt_, 0);
                if (!text) {  // out of memory while converting
                    ReportFailure("read", key);
                    return nullptr;
                }
                value.kind = Known::kText;
                value.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(getStmt_, 0)));
                break;
            }
            default:  // a file edited by hand: the key is there, but neither an integer nor a text
                value.kind = Known::kOther;
        }
    } else if (rc != SQLITE_DONE) {
        ReportFailure("read", key);
        return nullptr;
    }
    return &known_.insert_or_assign(key, std::move(value)).first->second;
}

void PrefStore::Remember(const std::string& key, Known value) { known_.insert_or_assign(key, std::move(value)); }

bool PrefStore::HasKey(const std::string& key) const {
    const Known* k = Look(key);
    return k && k->kind != Known::kMissing;
}

int PrefStore::GetInt(const std::string& key, int defaultValue) const {
    const Known* k = Look(key);
    if (!k || k->kind != Known::kInt) return defaultValue;
    // Only the game writes here, always 32-bit; a wider value means the file was edited.
    return k->number >= INT_MIN && k->number <= INT_MAX ? static_cast<int>(k->number) : defaultValue;
}

std::string PrefStore::GetString(const std::string& key, const std::string& defaultValue) const {
    const Known* k = Look(key);
    return k && k->kind == Known::kText ? k->text : defaultValue;
}

// A failed write leaves the key as the file has it, which memory may no longer know.
void PrefStore::SetInt(const std::string& key, int value) {
    Settle();
    if (!setStmt_) return ReportFailure("write", key);
    StatementUse use{setStmt_};
    bool bound = BindText(setStmt_, 1, key) && sqlite3_bind_int64(setStmt_, 2, value) == SQLITE_OK;
    if (bound && sqlite3_step(setStmt_) == SQLITE_DONE) return Remember(key, {Known::kInt, value, {}});
    known_.erase(key);
    ReportFailure("write", key);
}

void PrefStore::SetString(const std::string& key, const std::string& value) {
    Settle();
    if (!setStmt_) return ReportFailure("write", key);
    StatementUse use{setStmt_};
    bool bound = BindText(setStmt_, 1, key) && BindText(setStmt_, 2, value);
    if (bound && sqlite3_step(setStmt_) == SQLITE_DONE) return Remember(key, {Known::kText, 0, value});
    known_.erase(key);
    ReportFailure("write", key);
}

void PrefStore::AppendString(const std::string& key, const std::string& suffix) {
    Settle();
    if (!appendStmt_) return ReportFailure("write", key);
    StatementUse use{appendStmt_};
    bool bound = BindText(appendStmt_, 1, key) && BindText(appendStmt_, 2, suffix);
    if (bound && sqlite3_step(appendStmt_) == SQLITE_DONE) {
        auto it = known_.find(key);
        if (it == known_.end()) return;  // not known before: read when asked for
        if (it->second.kind == Known::kText) it->second.text += suffix;
        else it->second = {Known::kText, 0, suffix};
        return;
    }
    known_.erase(key);
    ReportFailure("write", key);
}

void PrefStore::AppendStringSoon(const std::string& key, const std::string& suffix) {
    if (!writer_ || togetherDepth_ > 0) return AppendString(key, suffix);
    // Memory holds what the file will once the write is made, as AppendString leaves it.
    if (auto it = known_.find(key); it != known_.end()) {
        if (it->second.kind == Known::kText) it->second.text += suffix;
        else it->second = {Known::kText, 0, suffix};
    }
    // Not woken here: a wake costs the frame some microseconds, and the write can wait for the
    // drawing, which it runs beside.
    std::lock_guard<std::mutex> lock(writer_->mutex);
    writer_->queue.push_back({key, suffix});
}

void PrefStore::StartWrites() const {
    if (!writer_) return;
    {
        std::lock_guard<std::mutex> lock(writer_->mutex);
        if (writer_->queue.empty() || writer_->busy) return;
    }
    writer_->wake.notify_one();
}

void PrefStore::DeleteKey(const std::string& key) {
    Settle();
    if (!deleteStmt_) return ReportFailure("delete", key);
    StatementUse use{deleteStmt_};
    if (BindText(deleteStmt_, 1, key) && sqlite3_step(deleteStmt_) == SQLITE_DONE) return Remember(key, {});
    known_.erase(key);
    ReportFailure("delete", key);
}

PrefStore& Prefs() {
    if (!gCurrentStore) {
        // A programming error (the app sets the store before any scene starts): stop here
        // rather than write progress into nowhere. Straight to stderr as well, since the log's
        // console output may be switched off.
        Log::Error("Prefs() called before SetPrefs(): no preference store is set");
        std::fputs("fatal: Prefs() called before SetPrefs(): no preference store is set\n", stderr);
        std::abort();
    }
    return *gCurrentStore;
}

void SetPrefs(PrefStore* store) { gCurrentStore = store; }

void StartPrefsWrites() {
    if (gCurrentStore) gCurrentStore->StartWrites();
}

void SettlePrefs() {
    if (gCurrentStore) gCurrentStore->Settle();
}

}  // namespace gq
