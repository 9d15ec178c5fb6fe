// hostdev up as the real executable: it serves the sample game, gamehost reaches the login
// scene with the command line it prints, and SIGTERM stops every server; bad input stops it
// before anything serves.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::SourceDir;
using testing_support::TempDir;

// Tells whether something listens on a loopback port by connecting and closing at once, without
// sending anything. The test uses it in both directions: true while serving, false after the stop.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::vector<int> ListeningPorts(const std::string& output) {
    static const std::regex line(R"((\w+) listening on 127\.0\.0\.1:(\d+))");
    std::vector<int> ports;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        ports.push_back(std::stoi((*it)[2]));
    return ports;
}

// Splits at white space and knows no quotes, so an argument in the printed command must not
// contain a space.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Uses the printed command line as a user would, so a wrong option or address in it fails here.
// The ports are tried before the run and again after the stop.
TEST(HostdevUp, ServesTheSampleGamehostReachesLoginAndSigtermStopsEverything) {
    TempDir dir;
    const std::string desc = (SourceDir() / "samples/game/content.toml").string();
    ChildProcess up({HOSTDEV_PATH, "up", "--desc", desc, "--work", dir.str() + "work"},
                    dir.str() + "up.out");
    // This is the end of the printed command. Once it is there, the output copied below holds the
    // whole "run:" line and the ports printed before it.
    ASSERT_TRUE(up.WaitForOutput(" --headless --log\n", 60s)) << up.Output();
    const std::string output = up.Output();
    const std::vector<int> ports = ListeningPorts(output);
    ASSERT_EQ(ports.size(), 4u) << output;  // content, game, entrance, log monitor
    for (int port : ports)
        EXPECT_TRUE(Accepts(port)) << port;

    std::smatch command;
    // The match keeps positions inside output, so that string must stay unchanged until the words
    // are taken from it.
    ASSERT_TRUE(std::regex_search(output, command, std::regex("run: ([^\n]*)\n"))) << output;
    std::vector<std::string> argv = Words(command[1]);
    // The host gives up by itself after 60 seconds, before the 90 seconds of the wait below are
    // over, so a scene that is never reached ends with the host's own output.
    argv.insert(argv.end(), {"--exit-on-scene", "LoginScene", "--max-seconds", "60"});
    std::filesystem::create_directories(dir / "run");
    ChildProcess::Options options;
    options.workingDir = dir.str() + "run";
    ChildProcess host(argv, dir.str() + "gamehost.out", options);
    EXPECT_EQ(host.Wait(90s), 0) << host.Output();
    EXPECT_NE(host.Output().find("scene 'LoginScene' loaded"), std::string::npos) << host.Output();

    // The closing line and the monitor's summary are written while stopping, so the output is read
    // again only after this returns.
    EXPECT_EQ(up.Stop(), 0) << up.Output();
    EXPECT_NE(up.Output().find("hostdev up: stopped"), std::string::npos) << up.Output();
    // The host reported to the log monitor that up started and named in its settings.
    EXPECT_NE(up.Output().find("summary: host 1 "), std::string::npos) << up.Output();
    for (int port : ports)
        EXPECT_FALSE(Accepts(port)) << port;
}

// Status 1 stands for content that cannot be used and 2 for a wrong command line. In each case the
// reason must be printed and the "run:" line must not.
TEST(HostdevUp, BadInputStopsWithTheReasonBeforeAnythingServes) {
    TempDir dir;
    dir.Write("bad/content.toml", "stamp = \"1\"\n[[bundle]]\nname = \"../out.ab\"\n");
    dir.Write("bad/assets/a.txt", "a");
    dir.Write("notbuilt/readme.txt", "not content");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // The last two cases also name content that would fail with status 1. Getting 2 shows that the
    // command line is judged before the content is read.
    const std::vector<Case> cases = {
        {{"--desc", dir.str() + "bad/content.toml"}, 1, "\"stamp\" must be 17 digits"},
        {{"--desc", dir.str() + "missing.toml"}, 1, "missing.toml: cannot be read"},
        {{"--content", dir.str() + "notbuilt"}, 1, "is no built content folder"},
        {{"--desc", dir.str() + "bad/content.toml", "--content", dir.str() + "notbuilt"},
         2,
         "give either --desc FILE or --content DIR"},
        {{"--content", dir.str() + "notbuilt", "--first-answer", "later"},
         2,
         "--first-answer is current or upgrade"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Labels a failure with the value of the first option, so each case needs at least two
        // arguments.
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> argv{HOSTDEV_PATH, "up", "--work", dir.str() + "work"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The counter gives each run its own output file: up0.out, up1.out and so on.
        ChildProcess up(argv, dir.str() + "up" + std::to_string(n++) + ".out");
        EXPECT_EQ(up.Wait(30s), c.status) << up.Output();
        EXPECT_NE(up.Output().find(c.says), std::string::npos) << up.Output();
        EXPECT_EQ(up.Output().find("run: "), std::string::npos) << up.Output();
    }
}

}  // namespace
