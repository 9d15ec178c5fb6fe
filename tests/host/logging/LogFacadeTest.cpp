/*
 * Runs the logging facade with a recording sender in place of the monitor client and a capture on
 * the engine log, so each line can be checked at both outputs. The print flag gates those outputs,
 * while time and action marks work without it. The flag, the console switch and the installed
 * sender are process-wide, so the fixture sets them up and puts them back around each test. A last
 * group checks how long bodies are shortened for the log.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "host/logging/LogExcerpt.h"
#include "host/logging/LogSender.h"
#include "host/logging/_l.h"
#include "host/util/Format.h"

namespace {

using host::_l;

// Records what the facade hands to the monitor sender.
class RecordingSender final : public host::ILogSender {
public:
    // Holds copies, because the string views passed to Msg need not outlive the call.
    struct Line {
        std::string level, tag, msg;
    };
    bool Msg(std::string_view level, std::string_view tag, std::string_view msg) override {
        std::lock_guard lock(mutex);
        lines.push_back({std::string(level), std::string(tag), std::string(msg)});
        return true;
    }
    // Guards lines, since the facade calls Msg from whichever thread logs.
    std::mutex mutex;
    std::vector<Line> lines;
};

class LogFacade : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        sender_ = std::make_shared<RecordingSender>();
        host::LogSenderRegistry::Install(sender_);
    }
    void TearDown() override {
        _l::isPrint = false;
        // Uninstalls the recorder, so later logging in the process does not reach it.
        host::LogSenderRegistry::Install(nullptr);
        engine::Log::SetConsole(true);
    }
    std::shared_ptr<RecordingSender> sender_;
    engine::LogCapture capture_;
};

TEST_F(LogFacade, SilentWhilePrintIsOffButTimeMarksStillCount) {
    _l::isPrint = false;
    const std::uint8_t bytes[] = {1, 2};
    _l::l("a {0}", 1);
    _l::w("b");
    _l::e("c");
    _l::e(std::runtime_error("d"));
    _l::ltag("network", "e");
    _l::printBytes(bytes, 2);
    // With printing off, the mark is stored although no line is written.
    _l::time("silent-mark");
    const std::int64_t second = _l::time("silent-mark");
    EXPECT_TRUE(capture_.Lines().empty());
    EXPECT_TRUE(sender_->lines.empty());
    // The first mark stored "now", so the second measures a short interval, not from midnight.
    EXPECT_GE(second, 0);
    EXPECT_LT(second, 1000);
}

TEST_F(LogFacade, LevelsTagsAndSeverities) {
    _l::isPrint = true;
    _l::l("info line");
    _l::ltag("network", "tagged line");
    _l::w("warning line");
    _l::e("error line");
    ASSERT_EQ(sender_->lines.size(), 4u);
    const std::pair<std::string, std::string> expected[] = {
        {"Info", "system"}, {"Info", "network"}, {"Warning", "system"}, {"Error", "system"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sender_->lines[i].level, expected[i].first);
        EXPECT_EQ(sender_->lines[i].tag, expected[i].second);
    }
    const auto lines = capture_.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].severity, engine::LogSeverity::Info);
    EXPECT_EQ(lines[1].severity, engine::LogSeverity::Info);
    EXPECT_EQ(lines[2].severity, engine::LogSeverity::Warning);
    EXPECT_EQ(lines[3].severity, engine::LogSeverity::Error);
    EXPECT_EQ(lines[1].text, "tagged line");
}

TEST_F(LogFacade, CompositeFormatsOnlyWithArguments) {
    _l::isPrint = true;
    // Without arguments the text is not treated as a format, so braces in logged data survive
    // unescaped.
    _l::l("keeps {0} and {} and {{");
    _l::l("{1}-{0}", "a", 2);
    _l::w("bad {5}", 1);  // a format that does not match: logged, not thrown
    ASSERT_EQ(sender_->lines.size(), 3u);
    EXPECT_EQ(sender_->lines[0].msg, "keeps {0} and {} and {{");
    EXPECT_EQ(sender_->lines[1].msg, "2-a");
    // Only the start is compared: the original format must lead the line, and what follows it is
    // left open.
    EXPECT_EQ(sender_->lines[2].msg.rfind("bad {5}", 0), 0u);
    EXPECT_EQ(sender_->lines[2].level, "Warning");
}

TEST_F(LogFacade, ExceptionsAndBytes) {
    _l::isPrint = true;
    _l::e(std::invalid_argument("broken input"));
    const std::uint8_t bytes[] = {1, 2, 3, 255};
    _l::printBytes(bytes, 4);
    // A null pointer is accepted together with length 0 and prints an empty list.
    _l::printBytes(nullptr, 0);
    ASSERT_EQ(sender_->lines.size(), 3u);
    // The exception's type name follows its message on a second line.
    EXPECT_EQ(sender_->lines[0].msg, "broken input\r\nstd::invalid_argument");
    EXPECT_EQ(sender_->lines[0].level, "Error");
    // Each byte is followed by a comma, the last one included.
    EXPECT_EQ(sender_->lines[1].msg, "len:4,[1,2,3,255,]");
    EXPECT_EQ(sender_->lines[1].level, "Info");
    EXPECT_EQ(sender_->lines[2].msg, "len:0,[]");
}

TEST_F(LogFacade, TimeMarksMeasureBetweenMarks) {
    _l::isPrint = true;
    _l::time("interval", "begin");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const std::int64_t second = _l::time("interval", "end");
    // The bound sits a little below the 120 ms sleep to allow for clock rounding.
    EXPECT_GE(second, 110);
    EXPECT_LT(second, 5000);
    ASSERT_EQ(sender_->lines.size(), 2u);
    const std::string& line = sender_->lines[1].msg;
    EXPECT_EQ(line.rfind("[interval] current time ", 0), 0u) << line;
    // The line shows seconds and the return value is milliseconds, so 120 appears as 0.12 s,
    // written with the same formatter as the expected text.
    const std::string seconds = host::Format::Fixed3(second / 1000.0);
    EXPECT_NE(line.find(",use:" + seconds + " s--[end]"), std::string::npos) << line;
    // "HH:mm:ss.fff" after "current time ".
    const std::string clock = line.substr(24, 12);
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[5], ':');
    EXPECT_EQ(clock[8], '.');

    // An empty mark name is shown as sys.
    _l::time("", "x");
    EXPECT_EQ(sender_->lines.back().msg.rfind("[sys] ", 0), 0u);
}

TEST_F(LogFacade, ActionMarks) {
    // An action that was never put reads as 0.
    EXPECT_EQ(_l::getAction("never-put"), 0);
    _l::putAction("login_back");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::int64_t a = _l::getAction("login_back");
    EXPECT_GE(a, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The mark stays: a later read measures from the same start.
    EXPECT_GE(_l::getAction("login_back"), a);
}

TEST_F(LogFacade, ManyThreadsLogAndMarkTogether) {
    _l::isPrint = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                _l::ltag("network", "thread {0} line {1}", t, i);
                _l::putAction("a" + std::to_string(t));
                // Reads a mark that another thread is writing, so the marks are used across
                // threads and not just side by side.
                _l::getAction("a" + std::to_string((t + 1) % 4));
                if (i % 50 == 0) _l::time("k" + std::to_string(t));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::lock_guard lock(sender_->mutex);
    // Each of 4 threads writes 200 tagged lines, plus a time line at i = 0, 50, 100 and 150, which
    // makes 800 + 16. Action marks write none.
    EXPECT_EQ(sender_->lines.size(), 4u * 200u + 16u);
}

}  // namespace

namespace {

TEST(LogExcerpt, LongBodiesKeepTheirHeadAndLength) {
    EXPECT_EQ(host::LogExcerpt("short"), "short");
    // Exactly 300 bytes is still within the limit and gets no suffix.
    EXPECT_EQ(host::LogExcerpt(std::string(300, 'a')), std::string(300, 'a'));
    // 64 << 20 is 67108864, the full byte length that the suffix must report.
    EXPECT_EQ(host::LogExcerpt(std::string(64 << 20, 'a')),
              std::string(300, 'a') + "...(67108864 bytes)");
    // "中" is three bytes: a cut at 4 would split the second one, so the excerpt stops at 3.
    EXPECT_EQ(host::LogExcerpt("中中中", 4), "中...(9 bytes)");
}

}  // namespace
