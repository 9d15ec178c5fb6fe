/*
 * Turns message objects into bytes and back, driven by a schema looked up by message id. Encoding
 * first chooses the fields to write, because their count goes out ahead of them, then writes a tag
 * and a value for each. Decoding reads each value by the type in its tag and uses the schema to
 * find where it belongs. Nested objects and list elements pass through the same methods, with a
 * per-thread depth counter limiting the recursion. Script messages are worked on in their value
 * map, built-in ones through accessors. Failed reads show up in the buffer's failure flag.
 */
#include "host/net/protocol/Message.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include "host/logging/_l.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/UndefinedMessage.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {

// Gen and Parse levels currently open on this thread. Encoding and decoding share the one count,
// so a Gen started inside a Parse adds to it.
thread_local int tNesting = 0;

using W = WireFormat;

// INT has no form for negative numbers on the wire, so -5 is logged and goes out as 0. Writing a 0
// instead of skipping keeps the tag or array count already written in step with the values that
// follow.
void PutInt(IoBuffer& io, std::int32_t value, const Message& msg, const MessageFieldInfo& f) {
    if (value < 0) {
        _l::w("消息体[{0}]，属性[{1}:{2}]存在负数，请使用syint类型", msg.MsgId, f.index,
              W::ConvFieldName(f.fieldTag));
        value = 0;
    }
    io.PutVarint(value);
}

}  // namespace

// Writes only the value; the tag is already in the buffer. std::get throws when val holds another
// kind, so this relies on the kind check that NeedGenOf made before the field was chosen.
void Message::WriteValue(IoBuffer& io, const MessageFieldInfo& f, const MsgValue& val) {
    Message& msg = *this;
    switch (f.fieldTag) {
        case W::INT:
            PutInt(io, std::get<std::int32_t>(val), msg, f);
            break;
        case W::STRING:
            io.PutString(std::get<std::string>(val));
            break;
        case W::SYINT:
            io.PutVarintZipzap(std::get<std::int32_t>(val));
            break;
        case W::LONG:
            io.putVarlong(std::get<std::int64_t>(val));
            break;
        case W::OBJECT:
            io.PutInt16(0);
            // The id comes from the schema, while the nested Gen picks its schema by the object's
            // own MsgId. The two must agree for the receiver to decode the body.
            io.PutVarint(f.msgId);
            std::get<MessagePtr>(val)->Gen(io);
            break;
        case W::LIST: {
            const auto& list = std::get<std::vector<MessagePtr>>(val);
            io.PutInt16(0);
            io.PutVarint(static_cast<std::int32_t>(list.size()));
            // An empty list ends after its count, without an element id. ParseWith stops at the
            // same point when n is 0; reading or writing an id on one side alone would shift
            // everything after it.
            if (!list.empty()) {
                io.PutVarint(f.msgId);
                MessageInfoPtr cached;  // elements share a schema: look it up once
                for (const auto& element : list) {
                    if (element) {
                        // A list may hold elements with different ids, so the cached schema is
                        // replaced as soon as an element's id differs from it.
                        if (!cached || cached->msgId != element->MsgId)
                            cached = MessageMgr::Instance().Get(element->MsgId);
                        if (cached) {
                            element->GenWith(io, *cached);
                        } else {
                            element->Gen(io);
                        }
                    } else {
                        // Keep the count honest: an empty element is a body with no fields.
                        io.Put(1);
                        io.Put(0);
                    }
                }
            }
            break;
        }
        case W::INT_ARRAY: {
            const auto& list = std::get<std::vector<std::int32_t>>(val);
            io.PutVarint(static_cast<std::int32_t>(list.size()));
            for (std::int32_t v : list)
                PutInt(io, v, msg, f);
            break;
        }
        case W::STRING_ARRAY: {
            const auto& list = std::get<std::vector<std::string>>(val);
            io.PutVarint(static_cast<std::int32_t>(list.size()));
            for (const auto& s : list)
                io.PutString(s);
            break;
        }
        default:
            break;
    }
}

namespace {

// How many of `n` announced elements, each at least `minBytes` on the wire, the unread bytes
// can hold: the capacity to reserve, so a forged count cannot make a large allocation.
size_t BoundedCount(const IoBuffer& io, std::int32_t n, int minBytes) {
    const int unread = io.Length() - io.Position();
    if (n <= 0 || unread <= 0) return 0;
    // With 10 unread bytes and minBytes 2, a count of 1,000,000 gives 5 and a count of 3 gives 3.
    // This limits the reservation only: the decoding loops still run to n and leave early when the
    // buffer fails.
    return static_cast<size_t>(std::min(n, unread / minBytes));
}

// Where a decoded collection of `field` is appended: in a script message the value stored in
// its map (created empty when absent, as GetValue does), filled in place so the list keeps the
// storage it was made with; otherwise `copy`, which the caller stores with SetValue afterwards.
// The pointer stays good while nothing new is stored in the map.
MsgValue* CollectionTarget(Message& msg, const MessageFieldInfo& field, MsgValue& copy) {
    if (ValueMap* map = msg.Values()) {
        if (MsgValue* stored = map->Find(field.name)) return stored;
        if (MsgValue* created = field.StoreEmpty(*map)) return created;
    }
    // Reached by built-in messages, and by script messages whose schema declares a scalar here:
    // StoreEmpty then returns nullptr, GetValue gives the scalar default, and the caller's get_if
    // finds the wrong kind and fails the parse.
    copy = field.GetValue(&msg);
    return &copy;
}

// Does not clear the flag, so when a nested body runs out of bytes, the enclosing levels see the
// failure too and return false in turn.
bool ReadFailed(const IoBuffer& io, const Message& msg) {
    if (!io.Failed()) return false;
    _l::e("消息体[{0}]解析失败: 数据不足", msg.MsgId);
    return true;
}

}  // namespace

// The count goes up even when the level is refused, and the destructor takes it down in either
// case, so the two stay balanced. The outermost body is level 1; level 64 is accepted and level 65
// refused.
Message::NestingScope::NestingScope() : ok_(++tNesting <= kMaxNesting) {}
Message::NestingScope::~NestingScope() {
    --tNesting;
}

// typeid on *this gives the dynamic type, but the text of name() is up to the implementation. It
// suits logs, not comparisons or anything stored.
std::string Message::ToString() const {
    const std::string name = typeid(*this).name();
    return name;
}

void Message::Gen(IoBuffer& io) {
    // The shared pointer is held for the whole encoding, because GenWith and the field pointers it
    // collects refer into this schema.
    const MessageInfoPtr info = MessageMgr::Instance().Get(MsgId);
    if (!info) {
        _l::e("未注册消息体:{0}", MsgId);
        return;
    }
    GenWith(io, *info);
}

// Needs two passes because the count byte precedes the fields and scalars equal to their default
// are left out: with three INT fields of default 0 and values 0, 7 and 9, the count is 2 and the
// first field is absent.
void Message::GenWith(IoBuffer& io, const MessageInfo& schema) {
    NestingScope depth;
    const MessageInfo* info = &schema;
    // Writes a complete body with no fields, so the receiver still finds the next value where it
    // expects it. A script schema whose OBJECT field has its own id gets here, since each level
    // creates the nested message of the next.
    if (!depth.Ok()) {
        _l::e("消息体[{0}]嵌套过深", MsgId);
        io.Put(static_cast<std::uint8_t>(Ver));
        io.Put(0);
        return;
    }
    io.Put(static_cast<std::uint8_t>(Ver));
    // First pass: which fields are written (this may create and store empty collections and
    // nested messages in a script message, so the second pass reads stable values).
    const auto& fields = info->Fields();
    std::array<const MessageFieldInfo*, 32> written{};  // a schema has at most 32 fields
    std::array<const MsgValue*, 32> values{};
    size_t count = 0;
    MsgValue val;
    ValueMap* map = Values();
    // Absent collections and nested messages are added to the map during the first pass. A changed
    // size is how the code below learns that pointers taken earlier may no longer be valid.
    const size_t sizeBefore = map ? map->Size() : 0;
    for (const auto& f : fields) {
        // A script message's stored value is checked in place rather than copied out.
        const MsgValue* stored = map ? map->Find(f.name) : nullptr;
        const int need = stored ? f.NeedGenOf(*this, *stored) : f.NeedGen(this, val);
        if (need && count < written.size()) {
            // Stays null when the field was not in the map, which sends the second pass to a fresh
            // lookup for it.
            values[count] = stored;
            written[count++] = &f;
        }
    }
    // Pointers into the map stay good unless the first pass stored new values.
    const bool stable = map && map->Size() == sizeBefore;
    io.Put(static_cast<std::uint8_t>(count));
    for (size_t k = 0; k < count; ++k) {
        const MessageFieldInfo* f = written[k];
        // The tag packs the field number and the wire type into one byte, so a receiver can read
        // past a value even if it does not know the field.
        io.Put(W::MakeTag(f->index, f->fieldTag));
        if (stable && values[k] != nullptr) {
            WriteValue(io, *f, *values[k]);
            continue;
        }
        if (map != nullptr) {
            // Looks the name up again, which finds both the values that the first pass created and
            // those that may have moved when it did.
            if (const MsgValue* stored = map->Find(f->name)) {
                WriteValue(io, *f, *stored);
                continue;
            }
        }
        // Built-in messages have no map, so their value is read again through the accessor.
        WriteValue(io, *f, f->GetValue(this));
    }
}

// An unregistered id returns false before a byte is read, leaving the buffer position to the
// caller.
bool Message::Parse(IoBuffer& io) {
    const MessageInfoPtr info = MessageMgr::Instance().Get(MsgId);
    if (!info) return false;
    return ParseWith(io, *info);
}

// The tag's wire type, not the schema, decides how many bytes are consumed; the schema decides
// where the value goes. On false the message may be partly filled: fields decoded before the
// failure keep their values.
bool Message::ParseWith(IoBuffer& io, const MessageInfo& schema) {
    NestingScope depth;
    const MessageInfo* info = &schema;
    if (!depth.Ok()) {
        _l::e("消息体[{0}]嵌套过深", MsgId);
        io.SetFailed();  // give up on the whole body, not just this level
        return false;
    }
    const int version = io.Get();
    if (ReadFailed(io, *this)) return false;
    // A different version is logged and decoding goes on, since every field carries its own number
    // and type.
    if (version != Ver) {
        _l::e("消息体[{0}]版本发生变更 client[{1}] != server[{2}]", MsgId, Ver, version);
    }
    const int count = io.Get();
    if (ReadFailed(io, *this)) return false;
    // The count is a single byte, so this adds room for at most 255 entries whatever the sender
    // claims.
    if (ValueMap* map = Values()) map->Reserve(map->Size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int tag = io.Get();
        if (ReadFailed(io, *this)) return false;
        const int type = W::GetTagWireType(tag);
        const int number = W::GetTagFieldNumber(tag);
        const MessageFieldInfo* field = info->FindField(number);
        // Both mismatches are logged only, and the value is still read by its wire type. A script
        // message then keeps a single value of the wrong kind, whereas a built-in member that
        // cannot hold it makes SetValue fail and ends the parse.
        if (field == nullptr) {
            _l::e("消息体[{0}]协议不一致，未找索引为[{1}:{2}]的属性", MsgId, number,
                  W::ConvFieldName(type));
        } else if (field->fieldTag != type) {
            _l::e("消息体[{0}]属性[{1}]类型不一致 client[{2}] != server[{3}]", MsgId, field->name,
                  W::ConvFieldName(field->fieldTag), W::ConvFieldName(type));
        }
        MsgValue single;
        bool hasSingle = false;
        // A script message stores a known field's single value straight into its map (what
        // SetValue does), built in place.
        ValueMap* direct = field != nullptr ? Values() : nullptr;
        const auto store = [&](auto&& value) {
            if (io.Failed()) return;  // reported below; nothing half-read is stored
            if (direct != nullptr) {
                direct->Set(field->name, std::forward<decltype(value)>(value));
            } else {
                single = std::forward<decltype(value)>(value);
                hasSingle = true;
            }
        };
        switch (type) {
            case W::STRING_ARRAY:
            case W::INT_ARRAY: {
                const std::int32_t n = io.GetVarint();
                if (ReadFailed(io, *this)) return false;
                // A count of zero leaves the field as it was: existing elements are not cleared.
                if (n <= 0) break;
                MsgValue copy;
                // For an unknown field the target is an empty value, so strings and ints are both
                // null; the elements are read and dropped just to reach the next tag.
                MsgValue* target = field ? CollectionTarget(*this, *field, copy) : &copy;
                auto* strings = std::get_if<std::vector<std::string>>(target);
                auto* ints = std::get_if<std::vector<std::int32_t>>(target);
                if (field != nullptr && (type == W::STRING_ARRAY ? !strings : !ints)) {
                    _l::e("消息体[{0}]属性[{1}]的值与类型{2}不符", MsgId, field->name,
                          W::ConvFieldName(type));
                    return false;
                }
                // Decoded elements are appended to what the field already holds: 2 stored and 3 on
                // the wire give 5. The old size is also the point to roll back to when a read
                // fails.
                const size_t before = strings ? strings->size() : ints ? ints->size() : 0;
                // One byte is the least an element can take, as an empty string still has its
                // length varint.
                if (strings) strings->reserve(before + BoundedCount(io, n, 1));
                if (ints) ints->reserve(before + BoundedCount(io, n, 1));
                for (std::int32_t k = 0; k < n; ++k) {
                    if (type == W::STRING_ARRAY) {
                        std::string s = io.GetString();
                        if (strings) strings->push_back(std::move(s));
                    } else {
                        const std::int32_t v = io.GetVarint();
                        if (ints) ints->push_back(v);
                    }
                    if (ReadFailed(io, *this)) {
                        // Nothing half-read stays stored.
                        if (strings) strings->resize(before);
                        if (ints) ints->resize(before);
                        return false;
                    }
                }
                // A list filled in place in the map is already stored; the local copy still has to
                // be handed to the accessor.
                if (field != nullptr && target == &copy && !field->SetValue(this, std::move(copy)))
                    return false;
                break;
            }
            case W::INT:
                store(io.GetVarint());
                break;
            case W::STRING:
                store(io.GetString());
                break;
            case W::SYINT:
                store(io.GetVarintZipzap());
                break;
            case W::LONG:
                store(io.GetVarlong());
                break;
            case W::OBJECT: {
                io.GetInt16();
                const std::int32_t nestedId = io.GetVarint();
                if (ReadFailed(io, *this)) return false;
                if (MessageMgr::Instance().Has(nestedId)) {
                    // Copies the pointer, not the object, so Parse fills the message already held
                    // by the field. For a script message GetValue creates and stores it first if
                    // it is absent.
                    const MsgValue current = field ? field->GetValue(this) : MsgValue{};
                    const auto* nested = std::get_if<MessagePtr>(&current);
                    if (nested == nullptr || *nested == nullptr) {
                        _l::e("消息体[{0}]未找到属性[{1}]的对象", MsgId, number);
                        return false;
                    }
                    if ((*nested)->MsgId != nestedId) {
                        _l::e("消息体[{0}]协议不一致，属性[{1}],client[{2}] != server[{3}]", MsgId,
                              W::ConvFieldName(W::OBJECT), (*nested)->MsgId, nestedId);
                        break;
                    }
                    if (!(*nested)->Parse(io)) _l::e("解析消息体异常:{0}", nestedId);
                } else {
                    // The body of an unregistered id is read for the log; nothing from it is
                    // stored in this message.
                    UndefinedMessage undefined(nestedId);
                    undefined.Parse(io);
                    _l::e("MsgId:[{2}-{3}],对象未注册消息体:{0},数据:{1}", nestedId,
                          undefined.ToString(), MsgId, number);
                }
                break;
            }
            case W::LIST: {
                io.GetInt16();
                const std::int32_t n = io.GetVarint();
                if (ReadFailed(io, *this)) return false;
                if (n <= 0) break;
                const std::int32_t nestedId = io.GetVarint();
                if (ReadFailed(io, *this)) return false;
                const MessageInfoPtr nestedInfo = MessageMgr::Instance().Get(nestedId);
                if (nestedInfo) {
                    MsgValue copy;
                    MsgValue* target = field ? CollectionTarget(*this, *field, copy) : &copy;
                    auto* list = std::get_if<std::vector<MessagePtr>>(target);
                    if (list == nullptr) {
                        _l::e("消息体[{0}]未找到属性[{1}]的列表", MsgId, number);
                        return false;
                    }
                    const size_t before = list->size();
                    // A body takes at least two bytes, its version and its field count.
                    list->reserve(before + BoundedCount(io, n, 2));
                    for (std::int32_t k = 0; k < n; ++k) {
                        MessagePtr element = nestedInfo->CreateMsg();
                        // A script element is parsed with the schema in hand.
                        const bool parsed =
                            element && (element->AsDef() ? element->ParseWith(io, *nestedInfo)
                                                         : element->Parse(io));
                        if (!parsed) {
                            _l::e("解析消息体异常:{0}", nestedId);
                        } else {
                            list->push_back(std::move(element));
                        }
                        if (ReadFailed(io, *this)) {
                            list->resize(before);  // nothing half-read stays stored
                            return false;
                        }
                    }
                    if (target == &copy && !field->SetValue(this, std::move(copy))) return false;
                } else {
                    // Collects the elements of an unregistered id into one log line, each with a
                    // comma in front, as in ",a,b".
                    std::string text;
                    for (std::int32_t k = 0; k < n; ++k) {
                        UndefinedMessage element(nestedId);
                        if (!element.Parse(io)) _l::e("解析消息体异常:{0}", nestedId);
                        // Two appends: "," + string trips a false GCC 12 -Wrestrict warning.
                        text += ',';
                        text += element.ToString();
                        if (ReadFailed(io, *this)) return false;
                    }
                    _l::e("MsgId:[{2}-{3}],列表未注册消息体:{0},数据:{1}", nestedId, text, MsgId,
                          number);
                }
                break;
            }
            default:
                break;
        }
        // Also catches a nested object that ran out of bytes: its own failure was only logged
        // above, and the buffer's flag is what ends this level.
        if (ReadFailed(io, *this)) return false;
        // Collections, nested objects and values put straight into a script message's map have
        // nothing left to store.
        if (!hasSingle) continue;
        // A known field gets here only for a message without a map, so SetValue goes through the
        // accessor and fails on a kind the member cannot hold.
        if (field != nullptr) {
            if (!field->SetValue(this, std::move(single))) {
                _l::e("消息体[{0}]属性[{1}]的值与类型{2}不符", MsgId, field->name,
                      W::ConvFieldName(type));
                return false;
            }
        } else if (ValueMap* values = Values()) {
            // A script message keeps a single value of an unknown field under a made-up name:
            // number 7 becomes "fieldIndex-7". Add refuses a name that exists, so the same unknown
            // number twice in a body fails the parse. A message without a map drops the value.
            const std::string key = "fieldIndex-" + std::to_string(number);
            if (!values->Add(key, std::move(single))) {
                _l::e("消息体[{0}]键[{1}]重复", MsgId, key);
                return false;
            }
        }
    }
    return true;
}

}  // namespace host
