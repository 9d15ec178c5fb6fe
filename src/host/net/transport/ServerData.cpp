/*
 * Formats an endpoint as text; the URL path is appended as it stands, so it must bring its own
 * leading slash.
 */
#include "host/net/transport/ServerData.h"

#include <fmt/format.h>

namespace host {

std::string ServerData::GenHttpUrl() const {
    const char* scheme = _commType == CommunicationType::HTTP ? "http" : "https";
    return fmt::format("{0}://{1}:{2}{3}", scheme, _ip, _port, _urlInterface);
}

std::string ServerData::GetIpAndPort() const {
    return fmt::format("{0}:{1}", _ip, _port);
}

}  // namespace host
