/*
 * Checks that a LogCapture keeps the severity and text of lines logged during its life, from one
 * thread or several.
 */
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(EngineLog, CaptureRecordsSeverityAndText) {
    engine::LogCapture capture;
    engine::Log::Info("plain line");
    engine::Log::Warning("careful");
    engine::Log::Error("broken {0}");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].severity, engine::LogSeverity::Warning);
    // The braces come back as written: the text is not treated as a format.
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "broken {0}"));
    EXPECT_FALSE(capture.Contains(engine::LogSeverity::Info, "careful"));
}

TEST(EngineLog, LinesFromManyThreadsArriveWhole) {
    engine::Log::SetConsole(false);
    engine::LogCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                engine::Log::Info("writer " + std::to_string(t));
        });
    }
    // Joining first makes the count exact: 4 * 100 = 400 lines.
    for (auto& writer : writers)
        writer.join();
    // The switch is static, so it must be set back for later tests.
    engine::Log::SetConsole(true);
    EXPECT_EQ(capture.Lines().size(), 400u);
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.text.rfind("writer ", 0), 0u);
}

}  // namespace
