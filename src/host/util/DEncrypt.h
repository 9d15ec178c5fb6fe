#pragma once
// DEncrypt: triple-DES text encryption for the scripts.
//
// Two-key triple DES (EDE) in ECB mode with PKCS#7 padding; the 16-byte cipher key is the MD5
// digest of the key's bytes (the first 8 bytes serve again as the third DES key). Texts are
// UTF-8; the enciphered form is standard Base64. This interoperates with
// `openssl enc -des-ede-ecb -K <hex of MD5(key)>`.
//
// The default key (13 ASCII characters) is a deployment setting, handed over at start with
// SetDefaultKey; until then it is empty. It is never logged.
//
// SetDefaultKey is NOT thread safe (call it at start-up); the other operations are stateless
// and safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class DEncrypt {
public:
    static void SetDefaultKey(std::string key);

    // Encrypt(original, default key).
    static std::string Encrypt(std::string_view original);
    // Base64 of the text's bytes enciphered under the key's bytes; "" (and an error log) when
    // the cipher fails.
    static std::string Encrypt(std::string_view original, std::string_view key);
    // The raw cipher; nothing when the cipher fails.
    static std::optional<std::vector<std::uint8_t>> Encrypt(
        const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& key);

    // Decrypt(encrypted, default key).
    static std::string Decrypt(std::string_view encrypted);
    // The plain text; "" for any failure (bad Base64, bad padding, wrong key).
    static std::string Decrypt(std::string_view encrypted, std::string_view key);
    // The raw decipher; nothing for any failure.
    static std::optional<std::vector<std::uint8_t>> Decrypt(
        const std::vector<std::uint8_t>& encrypted, const std::vector<std::uint8_t>& key);

    // The 16-byte MD5 digest.
    static std::array<std::uint8_t, 16> MakeMD5(const std::vector<std::uint8_t>& original);
};

}  // namespace host
