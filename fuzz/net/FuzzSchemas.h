#pragma once
// A few schemas registered once per fuzz process: every field type, nesting (also of a
// schema inside itself) and the built-ins.

#include "engine/base/Log.h"
#include "host/logging/_l.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/WireFormat.h"

namespace fuzz_net {

inline void AddField(int msgId, const char* name, int index, int tag, int nested = 0) {
    host::MessageFieldInfo f;
    f.name = name;
    f.index = index;
    f.fieldTag = tag;
    f.msgId = nested;
    host::MessageMgr::Instance().AddMessageFieldInfo(msgId, f);
}

inline void AddSchema(int msgId) {
    auto info = std::make_shared<host::MessageInfo>();
    info->msgId = msgId;
    info->name = "Fuzz";
    host::MessageMgr::Instance().AddMessageInfo(info);
}

inline bool RegisterSchemas() {
    // Logging stays on (its formatting is exercised too) but off the console.
    engine::Log::SetConsole(false);
    host::_l::isPrint = true;
    using W = host::WireFormat;
    AddSchema(1);
    AddField(1, "i", 1, W::INT);
    AddField(1, "s", 2, W::STRING);
    AddField(1, "y", 3, W::SYINT);
    AddField(1, "l", 4, W::LONG);
    AddField(1, "strs", 5, W::STRING_ARRAY);
    AddField(1, "ints", 6, W::INT_ARRAY);
    AddField(1, "o", 7, W::OBJECT, 2);
    AddField(1, "list", 8, W::LIST, 2);
    AddField(1, "self", 9, W::OBJECT, 1);
    AddField(1, "notices", 10, W::LIST, 10);
    AddSchema(2);
    AddField(2, "name", 1, W::STRING);
    AddField(2, "n", 0, W::INT);
    return true;
}

}  // namespace fuzz_net
