#pragma once
// Tests that need a browser: GH_NEED_BROWSER(path) sets `path` to the chromium that
// engine::DevToolsPipe finds (the GAMEHOST_BROWSER environment variable names another one).
// Without one the test is skipped with the reason, unless GAMEHOST_REQUIRE_BROWSER=1 (as CI
// sets it), where the missing browser fails the test.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/webview/DevToolsPipe.h"

namespace testing_support {

inline std::string ConfiguredBrowser() {
    const char* configured = std::getenv("GAMEHOST_BROWSER");
    return engine::DevToolsPipe::FindBrowser(configured ? configured : "");
}

inline bool BrowserRequired() {
    const char* required = std::getenv("GAMEHOST_REQUIRE_BROWSER");
    return required && std::string(required) == "1";
}

}  // namespace testing_support

#define GH_NEED_BROWSER(path)                                                      \
    const std::string path = testing_support::ConfiguredBrowser();                 \
    if (path.empty()) {                                                            \
        if (testing_support::BrowserRequired())                                    \
            GTEST_FAIL() << "no chromium on PATH, and GAMEHOST_REQUIRE_BROWSER=1"; \
        GTEST_SKIP() << "no chromium on PATH (scripts/install-deps installs it)";  \
    }
