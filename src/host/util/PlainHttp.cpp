/*
 * Picks the host out of a plain http address by cutting the text down step by step, then tests
 * whether that host is loopback. No name is resolved, so the answer depends on the spelling alone.
 * Warn logs only when that test reports an outside host, and returns its answer.
 */
#include "host/util/PlainHttp.h"

#include <cctype>
#include <string>

#include "engine/base/AsciiCase.h"
#include "host/logging/_l.h"

namespace host {
namespace {

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 as a dotted numeric address.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // Digits and exactly three dots are required, so a name such as "127.example.com" does not
    // pass as loopback.
    return dots == 3;
}

}  // namespace

bool PlainHttp::IsOutsideLoopback(std::string_view url) {
    const std::string lower = engine::AsciiLower(url);
    constexpr std::string_view kScheme = "http://";
    if (lower.rfind(kScheme, 0) != 0) return false;
    std::string authority = lower.substr(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host = authority;
    // An IPv6 literal contains colons itself, so it is cut after "]" and keeps its brackets:
    // "[::1]:80" becomes "[::1]".
    if (!host.empty() && host.front() == '[') {
        host =
            host.substr(0, host.find(']') == std::string::npos ? host.size() : host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return !IsLoopbackHost(host);
}

bool PlainHttp::Warn(std::string_view what, std::string_view url) {
    if (!IsOutsideLoopback(url)) return false;
    _l::w("the {0} address {1} is plain http: its content travels unprotected, use https", what,
          url);
    return true;
}

}  // namespace host
