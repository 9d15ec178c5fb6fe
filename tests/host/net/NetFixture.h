/*
 * Content and Reader convert between an IoBuffer and plain bytes, so tests can spell out the wire
 * form literally. NetFixture discards the MessageMgr singleton before and after each test, and
 * AddSchema fills the instance created next, which lets tests reuse message ids with different
 * fields.
 */
#pragma once
// Shared helpers of the codec tests: the host log switched on and captured, a fresh schema
// registry, and byte helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/Log.h"
#include "host/logging/_l.h"
#include "host/net/protocol/IoBuffer.h"
#include "host/net/protocol/MessageMgr.h"
#include "support/host/HostSandbox.h"

namespace net_test {

using Bytes = std::vector<std::uint8_t>;

// Copies Length() bytes, not the whole store, which can be larger. The current position plays no
// part.
inline Bytes Content(const host::IoBuffer& io) {
    return Bytes(io.DataBuffer().begin(), io.DataBuffer().begin() + io.Length());
}

inline host::IoBuffer Reader(Bytes bytes) {
    host::IoBuffer io(-1);
    io.PutData(std::move(bytes), 0);
    return io;
}

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::QuietLog();
        host::MessageMgr::Dispose();
    }
    void TearDown() override {
        host::MessageMgr::Dispose();
        testing_support::HostSandbox::Leave();
    }
    bool Logged(engine::LogSeverity severity, std::string_view text) const {
        return log.Contains(severity, text);
    }
    // The comparison adds 1 for an error line and 0 for the rest.
    size_t ErrorCount() const {
        size_t n = 0;
        for (const auto& line : log.Lines())
            n += line.severity == engine::LogSeverity::Error;
        return n;
    }

    engine::LogCapture log;
};

}  // namespace net_test

namespace net_test {

// Member order matters because tests fill this by position: a nested message id comes last, so
// OBJECT and LIST fields spell out 0 and "" before it.
struct FieldSpec {
    const char* name;
    int index;
    int tag;
    int defaultIVal = 0;
    const char* defaultSVal = "";
    int msgId = 0;
};

// Registers a script schema the way the script API does.
inline bool AddSchema(int msgId, int version, std::initializer_list<FieldSpec> fields,
                      const char* name = "Test") {
    auto info = std::make_shared<host::MessageInfo>();
    info->msgId = msgId;
    info->version = version;
    info->name = name;
    // The message goes in before its fields, which are attached to it by msgId.
    bool ok = host::MessageMgr::Instance().AddMessageInfo(info);
    for (const auto& f : fields) {
        host::MessageFieldInfo field;
        field.name = f.name;
        field.index = f.index;
        field.fieldTag = f.tag;
        field.defaultIVal = f.defaultIVal;
        field.defaultSVal = f.defaultSVal;
        field.msgId = f.msgId;
        // The call stands left of &&, so later fields are still registered after one has been
        // refused.
        ok = host::MessageMgr::Instance().AddMessageFieldInfo(msgId, field) && ok;
    }
    return ok;
}

}  // namespace net_test
