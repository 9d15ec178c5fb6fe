/*
 * Drives one browser page by exchanging JSON messages with a Chromium process, and holds the
 * shared WebView instance, which is a ChromiumWebView unless a factory supplies another.
 * EnsureBrowser launches the browser and a polling routine; after that, progress comes from Poll,
 * which hands messages to OnMessage, where one answer triggers the next step: open or discover the
 * page, attach, send settings, flush the queue. While sessionId_ is empty, page commands wait in
 * pending_. Close resets the browser state but keeps headers_ and actions_, so a later browser
 * gets them again.
 */
#include "engine/webview/ChromiumWebView.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "engine/routine/RoutineScheduler.h"

namespace engine {
namespace {

using nlohmann::json;

// A function-local static is built on first use, so it also works when called during the static
// initialisation of another source file.
WebView::Factory& FactoryRef() {
    static WebView::Factory factory;
    return factory;
}

std::unique_ptr<WebView>& InstanceRef() {
    static std::unique_ptr<WebView> instance;
    return instance;
}

WebView::HostWindowSource& HostWindowRef() {
    static WebView::HostWindowSource source;
    return source;
}

bool SameName(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The routine shares the flag with the view because it can outlive it. The flag is tested again
// after the wait, since Close may run while the routine is suspended, and `view` may only be
// dereferenced while the flag is true.
Routine PollEveryFrame(ChromiumWebView* view, std::shared_ptr<bool> alive) {
    while (*alive) {
        co_await NextFrame();
        if (*alive) view->Poll();
    }
}

}  // namespace

WebView& WebView::Instance() {
    auto& instance = InstanceRef();
    if (!instance) {
        // The factory is consulted only when an instance is created, so SetFactory does not affect
        // an existing one. A factory that returns null falls back to Chromium.
        instance = FactoryRef() ? FactoryRef()() : nullptr;
        if (!instance) instance = std::make_unique<ChromiumWebView>();
    }
    return *instance;
}

bool WebView::HasInstance() {
    return InstanceRef() != nullptr;
}

void WebView::Dispose() {
    auto& instance = InstanceRef();
    if (instance) instance->Close();
    instance.reset();
}

void WebView::SetFactory(Factory factory) {
    FactoryRef() = std::move(factory);
}

bool WebView::HasFactory() {
    return static_cast<bool>(FactoryRef());
}

void WebView::SetHostWindow(HostWindowSource source) {
    HostWindowRef() = std::move(source);
}

// The source is asked on every call, so a host window that has moved or been rescaled is seen by
// the next Show.
std::optional<WebView::HostWindow> WebView::hostWindow() {
    return HostWindowRef() ? HostWindowRef()() : std::nullopt;
}

ChromiumWebView::ChromiumWebView(Options options) : options_(std::move(options)) {}

ChromiumWebView::~ChromiumWebView() {
    Close();
}

// Returns true with a running browser, though its page may not be attached yet. A pipe whose
// browser has ended is first cleared through Ended, so that no ids or session of the old process
// are carried over.
bool ChromiumWebView::EnsureBrowser() {
    if (pipe_ && pipe_->running()) return true;
    if (pipe_) Ended(pipe_->endReason());
    auto pipe = std::make_unique<DevToolsPipe>();
    DevToolsPipe::Options launch;
    launch.executable = options_.browser;
    launch.extraArgs = options_.extraArgs;
    // A window only when there is a place for it: the first Show over a game window.
    const bool windowed = bounds_.has_value();
    launch.headless = !windowed;
    if (windowed) {
        launch.app = "about:blank";
        launch.extraArgs.push_back(
            "--window-position=" + std::to_string((*bounds_)["left"].get<int>()) + "," +
            std::to_string((*bounds_)["top"].get<int>()));
        launch.extraArgs.push_back(
            "--window-size=" + std::to_string((*bounds_)["width"].get<int>()) + "," +
            std::to_string((*bounds_)["height"].get<int>()));
    }
    std::string error;
    if (!pipe->Start(launch, &error)) {
        // One error per frame: an Open makes several calls.
        if (Time::frameCount() != failedFrame_) {
            Log::Error("WebView: cannot start the browser: " + error);
        }
        failedFrame_ = Time::frameCount();
        return false;
    }
    pipe_ = std::move(pipe);
    windowed_ = windowed;
    // Headless, the page is a new target; in a window it is the application window's own page,
    // announced by target discovery.
    createId_ = windowed ? 0 : pipe_->Send("Target.createTarget", {{"url", "about:blank"}});
    if (windowed) pipe_->Send("Target.setDiscoverTargets", {{"discover", true}});
    attachId_ = 0;
    windowForId_ = 0;
    windowId_.reset();
    sessionId_.clear();
    // Each launch gets its own flag. The routine of an earlier browser keeps the old one, which
    // stays false, so two routines never poll the same view.
    polling_ = std::make_shared<bool>(true);
    RoutineScheduler::Start(0, PollEveryFrame(this, polling_));
    return true;
}

// When the browser cannot start, the command is dropped rather than queued.
void ChromiumWebView::Command(const std::string& method, json params) {
    if (!EnsureBrowser()) return;
    pending_.emplace_back(method, std::move(params));
    Flush();
}

void ChromiumWebView::SendSetting(const std::string& method, const json& params) {
    // An id of 0 is not recorded: no answer would remove it, and the next navigation would wait
    // forever.
    if (const std::int64_t id = pipe_->Send(method, params, sessionId_)) settings_.insert(id);
}

void ChromiumWebView::Flush() {
    // The browser applies commands of different domains out of order: a navigation waits
    // until the bindings, the request interception and the viewport before it are in force.
    while (!sessionId_.empty() && !pending_.empty()) {
        auto& [method, params] = pending_.front();
        const bool navigation = method == "Page.navigate";
        // OnMessage calls Flush again when the last setting is answered. With a viewport command
        // and a navigation queued, the viewport goes out at once and the navigation stays at the
        // front, holding back whatever was queued behind it.
        if (navigation && !settings_.empty()) return;
        if (navigation) {
            pipe_->Send(method, params, sessionId_);
        } else {
            SendSetting(method, params);
        }
        // Erased only after sending, because `method` and `params` are references into this
        // element.
        pending_.erase(pending_.begin());
    }
}

// Negative margins count as 0. On a 1920x1080 screen, margins of 100 at the top and 80 at the
// bottom leave 1920x900. False reports only margins that leave no room; a failed browser start is
// logged by EnsureBrowser instead.
bool ChromiumWebView::Show(int top, int bottom, int left, int right) {
    top = std::max(top, 0);
    bottom = std::max(bottom, 0);
    left = std::max(left, 0);
    right = std::max(right, 0);
    const int width = Screen::width() - left - right;
    const int height = Screen::height() - top - bottom;
    if (width <= 0 || height <= 0) {
        Log::Error("WebView: the margins " + std::to_string(top) + ", " + std::to_string(bottom) +
                   ", " + std::to_string(left) + ", " + std::to_string(right) +
                   " leave no room on a screen of " + std::to_string(Screen::width()) + "x" +
                   std::to_string(Screen::height()));
        return false;
    }
    // A browser already running headless stays so even if a host window appears later, and takes
    // the viewport path below.
    if (const auto host = WebView::hostWindow(); host && !(pipe_ && !windowed_)) {
        // Over the game window: its client area less the margins, scaled to display pixels.
        const auto px = [&](int v) { return static_cast<int>(v * host->scale); };
        bounds_ = json{{"left", host->x + px(left)},
                       {"top", host->y + px(top)},
                       {"width", std::max(1, px(width))},
                       {"height", std::max(1, px(height))},
                       {"windowState", "normal"}};
        // A first Show launches the browser with these bounds, and PlaceWindow does nothing until
        // the window id arrives. OnMessage then calls it again, which applies the newest bounds if
        // Show ran in between.
        if (EnsureBrowser()) PlaceWindow();
        return true;
    }
    metrics_ =
        json{{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
    Command("Emulation.setDeviceMetricsOverride", *metrics_);
    return true;
}

void ChromiumWebView::PlaceWindow() {
    if (!pipe_ || !windowId_ || !bounds_) return;
    pipe_->Send("Browser.setWindowBounds", {{"windowId", *windowId_}, {"bounds", *bounds_}});
}

void ChromiumWebView::AddHeader(const std::string& name, const std::string& value) {
    // Header names ignore case but the map's keys do not, so every spelling is removed first.
    // Adding "referer" and then "Referer" leaves only the second.
    for (auto it = headers_.begin(); it != headers_.end();) {
        it = SameName(it->first, name) ? headers_.erase(it) : std::next(it);
    }
    headers_[name] = value;
}

void ChromiumWebView::LoadUrl(const std::string& url) {
    json params = {{"url", url}};
    for (const auto& [name, value] : headers_) {
        if (SameName(name, "Referer")) params["referrer"] = value;
    }
    Command("Page.navigate", std::move(params));
}

void ChromiumWebView::RegisterJsInterfaceAction(const std::string& name, JsAction action) {
    if (name.empty() || !action) return;
    const bool known = actions_.contains(name);
    actions_[name] = std::move(action);
    // Without an attached page the action is only stored, and OnAttached adds its binding later.
    // Replacing a known action needs no new binding, because calls are looked up by name when they
    // arrive.
    if (!known && pipe_ && pipe_->running() && !sessionId_.empty()) {
        SendSetting("Runtime.addBinding", {{"name", name}});
    }
}

void ChromiumWebView::UnregisterJsInterfaceAction(const std::string& name) {
    if (actions_.erase(name) == 0) return;
    if (pipe_ && pipe_->running() && !sessionId_.empty()) {
        pipe_->Send("Runtime.removeBinding", {{"name", name}}, sessionId_);
    }
}

// The flag is cleared first so that the routine stops using this view. Unsent commands are
// discarded. Repeated calls find nothing left to close, which lets Dispose and the destructor both
// call it.
void ChromiumWebView::Close() {
    if (polling_) *polling_ = false;
    polling_.reset();
    if (pipe_) pipe_->Close();
    pipe_.reset();
    sessionId_.clear();
    pending_.clear();
    settings_.clear();
    metrics_.reset();
    bounds_.reset();
    windowed_ = false;
    windowId_.reset();
    createId_ = attachId_ = windowForId_ = 0;
}

void ChromiumWebView::Ended(const std::string& reason) {
    Log::Error("WebView: the browser ended (" + (reason.empty() ? std::string("gone") : reason) +
               "); the next page starts a new one");
    Close();
}

// The page's own settings go out before the queue is flushed. With one registered action that
// makes four settings, and a queued navigation leaves only after all four are answered.
void ChromiumWebView::OnAttached(const std::string& sessionId) {
    sessionId_ = sessionId;
    SendSetting("Page.enable", json::object());
    SendSetting("Runtime.enable", json::object());
    const json documents = {
        {"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}};
    SendSetting("Fetch.enable", {{"patterns", json::array({documents})}});
    for (const auto& [name, action] : actions_) {
        SendSetting("Runtime.addBinding", {{"name", name}});
    }
    Flush();
}

// The header list given to the browser replaces the request's own, so the originals must be copied
// too. If the request has "User-Agent: x" and "referer: a" and headers_ has "Referer: b", the
// result is "User-Agent: x" and "Referer: b". headers_ is read here, so a header added after
// LoadUrl but before the pause still applies.
void ChromiumWebView::ContinueDocument(const json& params) {
    json headers = json::array();
    const json sent = params.contains("request")
                          ? params["request"].value("headers", json::object())
                          : json::object();
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const std::string& name = it.key();
        const bool replaced = std::any_of(headers_.begin(), headers_.end(),
                                          [&](const auto& h) { return SameName(h.first, name); });
        if (!replaced && it->is_string()) headers.push_back({{"name", name}, {"value", *it}});
    }
    for (const auto& [name, value] : headers_) {
        headers.push_back({{"name", name}, {"value", value}});
    }
    pipe_->Send("Fetch.continueRequest",
                {{"requestId", params.value("requestId", "")}, {"headers", headers}}, sessionId_);
}

void ChromiumWebView::OnMessage(const json& message) {
    if (message.contains("id")) {
        const auto id = message["id"].get<std::int64_t>();
        // A refused setting also counts as answered, so an error cannot hold back a navigation for
        // good.
        if (settings_.erase(id) > 0 && settings_.empty()) Flush();
        if (message.contains("error")) {
            Log::Warning("WebView: the browser refused a command: " + message["error"].dump());
        }
        const json result = message.value("result", json::object());
        if (id == createId_ && result.contains("targetId")) {
            attachId_ = pipe_->Send("Target.attachToTarget",
                                    {{"targetId", result["targetId"]}, {"flatten", true}});
        } else if (id == attachId_ && result.contains("sessionId")) {
            OnAttached(result["sessionId"].get<std::string>());
        } else if (id == windowForId_ && result.contains("windowId")) {
            windowId_ = result["windowId"].get<int>();
            PlaceWindow();
        } else if (id != 0 && (id == createId_ || id == attachId_)) {
            Ended("the page could not be opened");
        }
        return;
    }
    // Once attachId_ is set, later targets are ignored, so the view stays with the first page
    // announced. Targets of other types leave it 0 and the search goes on.
    if (windowed_ && attachId_ == 0 && message.value("method", "") == "Target.targetCreated") {
        const json info = message["params"].value("targetInfo", json::object());
        if (info.value("type", "") == "page") {
            const json target = info["targetId"];
            attachId_ =
                pipe_->Send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
            windowForId_ = pipe_->Send("Browser.getWindowForTarget", {{"targetId", target}});
        }
        return;
    }
    // The second test covers the time before attachment, when a message without a session would
    // match the empty sessionId_.
    if (message.value("sessionId", "") != sessionId_ || sessionId_.empty()) return;
    const std::string method = message.value("method", "");
    const json params = message.value("params", json::object());
    if (method == "Fetch.requestPaused") {
        ContinueDocument(params);
    } else if (method == "Runtime.bindingCalled") {
        const auto it = actions_.find(params.value("name", ""));
        if (it == actions_.end()) return;    // not (or no longer) registered: dropped
        const JsAction action = it->second;  // the action may unregister itself
        try {
            action(params.value("payload", ""));
        } catch (const std::exception& ex) {
            Log::Error(std::string("WebView: a JavaScript interface action failed: ") + ex.what());
        }
    }
}

void ChromiumWebView::Poll() {
    if (!pipe_) return;
    for (const json& message : pipe_->TakeEvents()) {
        // Calling Close from an action resets pipe_, so the rest of the batch is abandoned.
        if (!pipe_) return;  // closed by an action
        try {
            OnMessage(message);
        } catch (const json::exception& ex) {
            Log::Warning(std::string("WebView: a browser message was not understood: ") +
                         ex.what());
        }
    }
    // Checked after the drain, so messages queued before the browser ended are still handled.
    if (pipe_ && !pipe_->running()) Ended(pipe_->endReason());
}

std::optional<json> ChromiumWebView::Evaluate(const std::string& expression) {
    if (!pipe_ || sessionId_.empty()) return std::nullopt;
    return pipe_->Evaluate(sessionId_, expression);
}

}  // namespace engine
