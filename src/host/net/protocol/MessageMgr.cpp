#include "host/net/protocol/MessageMgr.h"

#include <array>
#include <mutex>

#include "host/logging/_l.h"
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {
constexpr std::int32_t kModAliasOffset = 100000;
}

MessageMgr& MessageMgr::Instance() {
    static MessageMgr instance;  // never destroyed before exit; Dispose resets it in place
    return instance;
}

void MessageMgr::Dispose() {
    Instance().Reset();
}

MessageMgr::MessageMgr() {
    Reset();
}

void MessageMgr::Reset() {
    {
        std::unique_lock lock(mutex_);
        messageProtocols.clear();
        alias.clear();
        generation_.fetch_add(1, std::memory_order_release);
    }
    AddProtocol<HeartRequest>();
    AddProtocol<NoticeMssage>();
}

void MessageMgr::AddProtocol(const MessageClassDecl& decl) {
    auto info = std::make_shared<MessageInfo>();
    info->name = decl.name;
    info->msgId = decl.attribute.msgId;
    info->version = decl.attribute.version;
    info->type = decl.create;
    for (const auto& member : decl.members) {
        MessageFieldInfo f;
        f.name = member.name;
        f.index = member.attribute.Index;
        f.fieldTag = member.attribute.FieldTag;
        f.defaultIVal = member.attribute.DefaultIVal;
        f.defaultSVal = member.attribute.DefaultSVal;
        f.msgId = member.attribute.MsgId;
        f.field = member.field;
        if (!info->AddField(std::move(f))) {
            _l::e("消息体[{0}]属性[{1}]索引重复", info->msgId, member.name);
        }
    }
    std::unique_lock lock(mutex_);
    if (messageProtocols.count(info->msgId) != 0) {
        lock.unlock();
        _l::w("消息体[{0}]已添加", info->msgId);
        return;
    }
    messageProtocols.emplace(info->msgId, std::move(info));
    generation_.fetch_add(1, std::memory_order_release);
}

MessageInfoPtr MessageMgr::Get(std::int32_t msgId) const {
    // Each thread remembers its recent answers, good while the registry's generation is the one
    // they were read under: the encoders and decoders of every thread ask for the same few ids
    // for every message. A remembered answer is handed out through a holder of this thread's
    // own (an aliasing pointer), so copying it never touches the reference count that all
    // threads share; the holder keeps the schema alive as long as any copy does.
    struct Recent {
        std::uint64_t generation = 0;  // never a registry generation
        std::int32_t msgId = 0;
        MessageInfoPtr info;
    };
    thread_local std::array<Recent, 16> recent;
    Recent& slot = recent[static_cast<std::uint32_t>(msgId) % recent.size()];
    if (slot.msgId == msgId && slot.generation == generation_.load(std::memory_order_acquire))
        return slot.info;
    std::shared_lock lock(mutex_);
    auto it = messageProtocols.find(msgId);
    MessageInfoPtr info = it == messageProtocols.end() ? nullptr : it->second;
    // Writers change the generation under the exclusive lock: read here, it is the map's.
    slot.generation = generation_.load(std::memory_order_relaxed);
    lock.unlock();
    slot.msgId = msgId;
    slot.info = info ? MessageInfoPtr(std::make_shared<MessageInfoPtr>(info), info.get()) : nullptr;
    return slot.info;
}

bool MessageMgr::AddMessageInfo(const MessageInfoPtr& msg) {
    if (!msg) return false;
    std::unique_lock lock(mutex_);
    if (messageProtocols.count(msg->msgId) != 0) {
        lock.unlock();
        _l::e("消息体[{0}] 标识 {1} 已存在", msg->name, msg->msgId);
        return false;
    }
    // The registry keeps its own copy; fields arrive one call at a time (copy on write, so
    // a reader on another thread never sees a schema change under it).
    auto stored = std::make_shared<MessageInfo>(*msg);
    stored->ClearFields();
    msg->ClearFields();
    messageProtocols.emplace(stored->msgId, std::move(stored));
    generation_.fetch_add(1, std::memory_order_release);
    return true;
}

bool MessageMgr::AddMessageFieldInfo(std::int32_t msgId, MessageFieldInfo msgField) {
    std::unique_lock lock(mutex_);
    auto it = messageProtocols.find(msgId);
    if (it == messageProtocols.end()) {
        lock.unlock();
        _l::e("未找到消息体[{0}] ", msgId);
        return false;
    }
    if (msgField.fieldTag < 0 || msgField.fieldTag > 7) {
        lock.unlock();
        _l::e("消息体[{0}]属性[{1}]类型{2}无效", msgId, msgField.name, msgField.fieldTag);
        return false;
    }
    msgField.field = {};  // script fields live in the DefMessage value map
    auto updated = std::make_shared<MessageInfo>(*it->second);
    const std::string name = msgField.name;
    const int index = msgField.index;
    if (!updated->AddField(std::move(msgField))) {
        lock.unlock();
        _l::e("消息体[{0}]属性[{1}]索引[{2}]重复或越界", msgId, name, index);
        return false;
    }
    it->second = std::move(updated);
    generation_.fetch_add(1, std::memory_order_release);
    return true;
}

void MessageMgr::AddAlias(std::int32_t key, const std::string& value) {
    std::unique_lock lock(mutex_);
    if (!alias.emplace(key, value).second) {
        lock.unlock();
        _l::w("alias name exist:key:" + std::to_string(key) + ",name:" + value);
    }
}

void MessageMgr::AddModAlias(std::int32_t key, const std::string& value) {
    AddAlias(key + kModAliasOffset, value);
}

std::string MessageMgr::GetAlias(std::int32_t key) const {
    std::shared_lock lock(mutex_);
    auto it = alias.find(key);
    return it == alias.end() ? std::to_string(key) : it->second;
}

std::string MessageMgr::GetModAlias(std::int32_t key) const {
    return GetAlias(key + kModAliasOffset);
}

}  // namespace host
