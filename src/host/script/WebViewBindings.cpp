// WebViewUtil for the scripts.
//
//   WebViewUtil.Open("https://example.com/pay", Vector4.new(100, 100, 0, 0), function(text) end)
//   WebViewUtil.RegJsCallback("pay", function(text) end)   -- the page calls window.pay(text)
//   WebViewUtil.getUriDomain("http://a.test:8080/x")       -- "http://a.test"
//
// A URI that is not absolute raises the parser's error in the calling script (Open then shows
// nothing); a margin that is not a Vector4 (x, y, z, w) is a Lua error naming Vector4. The
// callables run on the main thread; one whose Lua state has gone receives nothing.

#include <string>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "host/http/WebViewUtil.h"
#include "host/script/HostBindings.h"
#include "host/script/SceneValues.h"

namespace host {
namespace {

using engine::LuaFunction;

WebViewUtil::JsCallback TextCallback(const LuaFunction& function) {
    if (!function.Valid()) return {};
    return function.As<const std::string&>();
}

void Open(const std::string& uri, engine::Vector4 margin, const LuaFunction& callback) {
    std::string error;
    if (!WebViewUtil::Open(uri, margin, TextCallback(callback), &error)) {
        throw engine::LuaArgError(error);
    }
}

}  // namespace

void BindWebViewUtil(engine::LuaState& state) {
    using W = WebViewUtil;
    state.Class("WebViewUtil")
        .StaticProperty("Referer", [] { return W::Referer; })
        .Static("Open", [](std::string uri, engine::Vector4 margin) { Open(uri, margin, {}); })
        .Static("Open", &Open)
        .Static("Close", [] { W::Close(); })
        .Static("AddHeader", [](std::string key, std::string val) { W::AddHeader(key, val); })
        .Static("RegJsCallback",
                [](std::string functionName, LuaFunction action) {
                    if (!action.Valid()) {
                        throw engine::LuaArgError(
                            "WebViewUtil.RegJsCallback: action must be a "
                            "function");
                    }
                    W::RegJsCallback(functionName, TextCallback(action));
                })
        .Static("UnregJsCallback", [](std::string funName) { W::UnregJsCallback(funName); })
        .Static("getUriDomain", [](std::string uri) {
            std::string error;
            std::string domain = W::getUriDomain(uri, &error);
            if (domain.empty()) throw engine::LuaArgError(error);
            return domain;
        });
}

}  // namespace host
