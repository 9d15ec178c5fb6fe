#pragma once
// The transport of the game connection, as the scripts choose it (`CommunicationType.SOCKET`).

namespace host {

enum class CommunicationType : int { HTTP = 0, HTTPS = 1, SOCKET = 2 };

}  // namespace host
