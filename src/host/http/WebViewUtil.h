#pragma once
// WebViewUtil: the scripts' web view operations. So far: the header name `Referer` and
// getUriDomain, the origin that Open sends as the page's Referer.
//
// getUriDomain parses with libcurl's URL parser: the result is scheme + "://" + host, both in
// lower case, an IPv6 host in brackets; user information, port, path, query and fragment are
// dropped ("http://user:pw@Host.test:8080/p?q#f" gives "http://host.test"; "file:///tmp/a"
// gives "file://"). A URI that is not absolute fails with the parser's error text.
//
// Stateless; safe from any thread.

#include <string>

namespace host {

class WebViewUtil {
public:
    static inline const std::string Referer = "Referer";

    // The origin of `uri`, or "" with `error` set (when given) for a URI that is not absolute.
    static std::string getUriDomain(const std::string& uri, std::string* error = nullptr);
};

}  // namespace host
