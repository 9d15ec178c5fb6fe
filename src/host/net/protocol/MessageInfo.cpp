/*
 * Answers the codec's questions about a schema: which field a number means, what value it has in
 * an object, whether it must be written and how a decoded value is stored. Values of script
 * messages live in a map keyed by field name, those of built-in messages behind accessors, and
 * GetValue and SetValue hide the difference. AddField and ClearFields keep the field list, its
 * number index and its stamp in step, and CreateMsg makes the empty object that a received list
 * element is parsed into.
 */
#include "host/net/protocol/MessageInfo.h"

#include <atomic>
#include <exception>

#include "host/logging/_l.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessagePool.h"
#include "host/net/protocol/WireFormat.h"

namespace host {

MessageFieldAttribute::MessageFieldAttribute(int index, int fieldTag, int defaultIVal,
                                             std::string defaultSVal, int msgId)
    : MsgId(msgId),
      FieldTag(fieldTag),
      Index(index),
      DefaultIVal(defaultIVal),
      DefaultSVal(std::move(defaultSVal)) {}

MessageFieldAttribute::MessageFieldAttribute(int index, int fieldTag, std::string defaultSVal)
    : MessageFieldAttribute(index, fieldTag, 0, std::move(defaultSVal), 0) {}

// A null pointer counts as an empty default, because building a std::string from it would be
// undefined behaviour.
MessageFieldAttribute::MessageFieldAttribute(int index, int fieldTag, const char* defaultSVal)
    : MessageFieldAttribute(index, fieldTag, std::string(defaultSVal ? defaultSVal : "")) {}

MessageFieldAttribute::MessageFieldAttribute(int index, int fieldTag, int msgIdOrDefaultVal)
    : MsgId(0), FieldTag(fieldTag), Index(index), DefaultIVal(0) {
    // With a third argument of 5, a LIST field gets nested message id 5 and default 0, while an
    // INT field gets default 5 and nested id 0.
    if (fieldTag == WireFormat::OBJECT || fieldTag == WireFormat::LIST) {
        MsgId = msgIdOrDefaultVal;
    } else {
        DefaultIVal = msgIdOrDefaultVal;
    }
}

// Tries the stored value, then a newly created collection or nested message, then the scalar
// default. A list comes back as a copy, so changes to it need SetValue; a nested message comes
// back as a pointer to the stored object.
MsgValue MessageFieldInfo::GetValue(Message* obj) const {
    if (obj == nullptr) return {};
    try {
        DefMessage* def = obj->AsDef();
        if (def == nullptr) return field ? field.get(*obj) : MsgValue{};
        ValueMap* values = def->Values();
        if (values == nullptr) {
            _l::e("message {0} has no value map (field {1})", obj->MsgId, name);
            return {};
        }
        if (const MsgValue* v = values->Find(name)) return *v;
        if (const MsgValue* created = StoreEmpty(*values)) return *created;
        switch (fieldTag) {
            case WireFormat::STRING:
                return defaultSVal;
            case WireFormat::INT:
            case WireFormat::SYINT:
                return defaultIVal;
            case WireFormat::LONG:
                // Widened so that the result holds the 64-bit kind which NeedGenOf expects for
                // LONG; a 32-bit value would be rejected there as the wrong kind.
                return static_cast<std::int64_t>(defaultIVal);
            default:
                return {};
        }
    } catch (const std::exception& e) {
        // The null result makes NeedGenOf return 0, so a field whose accessor throws is left out
        // and the rest of the body is still encoded.
        _l::e(e);
        return {};
    }
}

// The returned pointer refers into the map, so use it before anything new is stored there.
MsgValue* MessageFieldInfo::StoreEmpty(ValueMap& values) const {
    switch (fieldTag) {
        case WireFormat::STRING_ARRAY:
            return &values.Set(name, pool::ListCache<std::string>::Take());
        case WireFormat::OBJECT:
            return &values.Set(name, MessagePtr(MakeDefMessage(msgId, 1)));
        case WireFormat::LIST:
            return &values.Set(name, pool::ListCache<MessagePtr>::Take());
        case WireFormat::INT_ARRAY:
            return &values.Set(name, pool::ListCache<std::int32_t>::Take());
        default:
            return nullptr;
    }
}

// A script message takes a value of any kind; a mismatch with the field's type is noticed only
// when NeedGenOf checks it for encoding.
bool MessageFieldInfo::SetValue(Message* obj, MsgValue value) const {
    if (obj == nullptr) return true;
    if (DefMessage* def = obj->AsDef()) {
        if (!def->values) def->values.emplace();
        def->values->Set(name, std::move(value));
        return true;
    }
    return field && field.set(*obj, value);
}

int MessageFieldInfo::NeedGen(Message* obj, MsgValue& val) const {
    val = GetValue(obj);
    if (obj == nullptr) return 0;
    return NeedGenOf(*obj, val);
}

// A scalar is written only when it differs from the default: with default 5, a value of 5 is
// skipped and 0 is written. Both ends therefore need the same defaults. Lists, arrays and nested
// messages are written even when empty.
int MessageFieldInfo::NeedGenOf(const Message& obj, const MsgValue& val) const {
    if (IsNull(val)) return 0;
    bool rightKind = false;
    int need = 0;
    switch (fieldTag) {
        case WireFormat::INT:
        case WireFormat::SYINT:
            if (auto* i = std::get_if<std::int32_t>(&val)) {
                rightKind = true;
                need = *i != defaultIVal;
            }
            break;
        case WireFormat::LONG:
            if (auto* l = std::get_if<std::int64_t>(&val)) {
                rightKind = true;
                need = *l != static_cast<std::int64_t>(defaultIVal);
            }
            break;
        case WireFormat::STRING:
            if (auto* s = std::get_if<std::string>(&val)) {
                rightKind = true;
                need = *s != defaultSVal;
            }
            break;
        case WireFormat::OBJECT:
            rightKind = std::holds_alternative<MessagePtr>(val);
            need = rightKind;
            break;
        case WireFormat::LIST:
            rightKind = std::holds_alternative<std::vector<MessagePtr>>(val);
            need = rightKind;
            break;
        case WireFormat::INT_ARRAY:
            rightKind = std::holds_alternative<std::vector<std::int32_t>>(val);
            need = rightKind;
            break;
        case WireFormat::STRING_ARRAY:
            rightKind = std::holds_alternative<std::vector<std::string>>(val);
            need = rightKind;
            break;
        default:
            break;
    }
    if (!rightKind) {
        _l::e("消息体[{0}]属性[{1}]的值与类型{2}不符", obj.MsgId, name,
              WireFormat::ConvFieldName(fieldTag));
        return 0;
    }
    return need;
}

// byNumber_ maps a field number to its position in fields_, with -1 for a free number. Adding
// number 4 and then number 1 gives byNumber_[4] = 0 and byNumber_[1] = 1. The pointer is good
// until the next AddField or ClearFields.
const MessageFieldInfo* MessageInfo::FindField(int number) const {
    if (number < 0 || number >= 32 || byNumber_[static_cast<size_t>(number)] < 0) return nullptr;
    return &fields_[static_cast<size_t>(byNumber_[static_cast<size_t>(number)])];
}

bool MessageInfo::AddField(MessageFieldInfo f) {
    if (f.index < 0 || f.index >= 32 || byNumber_[static_cast<size_t>(f.index)] >= 0) return false;
    // Must come before push_back, while size() is still the new field's position and f has not
    // been moved from. Numbers are unique and below 32, so the position fits in eight bits.
    byNumber_[static_cast<size_t>(f.index)] = static_cast<std::int8_t>(fields_.size());
    fields_.push_back(std::move(f));
    fieldsStamp_ = NextStamp();
    return true;
}

void MessageInfo::ClearFields() {
    fields_.clear();
    // Without this reset, FindField would index into the emptied vector.
    byNumber_.fill(-1);
    fieldsStamp_ = NextStamp();
}

std::uint64_t MessageInfo::NextStamp() {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough because only uniqueness matters; the stamp does not publish other
    // data between threads.
    return next.fetch_add(1, std::memory_order_relaxed);
}

MessagePtr MessageInfo::CreateMsg() const {
    try {
        if (!type) return MakeDefMessage(msgId, version);
        MessagePtr msg = type();
        if (!msg) {
            _l::e("cannot create message {0}", msgId);
            return nullptr;
        }
        // Replaces the id and version set by the class's constructor with those of the schema it
        // was created from.
        msg->init(msgId, version);
        return msg;
    } catch (const std::exception& e) {
        _l::e(e);
        return nullptr;
    }
}

}  // namespace host
