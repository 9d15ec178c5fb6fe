// hostdev monitor: the real host client against it, hosts that send garbage, the guarded JSON
// API, and the executable's lines, summary and help.

#include "MonitorServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/prefs/Prefs.h"
#include "host/logging/LogProtocol.h"
#include "host/logging/LogSender.h"
#include "host/logging/_l.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using hostdev::MonitorOptions;
using hostdev::MonitorServer;

// Polls every 5 ms until the time is up. The last call after the loop counts a condition that came
// true during the final sleep, and makes pred run at least once even when ms is 0.
bool Eventually(const std::function<bool()>& pred, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// A monitor served on its own thread for the length of a test.
class RunningMonitor {
public:
    // Listens before the thread starts, so the port is known and hosts can connect as soon as the
    // constructor returns. A failure is reported with EXPECT because ASSERT returns from its
    // function, which a constructor does not allow.
    explicit RunningMonitor(MonitorOptions options) : server(std::move(options)) {
        std::string error;
        EXPECT_TRUE(server.Listen(&error)) << error;
        thread_ = std::thread([this] { server.Serve(); });
    }
    // Stop makes Serve return and join waits for that, so the server is destroyed only after its
    // thread has ended.
    ~RunningMonitor() {
        server.Stop();
        thread_.join();
    }
    // Gives null for an id that is not listed. Indexing that null by a key gives null again, so a
    // check such as Client(1)["flows"] == 1 is simply false and can be polled before the host is
    // there.
    nlohmann::json Client(int id) {
        for (const nlohmann::json& c : server.ClientsJson())
            if (c["id"] == id) return c;
        return nullptr;
    }
    // Looks for an exact text value in the lines of one kind. The kind is compared first, because
    // value() throws when the key exists with a type other than text, and other kinds may use the
    // same key differently.
    bool HasLine(const std::string& kind, const std::string& key, const std::string& value) {
        // The answer is kept in a variable because the loop walks a reference into it. A temporary
        // would be gone before the first line is read.
        const nlohmann::json answer = server.LinesJson(0, 0);
        for (const nlohmann::json& line : answer["lines"])
            if (line["kind"] == kind && line.value(key, "") == value) return true;
        return false;
    }
    MonitorServer server;

private:
    std::thread thread_;
};

// Asks for a free port for the hosts. Tests that use the web API pass 0 for httpPort too and read
// the number from the server.
MonitorOptions Loopback(int httpPort = -1) {
    MonitorOptions options;
    options.port = 0;
    options.httpPort = httpPort;
    return options;
}

// A raw host: a TCP connection that writes whatever the test gives it.
class RawHost {
public:
    // Records whether the connection succeeded instead of asserting it, so the test decides. The
    // monitor may not have listed the host yet when this returns, which is why tests wait on
    // ClientsJson.
    explicit RawHost(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~RawHost() { ::close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL matters when the monitor has already dropped this connection: without it the
    // send could raise SIGPIPE and end the whole test process.
    void Raw(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Puts the text into a well-formed frame without checking that it is JSON, so a text such as
    // {oops reaches the monitor's parser. Raw is the way to break the frame itself.
    void Json(const std::string& json) {
        const auto frame = host::LogFrame::Frame(json);
        Raw(std::string(frame.begin(), frame.end()));
    }
    // Sends one record inside an array, the form in which the monitor takes "Log" data. Only the
    // text varies, as the tests search by msg.
    void Log(const std::string& msg) {
        host::LogData record;
        record.id = 1;
        record.level = "Info";
        record.time = "10:00:00.000";
        record.tag = "t";
        record.msg = msg;
        Json(host::LogFrame::Message("Log", nlohmann::ordered_json::array({record})));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Gives each test its own preferences file and puts back what the whole process shares: the
// sender, its hooks, the preferences and the print flag.
class MonitorWithHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine::Prefs::Open((dir_ / "prefs.db").string())); }
    void TearDown() override {
        // The sender goes first, while the preferences are still open.
        host::LogSender::Dispose();
        host::LogSender::SetHooks({});
        engine::Prefs::Close();
        host::_l::isPrint.store(false);
    }
    testing_support::TempDir dir_;
};

// Follows one real sender through a session: the settings it is given on connecting, the records
// and flow it sends, then the console commands. It is the monitor's first host, so its number is 1
// throughout.
TEST_F(MonitorWithHost, HostShowsItsNameRecordsAndFlowAndObeysTheCommands) {
    std::mutex mutex;
    std::string debugPath;
    host::LogSender::Hooks hooks;
    // The hook can run on another thread than the test, so the mutex guards debugPath here and in
    // the polling below.
    hooks.debugPath = [&](const std::string& folder) {
        std::lock_guard lock(mutex);
        debugPath = folder;
    };
    host::LogSender::SetHooks(hooks);
    std::filesystem::create_directories(dir_ / "dev");
    MonitorOptions options = Loopback();
    // These settings must reach the host on connecting, since the test gives no command before it
    // checks them.
    options.filters = {"net", "lua"};
    options.debugPath = (dir_ / "dev").string();
    RunningMonitor monitor(options);

    engine::Prefs::SetString(
        host::LogSender::kMonitorPref,
        R"({"ip":"127.0.0.1","port":)" + std::to_string(monitor.server.port()) + "}");
    host::LogSender& sender = host::LogSender::Instance();
    sender.Init();
    // Waiting for the filter also prepares the steps below: a record sent before it arrived would
    // not be held back. The size is polled first, so that a wrong key or order then fails with
    // both lists printed.
    ASSERT_TRUE(Eventually([&] { return sender.FilterKeys().size() == 2; }));
    EXPECT_EQ(sender.FilterKeys(), (std::vector<std::string>{"net", "lua"}));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        // The folder reaches the hook with a slash at its end, though the option was given without
        // one.
        return debugPath == (dir_ / "dev").string() + "/";
    }));

    sender.logClientName("玩家一");
    sender.Msg("Error", "game", "第一行");
    // This text contains the filter key "net", so it must not arrive. The one before contains
    // neither "net" nor "lua" and passes.
    sender.Msg("Info", "game", "net skipped by the filter");
    sender.flow(120, 340);
    ASSERT_TRUE(Eventually([&] { return monitor.HasLine("log", "msg", "第一行"); }));
    // The flow report was sent after both records. Waiting for it gives the filtered record time
    // to show up, which makes the check for its absence below mean something.
    ASSERT_TRUE(Eventually([&] { return monitor.Client(1)["flows"] == 1; }));
    EXPECT_FALSE(monitor.HasLine("log", "msg", "net skipped by the filter"));
    const nlohmann::json client = monitor.Client(1);
    EXPECT_EQ(client["name"], "玩家一");
    EXPECT_EQ(client["up"], 120);
    EXPECT_EQ(client["down"], 340);
    EXPECT_NE(monitor.server.Command("clients").find("玩家一"), std::string::npos);

    // "ok" answers the command only. The host applies the keys later on its own side, so they are
    // polled for.
    EXPECT_EQ(monitor.server.Command("filter 1 a b"), "ok");
    EXPECT_TRUE(Eventually([&] {
        return sender.FilterKeys() == std::vector<std::string>{"a", "b"};
    }));
    // A filter command without keys clears the host's filter.
    EXPECT_EQ(monitor.server.Command("filter 1"), "ok");
    EXPECT_TRUE(Eventually([&] { return sender.FilterKeys().empty(); }));
    // A wrong command is answered with its reason: a number that no host has, a missing folder, a
    // host that is not a number, and a word that is no command.
    EXPECT_EQ(monitor.server.Command("filter 9 a"), "error: no connected host 9");
    EXPECT_EQ(monitor.server.Command("debugpath 1"), "error: debugpath needs one folder");
    EXPECT_EQ(monitor.server.Command("filter x"),
              "error: filter needs a host number (see clients)");
    EXPECT_EQ(monitor.server.Command("launch"), "error: unknown command launch (help lists them)");

    const std::string summary = monitor.server.Summary();
    EXPECT_NE(summary.find("summary: host 1 \"玩家一\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("flow reports"), std::string::npos) << summary;
}

// Separates two kinds of bad input: a readable frame with wrong content is shown as an error and
// its host stays, while a frame with a bad length costs the host its connection.
TEST(MonitorServer, BadHostsAreDroppedOrShownWithoutHurtingTheOthers) {
    RunningMonitor monitor(Loopback());
    RawHost good(monitor.server.port());
    ASSERT_TRUE(good.connected());
    // Waiting here makes the good host number 1, before the others connect.
    ASSERT_TRUE(Eventually([&] { return monitor.server.ClientsJson().size() == 1; }));

    // Each case expects a different piece of text. The search covers all lines of host 1 so far,
    // so a shared piece could be matched by an earlier case.
    const struct {
        const char* name;
        std::string json;
        const char* error;
    } shown[] = {
        {"not JSON", "{oops", "is not JSON"},
        {"no Action", R"({"Data":[]})", "without \"Action\""},
        {"Log not an array", R"({"Action":"Log","Data":{}})", "without an array"},
        {"Log record not an object", R"({"Action":"Log","Data":[1]})", "not an object"},
        {"Flow of texts", R"({"Action":"Flow","Data":{"up":"1","down":2}})", "integers"},
        {"name not a text", R"({"Action":"LogClientName","Data":{"name":3}})", "text name"},
        {"unknown action", R"({"Action":"Launch"})", "unknown action"},
    };
    for (const auto& c : shown) {
        good.Json(c.json);
        EXPECT_TRUE(Eventually([&] {
            // Asks for the lines of host 1 from the start, so an error counts even if it came
            // before this poll.
            const nlohmann::json answer = monitor.server.LinesJson(1, 0);
            for (const nlohmann::json& line : answer["lines"])
                if (line["kind"] == "error" &&
                    line["error"].get<std::string>().find(c.error) != std::string::npos)
                    return true;
            return false;
        })) << c.name;
    }
    EXPECT_EQ(monitor.Client(1)["connected"], true);

    // Two hosts that announce frames out of bounds are dropped; the good one goes on.
    RawHost huge(monitor.server.port());
    RawHost tiny(monitor.server.port());
    // Both must be listed before they send. Which of them is 2 and which is 3 does not matter,
    // since both are expected to be dropped.
    ASSERT_TRUE(Eventually([&] { return monitor.server.ClientsJson().size() == 3; }));
    // The length is sent with its lowest byte first: 01 00 00 10 is 0x10000001, or 268435457. The
    // explicit count of 4 is needed because the text would otherwise end at the first zero byte.
    huge.Raw(std::string("\x01\x00\x00\x10", 4));  // 256 MiB + 1
    // The other bound: this frame announces 4, which is too little to be accepted.
    tiny.Raw(std::string("\x04\x00\x00\x00", 4));
    EXPECT_TRUE(Eventually([&] {
        return monitor.Client(2)["connected"] == false && monitor.Client(3)["connected"] == false;
    }));
    good.Log("still here");
    EXPECT_TRUE(Eventually([&] { return monitor.HasLine("log", "msg", "still here"); }));
    // The seven bad messages above did not count as records; only "still here" did.
    EXPECT_EQ(monitor.Client(1)["records"], 1);
}

// Checks who may use the web API: the Host header, the Origin and the content type each decide a
// status, and no answer lets scripts of other origins read it.
TEST(MonitorServer, ApiAnswersOnlyLoopbackSameOriginJson) {
    RunningMonitor monitor(Loopback(0));
    RawHost host(monitor.server.port());
    // The paths below name host 1, so it must be listed before the requests start.
    ASSERT_TRUE(Eventually([&] { return monitor.server.ClientsJson().size() == 1; }));
    host.Log("line for the page");
    ASSERT_TRUE(Eventually([&] { return monitor.HasLine("log", "msg", "line for the page"); }));

    httplib::Client http("127.0.0.1", monitor.server.httpPort());
    // The page's own address with its port, used as the Origin that must be accepted.
    const std::string self = "127.0.0.1:" + std::to_string(monitor.server.httpPort());
    const struct {
        const char* name;
        const char* method;
        const char* path;
        httplib::Headers headers;
        const char* type;
        int status;
    } cases[] = {
        {"page", "GET", "/", {}, "", 200},
        {"clients", "GET", "/api/clients", {}, "", 200},
        {"lines", "GET", "/api/lines?client=1&after=0", {}, "", 200},
        {"lines, bad number", "GET", "/api/lines?after=x", {}, "", 400},
        {"foreign Host", "GET", "/api/clients", {{"Host", "evil.example:80"}}, "", 403},
        {"rebinding Host", "GET", "/", {{"Host", "127.0.0.1.evil.example"}}, "", 403},
        {"filter", "POST", "/api/clients/1/filter", {}, "application/json", 200},
        {"filter, charset",
         "POST",
         "/api/clients/1/filter",
         {},
         "application/json; charset=utf-8",
         200},
        {"filter, form post", "POST", "/api/clients/1/filter", {}, "text/plain", 415},
        {"filter, urlencoded",
         "POST",
         "/api/clients/1/filter",
         {},
         "application/x-www-form-urlencoded",
         415},
        {"filter, other origin",
         "POST",
         "/api/clients/1/filter",
         {{"Origin", "http://evil.example"}},
         "application/json",
         403},
        {"filter, same origin",
         "POST",
         "/api/clients/1/filter",
         {{"Origin", "http://" + self}},
         "application/json",
         200},
        {"filter, unknown host", "POST", "/api/clients/7/filter", {}, "application/json", 404},
        {"debugpath", "POST", "/api/clients/1/debugpath", {}, "application/json", 200},
    };
    for (const auto& c : cases) {
        const std::string path = c.path;
        // Both kinds of POST get a body that fits their path, so an error status comes from the
        // header, the type or the host number and not from the body.
        const std::string body = path.find("debugpath") != std::string::npos
                                     ? R"({"debugPath":"/tmp"})"
                                     : R"({"keys":"net"})";
        httplib::Result result = std::string(c.method) == "GET"
                                     ? http.Get(path, c.headers)
                                     : http.Post(path, c.headers, body, c.type);
        // A request that got no answer has no response to read, so this must stop the test before
        // result-> is used.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name << ": " << result->body;
        // Without this header a browser keeps the answer from scripts of other origins.
        EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin")) << c.name;
    }
    const auto lines = http.Get("/api/lines?client=1&after=0");
    EXPECT_NE(lines->body.find("line for the page"), std::string::npos);
    // Address, type and host are all acceptable here, so the 400 comes from the keys being a
    // number instead of a text.
    const auto bad = http.Post("/api/clients/1/filter", R"({"keys":5})", "application/json");
    EXPECT_EQ(bad->status, 400);
}

// Runs the built program three times: for its help, with commands from standard input, and as a
// monitor with one host until it is stopped.
TEST(MonitorExecutable, PrintsItsPortsRecordsAndSummaryAndDocumentsItself) {
    testing_support::TempDir dir;
    {
        testing_support::ChildProcess help({HOSTDEV_PATH, "monitor", "--help"},
                                           (dir / "help.txt").string());
        EXPECT_EQ(help.Wait(std::chrono::seconds(10)), 0);
        const std::string text = help.Output();
        for (const char* item :
             {"--port P", "--bind ADDR", "--http-port Q", "--filter KEY", "--debug-path DIR",
              "--json", "clients", "filter ID KEY...", "filter ID ", "debugpath ID DIR", "quit"}) {
            EXPECT_NE(text.find(item), std::string::npos) << item;
        }
    }
    {
        // Console commands from standard input; quit ends with the summary.
        testing_support::ChildProcess console(
            {"/bin/sh", "-c",
             std::string("printf 'help\\nclients\\nfilter 1 a\\nquit\\n' | ") + HOSTDEV_PATH +
                 " monitor --port 0"},
            (dir / "console.txt").string());
        EXPECT_EQ(console.Wait(std::chrono::seconds(10)), 0) << console.Output();
        const std::string out = console.Output();
        for (const char* line : {"commands: clients", "no hosts\n", "error: no connected host 1",
                                 "summary: no hosts"}) {
            EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
        }
    }
    testing_support::ChildProcess monitor(
        {HOSTDEV_PATH, "monitor", "--port", "0", "--http-port", "0", "--json"},
        (dir / "out.txt").string());
    // The port was given as 0, so the real one is read from what the program prints.
    const int port = monitor.WaitForListeningPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(monitor.WaitForOutput("http listening on 127.0.0.1:", std::chrono::seconds(5)));
    {
        // The host lives only in this block. Waiting for its lines before it closes makes sure
        // that the records are counted before the monitor is stopped.
        RawHost host(port);
        host.Json(R"({"Action":"LogClientName","Data":{"name":"sample"}})");
        host.Log("hello monitor");
        host.Json(R"({"Action":"Flow","Data":{"up":1,"down":2}})");
        EXPECT_TRUE(monitor.WaitForOutput(R"("msg":"hello monitor")", std::chrono::seconds(5)));
        EXPECT_TRUE(monitor.WaitForOutput(R"("kind":"flow")", std::chrono::seconds(5)));
    }
    // Status 0 shows that the program ended by itself in good order when told to stop. Only then
    // is the summary in the output.
    EXPECT_EQ(monitor.Stop(), 0);
    EXPECT_NE(monitor.Output().find("summary: host 1 \"sample\" 127.0.0.1:"), std::string::npos)
        << monitor.Output();
    // The name message is counted neither as a record nor as a flow report.
    EXPECT_NE(monitor.Output().find(": 1 records, 1 flow reports"), std::string::npos);
}

}  // namespace
