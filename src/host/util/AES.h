#pragma once
// AES text encryption: AES in CBC mode with PKCS#7 padding. The key is the UTF-8 bytes of
// `publiKey` (16, 24 or 32 bytes select AES-128, -192 or -256); the IV is the first 16 bytes of
// the first 16 characters of `privateKey` followed by the padding text (a 16-character
// deployment setting handed over with SetPadding). Texts are UTF-8; the enciphered form is
// standard Base64. This interoperates with `openssl enc -aes-128-cbc -K ... -iv ...`.
//
// Failures (wrong key length, bad Base64, bad padding) are logged as errors through the engine
// log (never with key material) and give nothing.
//
// SetPadding is NOT thread safe (call it at start-up); the rest is safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class AES {
public:
    static void SetPadding(std::string padding);

    static std::optional<std::string> AESEncrypt(std::string_view text, std::string_view publiKey,
                                                 std::string_view privateKey);
    static std::optional<std::string> AESDecrypt(std::string_view value, std::string_view publicKey,
                                                 std::string_view privateKey);

    // The IV that the two operations use for `privateKey` (16 bytes, zero-filled when the key
    // and the padding together are shorter).
    static std::vector<std::uint8_t> MakeIv(std::string_view privateKey);
};

}  // namespace host
