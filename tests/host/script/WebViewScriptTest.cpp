// WebViewUtil from Lua against Debian's chromium and a local HTTP server that records every
// request's headers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Screen.h"
#include "engine/webview/ChromiumWebView.h"
#include "host/script/ScriptFixture.h"
#include "support/Browser.h"

namespace {

// The first page calls the interfaces it finds when it loads: callbackapp with its viewport,
// then with "loaded"; the second page calls pay. Both load an image and the first links to the
// second.
constexpr const char* kPage = R"(<!doctype html><html><body>
<img src="/img.png"><a id="next" href="/b/second.html">next</a>
<script>
  if (window.callbackapp) { callbackapp(innerWidth + "x" + innerHeight); callbackapp("loaded"); }
</script></body></html>)";
// The query makes this a different address from the first page's image, so the browser cannot
// reuse that result. The server records both under /img.png, because req.path leaves the query
// out.
constexpr const char* kSecond = R"(<!doctype html><html><body><img src="/img.png?2">
<script>if (window.pay) pay("paid");</script></body></html>)";

class WebViewScriptTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Fixes the screen that the expected viewport sizes below are worked out from.
        engine::Screen::SetResolution(400, 700);
        // Merges headers by path and name: a later request overwrites equal names but removes
        // none. A header sent once with any request for a path therefore stays visible in seen_.
        // The lock is needed because this runs on server threads.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex_);
            auto& headers = seen_[req.path];
            for (const auto& [name, value] : req.headers)
                headers[name] = value;
        };
        server_.Get("/a/page.html", [=](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(kPage, "text/html");
        });
        server_.Get("/b/second.html", [=](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(kSecond, "text/html");
        });
        server_.Get("/img.png", [=](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Start();
        // The address carries a port, a path and a query, so the Referer check can show that all
        // three are left out.
        Lua().SetGlobal("page", "http://127.0.0.1:" + std::to_string(port_) + "/a/page.html?q=1");
        Eval(R"(texts = {}
                function keep(tag) return function(t) texts[#texts + 1] = tag .. ":" .. t end end)");
    }
    void TearDown() override {
        // The view is closed while the server still runs. The factory is then cleared, so one
        // installed by a test does not reach the next.
        engine::WebView::Dispose();
        engine::WebView::SetFactory({});
        server_.stop();
        // The handlers write to mutex_ and seen_, so their thread has to end before these members
        // are destroyed.
        thread_.join();
        ScriptFixture::TearDown();
    }

    // The cast holds as long as the installed factory makes a ChromiumWebView, as those in this
    // fixture's tests do.
    engine::ChromiumWebView& View() {
        return static_cast<engine::ChromiumWebView&>(engine::WebView::Instance());
    }
    std::string Texts() { return Eval("return table.concat(texts, ',')").AsString(); }
    // Steps frames until the received texts contain `text` or about 20 seconds pass.
    bool StepUntilText(const std::string& text) {
        // Measured on the real clock, since the browser is a process of its own and does not
        // follow the virtual one.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            app_.Step(1, 0.02f);
            if (Texts().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The view's log lines, for failure messages.
    std::string ViewLog() const {
        std::string out;
        for (const auto& line : log_.Lines())
            if (line.text.find("WebView") != std::string::npos) out += line.text + "\n";
        return out;
    }
    // Returns a copy made under the lock, so the caller can read it while the server goes on
    // recording. A path not requested so far gives an empty map.
    std::map<std::string, std::string> Seen(const std::string& path) {
        std::lock_guard lock(mutex_);
        return seen_[path];
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string>> seen_;
};

TEST_F(WebViewScriptTest, PagesReachRegisteredCallbacksWithHeadersAndTheViewport) {
    GH_NEED_BROWSER(browser);
    // The header and the "pay" callback are registered before Open, so they are in force from the
    // first page load.
    Eval(R"(WebViewUtil.AddHeader("X-Game", "7")
            WebViewUtil.RegJsCallback("pay", keep("pay"))
            WebViewUtil.Open(page, Vector4.new(100, 100, 50, 50.9), keep("app")))");
    ASSERT_TRUE(StepUntilText("app:loaded")) << Texts() << ViewLog();
    // The first two margins come off the height, 700 - 100 - 100 = 500. The last two come off the
    // width, with 50.9 cut to 50: 400 - 50 - 50 = 300.
    EXPECT_EQ(Texts(), "app:300x500,app:loaded");
    const auto first = Seen("/a/page.html");
    // Scheme and host only: no port, no path (the browser writes an origin with its "/").
    EXPECT_EQ(first.count("Referer") ? first.at("Referer") : "", "http://127.0.0.1/");
    EXPECT_EQ(first.count("X-Game") ? first.at("X-Game") : "", "7");

    // A link to the second page: the document carries the header, the images never do.
    View().Evaluate("document.getElementById('next').click()");
    ASSERT_TRUE(StepUntilText("pay:paid")) << Texts();
    const auto second = Seen("/b/second.html");
    EXPECT_EQ(second.count("X-Game") ? second.at("X-Game") : "", "7");
    EXPECT_EQ(Seen("/img.png").count("X-Game"), 0u);
    // Proves that the image was requested at all; without this, the zero count above would say
    // nothing.
    EXPECT_FALSE(Seen("/img.png").empty());

    // Unregistered: the page no longer has the interface and a late call is dropped.
    Eval("WebViewUtil.UnregJsCallback('pay')");
    app_.Step(3, 0.02f);
    // The typeof test keeps the script from throwing when the interface is gone. If it were still
    // there, the call would go through and "pay:again" would appear.
    View().Evaluate("typeof window.pay === 'function' && pay('again')");
    // A call from the page needs some frames to arrive, so its absence is checked after ten of
    // them.
    app_.Step(10, 0.02f);
    EXPECT_EQ(Texts().find("pay:again"), std::string::npos);

    // A second Open without a callback keeps the first "callbackapp" registration.
    Eval("texts = {} WebViewUtil.Open(page, Vector4.new(0, 0, 0, 0))");
    // The texts were emptied before this Open, so an "app:loaded" left from the first page cannot
    // end the wait.
    ASSERT_TRUE(StepUntilText("app:loaded")) << Texts() << ViewLog();
    // Zero margins give the page the whole 400x700 screen.
    EXPECT_EQ(Texts(), "app:400x700,app:loaded");
}

TEST_F(WebViewScriptTest, BadUrisAndMarginsAreLuaErrorsAndShowNothing) {
    // The Lua pcall catches the error, so the chunk itself succeeds and returns false and the
    // message as its two results.
    auto r = Lua().DoString("return pcall(WebViewUtil.Open, 'not a uri', Vector4.new(0, 0, 0, 0))");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.results.at(0).AsBool());
    EXPECT_NE(r.results.at(1).AsString().find("Invalid URI"), std::string::npos)
        << r.results.at(1).AsString();
    // A plain table is not accepted as margins; the message has to name the type that is expected.
    r = Lua().DoString("return pcall(WebViewUtil.Open, page, {1, 2})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.results.at(0).AsBool());
    EXPECT_NE(r.results.at(1).AsString().find("Vector4"), std::string::npos)
        << r.results.at(1).AsString();
    // Both calls failed while their arguments were checked, before any view was created.
    EXPECT_FALSE(engine::WebView::HasInstance());
    // Margins that leave no room on the 400x700 screen: an error, and no browser started.
    Eval("WebViewUtil.Open(page, Vector4.new(350, 350, 0, 0), keep('app'))");
    // Here the height is used up, 700 - 350 - 350 = 0. The problem is logged and not raised, as a
    // Lua error would have failed the Eval above.
    EXPECT_EQ(Count("leave no room"), 1);
    EXPECT_EQ(View().browserPid(), -1);
    r = Lua().DoString("return pcall(WebViewUtil.getUriDomain, 'relative/path')");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.results.at(0).AsBool());
    // Scheme and host come back in lower case and the path is dropped.
    EXPECT_EQ(Eval("return WebViewUtil.getUriDomain('HTTPS://Example.COM/x')").AsString(),
              "https://example.com");
    EXPECT_EQ(Eval("return WebViewUtil.Referer").AsString(), "Referer");
}

TEST_F(WebViewScriptTest, CloseEndsTheBrowserAndANewOpenWorks) {
    GH_NEED_BROWSER(browser);
    Eval("WebViewUtil.Open(page, Vector4.new(0, 0, 0, 0), keep('app'))");
    ASSERT_TRUE(StepUntilText("app:loaded")) << Texts() << ViewLog();
    // The process id and the profile folder are noted before Close, which is expected to end the
    // one and delete the other.
    const pid_t first = View().browserPid();
    const std::string profile = View().profile();
    ASSERT_GT(first, 0);
    Eval("WebViewUtil.Close()");
    // Signal 0 delivers nothing and just asks whether the process exists. A child that has ended
    // but was not waited for would still count as existing.
    EXPECT_NE(::kill(first, 0), 0);  // ended and reaped
    EXPECT_FALSE(std::filesystem::exists(profile));

    Eval("texts = {} WebViewUtil.Open(page, Vector4.new(0, 0, 0, 0))");
    ASSERT_TRUE(StepUntilText("app:loaded")) << Texts() << ViewLog();
    // A different id shows that the second Open started a new browser.
    EXPECT_NE(View().browserPid(), first);
}

TEST_F(WebViewScriptTest, AMissingOrKilledBrowserIsLoggedAndTheNextOpenStartsAgain) {
    GH_NEED_BROWSER(browser);
    // This program path does not exist, so starting the browser is bound to fail.
    engine::WebView::SetFactory([] {
        return std::make_unique<engine::ChromiumWebView>(
            engine::ChromiumWebView::Options{.browser = "/nonexistent/chromium", .extraArgs = {}});
    });
    // The assignment behind Open runs only if Open returns normally, so it shows that the failed
    // start raises no Lua error.
    Eval("WebViewUtil.Open(page, Vector4.new(0, 0, 0, 0), keep('app')) after = true");
    EXPECT_TRUE(Eval("return after").AsBool());
    EXPECT_EQ(Count("WebView: cannot start the browser"), 1);
    // Drops the view made by the failing factory, so the next Open gets one from the factory
    // installed below.
    engine::WebView::Dispose();

    engine::WebView::SetFactory([browser] {
        return std::make_unique<engine::ChromiumWebView>(
            engine::ChromiumWebView::Options{.browser = browser, .extraArgs = {}});
    });
    Eval("WebViewUtil.Open(page, Vector4.new(0, 0, 0, 0), keep('app'))");
    ASSERT_TRUE(StepUntilText("app:loaded")) << Texts() << ViewLog();
    const pid_t first = View().browserPid();
    ::kill(first, SIGKILL);
    // The loss of the browser is noticed while frames run, so the loop steps until the log line
    // appears or ten seconds pass.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Count("WebView: the browser ended") == 0 && std::chrono::steady_clock::now() < end) {
        app_.Step(1, 0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The end is reported once, even though frames may go on after it.
    EXPECT_EQ(Count("WebView: the browser ended"), 1);
    // No callback is passed here: the "app" one registered by the previous Open has to survive the
    // death of the browser.
    Eval("texts = {} WebViewUtil.Open(page, Vector4.new(0, 0, 0, 0))");
    ASSERT_TRUE(StepUntilText("app:loaded")) << Texts() << ViewLog();
    EXPECT_NE(View().browserPid(), first);
}

}  // namespace
