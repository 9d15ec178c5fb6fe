/*
 * Tests the scripted entrance server at three levels: the parser of its JSON scenario, the replies
 * worked out in process from a request body, and the hostdev program run as a child and reached
 * over HTTP. Requests are built and most replies are read with the host's own classes, so both
 * sides must agree on the signature under one key. The server moves through its scenario as
 * requests come in, so the calls within a test depend on their order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "EntranceScenario.h"
#include "EntranceServer.h"
#include "host/http/WebHttpRequestData.h"
#include "host/http/WebHttpResponseData.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace hostdev {
namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;

// The same value must reach the server, Body and settings.toml, or signatures do not match. It
// holds no quote or backslash, so it can stand in a TOML string without escapes.
constexpr const char* kKey = "Tk7#pQ2!vW9@xZ4$mN8&rB";

// Despite the name, a parse error only records a failure, and the test goes on with an empty
// scenario. ASSERT_TRUE is no option here, as it needs a function that returns void.
EntranceScenario ParseOrDie(const std::string& text) {
    std::string error;
    auto scenario = EntranceScenario::Parse(text, error);
    EXPECT_TRUE(scenario.has_value()) << error;
    return scenario.value_or(EntranceScenario{});
}

// The request body as the server expects it: "data=" followed by the signed request. Passing
// another key gives a well-formed body with a wrong signature.
std::string Body(const std::string& action, std::string_view key = kKey) {
    return "data=" + host::WebHttpRequestData(action).Request(key);
}

TEST(EntranceScenario, RefusesMalformedSteps) {
    // `error` is a fragment that the message must contain. Steps are counted from 1, so the bad
    // second element of "gateway" is reported as step 2. Leave "stauts" misspelt: the case needs a
    // member that the parser does not know.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[]", "JSON object"},
        {"{", "not valid JSON"},
        {R"({"version":{}})", "\"version\" must be a list"},
        {R"({"version":[{"ret":"1"}]})", "version step 1: \"ret\""},
        {R"({"gateway":[{},{"delayMs":-1}]})", "gateway step 2: \"delayMs\""},
        {R"({"version":[{"httpStatus":42}]})", "httpStatus"},
        {R"({"version":[{"stauts":1}]})", "unknown member \"stauts\""},
        {R"({"version":[{"bodyBytes":-5}]})", "\"bodyBytes\" must be a non-negative integer"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(EntranceScenario::Parse(c.text, error).has_value()) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(EntranceServer, AnswersEachActionInTurnAndRepeatsTheLastStep) {
    std::ostringstream out;
    EntranceServer server(ParseOrDie(R"({
        "version": [{"data": {"status": 4, "resDatas": []}}, {"data": {"status": 1}}],
        "gateway": [{"ret": 0, "msg": "关闭", "code": "dialog"},
                    {"data": {"tag": 3, "ip": "127.0.0.1", "port": 4100}}]})"),
                          kKey, out);
    // Returns the whole parsed response, not just a status, and every call sends a request that
    // moves the server on.
    auto status = [&](const std::string& action) {
        host::WebHttpResponseData response(server.Answer(Body(action)).body);
        response.parse(kKey);
        return response;
    };
    // Each action keeps its own place in its list: the gateway call in between does not disturb
    // "version", which goes from step 1 to step 2 and stays there.
    EXPECT_EQ(status("version").GetI("status"), 4);
    auto dialog = status("gateway");
    EXPECT_EQ(dialog.Ret, 0);
    EXPECT_EQ(dialog.Code, "dialog");
    EXPECT_EQ(dialog.Msg, "关闭");
    EXPECT_EQ(status("version").GetI("status"), 1);
    EXPECT_EQ(status("version").GetI("status"), 1);  // the last step repeats
    auto gateway = status("gateway");
    // This step names no "ret", so 1 is what the server fills in.
    EXPECT_EQ(gateway.Ret, 1);
    EXPECT_EQ(gateway.GetI("port"), 4100);
    // An action missing from the scenario still gets a readable reply, with a message that names
    // it.
    EXPECT_EQ(status("charge").Msg, "no answer for action charge");

    const std::string log = out.str();
    // Request numbers run across all actions while steps count within one: the calls were version,
    // gateway, version, version, so request 4 is "version" at step 2.
    EXPECT_NE(log.find("request 1 action=version sign=ok step=1"), std::string::npos) << log;
    EXPECT_NE(log.find("request 4 action=version sign=ok step=2"), std::string::npos) << log;
}

TEST(EntranceServer, RejectsBadSignaturesAndMissingPrefix) {
    std::ostringstream out;
    EntranceServer server(ParseOrDie(R"({"version":[{"data":{"status":1}}]})"), kKey, out);
    std::string tampered = Body("version");
    // Changes one letter after signing and keeps the length, so the signature no longer fits the
    // text.
    tampered.replace(tampered.find("version"), 7, "versioN");
    // The other key is as long as kKey, 22 characters, so its length cannot be what gives it away.
    const std::string bodies[] = {
        Body("version", "another-key-of-22-char"),
        tampered,
        host::WebHttpRequestData("version").Request(kKey),  // without "data="
        "data=not json",
        R"(data={"action":"version","data":{}})",  // no signature
    };
    for (const auto& body : bodies) {
        // Every refusal is an HTTP 200 with the same body, so the caller learns nothing about
        // which check failed; the log has the "sign=bad" mark.
        const auto reply = server.Answer(body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, R"({"ret":0,"msg":"sign error"})") << body;
    }
    // Rejected requests use up no step.
    host::WebHttpResponseData ok(server.Answer(Body("version")).body);
    EXPECT_TRUE(ok.parse(kKey));
    EXPECT_NE(out.str().find("sign=bad"), std::string::npos);
}

TEST(EntranceServer, FaultStepsShapeTheReply) {
    std::ostringstream out;
    EntranceServer server(ParseOrDie(R"({"version":[
        {"httpStatus": 503}, {"close": true}, {"delayMs": 250}, {"badSign": true},
        {"body": "plain"}, {"bodyBytes": 67108864, "chunked": true}]})"),
                          kKey, out);
    // The six calls below use up the six steps in order, so an added call would shift every later
    // expectation.
    EXPECT_EQ(server.Answer(Body("version")).status, 503);
    EXPECT_TRUE(server.Answer(Body("version")).close);
    EXPECT_EQ(server.Answer(Body("version")).delayMs, 250);
    host::WebHttpResponseData bad(server.Answer(Body("version")).body);
    // The reply arrives, but the host's own check refuses it and puts its reason in Msg.
    EXPECT_FALSE(bad.parse(kKey));
    EXPECT_EQ(bad.Msg, "crc error.");
    EXPECT_EQ(server.Answer(Body("version")).body, "plain");
    const auto huge = server.Answer(Body("version"));
    // 64 << 20 is the 67108864 of the scenario. Only the announced size is compared, not a body of
    // that length.
    EXPECT_EQ(huge.bodyBytes, 64 << 20);
    EXPECT_TRUE(huge.chunked);
}

// Gives each test a folder of its own with a valid settings file, and starts the real program with
// its output going into that folder.
class HostdevProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("settings.toml", std::string("[keys]\nentrance_sign_key = \"") + kKey + "\"\n");
    }
    // The program's path goes in front as argv[0]. Every run of a test writes to the same out.txt,
    // so read one run's output before starting the next.
    std::unique_ptr<ChildProcess> Run(std::vector<std::string> args) {
        args.insert(args.begin(), HOSTDEV_PATH);
        return std::make_unique<ChildProcess>(args, (dir / "out.txt").string());
    }
    TempDir dir;
};

TEST_F(HostdevProcessTest, HelpDocumentsTheScenarioFormat) {
    auto help = Run({"entrance", "--help"});
    // Wait gives an empty optional on time-out, which is unequal to 0, so a program that hangs
    // fails here too. Once it has ended, the output is complete.
    EXPECT_EQ(help->Wait(std::chrono::seconds(10)), 0);
    const std::string text = help->Output();
    for (const char* word : {"--port", "--scenario", "--settings", "\"version\"", "\"gateway\"",
                             "httpStatus", "badSign", "delayMs", "close", "bodyBytes", "resDatas",
                             "installFile", "listening on 127.0.0.1:PORT"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

TEST_F(HostdevProcessTest, RefusesBadCommandLinesAndFiles) {
    dir.Write("bad.json", R"({"version":[{"ret":"x"}]})");
    dir.Write("bad.toml", "[keys]\nentrance_sign_key = \"short\"\n");
    // An empty scenario is valid, so the run that uses it gets past the scenario and fails on the
    // settings file.
    dir.Write("good.json", "{}");
    // Status 2 stands for a wrong command line, 1 for a file that is missing or has bad contents.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"entrance", "--port", "0"}, 2, "--scenario"},
        {{"entrance", "--port", "x", "--scenario", "s"}, 2, "--port"},
        {{"entrance", "--port", "0", "--scenario", (dir / "none.json").string()}, 1, "none.json"},
        {{"entrance", "--port", "0", "--scenario", (dir / "bad.json").string()}, 1, "step 1"},
        {{"entrance", "--port", "0", "--scenario", (dir / "good.json").string(), "--settings",
          (dir / "bad.toml").string()},
         1,
         "entrance_sign_key"},
        {{"nosuch"}, 2, "unknown command"},
    };
    for (const auto& c : cases) {
        auto process = Run(c.args);
        EXPECT_EQ(process->Wait(std::chrono::seconds(10)), c.status) << c.args[0];
        EXPECT_NE(process->Output().find(c.message), std::string::npos) << process->Output();
        EXPECT_EQ(process->Output().find("short"), std::string::npos);  // no setting value shown
    }
}

TEST_F(HostdevProcessTest, ServesOverHttpAndStopsOnSigterm) {
    dir.Write("scenario.json", R"({"version":[{"data":{"status":1}},{"httpStatus":500},
                                              {"close":true}]})");
    auto server = Run({"entrance", "--port", "0", "--scenario", (dir / "scenario.json").string(),
                       "--settings", (dir / "settings.toml").string()});
    // Returns once the program has printed its port, so the client cannot connect too early. On 0
    // the assertion shows the output, which may say why it did not start.
    const int port = server->WaitForListeningPort();
    ASSERT_NE(port, 0) << server->Output();

    httplib::Client client("127.0.0.1", port);
    auto first = client.Post("/interface", Body("version"), "text/plain; charset=utf-8");
    // An assertion rather than an expectation, because the next line dereferences the result,
    // which is empty after a failed request.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    host::WebHttpResponseData answer(first->body);
    EXPECT_TRUE(answer.parse(kKey));
    EXPECT_EQ(answer.GetI("status"), 1);

    auto second = client.Post("/interface", Body("version"), "text/plain; charset=utf-8");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 500);

    auto third = client.Post("/interface", Body("version"), "text/plain; charset=utf-8");
    EXPECT_FALSE(third && third->body.size() == 64);  // broken off: no complete answer

    // The client may see the break before the program's log line is in the file, so this waits
    // instead of reading once.
    EXPECT_TRUE(server->WaitForOutput("request 3 action=version", std::chrono::seconds(5)));
    // Stop gives -1 for a program that a signal killed, so 0 shows that it caught SIGTERM and
    // exited by itself.
    EXPECT_EQ(server->Stop(), 0);
}

}  // namespace
}  // namespace hostdev
