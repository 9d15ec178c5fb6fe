#include "host/http/WebViewUtil.h"

#include <algorithm>
#include <cctype>

#include <cmath>
#include <limits>

#include <curl/curl.h>

#include "engine/base/AsciiCase.h"
#include "engine/webview/ChromiumWebView.h"
#include "host/config/Settings.h"

namespace host {

namespace {

// Reads one part of a parsed URL; a missing part is "".
std::string Part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

// A margin as whole pixels, truncated toward zero (a value outside int's range is clamped).
int WholePixels(float value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(static_cast<double>(value));
    return static_cast<int>(
        std::clamp<double>(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The process-wide view, made with the settings' browser unless another factory was installed.
engine::WebView& View() {
    if (!engine::WebView::HasInstance() && !engine::WebView::HasFactory()) {
        WebViewUtil::InstallDefaultView();
    }
    return engine::WebView::Instance();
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
        domain = engine::AsciiLower(Part(url, CURLUPART_SCHEME)) + "://" +
                 engine::AsciiLower(Part(url, CURLUPART_HOST));
    }
    curl_url_cleanup(url);
    return domain;
}

bool WebViewUtil::Open(const std::string& uri, engine::Vector4 margin, JsCallback closeAppCallBack,
                       std::string* error) {
    std::string failure;
    const std::string domain = getUriDomain(uri, &failure);
    if (domain.empty()) {
        if (error) *error = failure;
        return false;
    }
    engine::WebView& view = View();
    // Margins that leave no room were logged by the view; nothing is shown or loaded then.
    if (!view.Show(WholePixels(margin.x), WholePixels(margin.y), WholePixels(margin.z),
                   WholePixels(margin.w))) {
        return true;
    }
    view.AddHeader(Referer, domain);
    if (closeAppCallBack) view.RegisterJsInterfaceAction(CallbackName, std::move(closeAppCallBack));
    view.LoadUrl(uri);
    return true;
}

void WebViewUtil::Close() {
    if (engine::WebView::HasInstance()) engine::WebView::Instance().Close();
}

void WebViewUtil::AddHeader(const std::string& key, const std::string& val) {
    View().AddHeader(key, val);
}

void WebViewUtil::RegJsCallback(const std::string& functionName, JsCallback action) {
    View().RegisterJsInterfaceAction(functionName, std::move(action));
}

void WebViewUtil::UnregJsCallback(const std::string& funName) {
    View().UnregisterJsInterfaceAction(funName);
}

void WebViewUtil::InstallDefaultView() {
    engine::WebView::SetFactory([] {
        engine::ChromiumWebView::Options options;
        options.browser = Settings::Instance().webview.browser;
        return std::make_unique<engine::ChromiumWebView>(std::move(options));
    });
}

}  // namespace host
