#pragma once
// DynamicCfg: what the host remembers between runs of the entrance server's last answers.
//
// Stored in "dynamicCfgData.dat" (DynamicCfgStore) as one compact JSON object with the keys, in
// this order:
//
//   {"ClientVerStr":"1.0.0","ResVer":0,"DbVer":0,"CfgVer":0,"UpgradeServerTag":0,
//    "GatewayServer":{"Tag":0,"Ip":"","Port":0},"ResCrc":""}
//
// A plain value; NOT thread safe.

#include <optional>
#include <string>
#include <string_view>

#include "host/config/GatewayServer.h"

namespace host {

struct DynamicCfg {
    std::string ClientVerStr;  // client version name
    int ResVer = 0;            // installed resources; 0 on a fresh install
    int DbVer = 0;             // configuration database ("<DbVer>.bytes")
    int CfgVer = 0;            // configuration text in "constantCfgData.dat"
    int UpgradeServerTag = 0;  // index of the entrance URL to try first
    ::host::GatewayServer GatewayServer;
    std::string ResCrc;  // unsigned decimal CRC-32 of "res_crc.txt" after the last download

    void AddUpgradeServerTag() { ++UpgradeServerTag; }
    void InitUpdateGateway(int tag, const std::string& ip, int port) {
        GatewayServer.Tag = tag;
        GatewayServer.Ip = ip;
        GatewayServer.Port = port;
    }

    // The compact JSON text above.
    std::string ToJson() const;
    // Maps a JSON object onto a new record: absent keys keep their defaults, a JSON null
    // leaves a text empty. Nothing when the text is not JSON, not an object, or a member has
    // the wrong type (a number that is not a 32-bit integer, a text where a number belongs).
    static std::optional<DynamicCfg> FromJson(std::string_view text);

    friend bool operator==(const DynamicCfg&, const DynamicCfg&) = default;
};

}  // namespace host
