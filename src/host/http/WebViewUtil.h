#pragma once
// WebViewUtil: the scripts' web view operations over the process-wide engine::WebView.
//
// getUriDomain parses with libcurl's URL parser: the result is scheme + "://" + host, both in
// lower case, an IPv6 host in brackets; user information, port, path, query and fragment are
// dropped ("http://user:pw@Host.test:8080/p?q#f" gives "http://host.test"; "file:///tmp/a"
// gives "file://"). A URI that is not absolute fails with the parser's error text.
//
// Open(uri, margin, closeAppCallBack) checks `uri` first: one that is not absolute fails with
// getUriDomain's error and shows nothing. Then: show with the margins top = x, bottom = y,
// left = z, right = w (each truncated toward zero), add the header "Referer" with the URI's
// domain, register closeAppCallBack (when given) under "callbackapp", and load the URI.
// Margins that leave no room are logged as an error and nothing is shown or loaded. Negative
// margins count as 0. Registrations stay until unregistered and outlive Close.
//
// The view is made on first use with the settings' `[webview] browser` (InstallDefaultView);
// without a browser the operations log an error and the game goes on.
//
// getUriDomain is stateless and safe from any thread; the rest is main thread only.

#include <functional>
#include <string>

#include "engine/base/Math.h"

namespace host {

class WebViewUtil {
public:
    static inline const std::string Referer = "Referer";
    // The JavaScript interface name under which Open registers its callback.
    static inline const std::string CallbackName = "callbackapp";

    using JsCallback = std::function<void(const std::string&)>;

    // The origin of `uri`, or "" with `error` set (when given) for a URI that is not absolute.
    static std::string getUriDomain(const std::string& uri, std::string* error = nullptr);

    // False with `error` set (when given) when `uri` is not absolute; nothing is shown then.
    static bool Open(const std::string& uri, engine::Vector4 margin,
                     JsCallback closeAppCallBack = {}, std::string* error = nullptr);
    static void Close();
    static void AddHeader(const std::string& key, const std::string& val);
    static void RegJsCallback(const std::string& functionName, JsCallback action);
    static void UnregJsCallback(const std::string& funName);

    // Makes engine::WebView::Instance() a Chromium view on the settings' browser.
    static void InstallDefaultView();
};

}  // namespace host
