/*
 * Converts one instruction to and from its bytes. GenInto writes the header and then the body, and
 * Parse reads the same fields in the same order, so a change to one needs the same change in the
 * other.
 */
#include "host/net/protocol/InstructData.h"

#include "host/logging/_l.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/UndefinedMessage.h"

namespace host {

std::string InstructData::toModelName() const {
    return std::to_string(model) + "-" + std::to_string(action);
}

IoBuffer InstructData::Gen() const {
    IoBuffer io(0);
    GenInto(io);
    return io;
}

void InstructData::GenInto(IoBuffer& io) const {
    const int start = io.Position();
    // Holds the place of the length, which is known only at the end. With no body and an empty
    // session id the total is 11 bytes.
    io.PutInt16(0);
    io.Put(model);
    io.PutInt16(action);
    io.Put(serverName);
    io.Put(0);
    io.PutString(sessionid);
    io.PutInt16(0);
    if (!message) {
        io.Put(0);
    } else {
        io.PutVarint(message->MsgId);
        message->Gen(io);
    }
    const int end = io.Position();
    io.Position(start);
    io.PutInt16(static_cast<std::int16_t>(end - start));
    // Puts the cursor back behind the instruction; otherwise the next write would overwrite its
    // header.
    io.Position(end);
}

bool InstructData::Parse(IoBuffer& io) {
    io.GetInt16();
    model = io.Get();
    action = io.GetInt16();
    serverName = io.Get();
    io.Get();
    sessionid = io.GetString();
    io.GetInt16();
    const std::int32_t msgId = io.GetVarint();
    // The failed flag is sticky, so one check covers all the header reads above.
    if (io.Failed()) {
        _l::e("InstructData 指令头不完整");
        return false;
    }
    if (msgId == 0) return true;
    if (const MessageInfoPtr info = MessageMgr::Instance().Get(msgId)) {
        MessagePtr msg = info->CreateMsg();
        if (!msg || !msg->Parse(io)) {
            _l::e("解析消息体异常:{0}", msgId);
            return false;
        }
        message = std::move(msg);
        return true;
    }
    UndefinedMessage undefined(msgId);
    undefined.Parse(io);
    _l::e("未注册消息体:{0},数据:{1}", msgId, undefined.ToString());
    // An unknown body still counts as success, with `message` left as it was.
    return true;
}

}  // namespace host
