#pragma once
// StartupRig: one client of the sample game (samples/game) on loopback, for start-up scenarios
// that run the real gamehost against the real local servers of hostdev.
//
// The rig builds the sample content with hostpack (version 1 packaged into the client project,
// version 2 served by the content server), starts the content server (with optional faults),
// starts entrance servers with a scenario of answers, writes the deployment settings that point
// the variant at them, and runs gamehost headless with an input file. The client's stored
// state (writable folder, preference store) lives in the rig's folder and is kept from run to
// run, so a scenario can install first and then start again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

namespace e2e {

using testing_support::LoopbackPort;

// The arguments that stop gamehost once the login scene is active, and what it prints then.
inline const std::vector<std::string> kToLogin{"--exit-on-scene", "LoginScene"};
inline constexpr const char* kLoginLoaded = "scene 'LoginScene' loaded";
// The buttons of the upgrade screen's dialogs, for input-file "button" events.
inline constexpr const char* kPopSure = "UpgradeScene/UpgradeDialogLayer/nodePop/BtnPopSure";
inline constexpr const char* kNoticeSure =
    "UpgradeScene/UpgradeDialogLayer/nodeNotice/BtnNoticeSure";

// How many of the lines contain `part`.
int CountContaining(const std::vector<std::string>& lines, const std::string& part);

// What one gamehost run printed and how it ended.
struct HostRun {
    std::optional<int> exitCode;  // nothing when it had to be killed
    std::string output;           // standard output and error

    bool Saw(const std::string& text) const;
    // True when the texts appear in this order (each after the end of the one before).
    bool SawInOrder(const std::vector<std::string>& texts) const;
};

class StartupRig {
public:
    // `gameTag` goes to the project's GameTag.txt; `extraBundles` are added to both content
    // versions (e.g. the bundles of a variant's own skin).
    explicit StartupRig(std::string gameTag = "Lotus", std::vector<std::string> extraBundles = {});
    ~StartupRig();

    // Starts the content server (faults: the JSON of `hostdev content --faults`, or empty) and
    // builds both content versions for its address. Call once, before anything else.
    void StartContent(const std::string& faults = "");
    // Starts an entrance server answering from `scenario` and makes it the only entrance of the
    // variant; returns its address. Each call starts a new server (numbered from 0).
    std::string StartEntrance(const nlohmann::json& scenario);
    // Puts a file on the content server (`relative` to its root) and returns its CRC-32.
    std::int64_t Serve(const std::string& relative, const std::string& bytes) const;
    // The content server's root address, "http://127.0.0.1:PORT/".
    std::string ContentUrl() const;
    // Makes these addresses the variant's entrances, in order.
    void UseEntrances(const std::vector<std::string>& urls);
    // Makes the log monitor on this port the desktop default (0, the rig's default, names no
    // monitor).
    void UseMonitor(int port);

    // The status-4 answer of content version 2 (hostpack's version.json): the upgrade package.
    nlohmann::json UpgradeAnswer() const;
    // A status-1 answer for content version 2.
    nlohmann::json CurrentAnswer() const;
    // A gateway answer naming this port on 127.0.0.1.
    static nlohmann::json GatewayAnswer(int port, int tag = 1);

    // Runs gamehost headless until it exits, or until its output shows `stopWhen` (then it is
    // stopped with SIGTERM). `input` is the text of its input file (may be empty). Extra
    // arguments are appended; `--exit-on-scene LoginScene` is the usual one.
    HostRun Run(const std::vector<std::string>& extraArgs, const std::string& input = "",
                const std::string& stopWhen = "", int maxSeconds = 60);
    // Starts gamehost as Run does and returns at once, for a test that acts while it runs
    // (the destructor of the result stops it).
    std::unique_ptr<testing_support::ChildProcess> Launch(const std::vector<std::string>& extraArgs,
                                                          int maxSeconds = 60);

    // The requests one entrance server received ({"action", "signOk", "request", ...}).
    std::vector<nlohmann::json> EntranceRequests(int server, const std::string& action = "") const;
    // The GET paths the content server answered, with their status ("/resdata/a/b.abc 200").
    std::vector<std::string> ContentRequests() const;

    std::filesystem::path writable() const { return dir_ / "writable"; }
    std::filesystem::path prefs() const { return dir_ / "prefs.db"; }
    // The addresses the host opened in the browser (recorded by a stand-in opener).
    std::vector<std::string> OpenedUrls() const;
    // A file of the rig's folder: "writable/...", "v1/..." and "v2/..." (hostpack's output for
    // the packaged and the served version), ...
    std::string Read(const std::string& relative) const { return dir_.Read(relative); }
    void Write(const std::string& relative, const std::string& text) const {
        dir_.Write(relative, text);
    }
    // The content server's root folder.
    std::filesystem::path served() const { return dir_ / "served"; }
    // Adds "NAME=value" to the environment of the following gamehost runs.
    void AddEnv(std::string entry) { env_.push_back(std::move(entry)); }
    // Replaces the first `from` in that file by `to`; false (and the file unchanged) when the
    // file does not contain it.
    bool Edit(const std::string& relative, const std::string& from, const std::string& to) const;

private:
    void BuildContent(const std::string& version, const std::string& desc);
    void WriteOpener() const;

    testing_support::TempDir dir_;
    std::string gameTag_;
    std::vector<std::string> extraBundles_;
    std::vector<std::unique_ptr<testing_support::ChildProcess>> servers_;
    std::unique_ptr<testing_support::ChildProcess> content_;
    int contentPort_ = 0;
    int monitorPort_ = 0;
    std::vector<std::string> entranceUrls_;
    std::vector<std::string> env_;
    int entrances_ = 0;
    int runs_ = 0;
};

}  // namespace e2e
