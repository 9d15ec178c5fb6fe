// The flow collector: configuration kept from the first Init, records that are never kept, a
// sender thread that Dispose ends at once, and a secret that no log line shows.

#include "host/logging/CollectMgr.h"

#include <chrono>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "host/logging/_l.h"

namespace {

using host::CollectMgr;

TEST(CollectMgr, FirstInitWinsRecordsAreDroppedAndDisposeJoinsAtOnce) {
    host::_l::isPrint.store(true);
    engine::LogCapture capture;
    CollectMgr& collector = CollectMgr::Instance();
    collector.Collect("before", "init", 1);
    collector.Init("app-1", "secret-of-app-1", "http://127.0.0.1:1/collect");
    collector.Init("app-2", "secret-of-app-2", "http://127.0.0.1:2/collect");
    EXPECT_TRUE(collector.Running());
    EXPECT_EQ(collector.appId(), "app-1");
    EXPECT_EQ(collector.collectWebsiteUrl(), "http://127.0.0.1:1/collect");
    collector.Collect("m", "t", 7);
    collector.Collect("m", "t", 7, std::int32_t{5});
    collector.Collect("m", "t", 7, std::int64_t{1} << 40);
    collector.Collect("m", "t", 7, std::string("s"));
    collector.Collect("m", "t", 7, 1, "s", 2, "s1", 3, "ext");
    EXPECT_EQ(collector.Waiting(), 0u);
    EXPECT_EQ(CollectMgr::DEFAULT_MD5, "000000000000000");

    const auto start = std::chrono::steady_clock::now();
    CollectMgr::Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Warning, "停止发送线程"));
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.text.find("secret-of-app"), std::string::npos);
    host::_l::isPrint.store(false);
}

}  // namespace
