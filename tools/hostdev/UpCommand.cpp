// hostdev up: serves one project for development. It builds (or takes) the content, starts the
// content, game and entrance servers in this process on free loopback ports, assembles the
// client project, writes the settings that point gamehost at the entrance server, prints the
// gamehost command line and serves until SIGINT or SIGTERM.
//
// Threads: the main thread prepares everything and then waits for the three server threads;
// the signal-waiting thread of ServeUntilSignal stops the servers, which ends those threads.
// Any failure while preparing ends the command before a server thread starts; the servers
// bound so far close when they go out of scope, so no half-started set is left running.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "ContentBuilder.h"
#include "ContentDescription.h"
#include "ContentServer.h"
#include "EntranceScenario.h"
#include "EntranceServer.h"
#include "GameServer.h"
#include "MonitorServer.h"
#include "Options.h"
#include "ServerSupport.h"
#include "host/config/Settings.h"

namespace hostdev {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kCommand = "up";

// Carries the reason of a failed step from any helper up to the first function in RunUp, which
// prints it. It does not derive from std::exception, so it needs a catch clause of its own.
struct Failure {
    std::string message;
};

// Because it never returns, a function with a result, such as SettingsText, can end in this call
// without a return statement. Options::Fail is a different function: it prints the message and
// returns false.
[[noreturn]] void Fail(const std::string& message) {
    throw Failure{message};
}

// Reads the whole file through the stream buffer. An empty file gives "" and is no failure, since
// only the opening is checked.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Errors of creating the folder are ignored here because the open then fails too. The one test of
// the flushed stream at the end covers a failed open, a failed write and a failed flush. An
// existing file is replaced.
void WriteText(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) Fail("cannot write " + file.string());
}

// Replaces `to` with a copy of the folder `from`.
void CopyTree(const fs::path& from, const fs::path& to) {
    // The target is removed first, so files that are gone from `from` do not linger in it. All the
    // calls share `ec`, and the copy sets it anew, so the test at the end judges the copy alone.
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to.parent_path(), ec);
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) Fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// Asks /proc for the running binary, which works whatever the current folder is and however the
// command was called. On failure the result is an empty path, which GamehostPath tests before it
// uses a candidate.
fs::path ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// gamehost beside hostdev (an installed tree), in the build tree, or from PATH.
std::string GamehostPath() {
    // For an executable in /b/tools/hostdev the candidates are /b/tools/hostdev/gamehost and then
    // /b/src/app/gamehost. The first one that is a regular file wins.
    const fs::path here = ExecutableFolder();
    std::error_code ec;
    for (const fs::path& candidate :
         {here / "gamehost", here.parent_path().parent_path() / "src" / "app" / "gamehost"}) {
        // With an empty `here` the candidates would be relative paths and could match a file under
        // the current folder, so they are skipped and the bare name is returned.
        if (!here.empty() && fs::is_regular_file(candidate, ec)) {
            return candidate.lexically_normal().string();
        }
    }
    return "gamehost";
}

// The text of the settings in force: the given file, ./config/settings.toml, the installed
// settings beside the executable, or the checkout's.
std::string SettingsText(const std::string& given) {
    // A file that was named must be readable: a failure here ends the command and does not fall
    // through to the candidates below.
    if (!given.empty()) return ReadText(given);
    std::error_code ec;
    const fs::path here = ExecutableFolder();
    // The first existing file wins, so the order matters. For an executable in /usr/bin the second
    // candidate is /usr/share/gamehost/settings.toml.
    for (const fs::path& candidate : {fs::path("config/settings.toml"),
                                      here.parent_path() / "share" / "gamehost" / "settings.toml",
                                      fs::path(GAMEHOST_CHECKOUT_SETTINGS)}) {
        if (fs::is_regular_file(candidate, ec)) return ReadText(candidate);
    }
    Fail("no settings file found (give one with --settings)");
}

// "scheme://host:port" of an address, or "" when it has none.
std::string Origin(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return "";
    const std::size_t end = url.find('/', scheme + 3);
    const std::string origin = url.substr(0, end);
    return origin.size() > scheme + 3 ? origin : "";
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again and the loop ends. `from` must not be empty, because an empty string is found at every
// position; PointAtEntrance rules that out before it calls.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The settings with every address of the entrance host ([http] server_url's scheme, host and
// port) moved to the local entrance server.
std::string PointAtEntrance(const std::string& text, int entrancePort) {
    // The address to look for comes from the loaded settings, so LoadSettings must have run
    // before. The replacement works on the plain text without parsing it, which keeps the file's
    // comments and layout.
    const std::string serverUrl = host::Settings::Instance().http.server_url;
    const std::string from = Origin(serverUrl);
    if (from.empty()) Fail("the settings' [http] server_url " + serverUrl + " names no host");
    const std::string to = "http://127.0.0.1:" + std::to_string(entrancePort);
    std::string out = text;
    ReplaceAll(out, from, to);
    // A development entrance is often named both by address and as localhost.
    if (const std::size_t at = from.find("127.0.0.1"); at != std::string::npos) {
        std::string twin = from;
        twin.replace(at, 9, "localhost");
        ReplaceAll(out, twin, to);
    }
    return out;
}

// The settings with the desktop's default log monitor set to `monitorPort` on loopback (0: none),
// so that a development run never reaches a monitor it did not start.
std::string PointAtMonitor(const std::string& text, int monitorPort) {
    const std::string line = "desktop_default = '{\"ip\":\"127.0.0.1\",\"port\":" +
                             std::to_string(std::max(monitorPort, 0)) + "}'";
    std::istringstream in(text);
    // The text is copied line by line, and a line is exchanged as a whole when it begins with the
    // key in its first column. Each line written ends with a newline, also the last one when the
    // input had none.
    std::string out, current;
    while (std::getline(in, current))
        out += (current.rfind("desktop_default", 0) == 0 ? line : current) + "\n";
    return out;
}

// The entrance scenario of a development run: the version answers and the gateway pointing at
// the local game server.
json DefaultScenario(const fs::path& content, bool upgradeFirst, int gamePort, int monitorPort) {
    // With exceptions turned off, malformed JSON gives a discarded value, which is no object
    // either, so broken text and a wrong type end in the same message.
    const json version = json::parse(ReadText(content / "version.json"), nullptr, false);
    if (!version.is_object()) Fail((content / "version.json").string() + " is no JSON object");
    // The keys are checked before they are used below, because reading a missing key of a const
    // JSON object with [] is undefined. The message names the first one that is absent.
    for (const char* key : {"cfgVer", "dbVer", "resVer", "clientVerStr"}) {
        if (!version.contains(key)) Fail((content / "version.json").string() + " lacks " + key);
    }
    // This answer repeats the versions of the served content under status 1, so it describes that
    // content as the current one and offers no packages.
    json current = {{"status", 1},
                    {"notice", ""},
                    {"cfgVer", version["cfgVer"]},
                    {"dbVer", version["dbVer"]},
                    {"resVer", version["resVer"]},
                    {"clientVerStr", version["clientVerStr"]},
                    {"tester", 0}};
    // The current answer names the log monitor the host should report to, when there is one.
    if (monitorPort > 0) {
        current["ip"] = "127.0.0.1";
        current["port"] = monitorPort;
    }
    // The order of the steps is the order of the answers. With `upgradeFirst` the list is the
    // content's own version.json and then `current`; without it the list holds `current` alone.
    json steps = json::array();
    if (upgradeFirst) steps.push_back({{"data", version}});
    steps.push_back({{"data", current}});
    return {{"version", steps},
            {"gateway",
             json::array({{{"data", {{"tag", 1}, {"ip", "127.0.0.1"}, {"port", gamePort}}}}})}};
}

// Builds a content description into `out` for the content server at `domain`.
void Build(const std::string& descFile, const std::string& assets, const fs::path& out,
           const std::string& domain) {
    // Both ways to fail, a description that does not load and a build that does not succeed,
    // become a Failure. `domain` goes into the built content's download addresses, so the content
    // server must have its port before this is called.
    std::string error;
    const auto description = hostpack::ContentDescription::Load(descFile, error);
    if (!description) Fail(error);
    hostpack::BuildOptions options;
    options.assetsDir = assets;
    options.outDir = out.string();
    options.domain = domain;
    const hostpack::BuildResult result = hostpack::BuildContent(*description, options);
    if (!result.ok) Fail("the content build of " + descFile + " failed: " + result.error);
}

// Tests just the presence of the three parts that RunUp needs later: StreamingAssets goes into the
// client project, server into the content server's folder, and version.json into the default
// scenario. Folders built in this run pass through it as well as those named on the command line.
void CheckContentFolder(const fs::path& folder) {
    std::error_code ec;
    for (const char* part : {"StreamingAssets", "server", "version.json"}) {
        if (!fs::exists(folder / part, ec)) {
            Fail(folder.string() + " is no built content folder (" + part + " is missing)");
        }
    }
}

// An empty path stays empty, because RunUp takes "" to mean that the option was not given. The
// others become absolute, since the printed command and up.env must also hold in another current
// folder: "../a/x.toml" given in /w/b becomes /w/a/x.toml.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    return path.empty() ? path : fs::absolute(path, ec).lexically_normal().string();
}

}  // namespace

void PrintUpHelp() {
    std::cout << R"HELP(hostdev up (--desc FILE | --content DIR) [options]

Serves one game project for development: the content server, the game server and the entrance
server on free loopback ports, in this one process. It builds the content (or takes a built
content folder), assembles the client project, writes a settings file that points gamehost at
the entrance server, prints the gamehost command line to run against them, and serves until
Ctrl-C (SIGINT) or SIGTERM, which stop every server. A failure while starting (a content
description with errors, a port that cannot be bound) stops with the reason and exit status 1,
leaving nothing running.

Options:
  --desc FILE           the content description (hostpack's TOML) of the served content,
                        built with the assets folder ASSETS (default: FILE's folder + /assets)
  --assets DIR          the assets folder of --desc and --packaged-desc
  --content DIR         an already built content folder (hostpack build's --out) instead of
                        --desc; its download addresses stay as they were built
  --packaged-desc FILE  the content packaged with the client, when it differs from the served
                        content (e.g. an older version); default: the served content
  --packaged-content DIR  the same as a built content folder
  --source DIR          the source project: its GameTag.txt and its client/ folder (loose
                        client files such as the key resource Resources/k.txt, copied into
                        HostClient/Assets) go into the client project (default: --desc's folder)
  --first-answer current|upgrade
                        the first version answer: "current" (status 1 for the served content)
                        or "upgrade" (status 4 offering the served content's upgrade packages,
                        then status 1). Default: "upgrade" while the client of the working
                        folder has not installed yet (no writable/res_crc.txt), else "current"
  --scenario FILE       the entrance scenario instead (as hostdev entrance --scenario)
  --settings FILE       the deployment settings (default config/settings.toml when present,
                        otherwise the installed or built-in development settings)
  --monitor-port P      the log monitor: by default up starts one of its own on a free port
                        (its records go to the output; a summary per host at the end); P > 0
                        names one already listening on 127.0.0.1:P instead, 0 none. The version
                        answers name it and the settings make it the desktop default
  --work DIR            the working folder (default ./hostdev-up); it keeps the client's state
                        (writable/, prefs.db) from run to run

The working folder afterwards:
  content/ [content-packaged/]  the built content       served/     the content server's root
  project/                      the client project      scenario.json  the entrance answers
  settings.toml                 the settings for gamehost
  content.log, entrance.log, entrance-requests.jsonl    what the servers received
  up.env                        CONTENT_PORT, GAME_PORT, GAME_HTTP_PORT, ENTRANCE_PORT, ... as
                                shell assignments

Output: one line per server ("content listening on 127.0.0.1:PORT", "game listening on
127.0.0.1:PORT (http 127.0.0.1:PORT)", "entrance listening on 127.0.0.1:PORT" and, with a
monitor of its own, "monitor listening on 127.0.0.1:PORT"), then
"settings FILE" and the command line, starting with "run: ", e.g.
  run: /usr/bin/gamehost --project W/project --writable W/writable --prefs W/prefs.db
       --settings W/settings.toml --headless --log
gamehost reads Library/runMode.dat under its current folder; run it from a folder of its own.

Example, the sample game:
  hostdev up --desc samples/game/content.toml --work /tmp/game
)HELP";
}

// Wrong usage returns 2 before anything is written to disk. After that the work is split into the
// three functions given to ServeUntilSignal: the first prepares, the second runs the servers and
// the third stops them. They share the variables declared just before that call.
int RunUp(const std::vector<std::string>& args) {
    Options options(kCommand, {"--desc", "--assets", "--content", "--packaged-desc",
                               "--packaged-content", "--source", "--first-answer", "--scenario",
                               "--settings", "--work", "--monitor-port"});
    if (!options.Parse(args)) return 2;
    if (options.help()) {
        PrintUpHelp();
        return 0;
    }
    const std::string desc = Absolute(options.Get("--desc"));
    const std::string content = Absolute(options.Get("--content"));
    const std::string packagedDesc = Absolute(options.Get("--packaged-desc"));
    const std::string packagedContent = Absolute(options.Get("--packaged-content"));
    const std::string firstAnswer = options.Get("--first-answer");
    const std::string scenarioFile = Absolute(options.Get("--scenario"));
    const std::string settingsFile = Absolute(options.Get("--settings"));
    // A monitor of its own unless one is named (--monitor-port P) or none is wanted (0).
    const std::string monitorOption = options.Get("--monitor-port");
    // There are three cases. Without the option `ownMonitor` is true and the port stays 0 until
    // the monitor listens; with 0 there is no monitor; with 9100 that port is written into the
    // answers and settings and no MonitorServer is created.
    const bool ownMonitor = monitorOption.empty();
    int monitorPort = ownMonitor ? 0 : std::atoi(monitorOption.c_str());
    // The two sides are equal when both options are missing and also when both are given, so one
    // test refuses both mistakes.
    if (desc.empty() == content.empty()) {
        options.Fail("give either --desc FILE or --content DIR");
        return 2;
    }
    if (!packagedDesc.empty() && !packagedContent.empty()) {
        options.Fail("give at most one of --packaged-desc and --packaged-content");
        return 2;
    }
    // An empty value is allowed: the choice is then made later from the state of the working
    // folder.
    if (!firstAnswer.empty() && firstAnswer != "current" && firstAnswer != "upgrade") {
        options.Fail("--first-answer is current or upgrade");
        return 2;
    }
    // For --desc /g/content.toml the default is /g/assets. The same folder serves --desc and
    // --packaged-desc.
    const std::string assets =
        options.Get("--assets").empty()
            ? (desc.empty() ? "" : (fs::path(desc).parent_path() / "assets").string())
            : Absolute(options.Get("--assets"));
    // Stays empty with --content and no --source. The project then gets the built-in game tag and
    // no loose client files.
    const std::string source = options.Get("--source").empty()
                                   ? (desc.empty() ? "" : fs::path(desc).parent_path().string())
                                   : Absolute(options.Get("--source"));
    const fs::path work =
        Absolute(options.Get("--work").empty() ? "hostdev-up" : options.Get("--work"));
    // This must come before the preparation, which reads the entrance address and the signing key
    // from the loaded settings.
    if (!LoadSettings(settingsFile)) return 1;

    // The logs are declared before the servers they are passed to, so they are destroyed after
    // them. The servers live out here because all three functions below use them.
    std::ofstream contentLog, entranceLog;
    std::unique_ptr<ContentServer> contentServer;
    std::unique_ptr<GameServer> gameServer;
    std::unique_ptr<EntranceServer> entranceServer;
    std::unique_ptr<MonitorServer> monitorServer;
    std::vector<std::thread> threads;
    std::string failure;

    // Everything that can refuse to start belongs in the first function. When that returns false,
    // neither of the other two is called, and RunUp goes on behind this call with `ok` false.
    const bool ok = ServeUntilSignal(
        [&] {
            try {
                std::error_code ec;
                // A folder that exists already is no error, so a working folder can be used again.
                fs::create_directories(work, ec);
                if (ec) Fail("cannot create the working folder " + work.string());
                // Logs of an earlier run are removed so that a reader finds only this run's
                // entries. A file that does not exist is no error for this call.
                for (const char* old : {"content.log", "entrance.log", "entrance-requests.jsonl"})
                    fs::remove(work / old, ec);
                // Unbuffered: scripts read the logs while the servers run.
                contentLog.open(work / "content.log");
                entranceLog.open(work / "entrance.log");
                contentLog << std::unitbuf;
                entranceLog << std::unitbuf;

                // The content server comes first: the content's download addresses name it.
                const fs::path served = work / "served";
                // Emptied so that files of earlier content are no longer served. The server gets
                // the empty folder now and the files are copied in after the build, before its Run
                // is called.
                fs::remove_all(served, ec);
                fs::create_directories(served, ec);
                contentServer =
                    std::make_unique<ContentServer>(served, ContentFaults(), contentLog);
                const int contentPort = contentServer->Bind(0);
                if (contentPort < 0) Fail("the content server cannot listen on 127.0.0.1");
                const std::string domain = "http://127.0.0.1:" + std::to_string(contentPort) + "/";

                // A folder given with --content is used where it is and is not copied; a
                // description is built into the working folder.
                fs::path servedContent = content;
                if (!desc.empty()) {
                    servedContent = work / "content";
                    Build(desc, assets, servedContent, domain);
                }
                CheckContentFolder(servedContent);
                // The client ships with the served content unless one of the two packaged options
                // names another. A second description is built into a folder of its own, so the
                // two builds do not mix.
                fs::path packaged = servedContent;
                if (!packagedDesc.empty()) {
                    packaged = work / "content-packaged";
                    Build(packagedDesc, assets, packaged, domain);
                } else if (!packagedContent.empty()) {
                    packaged = packagedContent;
                }
                CheckContentFolder(packaged);
                // Copies what is inside the server folder straight into the root: server/resdata/x
                // becomes served/resdata/x, which is reached at the domain followed by resdata/x.
                fs::copy(servedContent / "server", served,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
                if (ec) Fail("cannot copy the server content: " + ec.message());

                // The monitor has to listen before the scenario and the settings are written,
                // because both contain its port.
                if (ownMonitor) {
                    MonitorOptions monitorOptions;
                    monitorOptions.port = 0;
                    monitorServer = std::make_unique<MonitorServer>(monitorOptions);
                    std::string monitorError;
                    if (!monitorServer->Listen(&monitorError))
                        Fail("the log monitor: " + monitorError);
                    // From here on `monitorPort` is the real port in both cases, whether the
                    // monitor is this command's own or was named by the option.
                    monitorPort = monitorServer->port();
                }

                gameServer = std::make_unique<GameServer>();
                std::string error;
                // The two zeros ask for free ports, later read back with port() and httpPort(). It
                // listens before the scenario is made because the gateway answer contains port().
                if (!gameServer->Listen(0, 0, &error)) Fail("the game server: " + error);

                // A scenario file that was given is used as it stands: --first-answer and the
                // monitor port have no effect on its answers.
                fs::path scenarioPath = scenarioFile;
                if (scenarioPath.empty()) {
                    // A client of this folder that has not installed yet gets the upgrade
                    // packages first (they bring the standard manifest res_crc.txt).
                    const bool upgrade =
                        firstAnswer == "upgrade" ||
                        (firstAnswer.empty() &&
                         !fs::is_regular_file(work / "writable" / "res_crc.txt", ec));
                    // Reached with "upgrade" chosen, or with no choice and no res_crc.txt yet. An
                    // explicit "current" gives no upgrade step even for a client that has not
                    // installed.
                    scenarioPath = work / "scenario.json";
                    WriteText(scenarioPath, DefaultScenario(servedContent, upgrade,
                                                            gameServer->port(), monitorPort)
                                                    .dump(2) +
                                                "\n");
                }
                // The generated scenario is read back from its file, so it passes the same loading
                // and checks as one given by the user.
                auto scenario = EntranceScenario::Load(scenarioPath.string(), error);
                if (!scenario) Fail(error);
                entranceServer = std::make_unique<EntranceServer>(
                    std::move(*scenario), host::Settings::Instance().keys.entrance_sign_key,
                    entranceLog);
                if (!entranceServer->SetLogFile((work / "entrance-requests.jsonl").string()))
                    Fail("cannot open " + (work / "entrance-requests.jsonl").string());
                // The entrance server comes last of the servers because its answers name the ports
                // of the others. Its own port is needed next, for the settings.
                const int entrancePort = entranceServer->Bind(0);
                if (entrancePort < 0) Fail("the entrance server cannot listen on 127.0.0.1");

                // Written anew from the source settings in each run, as the ports change from run
                // to run. The entrance addresses are replaced first and the monitor line is set in
                // the result.
                const fs::path settings = work / "settings.toml";
                WriteText(settings,
                          PointAtMonitor(PointAtEntrance(SettingsText(settingsFile), entrancePort),
                                         monitorPort));

                // The client project: the game tag, the loose client files, the packaged content.
                const fs::path project = work / "project";
                const fs::path data = project / "HostClient" / "Assets";
                fs::create_directories(data, ec);
                // A source folder without GameTag.txt is no error: the built-in tag is used, as it
                // is without any source folder.
                const std::string tag =
                    !source.empty() && fs::is_regular_file(fs::path(source) / "GameTag.txt", ec)
                        ? ReadText(fs::path(source) / "GameTag.txt")
                        : std::string("Lotus\n");
                WriteText(project / "GameTag.txt", tag);
                if (!source.empty() && fs::is_directory(fs::path(source) / "client", ec)) {
                    // The project folder stays from run to run, so files of the last run are in
                    // the way; without overwrite_existing the copy would end with an error on the
                    // first of them.
                    fs::copy(fs::path(source) / "client", data,
                             fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                             ec);
                    if (ec) Fail("cannot copy the client files: " + ec.message());
                }
                // This follows the copy of the client files, so a StreamingAssets folder among
                // those is replaced as a whole by the packaged content.
                CopyTree(packaged / "StreamingAssets", data / "StreamingAssets");

                // The writable folder and prefs.db are only named here. No step of the preparation
                // deletes them, which is how the client's state lasts from run to run.
                const std::string command =
                    GamehostPath() + " --project " + project.string() + " --writable " +
                    (work / "writable").string() + " --prefs " + (work / "prefs.db").string() +
                    " --settings " + settings.string() + " --headless --log";
                std::ostringstream env;
                // The paths stand in single quotes so that a shell reading the file keeps spaces
                // in them. CONTENT is the served content and PACKAGED the client's; they are the
                // same path when no packaged option was given.
                env << "CONTENT_PORT=" << contentPort << "\nGAME_PORT=" << gameServer->port()
                    << "\nGAME_HTTP_PORT=" << gameServer->httpPort()
                    << "\nENTRANCE_PORT=" << entrancePort << "\nMONITOR_PORT=" << monitorPort
                    << "\nPROJECT='" << project.string() << "'\nSETTINGS='" << settings.string()
                    << "'\nCONTENT='" << servedContent.string() << "'\nPACKAGED='"
                    << packaged.string() << "'\n";
                WriteText(work / "up.env", env.str());

                // The lines appear only after every file has been written, so a script that has
                // read the "run: " line can use up.env and the project. The std::endl after that
                // line flushes all of them.
                std::cout << "content listening on 127.0.0.1:" << contentPort << "\n"
                          << "game listening on 127.0.0.1:" << gameServer->port()
                          << " (http 127.0.0.1:" << gameServer->httpPort() << ")\n"
                          << "entrance listening on 127.0.0.1:" << entrancePort << "\n";
                // A monitor named by --monitor-port belongs to another process and gets no line
                // here.
                if (monitorServer)
                    std::cout << "monitor listening on 127.0.0.1:" << monitorPort << "\n";
                std::cout << "settings " << settings.string() << "\n"
                          << "run: " << command << std::endl;
                return true;
            } catch (const Failure& f) {
                failure = f.message;
            } catch (const std::exception& e) {
                // Catches what the libraries throw, such as a JSON or filesystem error, and
                // reports it in the same way as a Failure.
                failure = e.what();
            }
            std::cerr << "hostdev up: " << failure << "\n";
            return false;
        },
        [&] {
            // The pointers are set here because this function runs only after the first one
            // returned true. Each server blocks in a thread of its own, and the monitor gets one
            // only when this command started it.
            threads.emplace_back([&] { contentServer->Run(); });
            threads.emplace_back([&] { gameServer->Serve(); });
            threads.emplace_back([&] { entranceServer->Run(); });
            if (monitorServer) threads.emplace_back([&] { monitorServer->Serve(); });
            // Returns once every server has ended. If one of them ends by itself, the others keep
            // running and the wait goes on until a signal stops them.
            for (std::thread& thread : threads)
                thread.join();
            return true;
        },
        [&] {
            // Runs on the signal-waiting thread while the main thread is joining the server
            // threads. Stopping each server is what lets those joins return, so a new server needs
            // its line here as well as its thread above.
            if (contentServer) contentServer->Stop();
            if (gameServer) gameServer->Stop();
            if (entranceServer) entranceServer->Stop();
            if (monitorServer) monitorServer->Stop();
        });
    // What the log monitor received, one line per host.
    if (monitorServer) std::cout << monitorServer->Summary() << std::flush;
    // Printed only after a regular end. After a failed preparation the reason is already on
    // stderr, and only the exit status 1 remains to be returned.
    if (ok) std::cout << "hostdev up: stopped" << std::endl;
    return ok ? 0 : 1;
}

}  // namespace hostdev
