/*
 * Checks which URLs reach the platform's open call. The fixture puts the platform into record-only
 * mode, so no browser starts and the test reads back the recorded list.
 */
#include "host/http/WebUtil.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "host/logging/_l.h"

namespace {

class WebUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Refusals are logged through the host log, which is silent unless this flag is set.
        host::_l::isPrint = true;
        engine::PlatformInfo::SetOpenURLRecordOnly(true);
        engine::PlatformInfo::ClearOpenedURLs();
    }
    void TearDown() override {
        engine::PlatformInfo::ClearOpenedURLs();
        engine::PlatformInfo::SetOpenURLRecordOnly(false);
        host::_l::isPrint = false;
    }
    engine::LogCapture capture_;
};

TEST_F(WebUtilTest, OpensAbsoluteWebUrlsUnchangedAsOneArgument) {
    // Spaces, quotes and a semicolon must arrive as they are, in one entry, neither escaped nor
    // split.
    const std::string url = "https://example.test/a b?q=\"x\";rm -rf /&y='z'";
    EXPECT_TRUE(host::WebUtil::OpenBrowserUrl(url));
    EXPECT_TRUE(host::WebUtil::OpenBrowserUrl("http://127.0.0.1:8000/installer.apk"));
    EXPECT_EQ(engine::PlatformInfo::OpenedURLs(),
              (std::vector<std::string>{url, "http://127.0.0.1:8000/installer.apk"}));
}

TEST_F(WebUtilTest, RefusesEverythingButHttpAndHttpsWithAWarning) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-x", "", "mailto:a@b.c",
                            "http://", "relative/page.html"}) {
        // Cleared for each URL, so that an earlier refusal's warning cannot satisfy the check for
        // this one.
        capture_.Clear();
        EXPECT_FALSE(host::WebUtil::OpenBrowserUrl(url)) << url;
        EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Warning, "OpenBrowserUrl refused"))
            << url;
    }
    EXPECT_TRUE(engine::PlatformInfo::OpenedURLs().empty());
}

}  // namespace
