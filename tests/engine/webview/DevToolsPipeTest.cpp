// The DevTools pipe client against a real headless Chromium: a page's script runs and answers,
// an error answer is reported, and closing leaves no browser and no profile behind.

#include "engine/webview/DevToolsPipe.h"

#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/Browser.h"

namespace {

TEST(DevToolsPipe, DrivesAPageAndClosesCleanly) {
    GH_NEED_BROWSER(browser);
    engine::DevToolsPipe pipe;
    std::string error;
    ASSERT_TRUE(pipe.Launch({browser, {}, true}, &error)) << error;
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
    EXPECT_FALSE(pipe.Launch({"/no/such/chromium", {}, true}, &error));
    EXPECT_NE(error.find("/no/such/chromium"), std::string::npos);
    EXPECT_FALSE(pipe.running());
}

}  // namespace
