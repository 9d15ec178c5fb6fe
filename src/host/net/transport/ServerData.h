#pragma once
// The endpoint of the game connection: an IPv4 address, a port, the transport type and the
// path of the HTTP endpoint. A plain value.

#include <cstdint>
#include <string>

#include "host/net/transport/CommunicationType.h"

namespace host {

class ServerData {
public:
    ServerData() = default;
    ServerData(std::string ip, std::int32_t port) : _ip(std::move(ip)), _port(port) {}
    ServerData(std::string ip, std::int32_t port, std::string url, CommunicationType commType)
        : _ip(std::move(ip)), _port(port), _commType(commType), _urlInterface(std::move(url)) {}

    const std::string& Ip() const { return _ip; }
    std::int32_t Port() const { return _port; }
    CommunicationType CommType() const { return _commType; }
    const std::string& UrlInterface() const { return _urlInterface; }

    // "http://ip:port/path" for HTTP, "https://ip:port/path" for any other type.
    std::string GenHttpUrl() const;
    // "ip:port".
    std::string GetIpAndPort() const;

private:
    std::string _ip;
    std::int32_t _port = 0;
    CommunicationType _commType = CommunicationType::SOCKET;
    std::string _urlInterface;
};

}  // namespace host
