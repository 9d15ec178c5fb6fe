/*
 * Computes a checksum over message and key as decimal text, writes it in place of a run of zeros,
 * and undoes that swap to check a received message. Sign and Verify share ReplaceAll and Compute,
 * so both hash the same placeholder form.
 */
#include "host/http/WebHttpSign.h"

#include "host/util/CrcUtil.h"

namespace host {

std::string WebHttpSign::Compute(std::string_view text, std::string_view key) {
    std::int64_t crc = CrcUtil::Crc32(text);
    crc = CrcUtil::Update(crc, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    return std::to_string(crc);
}

std::string WebHttpSign::Sign(std::string_view text, std::string_view key) {
    return ReplaceAll(text, kPlaceholder, Compute(text, key));
}

bool WebHttpSign::Verify(std::string_view signedText, std::string_view signature,
                         std::string_view key) {
    // An empty signature would match everywhere; it is no signature at all.
    if (signature.empty()) return false;
    const std::string original = ReplaceAll(signedText, signature, kPlaceholder);
    return Compute(original, key) == signature;
}

std::string WebHttpSign::ReplaceAll(std::string_view text, std::string_view from,
                                    std::string_view to) {
    // An empty pattern is found at every position without moving pos forward, so the loop below
    // would not end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(to);
        // The search goes on in the source text, past the match, so inserted text is not searched:
        // replacing "aa" by "b" in "aaa" gives "ba".
        pos = at + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace host
