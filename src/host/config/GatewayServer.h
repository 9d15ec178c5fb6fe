#pragma once
// GatewayServer: the game gateway that the entrance server named and that passed the
// connection test. Port 0 means that no gateway is known.

#include <string>

namespace host {

struct GatewayServer {
    int Tag = 0;     // the gateway's tag; sent back in the next gateway request
    std::string Ip;  // numeric IPv4 address
    int Port = 0;    // TCP port; 0: no gateway known

    friend bool operator==(const GatewayServer&, const GatewayServer&) = default;
};

}  // namespace host
