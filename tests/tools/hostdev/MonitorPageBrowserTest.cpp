// The monitor's web page in headless Chromium: it shows a line that a real host sent, and a
// filter set from its form reaches that host.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "MonitorServer.h"
#include "engine/prefs/Prefs.h"
#include "host/logging/LogSender.h"
#include "host/logging/_l.h"
#include "support/Browser.h"
#include "support/TempDir.h"

namespace {

// Runs a real monitor, a real log sender and a browser together, polling for each result because
// it crosses threads and processes. The sender connects before the page opens, so it is host #1 in
// what the page reports.
TEST(MonitorPage, ShowsAHostsLineAndSendsAFilterFromTheForm) {
    GH_NEED_BROWSER(browser);
    testing_support::TempDir dir;
    ASSERT_TRUE(engine::Prefs::Open((dir / "prefs.db").string()));
    hostdev::MonitorOptions options;
    // Port 0 asks the system for a free port. The chosen numbers are read back through port() and
    // httpPort() after Listen.
    options.port = 0;
    options.httpPort = 0;
    hostdev::MonitorServer monitor(options);
    std::string error;
    ASSERT_TRUE(monitor.Listen(&error)) << error;
    std::thread serving([&] { monitor.Serve(); });

    // The sender takes the monitor's address from this preference, so it is stored before Init.
    engine::Prefs::SetString(host::LogSender::kMonitorPref,
                             R"({"ip":"127.0.0.1","port":)" + std::to_string(monitor.port()) + "}");
    host::LogSender& sender = host::LogSender::Instance();
    sender.Init();
    // 500 tries of 10 ms give the connection about 5 seconds.
    for (int i = 0; i < 500 && !sender.Connected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(sender.Connected());
    sender.logClientName("browser host");
    sender.Msg("Warning", "game", "a line for the page 页面");

    engine::DevToolsPipe pipe;
    ASSERT_TRUE(pipe.Launch({browser, {}, true, {}}, &error)) << error;
    const std::string session =
        pipe.OpenPage("http://127.0.0.1:" + std::to_string(monitor.httpPort()) + "/", &error);
    ASSERT_FALSE(session.empty()) << error;
    // The condition in the script turns a missing element into empty text, so polling can begin
    // before the page is complete. An evaluation without a result also reads as empty.
    auto pageText = [&](const char* id) {
        return pipe
            .Evaluate(session, std::string("document.getElementById('") + id +
                                   "') ? document.getElementById('" + id + "').textContent : ''")
            .value_or("")
            .get<std::string>();
    };
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = pageText("lines").find("a line for the page 页面") != std::string::npos &&
                pageText("clients").find("browser host") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << pageText("lines") << " / " << pageText("clients");

    // The doubled backslash leaves \n for JavaScript to turn into a line break, so the field holds
    // two keys, one per line. The closing true gives the evaluation a plain value to return.
    ASSERT_TRUE(pipe.Evaluate(session,
                              "document.getElementById('filter-keys').value = 'fromPage\\nnet';"
                              "document.getElementById('filter-send').click(); true",
                              &error))
        << error;
    bool applied = false;
    for (int i = 0; i < 200 && !applied; ++i) {
        applied = sender.FilterKeys() == std::vector<std::string>{"fromPage", "net"};
        if (!applied) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(applied);
    // The page reports the answer once its request has come back.
    bool reported = false;
    for (int i = 0; i < 200 && !reported; ++i) {
        reported = pageText("status").find("filter sent to #1") != std::string::npos;
        if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(reported) << pageText("status");

    // The browser and the sender go first, while the monitor still serves. Stop then lets Serve
    // return, without which join would wait forever.
    pipe.Close();
    host::LogSender::Dispose();
    monitor.Stop();
    serving.join();
    engine::Prefs::Close();
    host::_l::isPrint.store(false);
}

}  // namespace
