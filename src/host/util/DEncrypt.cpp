/*
 * Turns text into Base64 of its triple-DES form and back. The text overloads convert to bytes and
 * call the raw overloads, which hash the key and hand the work to detail::RunCipher. The overloads
 * without a key use the shared default key.
 */
#include "host/util/DEncrypt.h"

#include <mutex>

#include "host/logging/_l.h"
#include "host/util/Base64.h"
#include "host/util/EvpCipher.h"
#include "host/util/Md5Util.h"

namespace host {
namespace {

// Shared by all callers without a lock, so it must be set before other threads read it.
std::string& DefaultKey() {
    static std::string key;
    return key;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

void DEncrypt::SetDefaultKey(std::string key) {
    DefaultKey() = std::move(key);
}

std::array<std::uint8_t, 16> DEncrypt::MakeMD5(const std::vector<std::uint8_t>& original) {
    return Md5Util::Digest(original.data(), original.size());
}

std::optional<std::vector<std::uint8_t>> DEncrypt::Encrypt(
    const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& key) {
    // The digest turns a key of any length into the 16 bytes this cipher reads. ECB takes no
    // initialisation vector, hence the null pointer below.
    const auto cipherKey = MakeMD5(key);
    return detail::RunCipher(EVP_des_ede_ecb(), true, cipherKey.data(), nullptr, original);
}

std::optional<std::vector<std::uint8_t>> DEncrypt::Decrypt(
    const std::vector<std::uint8_t>& encrypted, const std::vector<std::uint8_t>& key) {
    const auto cipherKey = MakeMD5(key);
    return detail::RunCipher(EVP_des_ede_ecb(), false, cipherKey.data(), nullptr, encrypted);
}

std::string DEncrypt::Encrypt(std::string_view original) {
    return Encrypt(original, DefaultKey());
}

std::string DEncrypt::Encrypt(std::string_view original, std::string_view key) {
    // Bytes yields vectors, which selects the raw overload. A 5-byte text is padded to 8 bytes and
    // becomes 12 Base64 characters.
    const auto bytes = Encrypt(Bytes(original), Bytes(key));
    if (!bytes) {
        _l::e("DEncrypt.Encrypt failed");
        return "";
    }
    return Base64::Encode(*bytes);
}

std::string DEncrypt::Decrypt(std::string_view encrypted) {
    return Decrypt(encrypted, DefaultKey());
}

std::string DEncrypt::Decrypt(std::string_view encrypted, std::string_view key) {
    const auto data = Base64::Decode(encrypted);
    // Failures are not logged here, and "" is also the result for an enciphered empty text.
    if (!data) return "";
    const auto plain = Decrypt(*data, Bytes(key));
    if (!plain) return "";
    return std::string(plain->begin(), plain->end());
}

}  // namespace host
