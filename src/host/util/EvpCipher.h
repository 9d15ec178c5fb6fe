#pragma once
// One-shot symmetric cipher through OpenSSL EVP, shared by DEncrypt and AES. Internal to util.
//
// Stateless; safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <openssl/evp.h>

namespace host::detail {

// Runs `cipher` with PKCS#7 padding over `input`; `encrypt` selects the direction. `iv` may be
// empty for modes without one. Returns nothing on any failure and fills `error` (never with key
// material).
std::optional<std::vector<std::uint8_t>> RunCipher(const EVP_CIPHER* cipher, bool encrypt,
                                                   const std::uint8_t* key, const std::uint8_t* iv,
                                                   const std::vector<std::uint8_t>& input,
                                                   std::string* error = nullptr);

}  // namespace host::detail
