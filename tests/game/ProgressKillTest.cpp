// Progress across real kills of the game: at the level-complete panel of every level of a whole
// playthrough, between the store writes of a level's or a theme's end, and on a store file that
// lost its last byte. Each run of the game is its own process, ended by SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "engine/Log.hpp"
#include "game/bot/Autoplay.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/state/Constants.hpp"
#include "game/state/PrefKeys.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/game/BotHostInput.hpp"
#include "tests/support/CommitKiller.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

namespace fs = std::filesystem;

void ResetGameState() {
    StaticClass::ResetForTests();
    Constants::ResetForTests();
}

SearchingItemList* Controller(World& world) {
    for (GameObject* o : world.Objects())
        if (auto* c = o->GetComponent<SearchingItemList>(); c && !o->IsDestroyed()) return c;
    return nullptr;
}

bool ReadFully(int fd, void* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, static_cast<char*>(to) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    return true;
}

// The level a run completed, as it reports it just before it is killed at the panel.
struct Completed {
    int theme = -1, level = -1;
    int presses = 0;  // presses on hidden objects in that level during this run
    friend bool operator==(const Completed& a, const Completed& b) { return a.theme == b.theme && a.level == b.level; }
};

// One run of the game on the store in `dataDir`, played by the bot from the menu. At the panel of
// a level it has played in (not one that reopened complete) it reports the level and waits to be
// killed; having played the whole road it exits 0.
[[noreturn]] void PlayUntilAPanel(const std::string& dataDir, int reportFd) {
    Log::SetConsole(false);
    ResetGameState();
    int code = 3;
    {
        test::TestHost host(dataDir);
        test::BotHostInput fingers{host};
        Autoplay bot{fingers};
        host.LoadScene(0);
        std::size_t arrivals = 0;
        int pressesAtArrival = 0;
        for (long frame = 0; frame < 200000 && !bot.Finished() && !bot.Stuck(); ++frame) {
            host.Step();
            bot.Tick(host.GetWorld());
            if (bot.Road().size() != arrivals) {
                arrivals = bot.Road().size();
                pressesAtArrival = bot.Finds();
            }
            SearchingItemList* c = Controller(host.GetWorld());
            if (c && c->isCompleted && bot.Finds() > pressesAtArrival) {
                Completed done{StaticClass::currentScene, StaticClass::currentLevel, bot.Finds() - pressesAtArrival};
                if (write(reportFd, &done, sizeof done) != sizeof done) _exit(2);
                for (;;) pause();
            }
        }
        if (bot.Finished()) code = 0;
    }
    _exit(code);
}

// Before, completing a level deleted its found-items record while the stored level rose only on
// continue, so every kill at the panel sent the player back to the start of that level.
TEST(ProgressKill, AKillAtEveryLevelCompletePanelOfAPlaythroughNeverMakesThePlayerReplayALevel) {
    test::TempDir dir;
    std::vector<Completed> completed;
    bool finished = false;
    // 21 runs are killed at a panel and one more plays the last continue; a replayed level
    // would show up twice, and the runs would run out.
    for (int run = 0; run < 24 && !finished; ++run) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            PlayUntilAPanel(dir.Path(), fds[1]);
        }
        close(fds[1]);
        Completed done;
        bool reported = ReadFully(fds[0], &done, sizeof done);
        close(fds[0]);
        if (reported) kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (reported) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            EXPECT_GE(done.presses, 25) << done.theme << "-" << done.level << " played in part only";
            completed.push_back(done);
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << " ended with " << status;
            finished = true;
        }
    }
    std::vector<Completed> road;
    for (int t = 0; t <= 6; ++t)
        for (int l = 0; l <= 2; ++l) road.push_back({t, l});
    std::string seen;
    for (const Completed& c : completed) seen += std::to_string(c.theme) + "-" + std::to_string(c.level) + " ";
    EXPECT_TRUE(completed == road) << "levels completed, in order: " << seen;
    ASSERT_TRUE(finished) << "the road did not end: " << seen;

    auto store = PrefStore::Open(dir.Path() + "/prefs.db");
    for (int t = 0; t <= 6; ++t) {
        EXPECT_EQ(store->GetInt(PrefKeys::SceneLock(t)), 1) << t;
        EXPECT_EQ(store->GetInt(PrefKeys::StoredLevel(t), -1), 0) << t;
        for (int l = 0; l <= 2; ++l) EXPECT_FALSE(store->HasKey(PrefKeys::FoundItems(t, l))) << t << "-" << l;
    }
}

// What the store holds for theme t at a level-complete panel, and after continuing from it.
struct Progress {
    int storedLevel;
    bool record;
    int nextLock;  // lock of theme t + 1; -1 when there is none
    friend bool operator==(const Progress&, const Progress&) = default;
};

Progress Read(PrefStore& s, int t, int level) {
    return {s.GetInt(PrefKeys::StoredLevel(t), -1), s.HasKey(PrefKeys::FoundItems(t, level)),
            t < 6 ? s.GetInt(PrefKeys::SceneLock(t + 1), -1) : -1};
}

std::string Show(const Progress& p) {
    return "stored level " + std::to_string(p.storedLevel) + (p.record ? ", record" : ", no record") + ", next lock " +
           std::to_string(p.nextLock);
}

// Continue on the panel of a level, in a process killed right after the first (then the second)
// commit that continue makes. Before, a theme's end was two commits: a kill between them left the
// theme back at level 0 with the next theme still locked.
TEST(ProgressKill, AKillBetweenTheWritesOfContinueLeavesTheLevelEitherDoneOrNotYet) {
    struct Case {
        int theme, level;
        Progress after;
    };
    const Case cases[] = {
        {0, 0, {1, false, 0}},  // the next level
        {0, 2, {0, false, 1}},  // the theme's end: the next theme opens
        {6, 2, {0, false, -1}}, // the last theme: back to the menu
    };
    for (const Case& c : cases) {
        for (int kill = 1; kill <= 2; ++kill) {
            SCOPED_TRACE(std::to_string(c.theme) + "-" + std::to_string(c.level) + ", killed after commit " +
                         std::to_string(kill));
            test::TempDir dir;
            const Progress before{c.level, true, c.theme < 6 ? 0 : -1};
            {
                auto s = PrefStore::Open(dir.Path() + "/prefs.db");
                for (int t = 0; t <= 6; ++t) s->SetInt(PrefKeys::SceneLock(t), t <= c.theme ? 1 : 0);
                s->SetInt(PrefKeys::StoredLevel(c.theme), c.level);
                s->SetString(PrefKeys::FoundItems(c.theme, c.level), "a,b,");
                ASSERT_EQ(Read(*s, c.theme, c.level), before);
            }
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                Log::SetConsole(false);
                ResetGameState();
                test::InstallCommitKiller();
                test::TestHost host(dir.Path());
                host.UseMarkerScenes();
                host.GetWorld().LoadSceneNow(c.theme + 1);
                StaticClass::currentScene = c.theme;
                StaticClass::currentLevel = c.level;
                test::KillAfterCommits(kill);
                LevelFlow::ClickNextLevel();
                host.Step();
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
            auto s = PrefStore::Open(dir.Path() + "/prefs.db");
            Progress now = Read(*s, c.theme, c.level);
            EXPECT_TRUE(now == before || now == c.after) << Show(now);
            if (kill == 1) { EXPECT_TRUE(WIFSIGNALED(status)) << "continue wrote nothing"; }
        }
    }
}

// The game itself, run twice on one store file; in between the file loses its last byte. That
// costs the first lock key ("scene0lock" is the first cell written, at the very end of the page)
// while SQLite's integrity check still passes. Before, the menu then wrote all seven locks
// again and silently relocked every theme the player had opened.
TEST(ProgressKill, AStoreOneByteShortGetsItsMissingLockBackAndKeepsEveryUnlockedTheme) {
    test::TempDir dir;
    const std::string game = std::string(GQ_BINARY_DIR) + "/glimmerquest --headless --frames 5 --data-dir " + dir.Path() +
                             " > /dev/null 2>&1";
    const std::string file = dir.Path() + "/prefs.db";
    ASSERT_EQ(std::system(game.c_str()), 0);
    {
        auto s = PrefStore::Open(file);
        ASSERT_EQ(s->GetInt("scene0lock", -1), 1);
        s->SetInt("scene1lock", 1);
        s->SetInt("scene2lock", 1);
        s->SetInt("2levels", 1);
    }
    ASSERT_FALSE(fs::exists(file + "-wal")) << "the store was closed with everything in its file";
    fs::resize_file(file, fs::file_size(file) - 1);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::string check, keys;
        sqlite3_exec(db, "PRAGMA quick_check", [](void* out, int, char** v, char**) {
            *static_cast<std::string*>(out) += v[0] ? v[0] : "";
            return 0;
        }, &check, nullptr);
        sqlite3_exec(db, "SELECT key FROM prefs WHERE key LIKE 'scene%lock'", [](void* out, int, char** v, char**) {
            *static_cast<std::string*>(out) += std::string(v[0] ? v[0] : "") + ";";
            return 0;
        }, &keys, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(check, "ok");
        ASSERT_EQ(keys, "scene1lock;scene2lock;scene3lock;scene4lock;scene5lock;scene6lock;") << "the cut took another key";
    }

    ASSERT_EQ(std::system(game.c_str()), 0);
    auto s = PrefStore::Open(file);
    std::vector<int> locks;
    for (int t = 0; t <= 6; ++t) locks.push_back(s->GetInt(PrefKeys::SceneLock(t), -1));
    EXPECT_EQ(locks, (std::vector<int>{1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(s->GetInt("2levels"), 1);
    EXPECT_EQ(s->GetInt("hunts"), 3);
}

}  // namespace
}  // namespace gq
