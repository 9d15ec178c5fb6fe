#pragma once
// What the application knows about its platform: its folders, opening an address in the
// browser, a device identifier and network reachability.
//
// Thread safe: every operation may be called from any thread (one lock around the settings).

#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class NetworkReachability {
    NotReachable = 0,
    ViaCarrierDataNetwork = 1,
    ViaLocalAreaNetwork = 2
};

class PlatformInfo {
public:
    // The application data folder, the packaged read-only content folder and the writable
    // per-app data folder. Each is kept with a trailing "/" (added when missing); an empty
    // path stays empty.
    static void SetFolders(const std::string& dataPath, const std::string& packagedPath,
                           const std::string& writablePath);
    static std::string DataPath();
    static std::string PackagedPath();
    static std::string WritablePath();

    // Records `url` and opens it with the browser command: the command runs as its own process
    // with the URL as its only argument (no shell). Only http, https and mailto addresses are
    // accepted (others could make the desktop opener run a local program); a refused or empty
    // URL is logged and not recorded. Returns false when refused or when the command cannot be
    // started; true when recorded and started (or recorded only, see SetOpenURLRecordOnly).
    static bool OpenURL(const std::string& url);
    // The program that opens URLs, looked up on PATH when it has no "/"; default "xdg-open".
    static void SetOpenURLCommand(const std::string& command);
    // When true, OpenURL only records (for tests and unattended runs). Default false.
    static void SetOpenURLRecordOnly(bool recordOnly);
    // Every URL accepted by OpenURL since the start or the last clear, in order.
    static std::vector<std::string> OpenedURLs();
    static void ClearOpenedURLs();

    // A 40-digit lower-case hexadecimal identifier, stable per machine: a SHA-1 of the machine
    // id (/etc/machine-id, else /var/lib/dbus/machine-id) with an application-specific salt, so
    // the raw machine id is never exposed. Without a machine id, a random identifier is
    // generated once and kept in "device-id.txt" in the writable folder (when set), otherwise
    // for the run.
    static std::string DeviceUniqueIdentifier();
    // Reads the machine id from `path` instead (tests); "" restores the default files.
    static void SetMachineIdFile(const std::string& path);

    // ViaLocalAreaNetwork when a network interface other than loopback is up and has an
    // address; NotReachable otherwise. A desktop has no carrier network.
    static NetworkReachability InternetReachability();
    // Makes InternetReachability answer `value` (tests); nullopt restores the real answer.
    static void SetReachabilityOverride(std::optional<NetworkReachability> value);
};

}  // namespace engine
