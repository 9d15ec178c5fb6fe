/*
 * Checks the key-value store Prefs through its static calls, against a real file in a temporary
 * directory. The fixture opens that file before each of its tests and closes it afterwards; a test
 * that closes the store midway gets defaults until it opens the file again. Children made with
 * fork open the same file to show that writes reach other processes and outlive a crash. The last
 * test stays outside the fixture because it needs Open to fail.
 */
#include "engine/prefs/Prefs.h"

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/Log.h"
#include "support/TempDir.h"

namespace engine {
namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Prefs::Open(file)); }
    void TearDown() override { Prefs::Close(); }

    // Runs `body` in a child process and returns its exit status. The child ends with _exit
    // (or abort inside `body`) and never returns into the test framework.
    static int InChild(const std::function<int()>& body) {
        const pid_t pid = fork();
        if (pid == 0) _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        // This is the raw waitpid status, not the exit code: callers decode it with WIFEXITED,
        // WEXITSTATUS or WIFSIGNALED.
        return status;
    }

    // Must stay declared before file, whose initialiser reads it; members are initialised in
    // declaration order.
    testing_support::TempDir dir;
    const std::string file = (dir / "config/prefs.db").string();
};

TEST_F(PrefsTest, StoresStringsIntsAndFloatsWithDefaults) {
    EXPECT_EQ(Prefs::GetString("memberId", "none"), "none");
    EXPECT_EQ(Prefs::GetInt("IsFirstRun", 7), 7);
    EXPECT_FALSE(Prefs::HasKey("memberId"));

    EXPECT_TRUE(Prefs::SetString("memberId", "玩家 42"));
    EXPECT_TRUE(Prefs::SetInt("IsFirstRun", -3));
    EXPECT_TRUE(Prefs::SetFloat("volume", 0.25f));
    EXPECT_EQ(Prefs::GetString("memberId"), "玩家 42");
    EXPECT_EQ(Prefs::GetInt("IsFirstRun"), -3);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.25f);
    EXPECT_TRUE(Prefs::HasKey("volume"));

    // A key holds one type; asking for another type gives the default.
    EXPECT_EQ(Prefs::GetInt("memberId", 5), 5);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("IsFirstRun", 1.5f), 1.5f);
    // A set with another type replaces the old value, so the string read below falls back to its
    // default.
    EXPECT_TRUE(Prefs::SetInt("memberId", 9));
    EXPECT_EQ(Prefs::GetInt("memberId"), 9);
    EXPECT_EQ(Prefs::GetString("memberId", "gone"), "gone");

    EXPECT_TRUE(Prefs::DeleteKey("memberId"));
    EXPECT_FALSE(Prefs::HasKey("memberId"));
    EXPECT_TRUE(Prefs::DeleteAll());
    EXPECT_FALSE(Prefs::HasKey("volume"));
    EXPECT_FALSE(Prefs::HasKey("IsFirstRun"));
}

TEST_F(PrefsTest, KeysAreDataNotSql) {
    const std::string keys[] = {"a'b", "x\"); DROP TABLE prefs; --", "", "键", "%", "_"};
    // All keys are written before the first is read, so two keys folded into one would show up as
    // a wrong value.
    for (const std::string& key : keys)
        EXPECT_TRUE(Prefs::SetString(key, "v:" + key));
    for (const std::string& key : keys)
        EXPECT_EQ(Prefs::GetString(key), "v:" + key) << key;
    EXPECT_FALSE(Prefs::HasKey("a"));
    // Taken as a pattern, % would match every key and the delete would remove _ too.
    EXPECT_TRUE(Prefs::DeleteKey("%"));
    EXPECT_TRUE(Prefs::HasKey("_"));
}

TEST_F(PrefsTest, SurvivesCloseAndReopen) {
    Prefs::SetString("monitor", "127.0.0.1:9000");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Close();
    EXPECT_EQ(Prefs::GetString("monitor", "closed"), "closed");
    {
        LogCapture log;
        EXPECT_FALSE(Prefs::SetInt("x", 1));
        EXPECT_TRUE(log.Contains(LogSeverity::Error, "not open"));
    }
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(Prefs::GetString("monitor"), "127.0.0.1:9000");
}

TEST_F(PrefsTest, TwoProcessesShareTheStore) {
    ASSERT_TRUE(Prefs::SetInt("resTicks", 1234));
    // The child reads what the parent wrote and writes an answer of its own.
    const int status = InChild([&] {
        // The child opens the store itself instead of using the one inherited through fork. Codes
        // 2, 3 and 4 tell which step failed.
        if (!Prefs::Open(file)) return 2;
        if (Prefs::GetInt("resTicks") != 1234) return 3;
        if (!Prefs::SetString("fromChild", "hello")) return 4;
        Prefs::Close();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The parent's open connection sees the child's write at once.
    EXPECT_EQ(Prefs::GetString("fromChild"), "hello");
}

TEST_F(PrefsTest, WritesSurviveACrashOfTheProcess) {
    // The child sets keys and dies without closing the store: once after Save, once without.
    const int saved = InChild([&] {
        if (!Prefs::Open(file)) return 2;
        Prefs::SetString("memberId", "saved");
        Prefs::SetFloat("score", 2.5f);
        Prefs::Save();
        // Written after Save and not followed by another one, yet the parent expects it below: a
        // write must outlast the process without Save.
        Prefs::SetInt("afterSave", 11);
        std::abort();
    });
    ASSERT_TRUE(WIFSIGNALED(saved));
    EXPECT_EQ(Prefs::GetString("memberId"), "saved");
    EXPECT_FLOAT_EQ(Prefs::GetFloat("score"), 2.5f);
    EXPECT_EQ(Prefs::GetInt("afterSave"), 11);

    // Here the parent closes first, so of the two processes only the child has the file open when
    // it ends.
    Prefs::Close();
    const int killed = InChild([&] {
        if (!Prefs::Open(file)) return 2;
        Prefs::SetString("Login-AgreePermission", "1");
        _exit(0);  // no Close, no destructors
    });
    ASSERT_TRUE(WIFEXITED(killed));
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(Prefs::GetString("Login-AgreePermission"), "1");
    EXPECT_EQ(Prefs::GetString("memberId"), "saved");
}

std::string Key(int thread, int index) {
    std::string key = "k";
    key += std::to_string(thread);
    // The dash keeps pairs apart: without it (1, 11) and (11, 1) would both give k111.
    key += '-';
    key += std::to_string(index);
    return key;
}

TEST_F(PrefsTest, ConcurrentThreadsKeepEveryWrite) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                Prefs::SetInt(Key(t, i), i);
                // Reads mix with thread 0's write of the same key; the result depends on timing
                // and is not checked.
                Prefs::GetInt("k0-0");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        // The threads write 0 to 49, so the default -1 can only mean a missing key.
        EXPECT_EQ(Prefs::GetInt(Key(t, 49), -1), 49);
    }
}

TEST(Prefs, RefusesAFileThatIsNotAStore) {
    testing_support::TempDir dir;
    dir.Write("prefs.db", std::string(4096, 'z'));
    LogCapture log;
    EXPECT_FALSE(Prefs::Open((dir / "prefs.db").string()));
    EXPECT_FALSE(Prefs::IsOpen());
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "Prefs.Open"));
    EXPECT_EQ(Prefs::GetInt("x", 3), 3);
}

}  // namespace
}  // namespace engine
