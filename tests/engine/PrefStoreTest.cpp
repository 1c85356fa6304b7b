#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "tests/support/CommitKiller.hpp"

namespace gq {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<LogLine> Errors(const LogCapture& log) {
    std::vector<LogLine> errors;
    for (const LogLine& line : log.Lines())
        if (line.error) errors.push_back(line);
    return errors;
}

bool HasErrorWith(const LogCapture& log, const std::string& part) {
    for (const LogLine& line : Errors(log))
        if (line.text.find(part) != std::string::npos) return true;
    return false;
}

// Files of the folder whose names hold ".broken-": the copies of damaged stores.
std::vector<std::string> BrokenCopies(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename().string().find(".broken-") != std::string::npos) found.push_back(entry.path().string());
    return found;
}

// Every test gets its own empty folder, removed afterwards.
class PrefStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gq-prefstore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "mkdtemp: " << errno;
        dir_ = pattern;
        file_ = dir_ + "/prefs.db";
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
    std::string file_;
};

constexpr int kNoInt = -7;                 // default passed to GetInt, so a default read shows
const std::string kNoString = "<absent>";  // default passed to GetString

struct Case {
    const char* name;
    std::function<void(PrefStore&)> write;
    std::string key;  // read back after the writes
    bool has;
    int intValue;
    std::string stringValue;
};

const std::string kTricky = "naïve 💎 'single' \"double\", x'); DROP TABLE prefs; --";

const std::vector<Case> kCases = {
    {"missing key", [](PrefStore&) {}, "hunts", false, kNoInt, kNoString},
    {"int", [](PrefStore& s) { s.SetInt("hunts", 3); }, "hunts", true, 3, kNoString},
    {"smallest int", [](PrefStore& s) { s.SetInt("a", INT_MIN); }, "a", true, INT_MIN, kNoString},
    {"largest int", [](PrefStore& s) { s.SetInt("a", INT_MAX); }, "a", true, INT_MAX, kNoString},
    {"string", [](PrefStore& s) { s.SetString("3-1", "item_4,item_9,"); }, "3-1", true, kNoInt, "item_4,item_9,"},
    {"digits stay a string", [](PrefStore& s) { s.SetString("0levels", "42"); }, "0levels", true, kNoInt, "42"},
    {"empty string is a value", [](PrefStore& s) { s.SetString("0-0", ""); }, "0-0", true, kNoInt, ""},
    {"UTF-8, quotes and SQL in a value", [](PrefStore& s) { s.SetString("q", kTricky); }, "q", true, kNoInt, kTricky},
    {"SQL in a key", [](PrefStore& s) { s.SetInt(kTricky, 9); }, kTricky, true, 9, kNoString},
    {"long value", [](PrefStore& s) { s.SetString("r", std::string(100000, 'x')); }, "r", true, kNoInt,
     std::string(100000, 'x')},
    {"string replaced by int",
     [](PrefStore& s) {
         s.SetString("k", "a,");
         s.SetInt("k", 5);
     },
     "k", true, 5, kNoString},
    {"int replaced by string",
     [](PrefStore& s) {
         s.SetInt("k", 5);
         s.SetString("k", "a,");
     },
     "k", true, kNoInt, "a,"},
    {"int overwritten",
     [](PrefStore& s) {
         s.SetInt("hunts", 3);
         s.SetInt("hunts", 2);
     },
     "hunts", true, 2, kNoString},
    {"deleted key",
     [](PrefStore& s) {
         s.SetString("2-0", "a,");
         s.DeleteKey("2-0");
     },
     "2-0", false, kNoInt, kNoString},
    {"deleting a missing key", [](PrefStore& s) { s.DeleteKey("2-0"); }, "2-0", false, kNoInt, kNoString},
    {"keys are case-sensitive", [](PrefStore& s) { s.SetInt("Hunts", 1); }, "hunts", false, kNoInt, kNoString},
    {"append to a missing key", [](PrefStore& s) { s.AppendString("0-1", "fox_2,"); }, "0-1", true, kNoInt, "fox_2,"},
    {"appends in order",
     [](PrefStore& s) {
         s.AppendString("0-1", "a,");
         s.AppendString("0-1", "b,");
         s.AppendString("0-1", kTricky);
     },
     "0-1", true, kNoInt, "a,b," + kTricky},
    {"append to an empty string",
     [](PrefStore& s) {
         s.SetString("0-1", "");
         s.AppendString("0-1", "a,");
     },
     "0-1", true, kNoInt, "a,"},
    {"append over an integer starts the string afresh",
     [](PrefStore& s) {
         s.SetInt("0-1", 7);
         s.AppendString("0-1", "a,");
     },
     "0-1", true, kNoInt, "a,"},
    {"append of nothing creates the key", [](PrefStore& s) { s.AppendString("0-1", ""); }, "0-1", true, kNoInt, ""},
    // Reads in between: what was read before a write does not stay.
    {"read while missing, then appended to",
     [](PrefStore& s) {
         s.HasKey("0-1");
         s.AppendString("0-1", "a,");
         s.GetString("0-1");
         s.AppendString("0-1", "b,");
     },
     "0-1", true, kNoInt, "a,b,"},
    {"read, then deleted",
     [](PrefStore& s) {
         s.SetInt("k", 1);
         s.GetInt("k");
         s.DeleteKey("k");
     },
     "k", false, kNoInt, kNoString},
    // Appends made on the store's thread: read at once, and in order with the writes around them.
    {"appended soon to a record",
     [](PrefStore& s) {
         s.SetString("0-1", "a,");
         s.AppendStringSoon("0-1", "b,");
     },
     "0-1", true, kNoInt, "a,b,"},
    {"appended soon twice to a key never read",
     [](PrefStore& s) {
         s.AppendStringSoon("0-1", "a,");
         s.AppendStringSoon("0-1", "b,");
     },
     "0-1", true, kNoInt, "a,b,"},
    {"appended soon, then replaced",
     [](PrefStore& s) {
         s.AppendStringSoon("k", "a,");
         s.SetInt("k", 4);
     },
     "k", true, 4, kNoString},
    {"appended soon, then deleted inside writes that belong together",
     [](PrefStore& s) {
         s.AppendStringSoon("k", "a,");
         s.WriteTogether([&] { s.DeleteKey("k"); });
     },
     "k", false, kNoInt, kNoString},
    {"read as the wrong type, then replaced",
     [](PrefStore& s) {
         s.SetString("k", "a,");
         s.GetInt("k");
         s.SetInt("k", 4);
     },
     "k", true, 4, kNoString},
};

void ExpectCase(const PrefStore& store, const Case& c, const char* where) {
    SCOPED_TRACE(std::string(c.name) + " (" + where + ")");
    EXPECT_EQ(store.HasKey(c.key), c.has);
    EXPECT_EQ(store.GetInt(c.key, kNoInt), c.intValue);
    EXPECT_EQ(store.GetString(c.key, kNoString), c.stringValue);
}

TEST_F(PrefStoreTest, ReadsBackEachWriteInMemoryOnDiskAndAfterReopen) {
    LogCapture log;
    for (const Case& c : kCases) {
        auto memory = PrefStore::OpenInMemory();
        c.write(*memory);
        ExpectCase(*memory, c, "in memory");

        std::string file = dir_ + "/case.db";
        fs::remove(file);
        auto disk = PrefStore::Open(file);
        EXPECT_EQ(disk->Path(), file);
        c.write(*disk);
        ExpectCase(*disk, c, "on disk");
        disk.reset();
        ExpectCase(*PrefStore::Open(file), c, "reopened");
    }
    EXPECT_EQ(Errors(log), std::vector<LogLine>{});
}

TEST_F(PrefStoreTest, MissingKeyReadsAsZeroAndEmptyWithoutDefaults) {
    auto store = PrefStore::OpenInMemory();
    EXPECT_EQ(store->GetInt("hunts"), 0);
    EXPECT_EQ(store->GetString("3-1"), "");
    EXPECT_EQ(store->Path(), "");
}

struct Damage {
    const char* name;
    // Leaves a damaged store at `file`; returns its bytes.
    std::function<std::string(const std::string& file)> make;
};

const std::vector<Damage> kDamage = {
    {"text instead of a database",
     [](const std::string& file) {
         WriteBytes(file, "not a database\n");
         return ReadBytes(file);
     }},
    {"pages overwritten",
     [](const std::string& file) {
         {
             auto store = PrefStore::Open(file);
             for (int i = 0; i < 2000; ++i) store->SetString("hunts" + std::to_string(i), std::string(40, 'a'));
         }
         std::string bytes = ReadBytes(file);
         if (bytes.size() < 5 * 4096) return std::string("store too small to damage");
         bytes.replace(3 * 4096, 4096, std::string(4096, '\xab'));
         WriteBytes(file, bytes);
         // The write-ahead log of an earlier session belongs to the damaged file: it goes aside too.
         WriteBytes(file + "-wal", "log of an earlier session");
         return bytes;
     }},
    {"a database of another shape",
     [](const std::string& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs (name, score); INSERT INTO prefs VALUES ('hunts', 3)", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
         return ReadBytes(file);
     }},
};

TEST_F(PrefStoreTest, DamagedFileIsKeptAsideAndAFreshStoreStarts) {
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.name);
        std::error_code ec;
        for (const std::string& copy : BrokenCopies(dir_)) fs::remove(copy, ec);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file_ + suffix, ec);
        const std::string original = d.make(file_);
        const std::string originalWal = ReadBytes(file_ + "-wal");

        LogCapture log;
        auto store = PrefStore::Open(file_);
        EXPECT_TRUE(HasErrorWith(log, file_ + " is damaged")) << "no error line names the damaged file";

        // The game carries on with an empty store at the same path...
        EXPECT_EQ(store->Path(), file_);
        EXPECT_FALSE(store->HasKey("hunts"));
        store->SetInt("hunts", 3);
        store.reset();
        log.Clear();
        EXPECT_EQ(PrefStore::Open(file_)->GetInt("hunts", kNoInt), 3);
        EXPECT_EQ(Errors(log), std::vector<LogLine>{});

        // ...and the damaged file sits next to it, untouched.
        std::vector<std::string> copies = BrokenCopies(dir_);
        auto mainCopy = std::find_if(copies.begin(), copies.end(), [](const std::string& p) {
            return p.size() < 4 || (p.compare(p.size() - 4, 4, "-wal") != 0 && p.compare(p.size() - 4, 4, "-shm") != 0);
        });
        ASSERT_NE(mainCopy, copies.end());
        EXPECT_TRUE(ReadBytes(*mainCopy) == original) << "the damaged file was changed";
        if (!originalWal.empty()) {
            EXPECT_EQ(ReadBytes(*mainCopy + "-wal"), originalWal);
        }
    }
}

TEST_F(PrefStoreTest, SecondDamageInTheSameSecondKeepsTheFirstCopy) {
    WriteBytes(file_, "first damaged store");
    PrefStore::Open(file_).reset();
    WriteBytes(file_, "second damaged store");
    PrefStore::Open(file_).reset();

    std::vector<std::string> contents;
    for (const std::string& copy : BrokenCopies(dir_)) contents.push_back(ReadBytes(copy));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damaged store", "second damaged store"}));
}

TEST_F(PrefStoreTest, UnusablePathFallsBackToMemoryAndTouchesNothing) {
    fs::create_directory(dir_ + "/folder");
    const std::string paths[] = {dir_ + "/folder", dir_ + "/no/such/folder/prefs.db", ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE("path \"" + path + "\"");
        LogCapture log;
        auto store = PrefStore::Open(path);
        EXPECT_TRUE(HasErrorWith(log, "cannot open preference store " + path));
        EXPECT_TRUE(HasErrorWith(log, "in memory only"));
        EXPECT_EQ(store->Path(), "");
        store->SetString("0-0", "a,");
        EXPECT_EQ(store->GetString("0-0"), "a,");
    }
    EXPECT_TRUE(fs::is_directory(dir_ + "/folder"));
    EXPECT_EQ(BrokenCopies(dir_), std::vector<std::string>{});
}

TEST_F(PrefStoreTest, UnreadableFileIsLeftWhereItIs) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteBytes(file_, "somebody else's file");
    ASSERT_EQ(chmod(file_.c_str(), 0), 0);
    LogCapture log;
    auto store = PrefStore::Open(file_);
    EXPECT_TRUE(HasErrorWith(log, "cannot open preference store " + file_));
    EXPECT_EQ(store->Path(), "");
    EXPECT_TRUE(fs::exists(file_));
    EXPECT_EQ(BrokenCopies(dir_), std::vector<std::string>{});
}

// Kills and reaps the child if the test leaves early.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The child writes as a find does: a counter, then an append to a record; after both returned it
// reports the step on the pipe. Steps reported must all be found after a SIGKILL at any point.
[[noreturn]] void WriteUntilKilled(const std::string& file, int reportFd) {
    Log::SetConsole(false);
    auto store = PrefStore::Open(file);
    for (int step = 1; step < 10000000; ++step) {
        store->SetInt("counter", step);
        store->SetString("trail", store->GetString("trail") + std::to_string(step) + ",");
        if (write(reportFd, &step, sizeof step) != sizeof step) _exit(2);
    }
    _exit(0);
}

TEST_F(PrefStoreTest, KilledWriterLosesNoCompletedWrite) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        close(fds[0]);
        WriteUntilKilled(file_, fds[1]);
    }
    close(fds[1]);

    int lastReported = 0;
    auto readStep = [&] {
        int step = 0;
        size_t got = 0;
        while (got < sizeof step) {
            ssize_t n = read(fds[0], reinterpret_cast<char*>(&step) + got, sizeof step - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += size_t(n);
        }
        lastReported = step;
        return true;
    };
    while (lastReported < 300)
        ASSERT_TRUE(readStep()) << "the writer stopped after step " << lastReported;
    ASSERT_EQ(kill(child.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    child.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";
    while (readStep()) {
    }
    close(fds[0]);

    LogCapture log;
    auto store = PrefStore::Open(file_);
    EXPECT_EQ(Errors(log), std::vector<LogLine>{});
    // The kill may land between the two writes of a step, or after a step's writes but before its
    // report: the trail is 1,2,...,M with M at least the last step reported.
    std::string trail = store->GetString("trail");
    std::string expected;
    int m = 0;
    while (expected.size() < trail.size()) expected += std::to_string(++m) + ",";
    EXPECT_EQ(trail, expected);
    EXPECT_GE(m, lastReported);
    int counter = store->GetInt("counter", kNoInt);
    EXPECT_TRUE(counter == m || counter == m + 1) << "counter " << counter << ", trail up to " << m;
}

// Runs `writes` on the store at `file` in a child process. With `killAfterCommit` > 0 the child
// dies by SIGKILL right after that many commits; otherwise it is killed once the writes are
// done, leaving the store as a kill leaves it (its latest writes in the write-ahead log only).
// True when the child died by SIGKILL.
bool WriteInAChildThatIsKilled(const std::string& file, int killAfterCommit, const std::function<void(PrefStore&)>& writes) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    Child child;
    child.pid = fork();
    if (child.pid < 0) return false;
    if (child.pid == 0) {
        close(fds[0]);
        Log::SetConsole(false);
        test::InstallCommitKiller();
        auto store = PrefStore::Open(file);
        test::KillAfterCommits(killAfterCommit);
        writes(*store);
        char done = 1;
        if (write(fds[1], &done, 1) != 1) _exit(2);
        if (killAfterCommit > 0) _exit(0);
        for (;;) pause();
    }
    close(fds[1]);
    char done = 0;
    while (read(fds[0], &done, 1) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    if (killAfterCommit == 0) kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Appends made on the store's thread that have settled are in the file whatever the kill.
TEST_F(PrefStoreTest, SettledAppendsSurviveAKill) {
    std::string expected;
    ASSERT_TRUE(WriteInAChildThatIsKilled(file_, 0, [&](PrefStore& s) {
        for (int i = 0; i < 50; ++i) s.AppendStringSoon("record", std::to_string(i) + ",");
        s.Settle();
    }));
    for (int i = 0; i < 50; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(PrefStore::Open(file_)->GetString("record"), expected);
}

// Started, they are made by the store's thread: another connection sees them without a settle.
TEST_F(PrefStoreTest, StartedAppendsReachTheFileWithoutASettle) {
    auto store = PrefStore::Open(file_);
    usleep(50000);  // the store's thread has started and waits
    store->AppendStringSoon("record", "a,");
    store->AppendStringSoon("record", "b,");
    store->StartWrites();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string seen;
    for (int tries = 0; tries < 500 && seen != "a,b,"; ++tries) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(other, "SELECT value FROM prefs WHERE key = 'record'", -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW)
            seen = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        sqlite3_finalize(q);
        if (seen != "a,b,") usleep(10000);
    }
    sqlite3_close(other);
    EXPECT_EQ(seen, "a,b,");
}

// The keys of one event, written one by one or together, with a kill after every single commit.
// One by one, some kill leaves the event half written; together, never.
TEST_F(PrefStoreTest, WritesTogetherLandAllOrNoneWhereverAKillFalls) {
    for (bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "one by one");
        bool sawHalf = false;
        const int commits = together ? 3 : 5;
        for (int k = 1; k <= commits; ++k) {
            SCOPED_TRACE("killed after commit " + std::to_string(k));
            std::error_code ec;
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file_ + suffix, ec);
            {
                auto store = PrefStore::Open(file_);
                store->SetInt("level", 2);
                store->SetString("record", "a,b,");
            }
            bool killed = WriteInAChildThatIsKilled(file_, k, [&](PrefStore& s) {
                s.SetInt("before", 1);
                auto event = [&] {
                    s.DeleteKey("record");
                    s.SetInt("level", 0);
                    s.SetInt("lock", 1);
                };
                if (together) EXPECT_TRUE(s.WriteTogether(event));
                else event();
                s.SetInt("after", 1);
            });
            ASSERT_TRUE(killed);
            LogCapture log;
            auto store = PrefStore::Open(file_);
            bool none = store->HasKey("record") && store->GetInt("level") == 2 && !store->HasKey("lock");
            bool all = !store->HasKey("record") && store->GetInt("level") == 0 && store->GetInt("lock") == 1;
            if (!none && !all) sawHalf = true;
            if (together) { EXPECT_TRUE(none || all) << "the event was split"; }
            EXPECT_TRUE(store->HasKey("before"));
            EXPECT_EQ(store->HasKey("after"), k == commits);
            EXPECT_EQ(Errors(log), std::vector<LogLine>{});
        }
        EXPECT_EQ(sawHalf, !together);
    }
}

TEST_F(PrefStoreTest, WritesTogetherSeeEachOtherJoinOuterCallsAndFailWhole) {
    auto store = PrefStore::Open(file_);
    store->SetInt("level", 1);
    EXPECT_TRUE(store->WriteTogether([&] {
        store->SetInt("level", store->GetInt("level") + 1);
        EXPECT_TRUE(store->WriteTogether([&] { store->SetString("record", std::to_string(store->GetInt("level"))); }));
        store->DeleteKey("missing");
    }));
    EXPECT_EQ(store->GetInt("level"), 2);
    EXPECT_EQ(store->GetString("record"), "2");

    // Another connection holds the write lock beyond the store's patience: nothing is written.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture log;
    bool ran = false;
    EXPECT_FALSE(store->WriteTogether([&] {
        ran = true;
        store->SetInt("level", 0);
    }));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(HasErrorWith(log, "none of them was made"));
    EXPECT_EQ(store->GetInt("level"), 2);
}

// A long session: the write-ahead log is copied into the store (a checkpoint, with its two disk
// flushes) on a thread of the store's own, never inside one of the game's writes; the only flush
// left to a write is of the log's 32-byte header when the log starts over after a checkpoint
// (at most once per thousand commits). The store file itself gets the writes; closing leaves no
// log behind.
TEST_F(PrefStoreTest, LogIsCopiedIntoTheStoreOffTheGamesThread) {
    test::InstallCommitKiller();
    auto store = PrefStore::Open(file_);
    const int syncsBefore = test::SyncsOnThisThread();
    for (int i = 0; i < 2500; ++i) store->SetInt("k" + std::to_string(i % 40), i);
    EXPECT_LE(test::SyncsOnThisThread() - syncsBefore, 2) << "a write waited on a checkpoint";

    // What the store file holds without its log, read the way nothing else can change it.
    auto inFileAlone = [&](const std::string& key) {
        sqlite3* db = nullptr;
        int value = -1;
        std::string uri = "file:" + file_ + "?immutable=1";
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &q, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(q, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(q) == SQLITE_ROW) value = sqlite3_column_int(q, 0);
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return value;
    };
    int copied = -1;
    for (int tries = 0; tries < 1000 && copied < 0; ++tries) {
        copied = inFileAlone("k0");
        if (copied < 0) usleep(10000);
    }
    EXPECT_GE(copied, 0) << "no checkpoint reached the store file";
    EXPECT_EQ(store->GetInt("k0"), 2480);
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(file_ + "-wal"));
    EXPECT_EQ(inFileAlone("k0"), 2480);
}

// Writes the file refused (a full disk) are not read back: neither a single write nor any
// write of a group that could not be committed.
TEST_F(PrefStoreTest, WritesThatFailedReadAsTheFileHasThem) {
    test::InstallCommitKiller();
    auto store = PrefStore::Open(file_);
    store->SetInt("level", 1);
    store->SetString("record", "a,");
    store->SetString("trail", "t,");
    ASSERT_EQ(store->GetInt("level"), 1);
    LogCapture log;
    test::FailLogWrites(true);
    store->SetInt("level", 2);
    store->AppendString("record", "b,");
    // One made on the store's thread is reported as it settles.
    store->AppendStringSoon("trail", "u,");
    store->Settle();
    EXPECT_TRUE(HasErrorWith(log, "cannot write \"trail\""));
    EXPECT_EQ(store->GetString("trail"), "t,");
    EXPECT_FALSE(store->WriteTogether([&] {
        store->SetInt("level", 3);
        store->DeleteKey("record");
        store->SetInt("hunts", 2);
        EXPECT_EQ(store->GetInt("level"), 3) << "inside, the group's writes are seen";
    }));
    test::FailLogWrites(false);
    EXPECT_TRUE(HasErrorWith(log, "cannot write \"level\""));
    EXPECT_TRUE(HasErrorWith(log, "none of them was made"));
    EXPECT_EQ(store->GetInt("level"), 1);
    EXPECT_EQ(store->GetString("record"), "a,");
    EXPECT_FALSE(store->HasKey("hunts"));
    store.reset();
    auto reopened = PrefStore::Open(file_);
    EXPECT_EQ(reopened->GetInt("level"), 1);
    EXPECT_EQ(reopened->GetString("record"), "a,");
    EXPECT_EQ(reopened->GetString("trail"), "t,");
}

// A write-ahead log as a killed session leaves it (twenty commits, one key each), then changed
// the ways a damaged disk or file would change it. What a kill itself leaves is recovered
// silently as before; damage that costs committed writes gets an error line and a copy.
TEST_F(PrefStoreTest, DamagedWriteAheadLogIsReportedAndCopiedButWhatAKillLeavesIsNot) {
    ASSERT_TRUE(WriteInAChildThatIsKilled(file_, 0, [](PrefStore& s) {
        for (int i = 0; i < 20; ++i) s.SetInt("k" + std::to_string(i), i);
    }));
    const std::string store = ReadBytes(file_);
    const std::string log = ReadBytes(file_ + "-wal");
    ASSERT_GE(log.size(), 32u);
    const std::size_t page = (std::size_t(std::uint8_t(log[8])) << 24) | (std::size_t(std::uint8_t(log[9])) << 16) |
                             (std::size_t(std::uint8_t(log[10])) << 8) | std::size_t(std::uint8_t(log[11]));
    const std::size_t frame = 24 + page;
    const std::size_t frames = (log.size() - 32) / frame;
    ASSERT_GE(frames, 20u) << "one frame a commit at least";
    ASSERT_EQ((log.size() - 32) % frame, 0u);

    struct Case {
        const char* name;
        std::function<std::string(std::string)> change;
        bool damaged;
    };
    auto flip = [](std::size_t at) {
        return [at](std::string b) {
            b[at] = char(b[at] ^ 0x5a);
            return b;
        };
    };
    const Case cases[] = {
        {"as the kill left it", [](std::string b) { return b; }, false},
        // A kill while the last frame was being written: its header without its page, or a part
        // of the page only. That commit is lost, as it never finished.
        {"a bare frame header at the end", [&](std::string b) { return b.substr(0, b.size() - page); }, false},
        {"the last page cut short", [](std::string b) { return b.substr(0, b.size() - 1); }, false},
        {"a byte of the fifth frame's page", flip(32 + 4 * frame + 24 + 100), true},
        {"a salt of the fifth frame", flip(32 + 4 * frame + 9), true},
        {"the log's header", flip(17), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const std::string& copy : BrokenCopies(dir_)) fs::remove(copy, ec);
        fs::remove(file_ + "-shm", ec);
        WriteBytes(file_, store);
        const std::string damaged = c.change(log);
        WriteBytes(file_ + "-wal", damaged);

        LogCapture lines;
        auto opened = PrefStore::Open(file_);
        EXPECT_EQ(opened->Path(), file_);
        EXPECT_EQ(opened->GetInt("k19", kNoInt) == 19, !c.damaged && damaged.size() == log.size());
        EXPECT_EQ(HasErrorWith(lines, file_ + ": its write-ahead log is damaged"), c.damaged);
        std::vector<std::string> copies = BrokenCopies(dir_);
        std::sort(copies.begin(), copies.end());
        if (!c.damaged) {
            EXPECT_EQ(Errors(lines), std::vector<LogLine>{});
            EXPECT_EQ(copies, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(copies.size(), 2u);
        if (copies.size() != 2) continue;
        EXPECT_TRUE(ReadBytes(copies[0]) == store) << "the store as it stood";
        EXPECT_EQ(copies[1], copies[0] + "-wal");
        EXPECT_TRUE(ReadBytes(copies[1]) == damaged) << "the log as it stood";
    }

    // A log that a checkpoint restarted still holds frames of its older generation behind the
    // new ones; SQLite rightly ignores them, and so do we.
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file_ + suffix, ec);
    ASSERT_TRUE(WriteInAChildThatIsKilled(file_, 0, [](PrefStore& s) {
        for (int i = 0; i < 1300; ++i) s.SetInt("n", i);
    }));
    ASSERT_GT(fs::file_size(file_ + "-wal"), 1000 * frame) << "the log has been restarted over older frames";
    LogCapture lines;
    EXPECT_EQ(PrefStore::Open(file_)->GetInt("n"), 1299);
    EXPECT_EQ(Errors(lines), std::vector<LogLine>{});
}

TEST_F(PrefStoreTest, PrefsIsTheStoreSet) {
    auto store = PrefStore::OpenInMemory();
    SetPrefs(store.get());
    Prefs().SetInt("hunts", 2);
    EXPECT_EQ(store->GetInt("hunts"), 2);
    SetPrefs(nullptr);
}

TEST(PrefStoreDeathTest, PrefsWithoutAStoreAbortsWithAMessage) {
    SetPrefs(nullptr);
    EXPECT_DEATH(Prefs(), "no preference store is set");
}

}  // namespace
}  // namespace gq
