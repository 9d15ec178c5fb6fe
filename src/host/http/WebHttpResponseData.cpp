/*
 * Parses a reply once in the constructor, then checks and unwraps it in parse, after which the
 * getters read the payload. Data changes its meaning on the way: it holds the whole reply until
 * parse succeeds, and only the reply's "data" member afterwards. The getters therefore belong
 * after a successful parse.
 */
#include "host/http/WebHttpResponseData.h"

#include <cmath>
#include <limits>

#include "host/config/Settings.h"
#include "host/http/WebHttpSign.h"
#include "host/logging/LogExcerpt.h"
#include "host/logging/_l.h"
#include "host/util/_c.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

std::string AsText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Limits the number to the int range, so 3000000000 becomes 2147483647. Fractions are cut toward
// zero, which turns 0.5 into 0, the value that parse treats as failure.
int AsRet(const Json& value) {
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return static_cast<int>(v);
    }
    if (value.is_number_unsigned()) return std::numeric_limits<int>::max();
    const double d = value.get<double>();
    if (!std::isfinite(d)) return 0;
    if (d >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

}  // namespace

WebHttpResponseData::WebHttpResponseData(std::string data) : rawData(std::move(data)) {
    if (rawData.empty()) return;
    try {
        Data = Json::parse(rawData);
        // The contains test has to come first, because the non-const operator[] would insert a
        // null "ret" when the key is absent.
        wellFormed_ = Data.is_object() && Data.contains("ret") && Data["ret"].is_number();
        if (!wellFormed_)
            _l::e("response data:{0}\r\nno JSON object with a numeric ret", LogExcerpt(rawData));
    } catch (const std::exception& ex) {
        Data = Json();
        _l::e("response data:{0}\r\n{1}", LogExcerpt(rawData), ex.what());
    }
}

bool WebHttpResponseData::parse() {
    return parse(Settings::Instance().keys.entrance_sign_key);
}

bool WebHttpResponseData::parse(std::string_view key) {
    // A successful parse empties rawData, so calling it again returns true here and leaves Ret and
    // the unwrapped Data alone.
    if (rawData.empty()) return true;
    Ret = 0;
    if (!wellFormed_) return false;
    const int ret = AsRet(Data["ret"]);
    if (ret != 0) {
        auto sign = Data.find("sign");
        // The signature covers the text as received, so it is checked against rawData before that
        // is cleared. A missing or non-text "sign" counts as a mismatch.
        if (sign == Data.end() || !sign->is_string() ||
            !WebHttpSign::Verify(rawData, sign->get_ref<const std::string&>(), key)) {
            Msg = "crc error.";
            return false;
        }
        Ret = ret;
        auto data = Data.find("data");
        // The payload is moved into a local first, since assigning to Data discards the object
        // that contains it. Without a "data" member Data becomes null and later lookups find
        // nothing.
        Json member = data == Data.end() ? Json() : std::move(*data);
        Data = std::move(member);
        rawData.clear();
        return true;
    }
    if (auto msg = Data.find("msg"); msg != Data.end()) Msg = AsText(*msg);
    if (auto code = Data.find("code"); code != Data.end()) Code = AsText(*code);
    return false;
}

// The pointer refers into Data and is valid only until Data is changed. A payload that is not an
// object, such as an array, has no keys to find.
const Json* WebHttpResponseData::Find(const std::string& key) const {
    if (!Data.is_object()) return nullptr;
    auto it = Data.find(key);
    return it == Data.end() ? nullptr : &*it;
}

bool WebHttpResponseData::ContainsKey(const std::string& key) const {
    return Find(key) != nullptr;
}

Json WebHttpResponseData::Get(const std::string& key) const {
    if (const Json* value = Find(key)) return *value;
    _l::w("Get can't find key:{0}", key);
    return Json();
}

std::string WebHttpResponseData::GetS(const std::string& key) const {
    if (const Json* value = Find(key)) return AsText(*value);
    _l::w("GetS can't find key:{0}", key);
    return "";
}

int WebHttpResponseData::GetI(const std::string& key) const {
    const Json* value = Find(key);
    if (!value) {
        _l::w("GetI can't find key:{0}", key);
        // A stored -1 looks the same as a missing key; ContainsKey tells them apart.
        return -1;
    }
    if (value->is_number_integer()) return _c::ToInt(value->get<std::int64_t>());
    if (value->is_number_unsigned()) return _c::ToInt(value->get<std::uint64_t>());
    if (value->is_string()) return _c::ToInt(value->get_ref<const std::string&>());
    return _c::ToInt(AsText(*value));
}

std::optional<std::vector<Json>> WebHttpResponseData::GetList(const std::string& key) const {
    const Json* value = Find(key);
    if (!value) {
        _l::w("GetList can't find key:{0}", key);
        return std::nullopt;
    }
    // A value of another type gives the same empty result as a missing key, but without the
    // warning. An empty array gives an empty vector instead.
    if (!value->is_array()) return std::nullopt;
    return std::vector<Json>(value->begin(), value->end());
}

}  // namespace host
