#pragma once
// The process-wide registry of message schemas and of display names of action and module ids.
//
// Created on first use with the built-in schemas of HeartRequest (3) and NoticeMssage (10).
// Written on the main thread (start-up and script registrations), read by the threads that
// encode and decode frames: the maps are guarded by a lock (Get answers from a per-thread
// memory of recent lookups while nothing changed), and schemas are handed out as shared
// pointers. A schema's fields are filled before traffic for its id flows.
// Dispose() empties the registry and puts the built-ins back; the instance object itself
// stays, so references held by other threads never dangle.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "host/net/protocol/MessageInfo.h"

namespace host {

class MessageMgr {
public:
    static MessageMgr& Instance();
    // Clears both maps; the next use finds a fresh registry with the built-ins.
    static void Dispose();

    // Registers a built-in class from its declaration; a second registration of the id
    // logs "消息体[{0}]已添加" and keeps the first.
    void AddProtocol(const MessageClassDecl& decl);
    template <typename T>
    void AddProtocol() {
        if constexpr (requires { T::Declaration(); }) AddProtocol(T::Declaration());
    }

    // The schema of `msgId`, or nullptr.
    MessageInfoPtr Get(std::int32_t msgId) const;
    bool Has(std::int32_t msgId) const { return Get(msgId) != nullptr; }

    // Registers a script schema (its fields are cleared first). An id already present logs
    // "消息体[{0}] 标识 {1} 已存在" and returns false; the first schema stays.
    bool AddMessageInfo(const MessageInfoPtr& msg);
    // Adds a field to a registered schema. Unknown schema: logs "未找到消息体[{0}] " and
    // returns false. A field number already present (or outside 0..31, or a type code outside
    // 0..7) is refused with an error log and false; the first field stays.
    bool AddMessageFieldInfo(std::int32_t msgId, MessageFieldInfo msgField);

    void AddAlias(std::int32_t key, const std::string& value);
    void AddModAlias(std::int32_t key, const std::string& value);
    std::string GetAlias(std::int32_t key) const;
    std::string GetModAlias(std::int32_t key) const;

private:
    MessageMgr();
    void Reset();

    mutable std::shared_mutex mutex_;
    // Changed under the exclusive lock by every change of messageProtocols (Get's per-thread
    // answers are checked against it).
    std::atomic<std::uint64_t> generation_{1};
    std::map<std::int32_t, MessageInfoPtr> messageProtocols;
    std::map<std::int32_t, std::string> alias;
};

}  // namespace host
