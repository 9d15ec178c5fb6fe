/*
 * Runs one complete OpenSSL cipher operation: set up a context, feed the input, then finish with
 * the padding. Each failing step goes through one lambda that collects the OpenSSL error text and
 * returns nothing.
 */
#include "host/util/EvpCipher.h"

#include <memory>

#include <openssl/err.h>

namespace host::detail {
namespace {

// Lets unique_ptr release the context on every return path.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Takes the oldest queued error and clears the rest, so that a later failure on this thread does
// not report a stale one.
std::string LastError(const char* step) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(step) + " failed";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(step) + " failed: " + text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> RunCipher(const EVP_CIPHER* cipher, bool encrypt,
                                                   const std::uint8_t* key, const std::uint8_t* iv,
                                                   const std::vector<std::uint8_t>& input,
                                                   std::string* error) {
    auto fail = [&](const char* step) -> std::optional<std::vector<std::uint8_t>> {
        const std::string text = LastError(step);
        if (error) *error = text;
        return std::nullopt;
    };
    if (!cipher) return fail("cipher lookup");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return fail("context");
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) {
        return fail("init");
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    // Padding adds up to one block: with 8-byte blocks, 16 input bytes encipher to 24, and the
    // buffer holds 25.
    std::vector<std::uint8_t> output(input.size() + EVP_CIPHER_block_size(cipher) + 1);
    int written = 0;
    int total = 0;
    // An empty input skips the update, leaving `written` at 0; enciphering still yields one block
    // of padding.
    if (!input.empty() && EVP_CipherUpdate(ctx.get(), output.data(), &written, input.data(),
                                           static_cast<int>(input.size())) != 1) {
        return fail("update");
    }
    total = written;
    // Writes behind the bytes of the update. When deciphering, this step checks the padding, so a
    // wrong key usually shows up here.
    if (EVP_CipherFinal_ex(ctx.get(), output.data() + total, &written) != 1) {
        return fail(encrypt ? "final" : "padding check");
    }
    total += written;
    output.resize(total);
    return output;
}

}  // namespace host::detail
