#pragma once
// WebUtil: the scripts' web utilities. So far: OpenBrowserUrl.
//
// OpenBrowserUrl opens only absolute http and https URLs (parsed as WebViewUtil::getUriDomain
// parses them, with a host), handed to the platform's opener as one argument, never through a
// shell (engine::PlatformInfo::OpenURL). Anything else is refused with a warning.
//
// NOT thread safe: main thread only.

#include <string>

namespace host {

class WebUtil {
public:
    // True when the URL was handed to the opener.
    static bool OpenBrowserUrl(const std::string& url);
};

}  // namespace host
