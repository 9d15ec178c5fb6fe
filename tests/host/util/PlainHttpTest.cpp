/*
 * Checks which addresses count as unencrypted HTTP to another machine, using one table of
 * addresses and expected answers.
 */
#include <gtest/gtest.h>

#include "host/util/PlainHttp.h"

namespace {

using host::PlainHttp;

TEST(PlainHttp, OnlyPlainHttpOutsideLoopbackIsFlagged) {
    const std::pair<const char*, bool> cases[] = {
        {"http://cdn.example.com/res/", true},
        {"HTTP://Example.com", true},
        {"http://10.1.2.3:8080/interface", true},
        {"http://127.0.0.1.example.com/", true},   // a name, not the loopback address
        {"http://localhost@evil.example/", true},  // the host is after the "@"
        {"http://[2001:db8::1]:80/", true},
        {"https://cdn.example.com/", false},
        {"http://127.0.0.1:36699/interface", false},
        {"http://127.9.8.7/", false},
        {"http://localhost:80/x", false},
        {"http://LOCALHOST/", false},
        {"http://[::1]:8080/", false},
        {"file:///tmp/x", false},
        {"", false},
    };
    for (const auto& [url, flagged] : cases)
        EXPECT_EQ(PlainHttp::IsOutsideLoopback(url), flagged) << url;
}

}  // namespace
