/*
 * Converts a DynamicCfg to JSON text and back. ToJson inserts the keys in a fixed order and
 * FromJson reads them through ReadInt and ReadText, which share one rule: a missing key gives the
 * fallback, a wrong type throws ConvertError. That exception stays inside this code, since
 * FromJson catches it and answers with nothing.
 */
#include "host/config/DynamicCfg.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace host {
namespace {

using Json = nlohmann::ordered_json;

struct ConvertError {};

int ReadInt(const Json& object, const char* key, int fallback) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (it->is_number_integer()) {
        // Reading into 64 bits allows the range check before narrowing: 2147483648 is refused
        // instead of turning into a negative int.
        const auto value = it->get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            throw ConvertError{};
        }
        return static_cast<int>(value);
    }
    throw ConvertError{};  // a text, a fraction, or a number beyond the signed 64-bit range
}

// Unlike ReadInt, a null gives "" here and not the fallback. An integer is accepted as its digits,
// so a ResCrc of 123 reads as "123".
std::string ReadText(const Json& object, const char* key, const std::string& fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    throw ConvertError{};
}

}  // namespace

std::string DynamicCfg::ToJson() const {
    Json gateway = Json::object();
    gateway["Tag"] = GatewayServer.Tag;
    gateway["Ip"] = GatewayServer.Ip;
    gateway["Port"] = GatewayServer.Port;
    Json json = Json::object();
    json["ClientVerStr"] = ClientVerStr;
    json["ResVer"] = ResVer;
    json["DbVer"] = DbVer;
    json["CfgVer"] = CfgVer;
    json["UpgradeServerTag"] = UpgradeServerTag;
    json["GatewayServer"] = std::move(gateway);
    json["ResCrc"] = ResCrc;
    // Bytes that are not valid UTF-8 are written as replacement characters; the default handler
    // would throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<DynamicCfg> DynamicCfg::FromJson(std::string_view text) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    try {
        // Filled locally, so a bad key near the end never hands out a half-read record.
        DynamicCfg cfg;
        cfg.ClientVerStr = ReadText(json, "ClientVerStr", cfg.ClientVerStr);
        cfg.ResVer = ReadInt(json, "ResVer", cfg.ResVer);
        cfg.DbVer = ReadInt(json, "DbVer", cfg.DbVer);
        cfg.CfgVer = ReadInt(json, "CfgVer", cfg.CfgVer);
        cfg.UpgradeServerTag = ReadInt(json, "UpgradeServerTag", cfg.UpgradeServerTag);
        if (auto it = json.find("GatewayServer"); it != json.end() && !it->is_null()) {
            if (!it->is_object()) return std::nullopt;
            cfg.GatewayServer.Tag = ReadInt(*it, "Tag", 0);
            cfg.GatewayServer.Ip = ReadText(*it, "Ip", "");
            cfg.GatewayServer.Port = ReadInt(*it, "Port", 0);
        }
        cfg.ResCrc = ReadText(json, "ResCrc", cfg.ResCrc);
        return cfg;
    } catch (const ConvertError&) {
        return std::nullopt;
    }
}

}  // namespace host
