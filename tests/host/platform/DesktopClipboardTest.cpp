/*
 * Exercises copy and paste of the desktop clipboard in two surroundings: with no display, where
 * the text stays inside the process, and with a display and a scripted xclip as the only tool on
 * the search path. The surroundings are environment variables held by fixture members, so they are
 * in place before a test body runs and are put back when the fixture goes. The tool tests then
 * swap the script's body to make it work, fail or hang, and look at what Paste returns.
 */
#include "host/platform/DesktopClipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/WinPlatform.h"
#include "support/TempDir.h"

namespace {

using host::DesktopClipboard;

// Sets or unsets one environment variable for the test's lifetime.
class ScopedEnv {
public:
    // The name pointer is kept as it is, so it must outlive this object; the callers pass
    // literals. The old value is copied into a string because changing the environment may
    // invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // An empty old_ means the variable did not exist before, so it is removed again and not left
    // behind as an empty string.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopClipboardHeadless : public ::testing::Test {
protected:
    ScopedEnv display{"DISPLAY", nullptr};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
};

TEST_F(DesktopClipboardHeadless, ClipboardIsKeptByTheProcess) {
    EXPECT_FALSE(DesktopClipboard::UsesSystemClipboard());
    host::WinPlatform platform;
    const std::string text = "邀请码 8848 \xF0\x9F\x8E\x89\nsecond line";
    platform.copy2Clipboard(text);
    EXPECT_EQ(platform.pasteByClipboard(), text);
    // An empty copy has to replace the earlier text, not be ignored.
    platform.copy2Clipboard("");
    EXPECT_EQ(platform.pasteByClipboard(), "");
}

TEST_F(DesktopClipboardHeadless, ConcurrentCopiesLeaveOneWholeText) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Each writer repeats one letter of its own, 'a' to 'd', 64 times, so a mixture of two
        // copies would be visible in the result.
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DesktopClipboard::Copy(std::string(64, char('a' + t)));
        });
    }
    for (auto& w : writers)
        w.join();
    const std::string text = DesktopClipboard::Paste();
    ASSERT_EQ(text.size(), 64u);
    // Any writer may come last, so the expected text is built from the first letter found.
    EXPECT_EQ(text, std::string(64, text[0]));
}

// A display with a stand-in "xclip" on $PATH: a script that keeps the clipboard in a file, the
// way the real tool keeps the X selection.
class DesktopClipboardWithDisplay : public ::testing::Test {
protected:
    void InstallTool(const std::string& body) {
        dir.Write("bin/xclip", "#!/bin/sh\n" + body);
        ::chmod((dir / "bin/xclip").c_str(), 0755);
    }
    testing_support::TempDir dir;
    ScopedEnv display{"DISPLAY", ":77"};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    // Declared after dir, whose path it needs. The search path holds nothing but this bin
    // directory, so a real xclip cannot be picked up, and the scripts must call cat and sleep by
    // their full paths.
    ScopedEnv path{"PATH", (dir.path() / "bin").c_str()};
};

TEST_F(DesktopClipboardWithDisplay, TextGoesThroughTheSystemClipboardTool) {
    const std::string store = (dir / "selection").string();
    InstallTool(
        "case \"$*\" in\n"
        "  *-in*) /bin/cat > '" +
        store +
        "' ;;\n"
        "  *-out*) /bin/cat '" +
        store +
        "' ;;\n"
        "esac\n");
    ASSERT_TRUE(DesktopClipboard::UsesSystemClipboard());
    const std::string text = "it's $HOME; `rm -rf /` \"quoted\" 中文";
    DesktopClipboard::Copy(text);
    EXPECT_EQ(dir.Read("selection"), text);  // passed as data, never through a shell
    // Changing the store behind the clipboard's back shows that Paste asks the tool and does not
    // return the text last copied.
    dir.Write("selection", "changed by another program");
    EXPECT_EQ(DesktopClipboard::Paste(), "changed by another program");
}

TEST_F(DesktopClipboardWithDisplay, FailingToolFallsBackToTheProcessClipboard) {
    InstallTool("exit 1\n");
    DesktopClipboard::Copy("kept locally");
    EXPECT_EQ(DesktopClipboard::Paste(), "kept locally");
}

TEST_F(DesktopClipboardWithDisplay, ToolThatNeverAnswersIsStoppedAndTheProcessClipboardAnswers) {
    // With exec, sleep takes over the script's own process, so stopping that one process leaves no
    // sleeping child.
    InstallTool("exec /bin/sleep 30\n");
    DesktopClipboard::Copy("local copy");
    EXPECT_EQ(DesktopClipboard::Paste(), "local copy");
}

}  // namespace
