// Schema declarations of the built-in message classes: one static table of member accessors
// per class.
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/LoginRequest.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace host {

using W = WireFormat;

// The static table is built on the first call, which C++ makes safe even from several threads, and
// each later call returns the same object. The {3, 1} repeats the pair the constructor passes to
// Message, so change both together.
const MessageClassDecl& HeartRequest::Declaration() {
    static const MessageClassDecl decl{
        "HeartRequest",
        {3, 1},
        [] { return std::make_shared<HeartRequest>(); },
        {{"uiTag", {1, W::STRING, ""}, Member(&HeartRequest::uiTag)}}};
    return decl;
}

// Each row ties a field name to a member through its accessor, so renaming the C++ member leaves
// the name in the string as it was.
const MessageClassDecl& NoticeMssage::Declaration() {
    static const MessageClassDecl decl{
        "NoticeMssage",
        {10, 1},
        [] { return std::make_shared<NoticeMssage>(); },
        {{"code", {1, W::INT, 0}, Member(&NoticeMssage::code)},
         {"description", {2, W::STRING, ""}, Member(&NoticeMssage::description)}}};
    return decl;
}

// `code` is a plain integer, so a caller holding an ErrorCode has to cast it. The text is taken by
// value and moved, which spares a copy when a temporary is passed.
std::shared_ptr<NoticeMssage> NoticeMssage::Make(std::int32_t code, std::string msg) {
    auto notice = std::make_shared<NoticeMssage>();
    notice->code = code;
    notice->description = std::move(msg);
    return notice;
}

// Code 3 with the text "lost" gives "code:3,description:lost"; the text is not escaped.
std::string NoticeMssage::ToString() const {
    return "code:" + std::to_string(code) + "," + "description:" + description;
}

const MessageClassDecl& LoginRequest::Declaration() {
    static const MessageClassDecl decl{
        "LoginRequest",
        {2001, 1},
        [] { return std::make_shared<LoginRequest>(); },
        {{"token", {1, W::STRING, ""}, Member(&LoginRequest::token)},
         {"platform", {2, W::STRING, ""}, Member(&LoginRequest::platform)}}};
    return decl;
}

const MessageClassDecl& TestRequest::Declaration() {
    static const MessageClassDecl decl{
        "TestRequest",
        {901, 1},
        [] { return std::make_shared<TestRequest>(); },
        {{"token", {1, W::STRING, ""}, Member(&TestRequest::token)},
         {"platform", {2, W::STRING, ""}, Member(&TestRequest::platform)}}};
    return decl;
}

// The last value in a row must suit its type: the INT rows carry 0, the STRING row "".
const MessageClassDecl& TestRespone::Declaration() {
    static const MessageClassDecl decl{
        "TestRespone",
        {902, 1},
        [] { return std::make_shared<TestRespone>(); },
        {{"status", {1, W::INT, 0}, Member(&TestRespone::status)},
         {"sessionId", {2, W::STRING, ""}, Member(&TestRespone::sessionId)},
         {"memberId", {3, W::INT, 0}, Member(&TestRespone::memberId)}}};
    return decl;
}

}  // namespace host
