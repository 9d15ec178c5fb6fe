#pragma once
// Process-wide protocol settings and the system module's action ids.
//
// Read by the encoding threads and written by the main and receive threads: the strings are
// guarded values (SharedString), the numbers atomics. SIGN_KEY is a deployment setting
// (`handshake_sign_key`); it is set at start-up with SetSignKey and never logged.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace host {

class ProtocolData;
class InstructData;

// A string shared between threads; every read returns a copy.
class SharedString {
public:
    SharedString() = default;
    explicit SharedString(std::string value) : value_(std::move(value)) {}
    std::string Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(std::string value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::string value_;
};

class NetConstants {
public:
    static inline SharedString SESSION_ID;
    static inline std::atomic<std::int32_t> MERGE_PACKECT_TIME{70};
    static inline SharedString DEVICE_ID;
    static inline SharedString CURRENT_UI_TAG;
    static inline std::atomic<std::int32_t> PROTOCOL_INDEX{0};
    static inline SharedString SIGN_KEY;
    static constexpr std::uint8_t MODULE_SYS = 1;

    static constexpr std::int16_t ACTION_SYNC = 0;
    static constexpr std::int16_t ACTION_SYS_ERROR = 1;
    static constexpr std::int16_t ACTION_HEART = 2;
    static constexpr std::int16_t ACTION_HEART_CALLBACK = 3;
    static constexpr std::int16_t ACTION_CONNECT_SUCCESS = 4;
    static constexpr std::int16_t ACTION_CONNECT_FAIL = 5;
    static constexpr std::int16_t ACTION_NET_DISCONNECT = 6;
    static constexpr std::int16_t ACTION_SERVER_NET_DISCONNECT = 7;
    static constexpr std::int16_t ACTION_LOGOUT = 8;
    static constexpr std::int16_t ACTION_NOT_LOGINED = 9;
    static constexpr std::int16_t ACTION_HTTP_CONNECT_SUCCESS = 10;
    static constexpr std::int16_t ACTION_OFFLINE = 18;
    static constexpr std::int16_t ACTION_ONLINE = 19;
    static constexpr std::int16_t ACTION_CLIENT_THROW_LOG = 22;
    static constexpr std::int16_t ACTION_CONNECTED_IP = 100;
    static constexpr std::int16_t ACTION_RECONNECT_SUCCESS = 101;

    // The handshake key from the deployment settings.
    static void SetSignKey(std::string key) { SIGN_KEY.Set(std::move(key)); }
    // The next frame sequence number (fetch-and-add; the first is 0).
    static std::int32_t NextProtocolIndex() { return PROTOCOL_INDEX.fetch_add(1); }

    // A new frame with the defaults; a new instruction of `model` and `action`.
    static std::shared_ptr<ProtocolData> Make();
    static std::shared_ptr<InstructData> Make(std::uint8_t model, std::int16_t action);
};

}  // namespace host
