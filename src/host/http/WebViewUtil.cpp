#include "host/http/WebViewUtil.h"

#include <algorithm>
#include <cctype>

#include <curl/curl.h>

namespace host {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads one part of a parsed URL; a missing part is "".
std::string Part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::string WebViewUtil::getUriDomain(const std::string& uri, std::string* error) {
    CURLU* url = curl_url();
    if (url == nullptr) {
        if (error) *error = "Out of memory";
        return {};
    }
    // Any scheme is allowed (file: too), but never guessed: a relative text fails. Spaces are
    // taken as they stand, as a browser takes them.
    const CURLUcode code =
        curl_url_set(url, CURLUPART_URL, uri.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
    std::string domain;
    if (code != CURLUE_OK) {
        if (error) *error = "Invalid URI: " + std::string(curl_url_strerror(code)) + ": " + uri;
    } else {
        domain = Lower(Part(url, CURLUPART_SCHEME)) + "://" + Lower(Part(url, CURLUPART_HOST));
    }
    curl_url_cleanup(url);
    return domain;
}

}  // namespace host
