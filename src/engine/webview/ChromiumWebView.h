#pragma once
// ChromiumWebView: the desktop's web view, a Chromium driven over its DevTools pipe
// (DevToolsPipe): one page target, attached in flat session mode.
//
// The browser starts on the first Show or LoadUrl (from the main thread, so that its
// parent-death signal follows the host's main thread). Headless (no host window), Show sets the
// page's viewport (the device metrics override) to the screen size (engine::Screen) less the
// margins. With a host window (WebView::SetHostWindow) the browser shows the page in an
// application window, started at the place and size of the view (--window-position,
// --window-size) and moved by every later Show (Browser.setWindowBounds); its page is the
// application window's own target, found by target discovery. Opened after the game window, it
// lies above it. Commands
// given before the page is attached are kept in order and sent once it is; a page load waits
// until the settings before it (bindings, interception, viewport) are answered, since the
// browser applies commands of different domains out of order.
//
// Headers go with document requests only: document requests are paused (Fetch domain) and
// continued with the extra headers, so a page's sub-resources carry none (extra headers there
// would trigger cross-origin preflights a page does not expect). A Referer among them also goes
// as the navigation's referrer, in case the browser drops it as a header.
//
// JavaScript interfaces are bindings (Runtime.addBinding) named after the interface; every call
// (Runtime.bindingCalled) reaches the registered action on the main thread.
//
// Threads: the pipe's reader thread cuts the browser's messages and queues them under its lock;
// a routine of the engine drains that queue once per frame on the main thread and does all
// the rest. Close (also the destructor) ends the page and the browser with a bounded wait,
// then a kill. A browser that dies or cannot start is logged as an error; the next operation
// starts a new one.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/webview/DevToolsPipe.h"
#include "engine/webview/WebView.h"

namespace engine {

class ChromiumWebView final : public WebView {
public:
    struct Options {
        std::string browser;  // "" finds chromium on PATH
        std::vector<std::string> extraArgs;
    };

    explicit ChromiumWebView(Options options = {});
    ~ChromiumWebView() override;

    bool Show(int top, int bottom, int left, int right) override;
    void AddHeader(const std::string& name, const std::string& value) override;
    void LoadUrl(const std::string& url) override;
    void Close() override;
    void RegisterJsInterfaceAction(const std::string& name, JsAction action) override;
    void UnregisterJsInterfaceAction(const std::string& name) override;

    // Drains the browser's messages (the per-frame routine calls it).
    void Poll();

    // For tests: whether the page is attached, the browser's process id (-1 when none), its
    // profile folder, and an expression evaluated in the page (waits for the answer).
    bool ready() const { return !sessionId_.empty(); }
    pid_t browserPid() const { return pipe_ ? pipe_->pid() : -1; }
    std::string profile() const { return pipe_ ? pipe_->profile() : std::string(); }
    // Whether the browser shows a window (rather than running headless).
    bool windowed() const { return windowed_; }
    std::optional<nlohmann::json> Evaluate(const std::string& expression);

private:
    bool EnsureBrowser();
    // Queues a command for the page and sends what may go now (Flush).
    void Command(const std::string& method, nlohmann::json params);
    // Sends the queued commands in order once the page is attached; a navigation waits for the
    // answers of the settings sent before it.
    void Flush();
    // Sends a setting (any command but a navigation) and remembers it until it is answered.
    void SendSetting(const std::string& method, const nlohmann::json& params);
    void OnAttached(const std::string& sessionId);
    void OnMessage(const nlohmann::json& message);
    void ContinueDocument(const nlohmann::json& params);
    // Moves the browser window to the bounds of the last Show, once the window is known.
    void PlaceWindow();
    void Ended(const std::string& reason);

    Options options_;
    std::unique_ptr<DevToolsPipe> pipe_;
    std::shared_ptr<bool> polling_;  // cleared to end the polling routine
    int failedFrame_ = -1;           // the frame of the last failed start
    std::int64_t createId_ = 0;
    std::int64_t attachId_ = 0;
    std::string sessionId_;
    std::vector<std::pair<std::string, nlohmann::json>> pending_;
    std::set<std::int64_t> settings_;        // settings sent and not yet answered
    std::optional<nlohmann::json> metrics_;  // the viewport of the last Show
    std::optional<nlohmann::json> bounds_;   // the window of the last Show (windowed)
    bool windowed_ = false;
    std::int64_t windowForId_ = 0;  // Browser.getWindowForTarget
    std::optional<int> windowId_;
    std::map<std::string, std::string> headers_;
    std::map<std::string, JsAction> actions_;
};

}  // namespace engine
