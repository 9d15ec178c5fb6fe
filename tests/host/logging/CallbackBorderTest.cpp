/*
 * Exercises the wrapper that calls a callback and turns whatever it throws into one error line and
 * a false result. The fixture silences the console, switches host logging on and captures the
 * lines that the tests compare.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/base/Log.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"

namespace {

using host::CallSafely;

class CallbackBorder : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        host::_l::isPrint = true;
    }
    void TearDown() override {
        host::_l::isPrint = false;
        engine::Log::SetConsole(true);
    }
    // Keeps only error lines, so lines of other severities cannot disturb the exact comparison.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> texts;
        for (const auto& line : capture_.Lines())
            if (line.severity == engine::LogSeverity::Error) texts.push_back(line.text);
        return texts;
    }
    engine::LogCapture capture_;
};

TEST_F(CallbackBorder, ACallbackThatReturnsGetsItsArgumentsAndLogsNothing) {
    std::string seen;
    EXPECT_TRUE(CallSafely(
        "Load",
        [&](const std::string& a, int b) {
            seen = a;
            seen += std::to_string(b);
        },
        std::string("x"), 7));
    EXPECT_EQ(seen, "x7");
    std::function<void()> empty;
    // An empty std::function counts as success. Calling it directly would throw
    // std::bad_function_call.
    EXPECT_TRUE(CallSafely("Load", empty));
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CallbackBorder, WhatACallbackThrowsIsLoggedInOneFormAndNotPassedOn) {
    EXPECT_FALSE(CallSafely("LoadBundleAsync", [] { throw std::runtime_error("script failed"); }));
    // An int carries no what() text, so the line ends after "failed" without a colon.
    EXPECT_FALSE(CallSafely(
        "DownloadFile", [](bool) { throw 42; }, true));
    EXPECT_EQ(ErrorLines(),
              (std::vector<std::string>{"LoadBundleAsync callback failed: script failed",
                                        "DownloadFile callback failed"}));
}

}  // namespace
