#pragma once
// WebHttpRequestData: one signed request of the entrance API.
//
// Wire form (posted as the HTTP body "data=" + text, plain UTF-8, not form-encoded):
//   {"action":"version","data":{...},"sign":"1234567890"}
// members in exactly this order; Data keeps the order in which its keys were first added.
//
// A plain value; NOT thread safe.

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace host {

class WebHttpRequestData {
public:
    std::string Action;
    nlohmann::ordered_json Data = nlohmann::ordered_json::object();

    WebHttpRequestData() = default;
    explicit WebHttpRequestData(std::string action) : Action(std::move(action)) {}

    // Sets one member of Data (text, number, bool, nested JSON); a key added before keeps its
    // place and takes the new value.
    template <typename T>
    void Add(const std::string& key, T&& val) {
        Data[key] = nlohmann::ordered_json(std::forward<T>(val));
    }

    // The signed compact JSON text, signed with the settings' entrance_sign_key.
    std::string Request() const;
    // The same with an explicit key.
    std::string Request(std::string_view key) const;
    // The unsigned text with the placeholder signature.
    std::string Unsigned() const;
};

}  // namespace host
