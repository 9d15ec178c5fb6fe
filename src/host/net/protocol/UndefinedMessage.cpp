/*
 * Reads a message body without a schema, guided only by the wire type in each field tag, and
 * renders the result as JSON text. Parse calls itself for nested objects and list elements; each
 * level fills its own map, while the one io carries the read position and the failed state through
 * all of them. ToJson later walks the finished maps in the same nested way.
 */
#include "host/net/protocol/UndefinedMessage.h"

#include <nlohmann/json.hpp>

#include "host/logging/_l.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {

using W = WireFormat;
using Json = nlohmann::ordered_json;

// Declared ahead because the two overloads call each other: a value can hold a map, and a map
// holds values.
Json ToJson(const ValueMap& map);

Json ToJson(const MsgValue& v) {
    struct Visitor {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(std::int32_t i) const { return i; }
        Json operator()(std::int64_t i) const { return i; }
        Json operator()(const std::string& s) const { return s; }
        // A null message becomes JSON null and a message with fields becomes an object. A message
        // of another class is embedded as its ToString text, so it appears as a JSON string.
        Json operator()(const MessagePtr& m) const {
            if (!m) return nullptr;
            if (const ValueMap* map = m->Values()) return ToJson(*map);
            if (auto* u = dynamic_cast<const UndefinedMessage*>(m.get())) return ToJson(u->values);
            return m->ToString();
        }
        Json operator()(const std::vector<MessagePtr>& list) const {
            Json a = Json::array();
            for (const auto& m : list)
                a.push_back((*this)(m));
            return a;
        }
        Json operator()(const std::vector<std::int32_t>& list) const { return list; }
        Json operator()(const std::vector<std::string>& list) const { return list; }
    };
    return std::visit(Visitor{}, v);
}

Json ToJson(const ValueMap& map) {
    Json o = Json::object();
    for (const auto& entry : map.Entries())
        o[entry.first] = ToJson(entry.second);
    return o;
}

}  // namespace

UndefinedMessage::UndefinedMessage(std::int32_t msgId) : Message(0, 1) {
    // Set before any field is read, which puts the id at the front of the map and so of the JSON
    // text.
    values.Set("msgId", msgId);
}

bool UndefinedMessage::Parse(IoBuffer& io) {
    NestingScope depth;
    if (!depth.Ok()) {
        _l::e("消息体[{0}]嵌套过深", MsgId);
        io.SetFailed();  // give up on the whole body, not just this level
        return false;
    }
    // A failed read is remembered by io, so several reads may run before one check; the values
    // read in between must not be used until it has passed.
    auto failed = [&] {
        if (!io.Failed()) return false;
        _l::e("未注册消息体解析失败: 数据不足");
        return true;
    };
    io.Get();  // version, ignored
    const int count = io.Get();
    if (failed()) return false;
    for (int i = 0; i < count; ++i) {
        const int tag = io.Get();
        if (failed()) return false;
        // Tag 26 is 11010 in binary: the low three bits give type 2 (string) and the rest gives
        // field number 3, stored as "fieldIndex-3".
        const int type = W::GetTagWireType(tag);
        const int number = W::GetTagFieldNumber(tag);
        MsgValue value;
        bool store = true;
        switch (type) {
            case W::STRING_ARRAY: {
                const std::int32_t n = io.GetVarint();
                // An empty array leaves no key in the map at all. The loop below also tests
                // Failed, so a large count in a body that was cut short ends at the first failed
                // read.
                store = n > 0;
                std::vector<std::string> list;
                for (std::int32_t k = 0; k < n && !io.Failed(); ++k)
                    list.push_back(io.GetString());
                value = std::move(list);
                break;
            }
            case W::INT_ARRAY: {
                const std::int32_t n = io.GetVarint();
                store = n > 0;
                std::vector<std::int32_t> list;
                for (std::int32_t k = 0; k < n && !io.Failed(); ++k)
                    list.push_back(io.GetVarint());
                value = std::move(list);
                break;
            }
            case W::INT:
                value = io.GetVarint();
                break;
            case W::SYINT:
                value = io.GetVarintZipzap();
                break;
            case W::LONG:
                value = io.GetVarlong();
                break;
            case W::STRING:
                value = io.GetString();
                break;
            case W::OBJECT: {
                io.GetInt16();
                const std::int32_t nestedId = io.GetVarint();
                if (failed()) return false;
                auto nested = std::make_shared<UndefinedMessage>(nestedId);
                if (!nested->Parse(io)) _l::e("解析消息体异常:{0}", nestedId);
                value = MessagePtr(std::move(nested));
                break;
            }
            case W::LIST: {
                io.GetInt16();
                const std::int32_t n = io.GetVarint();
                store = n > 0;
                // With a count of zero no element id is read. Otherwise the id stands once, ahead
                // of the elements, and applies to all of them.
                if (!store || failed()) break;
                const std::int32_t nestedId = io.GetVarint();
                std::vector<MessagePtr> list;
                for (std::int32_t k = 0; k < n && !io.Failed(); ++k) {
                    auto nested = std::make_shared<UndefinedMessage>(nestedId);
                    if (!nested->Parse(io)) _l::e("解析消息体异常:{0}", nestedId);
                    list.push_back(std::move(nested));
                }
                value = std::move(list);
                break;
            }
            default:
                break;
        }
        // Also catches nested bodies: running out of data inside one leaves io failed, which ends
        // every enclosing level in turn.
        if (failed()) return false;
        if (!store) continue;
        const std::string key = "fieldIndex-" + std::to_string(number);
        if (!values.Add(key, std::move(value))) {
            _l::e("未注册消息体键[{0}]重复", key);
            return false;
        }
    }
    return true;
}

std::string UndefinedMessage::ToString() const {
    // Strings come straight from the wire and may not be valid UTF-8. The replace handler
    // substitutes such bytes, where the library's default would throw; -1 keeps the text on one
    // line.
    return ToJson(values).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace host
