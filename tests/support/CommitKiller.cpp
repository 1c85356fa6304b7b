/*
 * Puts a forwarding layer between SQLite and its default file system. Open pairs each file with
 * the real one behind it, and the file methods pass their calls on; Write also follows the log's
 * frames to count commits or refuse writes, and Sync counts flushes. The countdown and the failure
 * switch are process-wide, while the sync count belongs to each thread. Installation has to come
 * before a store is opened, because a file keeps the methods it was opened with.
 */
#include "tests/support/CommitKiller.hpp"

#include <signal.h>
#include <sqlite3.h>

#include <cstdint>

namespace gq::test {
namespace {

constexpr int kFrameHeaderBytes = 24;  // what SQLite writes first for each frame of its log

// SQLite allocates this as one block of szOsFile bytes, with room for the real file behind it, so
// neither part is allocated or freed here.
struct WatchedFile {
    sqlite3_file base;     // must come first: SQLite sees this
    sqlite3_file* real;    // the default file system's file, stored right after this struct
    bool log;              // the write-ahead log
    bool commitFrame;      // the last frame header written was a commit's
};

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;
// Commits still to come before the kill; 0 means disarmed, and the count stays there.
int gCountdown = 0;
bool gFailLog = false;
thread_local int tSyncs = 0;

// The cast holds because base is the first member, so a pointer to it is also a pointer to the
// whole WatchedFile.
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<WatchedFile*>(f)->real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    auto* w = reinterpret_cast<WatchedFile*>(f);
    // Returns before forwarding, so the log is left unchanged and neither the frame state nor the
    // countdown moves.
    if (w->log && gFailLog) return SQLITE_FULL;
    int rc = Real(f)->pMethods->xWrite(Real(f), buf, amount, offset);
    if (!w->log || rc != SQLITE_OK) return rc;
    // A frame arrives as two writes, its header and then its page. The header only sets the flag;
    // killing at that point would leave a commit frame without its page, which recovery would
    // discard.
    if (amount == kFrameHeaderBytes) {
        // Bytes 4..7 of a frame header: the database size after a commit, 0 for other frames.
        const auto* b = static_cast<const unsigned char*>(buf);
        w->commitFrame = (b[4] | b[5] | b[6] | b[7]) != 0;
    } else if (amount > kFrameHeaderBytes && w->commitFrame) {
        // Clearing the flag makes one commit count once. After KillAfterCommits(2), the first
        // commit page takes the countdown from 2 to 1 and the second from 1 to 0, which kills. The
        // log's own 32-byte header is also longer than 24 bytes, but it finds the flag clear and
        // is not counted.
        w->commitFrame = false;
        if (gCountdown > 0 && --gCountdown == 0) raise(SIGKILL);
    }
    return rc;
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
    // Counted before forwarding, so a sync that fails is included, as are syncs of files other
    // than the log.
    ++tSyncs;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), offset, p); }

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* w = reinterpret_cast<WatchedFile*>(file);
    // The real file starts right behind this struct, in the extra space that InstallCommitKiller
    // adds to szOsFile.
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->log = (flags & SQLITE_OPEN_WAL) != 0;
    w->commitFrame = false;
    int rc = gReal->xOpen(gReal, name, w->real, flags, outFlags);
    // SQLite calls xClose only on files whose methods are set.
    file->pMethods = w->real->pMethods ? &gMethods : nullptr;
    return rc;
}

}  // namespace

void InstallCommitKiller() {
    // On a second call the default would be this wrapper itself, and Open would then call itself
    // without end.
    if (gReal) return;
    gReal = sqlite3_vfs_find(nullptr);
    // Copying the whole structure keeps the default's other operations, such as delete and access,
    // along with the data they rely on. Just the name, the file size and xOpen differ.
    gVfs = *gReal;
    gVfs.zName = "gq-commit-killer";
    gVfs.szOsFile = int(sizeof(WatchedFile)) + gReal->szOsFile;
    gVfs.xOpen = Open;
    // Version 3 tells SQLite that the shared-memory methods, which a write-ahead log uses, and the
    // fetch methods are present.
    gMethods = sqlite3_io_methods{3,         Close,       Read,     Write,      Truncate,  Sync,
                                  FileSize,  Lock,        Unlock,   CheckReservedLock, FileControl, SectorSize,
                                  DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};
    sqlite3_vfs_register(&gVfs, 1);
}

void KillAfterCommits(int n) { gCountdown = n; }

void FailLogWrites(bool fail) { gFailLog = fail; }

int SyncsOnThisThread() { return tSyncs; }

}  // namespace gq::test
