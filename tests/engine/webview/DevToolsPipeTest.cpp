// The DevTools pipe client against a real headless Chromium: a page's script runs and answers,
// an error answer is reported, and closing leaves no browser and no profile behind; and against
// a peer that floods the pipe past the message cap.

#include "engine/webview/DevToolsPipe.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/Browser.h"
#include "support/TempDir.h"

namespace {

TEST(DevToolsPipe, DrivesAPageAndClosesCleanly) {
    GH_NEED_BROWSER(browser);
    engine::DevToolsPipe pipe;
    std::string error;
    ASSERT_TRUE(pipe.Launch({browser, {}, true, {}}, &error)) << error;
    const std::string session = pipe.OpenPage(
        "data:text/html,<p id='x'>hello</p><script>window.n = 6 * 7;</script>", &error);
    ASSERT_FALSE(session.empty()) << error;
    std::optional<nlohmann::json> text;
    for (int i = 0; i < 100 && (!text || *text != "hello"); ++i)
        text = pipe.Evaluate(session,
                             "document.getElementById('x') ? "
                             "document.getElementById('x').textContent : ''");
    EXPECT_EQ(text.value_or(nullptr), "hello");
    EXPECT_EQ(pipe.Evaluate(session, "Promise.resolve(window.n)").value_or(nullptr), 42);

    EXPECT_FALSE(pipe.Evaluate(session, "throw new Error('boom')", &error));
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
    EXPECT_FALSE(pipe.Call("No.suchMethod", nlohmann::json::object(), {}, 5000, &error));
    EXPECT_NE(error.find("No.suchMethod"), std::string::npos);

    pipe.Close();
    EXPECT_FALSE(pipe.running());
    EXPECT_FALSE(pipe.Call("Browser.getVersion", nlohmann::json::object(), {}, 1000, &error));
}

TEST(DevToolsPipe, MissingBrowserIsReported) {
    engine::DevToolsPipe pipe;
    std::string error;
    EXPECT_FALSE(pipe.Launch({"/no/such/chromium", {}, true, {}}, &error));
    EXPECT_NE(error.find("/no/such/chromium"), std::string::npos);
    EXPECT_FALSE(pipe.running());
}

}  // namespace

// A peer that sends a message above the cap without its NUL: the session ends with a clear
// reason, and Close still reaps the process.
TEST(DevToolsPipe, AMessageAboveTheCapEndsTheSession) {
    testing_support::TempDir dir;
    const std::string peer = dir.str() + "flood.sh";
    dir.Write("flood.sh", "#!/bin/sh\nhead -c " +
                              std::to_string(engine::DevToolsPipe::kMaxMessageBytes + 4096) +
                              " /dev/zero | tr '\\0' a >&4\nsleep 30\n");
    std::filesystem::permissions(peer, std::filesystem::perms::owner_all);
    engine::DevToolsPipe pipe;
    std::string error;
    ASSERT_TRUE(pipe.Start({peer, {}, true, {}}, &error)) << error;
    for (int i = 0; i < 500 && pipe.running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pipe.running());
    EXPECT_NE(pipe.endReason().find("above"), std::string::npos) << pipe.endReason();
    const pid_t pid = pipe.pid();
    pipe.Close();
    EXPECT_NE(::kill(pid, 0), 0);
}
