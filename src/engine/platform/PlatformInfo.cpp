/*
 * Keeps the platform settings in one process-wide PlatformState and answers from it, starting
 * processes or asking the system where needed. Each public method takes the state's mutex itself,
 * and the mutex is not recursive, so none may call another while holding it. OpenURL checks the
 * address, records it, then starts the opener without waiting; ended openers are collected by a
 * later OpenURL. DeviceUniqueIdentifier tries the machine id, then a stored id, then a random one,
 * and keeps the result until SetMachineIdFile clears it.
 */
#include "engine/platform/PlatformInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/AsciiCase.h"
#include "engine/base/Log.h"

extern char** environ;

namespace engine {
namespace {

// The fields are read and written only with `mutex` held. An empty deviceId means not yet
// computed, and an empty reachability means that no override is set.
struct PlatformState {
    std::mutex mutex;
    std::string dataPath, packagedPath, writablePath;
    std::string openCommand = "xdg-open";
    bool recordOnly = false;
    std::vector<std::string> opened;
    std::vector<pid_t> children;  // started openers not yet reaped
    std::string machineIdFile;
    std::string deviceId;  // computed once per machine-id setting
    std::optional<NetworkReachability> reachability;
};

PlatformState& State() {
    // Built on first use, which C++ makes thread safe, so it also works when called during static
    // initialisation.
    static PlatformState state;
    return state;
}

std::string WithSlash(const std::string& path) {
    // The empty path is left alone because adding a slash would turn "not set" into the root
    // folder.
    if (path.empty() || path.back() == '/') return path;
    return path + "/";
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xA3 gives "a3", so 20 bytes give 40 digits.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string ReadMachineId(const std::string& path) {
    // A file that cannot be opened leaves `id` empty, which the callers treat as having no id.
    std::ifstream in(path);
    std::string id;
    std::getline(in, id);
    // Removes whitespace anywhere in the line, such as a trailing carriage return. The lambda
    // takes unsigned char because std::isspace is undefined for negative values.
    id.erase(std::remove_if(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); }),
             id.end());
    return id;
}

bool AcceptedUrl(const std::string& url) {
    const std::string lower = AsciiLower(std::string_view(url).substr(0, 8));
    const bool scheme = lower.starts_with("http://") || lower.starts_with("https://") ||
                        lower.starts_with("mailto:");
    // The explicit length 3 is needed because the literal begins with a zero and would otherwise
    // make an empty set. A zero inside the URL would also cut the argument short in argv.
    return scheme && url.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}

// Reaps openers that have ended; they are short-lived (xdg-open hands over to the browser).
void ReapLocked(PlatformState& state) {
    std::erase_if(state.children, [](pid_t pid) {
        int status = 0;
        // WNOHANG keeps this from blocking under the lock: 0 means still running, and the pid
        // stays listed. Without the wait, ended openers would remain as zombies.
        return waitpid(pid, &status, WNOHANG) != 0;  // ended, or not our child any more
    });
}

}  // namespace

void PlatformInfo::SetFolders(const std::string& dataPath, const std::string& packagedPath,
                              const std::string& writablePath) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.dataPath = WithSlash(dataPath);
    state.packagedPath = WithSlash(packagedPath);
    state.writablePath = WithSlash(writablePath);
}

std::string PlatformInfo::DataPath() {
    std::lock_guard lock(State().mutex);
    return State().dataPath;
}

std::string PlatformInfo::PackagedPath() {
    std::lock_guard lock(State().mutex);
    return State().packagedPath;
}

std::string PlatformInfo::WritablePath() {
    std::lock_guard lock(State().mutex);
    return State().writablePath;
}

bool PlatformInfo::OpenURL(const std::string& url) {
    if (!AcceptedUrl(url)) {
        Log::Error("OpenURL: refused \"" + url + "\": only http, https and mailto addresses open");
        return false;
    }
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // Recorded before the start is attempted, so the URL stays in the list even when the command
    // cannot be run.
    state.opened.push_back(url);
    ReapLocked(state);
    if (state.recordOnly) return true;

    const std::string command = state.openCommand;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Gives the opener an empty standard input, so it cannot read from the host's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv needs pointers to non-const characters, so the URL is copied into a writable string
    // that outlives the spawn call.
    std::string argument = url;
    char* argv[] = {const_cast<char*>(command.c_str()), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = command.find('/') == std::string::npos
                       ? posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv, environ)
                       : posix_spawn(&pid, command.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn functions return the error number instead of setting errno, hence
    // strerror(rc).
    if (rc != 0) {
        Log::Error("OpenURL: cannot run " + command + ": " + std::strerror(rc));
        return false;
    }
    state.children.push_back(pid);
    return true;
}

void PlatformInfo::SetOpenURLCommand(const std::string& command) {
    std::lock_guard lock(State().mutex);
    // An empty command restores the default.
    State().openCommand = command.empty() ? "xdg-open" : command;
}

void PlatformInfo::SetOpenURLRecordOnly(bool recordOnly) {
    std::lock_guard lock(State().mutex);
    State().recordOnly = recordOnly;
}

std::vector<std::string> PlatformInfo::OpenedURLs() {
    std::lock_guard lock(State().mutex);
    return State().opened;
}

void PlatformInfo::ClearOpenedURLs() {
    std::lock_guard lock(State().mutex);
    State().opened.clear();
}

std::string PlatformInfo::DeviceUniqueIdentifier() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.deviceId.empty()) return state.deviceId;

    std::string machineId;
    // A configured file replaces both default files: when it is missing or empty, they are not
    // tried and the random identifier is used.
    if (!state.machineIdFile.empty()) {
        machineId = ReadMachineId(state.machineIdFile);
    } else {
        machineId = ReadMachineId("/etc/machine-id");
        if (machineId.empty()) machineId = ReadMachineId("/var/lib/dbus/machine-id");
    }
    if (!machineId.empty()) {
        // The prefix is part of the identifier; changing it gives every machine with a machine id
        // a new one.
        const std::string salted = "gamehost-device-id:" + machineId;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // The buffer has room for any digest; SHA-1 sets `size` to 20, giving 40 digits. If
        // hashing fails, control falls through to the stored or random identifier.
        if (EVP_Digest(salted.data(), salted.size(), digest, &size, EVP_sha1(), nullptr) == 1) {
            state.deviceId = Hex(digest, size);
            return state.deviceId;
        }
    }

    // No machine id: a random identifier, kept in the writable folder when there is one.
    const std::string stored =
        state.writablePath.empty() ? "" : state.writablePath + "device-id.txt";
    if (!stored.empty()) {
        // The same reader serves here because it strips the newline written after the id.
        const std::string previous = ReadMachineId(stored);
        // 40 digits are the 20 random bytes written below. An empty or cut-off file fails this
        // test and is replaced; only the length is checked.
        if (previous.size() == 40) {
            state.deviceId = previous;
            return state.deviceId;
        }
    }
    std::random_device random;
    unsigned char bytes[20];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    state.deviceId = Hex(bytes, sizeof bytes);
    if (!stored.empty()) {
        const std::string temporary = stored + ".tmp";
        // The temporary stream closes at the end of this statement, so the text is flushed before
        // the rename. Renaming within one folder replaces the old file in one step, so a reader
        // does not meet a half-written id.
        std::ofstream(temporary, std::ios::trunc) << state.deviceId << "\n";
        std::error_code error;
        std::filesystem::rename(temporary, stored, error);
        // Failing to store is not fatal: the identifier still holds for this run through the
        // cache.
        if (error) Log::Warning("DeviceUniqueIdentifier: cannot keep the id in " + stored);
    }
    return state.deviceId;
}

void PlatformInfo::SetMachineIdFile(const std::string& path) {
    std::lock_guard lock(State().mutex);
    State().machineIdFile = path;
    // Drops the cached identifier so that the next query uses the new file.
    State().deviceId.clear();
}

NetworkReachability PlatformInfo::InternetReachability() {
    {
        // An override wins over the real answer. The inner scope releases the lock before the
        // interfaces are listed, so a slow system call does not hold up other callers.
        std::lock_guard lock(State().mutex);
        if (State().reachability) return *State().reachability;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool reachable = false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address is listed with a null pointer here.
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        // Linux also lists link-level entries for interfaces; only IPv4 and IPv6 addresses count.
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        // Enabled, operational and not loopback: one such address is enough. Nothing is sent, so
        // this tells of a local link and not of a reachable server.
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
            reachable = true;
            break;
        }
    }
    freeifaddrs(list);
    return reachable ? NetworkReachability::ViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void PlatformInfo::SetReachabilityOverride(std::optional<NetworkReachability> value) {
    std::lock_guard lock(State().mutex);
    State().reachability = value;
}

}  // namespace engine
