#include "host/http/WebUtil.h"

#include "engine/platform/PlatformInfo.h"
#include "host/http/WebViewUtil.h"
#include "host/logging/_l.h"

namespace host {

bool WebUtil::OpenBrowserUrl(const std::string& url) {
    const std::string domain = WebViewUtil::getUriDomain(url);
    const bool web = domain.starts_with("http://") || domain.starts_with("https://");
    if (!web || domain.ends_with("://")) {
        _l::w("OpenBrowserUrl refused, not an absolute http or https URL:" + url);
        return false;
    }
    return engine::PlatformInfo::OpenURL(url);
}

}  // namespace host
