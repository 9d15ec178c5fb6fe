#pragma once
// One registered message schema (MessageInfo) and its fields (MessageFieldInfo), and the
// declarations that built-in message classes carry (MessageAttribute, MessageFieldAttribute).
//
// A schema is filled on the main thread before traffic for its id flows and only read after
// that; the registry hands schemas out as shared pointers so that an encoder keeps its schema
// even across MessageMgr::Dispose.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/net/protocol/MessageValue.h"

namespace host {

// Schema declaration of a built-in message class.
struct MessageAttribute {
    std::int32_t msgId = 0;
    std::int32_t version = 1;
    std::int32_t MsgId() const { return msgId; }
    std::int32_t Version() const { return version; }
};

// Declaration of one field of a built-in message class.
struct MessageFieldAttribute {
    std::int32_t MsgId = 0;
    std::int32_t FieldTag = 0;
    std::int32_t Index = 0;
    std::int32_t DefaultIVal = 0;
    std::string DefaultSVal;

    MessageFieldAttribute(int index, int fieldTag, int defaultIVal, std::string defaultSVal,
                          int msgId);
    MessageFieldAttribute(int index, int fieldTag, std::string defaultSVal);
    MessageFieldAttribute(int index, int fieldTag, const char* defaultSVal);
    // For OBJECT and LIST the value is the nested message id, for other types the default.
    MessageFieldAttribute(int index, int fieldTag, int msgIdOrDefaultVal);
};

// How the codec reaches a field's value in a message object. Empty for script messages,
// whose values live in their value map.
struct MemberAccessor {
    std::function<MsgValue(const Message&)> get;
    // False when the value is of the wrong kind for the member.
    std::function<bool(Message&, const MsgValue&)> set;
    explicit operator bool() const { return static_cast<bool>(get); }
};

// An accessor of a data member (std::string or std::int32_t) of a built-in class T.
template <typename T, typename V>
MemberAccessor Member(V T::*member) {
    MemberAccessor a;
    a.get = [member](const Message& m) -> MsgValue { return static_cast<const T&>(m).*member; };
    a.set = [member](Message& m, const MsgValue& v) {
        if (auto* value = std::get_if<V>(&v)) {
            static_cast<T&>(m).*member = *value;
            return true;
        }
        return false;
    };
    return a;
}

class MessageFieldInfo {
public:
    std::string name;
    std::int32_t msgId = 0;
    std::int32_t index = 0;
    std::int32_t fieldTag = 0;
    std::int32_t defaultIVal = 0;
    std::string defaultSVal;
    MemberAccessor field;

    // The field's value in `obj` (null without `obj`). For a script message an absent list,
    // array or nested message is created and stored; an absent scalar gives the default
    // without being stored. Logs and gives null on an accessor failure.
    MsgValue GetValue(Message* obj) const;
    // For a list, array or nested message field: stores an empty one under the name in
    // `values` (a script message's map) and returns it; nullptr (nothing stored) for a scalar.
    MsgValue* StoreEmpty(ValueMap& values) const;
    // Stores a decoded value; false when a built-in member cannot take it.
    bool SetValue(Message* obj, MsgValue value) const;
    // 1 when the field must be written when encoding `obj` (its value then in `val`), else 0.
    // A value of the wrong kind for the type is logged and not written.
    int NeedGen(Message* obj, MsgValue& val) const;
    // The second half of NeedGen: whether `val`, the field's value in `obj`, is written.
    int NeedGenOf(const Message& obj, const MsgValue& val) const;
};

// A built-in member declaration: the member's name, its declaration and its accessor.
struct MessageMemberDecl {
    std::string name;
    MessageFieldAttribute attribute;
    MemberAccessor field;
};

// What a built-in class declares: its name, schema, factory and fields in member order.
struct MessageClassDecl {
    std::string name;
    MessageAttribute attribute;
    std::function<MessagePtr()> create;
    std::vector<MessageMemberDecl> members;
};

class MessageInfo {
public:
    std::string name;
    std::int32_t msgId = 0;
    std::int32_t version = 1;
    // The class to instantiate for a received body; empty means a script message (DefMessage).
    std::function<MessagePtr()> type;

    // Fields in registration order (the order of encoding).
    const std::vector<MessageFieldInfo>& Fields() const { return fields_; }
    // The field with this number, or nullptr.
    const MessageFieldInfo* FindField(int number) const;
    // Adds a field; false when its number is taken or outside 0..31 (the tag has five bits).
    bool AddField(MessageFieldInfo field);
    void ClearFields();

    // A new message of this schema (init with its id and version); nullptr (logged) when the
    // creation fails.
    MessagePtr CreateMsg() const;

    // Identifies this field list: a new value, never used before in the process, whenever the
    // list changes; a copy keeps it until either changes. Caches of per-field data (the Lua
    // name strings of a state) are keyed by it.
    std::uint64_t FieldsStamp() const { return fieldsStamp_; }

private:
    static std::uint64_t NextStamp();

    std::vector<MessageFieldInfo> fields_;
    std::uint64_t fieldsStamp_ = NextStamp();
    std::array<std::int8_t, 32> byNumber_ = FilledIndex();
    static std::array<std::int8_t, 32> FilledIndex() {
        std::array<std::int8_t, 32> a{};
        a.fill(-1);
        return a;
    }
};

using MessageInfoPtr = std::shared_ptr<MessageInfo>;

}  // namespace host
