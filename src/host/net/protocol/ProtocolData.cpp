/*
 * Writes and reads one protocol frame. GenInto puts placeholders where the length and fixed word
 * go, writes the rest, then returns to overwrite the first nine bytes; Parse begins at the tag and
 * collects the instructions that could be read.
 */
#include "host/net/protocol/ProtocolData.h"

#include "host/logging/_l.h"

namespace host {

IoBuffer ProtocolData::Gen() {
    IoBuffer io(50);
    GenInto(io);
    return io;
}

void ProtocolData::GenInto(IoBuffer& io) {
    io.Reset();
    io.PutInt32(0);
    io.Put(tag);
    io.PutInt32(0);
    io.PutVarint(seq);
    io.PutVarint(act);
    clientTime = 0;
    io.PutVarint(clientTime);
    size_t count = data.size();
    if (count > static_cast<size_t>(MAX_INSTRUCTIONS)) {
        _l::e("ProtocolData: {0} instructions exceed one frame; {1} dropped", count,
              count - MAX_INSTRUCTIONS);
        count = MAX_INSTRUCTIONS;
    }
    io.Put(static_cast<std::uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        if (data[i]) data[i]->GenInto(io);
    }
    // The total is known only now, so the header is written a second time over the placeholders.
    // For a frame of 40 bytes the first word becomes 40, and Position(length) moves back behind
    // the last byte so that the buffer ends where the frame does.
    const int length = io.Length();
    io.Position(0);
    io.PutInt32(length);
    io.Put(tag);
    io.PutInt32(12);
    io.Position(length);
}

bool ProtocolData::Parse(IoBuffer& io) {
    const std::uint8_t received = io.Get();
    if (io.Failed() || received != tag) {
        _l::e("解析协议标识失败");
        return false;
    }
    io.GetInt32();
    seq = io.GetVarint();
    act = io.GetVarint();
    clientTime = io.GetVarint();
    const int count = io.Get();
    if (io.Failed()) {
        _l::e("ProtocolData 协议头不完整");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto instruct = std::make_shared<InstructData>();
        if (instruct->Parse(io)) {
            data.push_back(std::move(instruct));
        } else {
            _l::e("InstructData 解析协议失败,索引:{0}", i);
        }
        if (io.Failed()) break;  // the rest of the frame is missing
    }
    return true;
}

}  // namespace host
