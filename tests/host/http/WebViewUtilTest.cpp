/*
 * Reduces URIs to scheme and host, dropping user info, port, path, query and fragment, and reports
 * through an error text when the input is not an absolute URI.
 */
#include "host/http/WebViewUtil.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using host::WebViewUtil;

TEST(WebViewUtilTest, UriDomainIsSchemeAndHostOnly) {
    const struct {
        const char* uri;
        const char* domain;
    } cases[] = {
        {"http://127.0.0.1:8080/a/b?c#d", "http://127.0.0.1"},
        {"HTTPS://Example.COM/x", "https://example.com"},
        {"http://user:pw@host.test/p", "http://host.test"},
        {"http://[::1]:9000/", "http://[::1]"},
        {"file:///tmp/a.html", "file://"},
    };
    for (const auto& c : cases) {
        // A preset value shows that success leaves the caller's error text untouched.
        std::string error = "unset";
        EXPECT_EQ(WebViewUtil::getUriDomain(c.uri, &error), c.domain) << c.uri;
        EXPECT_EQ(error, "unset") << c.uri;
    }
    EXPECT_EQ(WebViewUtil::Referer, "Referer");
}

TEST(WebViewUtilTest, ARelativeOrEmptyUriFailsWithTheParsersError) {
    for (const char* uri : {"relative/path", "", "not a uri"}) {
        std::string error;
        EXPECT_EQ(WebViewUtil::getUriDomain(uri, &error), "") << uri;
        // An empty result alone does not explain the failure, so the parser's message must come
        // through as well.
        EXPECT_NE(error.find("Invalid URI"), std::string::npos) << uri << ": " << error;
    }
}

}  // namespace
