/*
 * Turns a script message into readable text and gives typed access to its value map. ToString
 * passes each entry to ValueText, which calls ToString again for nested messages, so a message
 * that contained itself would recurse without end. The typed getters all look a name up through
 * Get: an absent map or name quietly gives the default, while a value of another kind is logged
 * first. The map exists once init or Set has run.
 */
#include "host/net/protocol/DefMessage.h"

#include "host/logging/_l.h"

namespace host {
namespace {

std::string ValueText(const MsgValue& v);

// "{" + text + "}" (appended piecewise: GCC 12 misreports literal + string at -O3).
std::string Braced(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '{';
    out += text;
    out += '}';
    return out;
}

// Only script messages get braces here; another message class, such as a notice, appears as its
// own ToString gives it.
std::string MessageText(const MessagePtr& m) {
    if (!m) return "";
    if (m->AsDef() == nullptr) return m->ToString();
    return Braced(m->ToString());
}

// std::visit needs an overload for every kind MsgValue can hold, so a new kind that none of these
// accepts stops the build.
std::string ValueText(const MsgValue& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const MessagePtr& m) const { return MessageText(m); }
        std::string operator()(const std::vector<MessagePtr>& list) const {
            std::string text = "[";
            for (size_t i = 0; i < list.size(); ++i) {
                if (i) text += ",";
                // List elements are braced whatever their class, and a null one still shows its
                // place: a null followed by a message with id 5 gives "[{},{id : 5}]".
                text += Braced(list[i] ? list[i]->ToString() : std::string());
            }
            return text + "]";
        }
        std::string operator()(const std::vector<std::int32_t>& list) const {
            std::string text = "[";
            for (size_t i = 0; i < list.size(); ++i) {
                if (i) text += ",";
                text += std::to_string(list[i]);
            }
            return text + "]";
        }
        std::string operator()(const std::vector<std::string>& list) const {
            std::string text = "[";
            for (size_t i = 0; i < list.size(); ++i) {
                if (i) text += ",";
                text += list[i];
            }
            return text + "]";
        }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace

// emplace replaces an existing map, so a second init drops all fields and leaves pointers obtained
// from Get or GetList dangling.
void DefMessage::init(std::int32_t msgId, std::int32_t ver) {
    Message::init(msgId, ver);
    values.emplace();
}

std::string DefMessage::ToString() const {
    std::string text;
    if (!values) return text;
    bool first = true;
    for (const auto& entry : values->Entries()) {
        if (!first) text += ", ";
        first = false;
        text += entry.first;
        text += " : ";
        text += ValueText(entry.second);
    }
    return text;
}

// The pointer refers into the map and is not a copy.
const MsgValue* DefMessage::Get(const std::string& name) const {
    return values ? values->Find(name) : nullptr;
}

// The kind must match exactly: a 64-bit value is logged and gives 0, even if it would fit.
std::int32_t DefMessage::GetI(const std::string& name) const {
    const MsgValue* v = Get(name);
    if (v == nullptr) return 0;
    if (auto* i = std::get_if<std::int32_t>(v)) return *i;
    _l::e("消息体[{0}]属性[{1}]不是int", MsgId, name);
    return 0;
}

std::string DefMessage::GetS(const std::string& name) const {
    const MsgValue* v = Get(name);
    if (v == nullptr) return "";
    if (auto* s = std::get_if<std::string>(v)) return *s;
    _l::e("消息体[{0}]属性[{1}]不是string", MsgId, name);
    return "";
}

std::shared_ptr<DefMessage> DefMessage::GetObj(const std::string& name) const {
    const MsgValue* v = Get(name);
    if (v == nullptr) return nullptr;
    if (auto* m = std::get_if<MessagePtr>(v)) {
        // A stored null message counts as an object and returns null without a log. For the rest,
        // AsDef proves the type before the unchecked static cast; the result shares ownership with
        // the map.
        if (*m == nullptr || (*m)->AsDef() != nullptr)
            return std::static_pointer_cast<DefMessage>(*m);
    }
    _l::e("消息体[{0}]属性[{1}]不是object", MsgId, name);
    return nullptr;
}

// Null means absent or of another kind, lists of integers or strings included; an empty message
// list gives a valid pointer.
const std::vector<MessagePtr>* DefMessage::GetList(const std::string& name) const {
    const MsgValue* v = Get(name);
    if (v == nullptr) return nullptr;
    if (auto* l = std::get_if<std::vector<MessagePtr>>(v)) return l;
    _l::e("消息体[{0}]属性[{1}]不是list", MsgId, name);
    return nullptr;
}

void DefMessage::Set(const std::string& name, MsgValue value) {
    // Lets fields be set on a default-constructed message, before any init.
    if (!values) values.emplace();
    values->Set(name, std::move(value));
}

}  // namespace host
