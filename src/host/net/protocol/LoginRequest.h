/*
 * Defines three plain message bodies whose constructors fix the id and version 1 in the Message
 * base; their members are bare data that the schema-driven codec reads and fills through
 * accessors. Until a schema with the same id is in the registry, Gen logs and writes nothing, and
 * Parse returns false without reading a byte.
 */
#pragma once
// Declared built-in bodies that the registry does not register at creation:
// LoginRequest (2001), TestRequest (901) and TestRespone (902).

#include <cstdint>
#include <string>

#include "host/net/protocol/Message.h"
#include "host/net/protocol/MessageInfo.h"

namespace host {

class LoginRequest : public Message {
public:
    LoginRequest() : Message(2001, 1) {}
    std::string token;
    std::string platform;
    std::string ToString() const override { return "LoginRequest"; }
    static const MessageClassDecl& Declaration();
};

class TestRequest : public Message {
public:
    TestRequest() : Message(901, 1) {}
    std::string token;
    std::string platform;
    std::string ToString() const override { return "TestRequest"; }
    static const MessageClassDecl& Declaration();
};

class TestRespone : public Message {
public:
    TestRespone() : Message(902, 1) {}
    std::int32_t status = 0;
    std::string sessionId;
    std::int32_t memberId = 0;
    std::string ToString() const override { return "TestRespone"; }
    static const MessageClassDecl& Declaration();
};

}  // namespace host
