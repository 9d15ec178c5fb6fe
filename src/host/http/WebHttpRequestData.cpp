/*
 * Builds the request text in two stages: Unsigned writes the JSON with a placeholder signature,
 * and Request passes that text to the signer with a key.
 */
#include "host/http/WebHttpRequestData.h"

#include "host/config/Settings.h"
#include "host/http/WebHttpSign.h"

namespace host {

std::string WebHttpRequestData::Unsigned() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["action"] = Action;
    // Data that was replaced by a non-object, such as an array, is sent as {}.
    json["data"] = Data.is_object() ? Data : nlohmann::ordered_json::object();
    json["sign"] = std::string(WebHttpSign::kPlaceholder);
    // Invalid UTF-8 in a value becomes U+FFFD instead of an exception.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string WebHttpRequestData::Request() const {
    return Request(Settings::Instance().keys.entrance_sign_key);
}

std::string WebHttpRequestData::Request(std::string_view key) const {
    return WebHttpSign::Sign(Unsigned(), key);
}

}  // namespace host
