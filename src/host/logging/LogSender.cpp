/*
 * Queues log lines for a monitor, sends them in batches from one thread, and applies the commands
 * that come back. Init reads the address, starts SendLoop, then creates and publishes the client;
 * Stop undoes this. Msg filters and queues a line, SendLoop takes the whole queue, and
 * SendDataTransit frames it for the client, a path that flow and logClientName use directly.
 * Receive replaces the filter that Msg tests or passes a folder to a hook.
 */
#include "host/logging/LogSender.h"

#include <chrono>
#include <filesystem>

#include "engine/prefs/Prefs.h"
#include "host/logging/_l.h"
#include "host/util/Format.h"
#include "host/util/LocalTime.h"

namespace host {
namespace {

constexpr auto kSendInterval = std::chrono::milliseconds(5);
constexpr const char* kTag = "logmonitor";

struct HookSlot {
    std::mutex mutex;
    LogSender::Hooks hooks;
};

HookSlot& Slot() {
    static HookSlot slot;
    return slot;
}

// Returns a copy, so a hook runs without the slot's lock held.
LogSender::Hooks CurrentHooks() {
    HookSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.hooks;
}

struct InstanceSlot {
    std::mutex mutex;
    std::shared_ptr<LogSender> sender;
};

InstanceSlot& Single() {
    static InstanceSlot slot;
    return slot;
}

// \r is among the blanks, so filter keys sent with CRLF line ends still match.
std::string Trim(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The "Data" text of a command as an object holding the text member `key`; nullopt (logged)
// for any other shape.
std::optional<std::string> TextMember(const std::string& data, const char* action,
                                      const char* key) {
    // With exceptions off, bad JSON gives a discarded value, which is_object() rejects like any
    // other wrong shape.
    const nlohmann::json parsed = nlohmann::json::parse(data, nullptr, false);
    if (parsed.is_object()) {
        const auto it = parsed.find(key);
        if (it != parsed.end() && it->is_string()) return it->get<std::string>();
    }
    _l::ltag(kTag, "{0} ignored: \"Data\" is not an object with the text \"{1}\"", action, key);
    return std::nullopt;
}

}  // namespace

void LogSender::SetHooks(Hooks hooks) {
    HookSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.hooks = std::move(hooks);
}

LogSender& LogSender::Instance() {
    InstanceSlot& slot = Single();
    std::lock_guard lock(slot.mutex);
    if (!slot.sender) {
        slot.sender = std::make_shared<LogSender>();
        // Installed under the slot's lock, so no other caller gets the instance before the log
        // facade has it.
        LogSenderRegistry::Install(slot.sender);
    }
    return *slot.sender;
}

std::shared_ptr<LogSender> LogSender::Current() {
    InstanceSlot& slot = Single();
    std::lock_guard lock(slot.mutex);
    return slot.sender;
}

void LogSender::Dispose() {
    std::shared_ptr<LogSender> sender;
    {
        InstanceSlot& slot = Single();
        std::lock_guard lock(slot.mutex);
        sender = std::move(slot.sender);
    }
    if (!sender) return;
    // The registry is switched first, so lines logged while Stop runs, such as SendLoop's last
    // one, go to the dropping sender. The slot's lock is already released, so Current() is not
    // held up by the join.
    LogSenderRegistry::Install(nullptr);
    sender->Stop();
}

LogSender::LogSender() = default;

LogSender::~LogSender() {
    Stop();
}

std::shared_ptr<LogClient> LogSender::Client() const {
    std::lock_guard lock(clientMutex_);
    return logClient;
}

bool LogSender::Connected() const {
    const std::shared_ptr<LogClient> client = Client();
    return client && client->Connected();
}

// Also called by Init and the destructor, so it must bear repeating: the second time the client is
// null and the thread is not joinable.
void LogSender::Stop() {
    std::shared_ptr<LogClient> client;
    {
        std::lock_guard lock(clientMutex_);
        client = std::move(logClient);
    }
    {
        std::lock_guard lock(queueMutex_);
        mIsThreadRunning = false;
    }
    queueWake_.notify_all();
    if (mSendThread.joinable()) mSendThread.join();
    if (client) client->Dispose();
}

void LogSender::Init() {
    {
        std::lock_guard lock(clientMutex_);
        if (logClient && logClient->Connected()) return;
    }
    // A client that exists but is not connected is torn down with its thread; assigning to a still
    // joinable mSendThread below would end the process.
    Stop();

    std::string text = engine::Prefs::GetString(kMonitorPref);
    const Hooks hooks = CurrentHooks();
    if (text.empty() && hooks.isDesktop && hooks.isDesktop()) {
        text = hooks.desktopDefault ? hooks.desktopDefault() : std::string(kDefaultMonitor);
        if (engine::Prefs::IsOpen()) engine::Prefs::SetString(kMonitorPref, text);
    }
    if (text.empty()) return;
    const nlohmann::json address = nlohmann::json::parse(text, nullptr, false);
    if (!address.is_object()) return;
    const auto ip = address.find("ip");
    const auto port = address.find("port");
    if (ip == address.end() || port == address.end() || !ip->is_string() ||
        !port->is_number_integer()) {
        return;
    }
    const std::string ipText = ip->get<std::string>();
    // Read as 64 bits, so an oversized port such as 5000000000 reaches the range check intact
    // instead of being narrowed first.
    const auto portNumber = port->get<std::int64_t>();
    if (ipText.empty() || portNumber <= 0 || portNumber > 65535) return;

    {
        std::lock_guard lock(queueMutex_);
        // Must be set before the thread starts, or SendLoop could see false and end at once.
        mIsThreadRunning = true;
    }
    mSendThread = std::thread([this] { SendLoop(); });
    auto client =
        std::make_shared<LogClient>([this](const LogProtocalData& data) { Receive(data); });
    client->Init(ipText, static_cast<int>(portNumber));
    {
        std::lock_guard lock(clientMutex_);
        logClient = client;
    }
    client->Connect();
}

void LogSender::Reconnect() {
    if (const std::shared_ptr<LogClient> client = Client()) {
        client->Connect();
    } else {
        Init();
    }
}

bool LogSender::Msg(std::string_view level, std::string_view tag, std::string_view msg) {
    if (!Connected()) return false;
    {
        std::lock_guard lock(filterMutex_);
        for (const std::string& key : filterMsgs) {
            // A key matches only at the start: "net" hides "net: up" but not "the net". An empty
            // key would match every line, which is why Receive drops blank ones.
            if (msg.substr(0, key.size()) == key) return true;
        }
    }
    LogData data;
    data.level = std::string(level);
    data.tag = std::string(tag);
    data.msg = std::string(msg);
    data.time = Format::TimeOfDayMillis(LocalTime::Now());
    std::lock_guard lock(queueMutex_);
    data.id = index++;
    // queueWake_ is not signalled here; the record waits for the loop's next tick, which gathers a
    // burst into one message.
    mSendData.push_back(std::move(data));
    return true;
}

void LogSender::SendLoop() {
    std::unique_lock lock(queueMutex_);
    while (mIsThreadRunning) {
        queueWake_.wait_for(lock, kSendInterval, [this] { return !mIsThreadRunning; });
        if (!mIsThreadRunning || mSendData.empty()) continue;
        std::deque<LogData> batch;
        // The swap empties the queue at once, leaving the lock free while JSON is built and sent.
        // Records taken here are not put back, whatever the send answers.
        batch.swap(mSendData);
        lock.unlock();
        try {
            nlohmann::ordered_json records = nlohmann::ordered_json::array();
            for (const LogData& record : batch)
                records.push_back(record);
            batch.clear();
            SendDataTransit("Log", records);
        } catch (const std::exception& ex) {
            _l::e(ex);
        }
        lock.lock();
    }
    // Logging can re-enter Msg, which locks queueMutex_, and one thread must not lock a std::mutex
    // twice.
    lock.unlock();
    _l::w("停止发送日志");
}

bool LogSender::SendDataTransit(std::string_view action, const nlohmann::ordered_json& data) {
    // This shared pointer keeps the client alive through Send even if Stop takes it out meanwhile.
    const std::shared_ptr<LogClient> client = Client();
    if (!client) return false;
    std::vector<std::uint8_t> datas = LogFrame::Frame(LogFrame::Message(action, data));
    return client->Send(datas);
}

void LogSender::flow(std::int32_t up, std::int32_t down) {
    if (!Connected()) return;
    SendDataTransit("Flow", FlowData{up, down});
}

void LogSender::logClientName(const std::string& name) {
    if (!Connected()) return;
    SendDataTransit("LogClientName", LogClientNameData{name});
}

void LogSender::Receive(const LogProtocalData& instructData) {
    _l::ltag(kTag, "Receive Action：{0}", instructData.Action);
    if (instructData.Action == "Filter") {
        const std::optional<std::string> keys = TextMember(instructData.Data, "Filter", "keys");
        // Empty text leaves the filter alone, whereas text of blank lines only yields no keys and
        // clears it.
        if (!keys || keys->empty()) return;
        _l::ltag(kTag, "Filter keys:\n{0}", *keys);
        std::vector<std::string> parsed;
        std::string_view rest = *keys;
        while (true) {
            const std::size_t end = rest.find('\n');
            // "net\r\n\r\n ui" gives "net", "" and "ui". On the last line `end` is npos, and
            // substr takes all that is left.
            std::string line = Trim(rest.substr(0, end));
            if (!line.empty()) parsed.push_back(std::move(line));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        std::lock_guard lock(filterMutex_);
        filterMsgs = std::move(parsed);
        return;
    }
    if (instructData.Action == "DebugPath") {
        const std::optional<std::string> path =
            TextMember(instructData.Data, "DebugPath", "debugPath");
        if (!path) return;
        _l::ltag(kTag, "DebugPath:{0}", *path);
        if (path->empty()) return;
        std::error_code ec;
        if (!std::filesystem::is_directory(*path, ec)) {
            _l::e("DebugPath {0} is not a folder; nothing changed", *path);
            return;
        }
        std::string folder = *path;
        // back() needs a non-empty string, which the check above ensures.
        if (folder.back() != '/' && folder.back() != '\\') folder += '/';
        const Hooks hooks = CurrentHooks();
        if (hooks.debugPath) {
            hooks.debugPath(folder);
        } else {
            _l::w("DebugPath {0}: no search paths to change", folder);
        }
    }
}

std::vector<std::string> LogSender::FilterKeys() const {
    std::lock_guard lock(filterMutex_);
    return filterMsgs;
}

}  // namespace host
