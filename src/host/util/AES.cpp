/*
 * Enciphers text to Base64 and reverses it. Both directions run the same steps: the key's byte
 * count picks the cipher, MakeIv derives the IV from the second key and the process-wide padding
 * text, and RunCipher does the work. The padding must therefore be set before the first call and
 * be the same on both sides.
 */
#include "host/util/AES.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "host/util/Base64.h"
#include "host/util/EvpCipher.h"

namespace host {
namespace {

std::string& Padding() {
    static std::string padding;
    return padding;
}

// The first `count` UTF-8 characters of `text` (continuation bytes belong to their character).
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            // Testing before counting puts the cut at the start of the next character, never
            // inside one: for the bytes C3 A9 61 and a count of 1 it falls at index 2.
            if (characters == count) return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

const EVP_CIPHER* CipherFor(std::size_t keySize) {
    switch (keySize) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

}  // namespace

void AES::SetPadding(std::string padding) {
    Padding() = std::move(padding);
}

std::vector<std::uint8_t> AES::MakeIv(std::string_view privateKey) {
    std::string source(FirstCharacters(privateKey, 16));
    source += Padding();
    std::vector<std::uint8_t> iv(16, 0);
    // With the key "abc" and the padding "0123456789ABCDEF" the IV is "abc0123456789ABC". Sixteen
    // characters can take more than 16 bytes, so the copy is capped.
    std::copy_n(source.begin(), std::min<std::size_t>(16, source.size()), iv.begin());
    return iv;
}

std::optional<std::string> AES::AESEncrypt(std::string_view text, std::string_view publiKey,
                                           std::string_view privateKey) {
    // RunCipher gets the key as a bare pointer with no length, so this size check is what ensures
    // that enough key bytes are there to read.
    const EVP_CIPHER* cipher = CipherFor(publiKey.size());
    if (!cipher) {
        engine::Log::Error("AESEncrypt: the key must have 16, 24 or 32 bytes");
        return std::nullopt;
    }
    const auto iv = MakeIv(privateKey);
    std::string error;
    const auto result =
        detail::RunCipher(cipher, true, reinterpret_cast<const std::uint8_t*>(publiKey.data()),
                          iv.data(), std::vector<std::uint8_t>(text.begin(), text.end()), &error);
    if (!result) {
        engine::Log::Error("AESEncrypt: " + error);
        return std::nullopt;
    }
    return Base64::Encode(*result);
}

std::optional<std::string> AES::AESDecrypt(std::string_view value, std::string_view publicKey,
                                           std::string_view privateKey) {
    const EVP_CIPHER* cipher = CipherFor(publicKey.size());
    if (!cipher) {
        engine::Log::Error("AESDecrypt: the key must have 16, 24 or 32 bytes");
        return std::nullopt;
    }
    const auto data = Base64::Decode(value);
    if (!data) {
        engine::Log::Error("AESDecrypt: the text is not Base64");
        return std::nullopt;
    }
    // It must match the IV used for enciphering: in CBC a different one garbles the first 16 bytes
    // of the text and leaves later blocks intact.
    const auto iv = MakeIv(privateKey);
    std::string error;
    const auto result =
        detail::RunCipher(cipher, false, reinterpret_cast<const std::uint8_t*>(publicKey.data()),
                          iv.data(), *data, &error);
    if (!result) {
        engine::Log::Error("AESDecrypt: " + error);
        return std::nullopt;
    }
    return std::string(result->begin(), result->end());
}

}  // namespace host
