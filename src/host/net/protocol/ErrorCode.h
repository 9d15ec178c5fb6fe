#pragma once
// The codes carried by network notices (`NoticeMssage.code`) and the fixed texts of the notices
// that the host produces itself. The host produces NET_DISC (connection failed, lost, or
// reconnecting), NET_DISC_TRY_FAIL (reconnection window over) and SHOW_OK (network used before it
// was set up); the other codes belong to the servers and the scripts.

namespace host {

enum class ErrorCode : int {
    RERTART = 0,
    RECEIVE_DATA_ERROR = 1,
    TIMEOUT = 2,
    NET_DISC = 3,
    SOCKET_CLOSE = 4,
    HEART_TIMEOUT = 5,
    NET_DISC_TRY_FAIL = 6,
    SHOW_OK = 100,
    SHOW_POP = 101,
};

// Connection failed or timed out (code 3).
inline constexpr const char* kNetFailText = "网络连接失败或连接超时，请重试。";
// The network was used before it was set up (code 100).
inline constexpr const char* kNetNotInitText = "未初始化网络信息。";
// Reconnection progress (code 3); {0} is the remaining time in milliseconds.
inline constexpr const char* kReconnectingText = "网络连接断开，重试连接中。|{0}";
// Reconnection window over (code 6).
inline constexpr const char* kReconnectFailText = "重新连接网络失败，请检测网络环境";

}  // namespace host
