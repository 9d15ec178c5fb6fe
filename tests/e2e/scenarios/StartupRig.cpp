/*
 * Builds a throwaway client and its local servers in one temporary folder, then runs gamehost
 * against them and reads back what each side recorded. StartContent has to come first, because the
 * content server's port is built into both content versions and into the answers derived from
 * them. StartEntrance then writes settings.toml through UseEntrances, and Run or Launch passes
 * that file to the host. The processes leave their output and logs in files numbered by the
 * `entrances_` and `runs_` counters, which is how the query methods find them. Client state stays
 * in the folder between runs, so request lists and counts add up over the rig's life.
 */
#include "e2e/scenarios/StartupRig.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

namespace e2e {
namespace fs = std::filesystem;
using testing_support::ChildProcess;

bool HostRun::Saw(const std::string& text) const {
    return output.find(text) != std::string::npos;
}

// Counts lines, not occurrences: the comparison adds 0 or 1, so a line holding `part` twice still
// counts once.
int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    int count = 0;
    for (const auto& line : lines)
        count += line.find(part) != std::string::npos;
    return count;
}

// Taking the earliest match for each text leaves the most room for the rest, so no backtracking is
// needed. Matches cannot overlap: for the output "abc", the texts "ab" and "bc" fail, because the
// second search starts at "c".
bool HostRun::SawInOrder(const std::vector<std::string>& texts) const {
    std::size_t from = 0;
    for (const auto& text : texts) {
        const auto at = output.find(text, from);
        if (at == std::string::npos) return false;
        from = at + text.size();
    }
    return true;
}

namespace {

// A file that does not exist gives an empty string, not an error. OpenedUrls and EntranceRequests
// depend on this to return an empty list before anything has been recorded.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample's content description with `extraBundles` added as placeholder bundles.
std::string ContentDesc(const std::string& file, const std::vector<std::string>& extraBundles) {
    std::string desc = ReadFile(testing_support::SourceDir() / "samples/game" / file);
    for (const auto& bundle : extraBundles)
        desc += "\n[[bundle]]\nname = \"" + bundle + "\"\nfiles = [\"res/placeholder\"]\n";
    return desc;
}

}  // namespace

// The `run` folder must exist before Launch uses it as the host's working directory.
StartupRig::StartupRig(std::string gameTag, std::vector<std::string> extraBundles)
    : gameTag_(std::move(gameTag)), extraBundles_(std::move(extraBundles)) {
    fs::create_directories(dir_ / "run");
    WriteOpener();
}

// Members are destroyed in reverse order of declaration, so the server processes go before `dir_`,
// the folder they read from and write to.
StartupRig::~StartupRig() = default;

// Uses fatal assertions, which only return from this function. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE so that the test itself stops as well.
void StartupRig::StartContent(const std::string& faults) {
    fs::create_directories(dir_ / "served");
    std::vector<std::string> argv{HOSTDEV_PATH, "content", "--port",
                                  "0",          "--root",  (dir_ / "served").string()};
    if (!faults.empty()) {
        dir_.Write("faults.json", faults);
        argv.insert(argv.end(), {"--faults", (dir_ / "faults.json").string()});
    }
    // The server starts on a still empty folder because its port is needed first: BuildContent
    // passes ContentUrl() to hostpack as the domain.
    content_ = std::make_unique<ChildProcess>(argv, (dir_ / "content.out").string());
    contentPort_ = content_->WaitForListeningPort();
    ASSERT_NE(contentPort_, 0) << content_->Output();

    BuildContent("v1", "content.toml");
    BuildContent("v2", "content-v2.toml");
    // Only version 2 is copied to the server's root; version 1 reaches the client through the
    // project folder below.
    fs::copy(dir_ / "v2/server", dir_ / "served", fs::copy_options::recursive);

    // The client project: the game tag and the packaged content of version 1.
    dir_.Write("project/GameTag.txt", gameTag_);
    // fs::copy creates the last folder of its target but not the missing parents, so these are
    // made beforehand.
    fs::create_directories(dir_ / "project/HostClient/Assets");
    fs::copy(dir_ / "v1/StreamingAssets", dir_ / "project/HostClient/Assets/StreamingAssets",
             fs::copy_options::recursive);
}

// Every name derives from `version`: "v1" gives the description v1.toml, the output folder v1 and
// the log hostpack-v1.out. Needs `contentPort_` to be set already.
void StartupRig::BuildContent(const std::string& version, const std::string& desc) {
    const std::string descFile = (dir_ / (version + ".toml")).string();
    dir_.Write(version + ".toml", ContentDesc(desc, extraBundles_));
    ChildProcess hostpack(
        {HOSTPACK_PATH, "build", "--assets",
         (testing_support::SourceDir() / "samples/game/assets").string(), "--desc", descFile,
         "--out", (dir_ / version).string(), "--domain", ContentUrl()},
        (dir_ / ("hostpack-" + version + ".out")).string());
    ASSERT_EQ(hostpack.Wait(std::chrono::seconds(60)), 0) << hostpack.Output();
}

// The counter gives each server its own files: the first uses entrance0.json, entrance0.jsonl and
// entrance0.out, and EntranceRequests(0) reads that .jsonl. Earlier servers keep running after a
// new call, but the settings no longer name them.
std::string StartupRig::StartEntrance(const nlohmann::json& scenario) {
    const std::string name = "entrance" + std::to_string(entrances_++);
    dir_.Write(name + ".json", scenario.dump(2));
    servers_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{HOSTDEV_PATH, "entrance", "--port", "0", "--scenario",
                                 (dir_ / (name + ".json")).string(), "--log",
                                 (dir_ / (name + ".jsonl")).string()},
        (dir_ / (name + ".out")).string()));
    const int port = servers_.back()->WaitForListeningPort();
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_NE(port, 0) << servers_.back()->Output();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/interface";
    UseEntrances({url});
    return url;
}

// The CRC is taken from the bytes passed in, so it stays that of the intact file even when a fault
// makes the server send damaged ones. The wide return type holds the whole unsigned 32-bit range,
// which a signed 32-bit integer would not.
std::int64_t StartupRig::Serve(const std::string& relative, const std::string& bytes) const {
    dir_.Write("served/" + relative, bytes);
    return static_cast<std::int64_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string StartupRig::ContentUrl() const {
    return "http://127.0.0.1:" + std::to_string(contentPort_) + "/";
}

void StartupRig::UseEntrances(const std::vector<std::string>& urls) {
    // Kept so that UseMonitor can write the file again with the same entrances.
    entranceUrls_ = urls;
    // Only the Deploy entrances differ from the built-in development settings; both families get
    // them, whichever the game tag selects. The desktop's log monitor default names the rig's
    // monitor, or port 0: no run reaches a monitor it did not start.
    std::string list;
    // The separator goes before every entry but the first: addresses a and b give "a", "b", and an
    // empty list gives an empty TOML array.
    for (const auto& url : urls)
        list += (list.empty() ? "\"" : ", \"") + url + "\"";
    // The whole file is replaced each time, so entrances and monitor port must both come from
    // members. Single quotes make the last value a TOML literal string, in which the JSON's double
    // quotes need no escaping.
    dir_.Write("settings.toml", "[family.lotus]\ndeploy = [" + list +
                                    "]\n\n[family.cedar]\ndeploy = [" + list +
                                    "]\n\n[monitor]\ndesktop_default = "
                                    "'{\"ip\":\"127.0.0.1\",\"port\":" +
                                    std::to_string(monitorPort_) + "}'\n");
}

void StartupRig::UseMonitor(int port) {
    monitorPort_ = port;
    UseEntrances(entranceUrls_);
}

// Throws a parse error when version.json is absent, so StartContent must have succeeded before
// this or CurrentAnswer is called.
nlohmann::json StartupRig::UpgradeAnswer() const {
    return nlohmann::json::parse(ReadFile(dir_ / "v2/version.json"));
}

// The version fields are copied from the upgrade answer, so a client that has installed that
// package finds itself up to date.
nlohmann::json StartupRig::CurrentAnswer() const {
    const auto upgrade = UpgradeAnswer();
    return {{"status", 1},
            {"notice", ""},
            {"cfgVer", upgrade["cfgVer"]},
            {"dbVer", upgrade["dbVer"]},
            {"resVer", upgrade["resVer"]},
            {"clientVerStr", upgrade["clientVerStr"]},
            {"tester", 0}};
}

nlohmann::json StartupRig::GatewayAnswer(int port, int tag) {
    return {{"tag", tag}, {"ip", "127.0.0.1"}, {"port", port}};
}

void StartupRig::WriteOpener() const {
    // A stand-in for the desktop's browser opener: it records the address it is given.
    const fs::path opener = dir_ / "bin/xdg-open";
    dir_.Write("bin/xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir_ / "opened.txt").string() + "'\n");
    // Without the execute permission the search through PATH would pass over this script.
    fs::permissions(opener, fs::perms::owner_all);
}

bool StartupRig::Edit(const std::string& relative, const std::string& from,
                      const std::string& to) const {
    std::string text = dir_.Read(relative);
    const auto at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    dir_.Write(relative, text);
    return true;
}

// The opener appends one line per call, so the list keeps the order of opening and shows repeated
// openings.
std::vector<std::string> StartupRig::OpenedUrls() const {
    std::vector<std::string> urls;
    std::istringstream in(ReadFile(dir_ / "opened.txt"));
    for (std::string line; std::getline(in, line);)
        urls.push_back(line);
    return urls;
}

// With `stopWhen`, an exit code is recorded only if the text was seen. On a timeout it stays
// empty, so a test comparing it with 0 fails even if the host then stopped normally.
HostRun StartupRig::Run(const std::vector<std::string>& extraArgs, const std::string& input,
                        const std::string& stopWhen, int maxSeconds) {
    std::vector<std::string> args = extraArgs;
    if (!input.empty()) {
        // Launch raises `runs_` afterwards, so the input and output of one run share a number,
        // such as gamehost0.input and gamehost0.out.
        const std::string file = "gamehost" + std::to_string(runs_) + ".input";
        dir_.Write(file, input);
        args.insert(args.end(), {"--input", (dir_ / file).string()});
    }
    const auto host = Launch(args, maxSeconds);

    HostRun run;
    // The extra 30 seconds let the host reach its own --max-seconds limit first: with the default
    // of 60, the rig waits up to 90.
    const auto limit = std::chrono::seconds(maxSeconds + 30);
    if (!stopWhen.empty()) {
        if (host->WaitForOutput(stopWhen, limit)) {
            run.exitCode = host->Stop();
        } else {
            host->Stop();
        }
    } else {
        run.exitCode = host->Wait(limit);
        if (!run.exitCode) host->Stop();
    }
    run.output = host->Output();
    return run;
}

std::unique_ptr<ChildProcess> StartupRig::Launch(const std::vector<std::string>& extraArgs,
                                                 int maxSeconds) {
    const std::string name = "gamehost" + std::to_string(runs_++);
    std::vector<std::string> argv{GAMEHOST_PATH,
                                  "--project",
                                  (dir_ / "project").string(),
                                  "--writable",
                                  writable().string(),
                                  "--prefs",
                                  prefs().string(),
                                  "--settings",
                                  (dir_ / "settings.toml").string(),
                                  "--headless",
                                  "--log",
                                  "--max-seconds",
                                  std::to_string(maxSeconds)};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());

    ChildProcess::Options options;
    options.workingDir = (dir_ / "run").string();
    const char* path = std::getenv("PATH");
    // The rig's folder comes first, so its xdg-open is found before an installed one, while the
    // rest of PATH still serves the host.
    options.env.push_back("PATH=" + (dir_ / "bin").string() + ":" +
                          (path ? path : "/usr/bin:/bin"));
    options.env.insert(options.env.end(), env_.begin(), env_.end());
    return std::make_unique<ChildProcess>(argv, (dir_ / (name + ".out")).string(), options);
}

std::vector<nlohmann::json> StartupRig::EntranceRequests(int server,
                                                         const std::string& action) const {
    std::vector<nlohmann::json> requests;
    std::istringstream in(ReadFile(dir_ / ("entrance" + std::to_string(server) + ".jsonl")));
    for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions lets a line that is not valid JSON, such as one still being
        // written, be skipped instead of ending the test.
        auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_discarded()) continue;
        if (action.empty() || json["action"] == action) requests.push_back(json);
    }
    return requests;
}

std::vector<std::string> StartupRig::ContentRequests() const {
    std::vector<std::string> requests;
    if (!content_) return requests;
    // Turns "request 3 GET /resdata/a/b.abc status=200" into "/resdata/a/b.abc 200"; other output
    // lines are ignored.
    static const std::regex line(R"(request \d+ GET (\S+) status=(\d+))");
    std::istringstream in(content_->Output());
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line))
            requests.push_back(match[1].str() + " " + match[2].str());
    }
    return requests;
}

}  // namespace e2e
