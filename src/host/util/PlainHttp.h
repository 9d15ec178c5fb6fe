#pragma once
// PlainHttp: the start-up warning for entrance and content addresses that travel in the clear.
//
// The entrance answers are signed, but the signature alone does not protect the content: an
// address outside loopback should be https. A plain http address on loopback (127.0.0.0/8,
// "localhost", "[::1]") is the developers' own machine and draws no warning. Certificate checks
// of https transfers are always on (the engine's web request never turns them off).
//
// Stateless; safe from any thread.

#include <string_view>

namespace host {

class PlainHttp {
public:
    // Whether `url` is "http://" (any case) to a host outside loopback.
    static bool IsOutsideLoopback(std::string_view url);
    // Logs a warning naming `what` ("entrance", "content") and the address when it is one.
    static bool Warn(std::string_view what, std::string_view url);
};

}  // namespace host
