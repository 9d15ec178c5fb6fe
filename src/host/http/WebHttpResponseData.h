#pragma once
// WebHttpResponseData: one answer of the entrance API, verified and read by key.
//
// Wire form: {"ret":1,"sign":"1234567890","data":<any JSON>}   (success, signed)
//            {"ret":0,"msg":"...","code":"dialog"}               (failure, unsigned)
//
// The constructor keeps the text in rawData and the parsed JSON in Data; parse() verifies it:
//   - empty text: true, Ret 0 (the answer of a failed post or of a time-out);
//   - not a JSON object with a numeric ret (and, for ret != 0, a text sign): false, Ret 0;
//   - ret != 0 with a good signature: true, Ret = ret, Data = the "data" member, rawData "";
//   - ret != 0 with a bad signature: false, Ret 0, Msg "crc error.";
//   - ret 0: false, Msg = msg, Code = code (when present).
// Nothing throws.
//
// A plain value; NOT thread safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

class WebHttpResponseData {
public:
    int Ret = 0;
    std::string Code;
    std::string Msg;
    nlohmann::ordered_json Data;
    std::string rawData;

    WebHttpResponseData() = default;
    // Parses the body text; text that is not JSON is logged as "response data:" + text with the
    // parse error.
    explicit WebHttpResponseData(std::string data);

    // Verifies with the settings' entrance_sign_key.
    bool parse();
    bool parse(std::string_view key);

    // Typed access to Data after a verified success.
    bool ContainsKey(const std::string& key) const;
    // The member, or JSON null (warning "Get can't find key:{0}").
    nlohmann::ordered_json Get(const std::string& key) const;
    // The member as text (a text itself, other values in their JSON form, null ""), or ""
    // (warning "GetS can't find key:{0}").
    std::string GetS(const std::string& key) const;
    // The member as a 32-bit integer (texts parsed, non-numbers 0), or -1 (warning
    // "GetI can't find key:{0}").
    int GetI(const std::string& key) const;
    // The elements when the member is an array; nothing when it is present but no array, and
    // nothing (warning "GetList can't find key:{0}") when it is absent.
    std::optional<std::vector<nlohmann::ordered_json>> GetList(const std::string& key) const;

private:
    const nlohmann::ordered_json* Find(const std::string& key) const;

    bool wellFormed_ = false;  // a JSON object with a numeric "ret"
};

}  // namespace host
