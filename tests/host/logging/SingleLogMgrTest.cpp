/*
 * Exercises the host's one-file report log: what the first and later reports write, and what
 * happens when the file cannot be opened. Each test enters a temporary folder tree and drops the
 * singleton, so the log starts uninitialised. Reports go in through WriteLog; the results are read
 * back from log.txt and from a capture of the engine log.
 */
#include <gtest/gtest.h>

#include <regex>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::SingleLogMgr;

class SingleLog : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(
            dir_, {"data/", "data/StreamingAssets/", "writable/", {"writable"}, false});
        // The singleton outlives a test. Without this, the unset path expected below would depend
        // on which test ran first.
        SingleLogMgr::Dispose();
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }
    testing_support::TempDir dir_;
};

TEST_F(SingleLog, FirstReportOfARunReplacesTheFileAndLaterOnesAppend) {
    dir_.Write("writable/log.txt", "left over from the previous run\n");
    EXPECT_FALSE(SingleLogMgr::Instance().inited());
    EXPECT_EQ(SingleLogMgr::Instance().logFilePath(), "");
    host::_l::isPrint = true;
    engine::Log::SetConsole(false);
    engine::LogCapture capture;
    SingleLogMgr::Instance().WriteLog("first report");
    SingleLogMgr::Instance().WriteLog(std::runtime_error("second report"));
    engine::Log::SetConsole(true);

    EXPECT_EQ(SingleLogMgr::Instance().logFilePath(), dir_.str() + "writable/log.txt");
    EXPECT_TRUE(capture.Contains("single log path:" + dir_.str() + "writable/log.txt"));
    const std::string content = dir_.Read("writable/log.txt");
    EXPECT_EQ(content.find("left over"), std::string::npos);
    // Match covers the whole file, so leftovers or a third report would fail it. An exception adds
    // a line with its type name. The second timestamp is only checked as 19 characters, the length
    // of yyyy-mm-dd hh:mm:ss.
    const std::regex layout(
        "first report\r\n======================\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"
        "======================\r\n\n"
        "second report\r\nstd::runtime_error\r\n======================[-0-9 :]{19}"
        "======================\r\n\n");
    EXPECT_TRUE(std::regex_match(content, layout)) << content;
}

TEST_F(SingleLog, FileErrorsAreLoggedNotRaised) {
    std::filesystem::remove_all(dir_ / "writable");  // the folder is gone: nothing can be written
    host::_l::isPrint = true;
    engine::Log::SetConsole(false);
    engine::LogCapture capture;
    // These bare calls are part of the check, since an escaping exception would fail the test. The
    // second one writes after a failure has already happened.
    SingleLogMgr::Instance().WriteLog("lost");
    SingleLogMgr::Instance().WriteLog("lost again");
    engine::Log::SetConsole(true);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "log.txt"));
}

}  // namespace
