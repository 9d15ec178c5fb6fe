#pragma once
// WebHttpSign: the CRC-32 signature of the entrance API, shared by the host and the local
// entrance server.
//
//   sign(text)   = unsigned decimal CRC-32 of UTF-8 bytes (text + key), no leading zeros
//   signing      : the message is serialised with "sign":"000000000000000" (the placeholder);
//                  then EVERY occurrence of the placeholder in the text (also inside data
//                  values) is replaced by sign(text)
//   verifying    : every occurrence of the received signature in the text is replaced by the
//                  placeholder again; the message is genuine when sign(that text) equals it
//
// The key is the deployment setting entrance_sign_key; it is never logged.
// Stateless; safe from any thread.

#include <string>
#include <string_view>

namespace host {

class WebHttpSign {
public:
    static constexpr std::string_view kPlaceholder = "000000000000000";  // fifteen zeros

    // The decimal CRC-32 of text + key.
    static std::string Compute(std::string_view text, std::string_view key);
    // The text with every placeholder replaced by Compute(text, key).
    static std::string Sign(std::string_view text, std::string_view key);
    // Whether `signature` is the signature of `signedText`. An empty signature never verifies.
    static bool Verify(std::string_view signedText, std::string_view signature,
                       std::string_view key);
    // Every occurrence of `from` (not empty) replaced by `to`.
    static std::string ReplaceAll(std::string_view text, std::string_view from,
                                  std::string_view to);
};

}  // namespace host
