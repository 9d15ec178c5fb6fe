/*
 * Holds the one process-wide cipher state and the head transforms that run on it. Configure
 * installs the table with its inverse, SetKey fixes the key, and DH and EH then change the first
 * bytes of a buffer in place. EH and DH are exact inverses as long as table and key stay the same
 * between them.
 */
#include "host/util/CEnc.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// The two tables must stay inverse to each other, and keyOffset must leave room for 16 entries
// behind it.
struct CipherState {
    std::array<std::uint8_t, 256> permutebox{};
    std::array<std::uint8_t, 256> inversepermutationbox{};
    int keyOffset = 0;
    std::optional<std::array<std::uint8_t, 16>> key;

    CipherState() {
        for (int i = 0; i < 256; ++i) {
            permutebox[i] = static_cast<std::uint8_t>(i);
            inversepermutationbox[i] = static_cast<std::uint8_t>(i);
        }
    }
};

CipherState& State() {
    static CipherState state;
    return state;
}

std::array<std::uint8_t, 16> BuiltInKey() {
    const CipherState& state = State();
    std::array<std::uint8_t, 16> key{};
    std::memcpy(key.data(), state.permutebox.data() + state.keyOffset, key.size());
    return key;
}

int Span(const std::vector<std::uint8_t>& data, int len) {
    return std::clamp(len, 0, static_cast<int>(data.size()));
}

}  // namespace

bool CEnc::Configure(const std::array<std::uint8_t, 256>& permutebox, int keyOffset) {
    // The largest offset is 256 - 16 = 240, which reads entries 240 to 255.
    if (keyOffset < 0 || keyOffset > 256 - lenSec) return false;
    // With 256 one-byte entries and no repeat, each value occurs once, so the loop below fills the
    // whole inverse table. The state is written only after this check.
    std::array<bool, 256> seen{};
    for (std::uint8_t value : permutebox) {
        if (seen[value]) return false;
        seen[value] = true;
    }
    CipherState& state = State();
    state.permutebox = permutebox;
    for (int i = 0; i < 256; ++i)
        state.inversepermutationbox[permutebox[i]] = i;
    state.keyOffset = keyOffset;
    return true;
}

void CEnc::SetKey() {
    SetKey(nullptr);
}

// The key is stored as a copy, so a later Configure does not alter it until ClearKey. A 5-byte key
// replaces bytes 0 to 4 and keeps built-in bytes 5 to 15.
void CEnc::SetKey(const std::vector<std::uint8_t>* key) {
    CipherState& state = State();
    if (state.key) return;
    std::array<std::uint8_t, 16> result = BuiltInKey();
    if (key) {
        const std::size_t take = std::min<std::size_t>(key->size(), lenSec);
        std::copy_n(key->begin(), take, result.begin());
    }
    state.key = result;
}

void CEnc::ClearKey() {
    State().key.reset();
}

std::optional<std::array<std::uint8_t, 16>> CEnc::Key() {
    return State().key;
}

std::vector<std::uint8_t> CEnc::GetPrivateKey() {
    const auto key = BuiltInKey();
    return {key.begin(), key.end()};
}

// An earlier key stays in force, and `key` is then ignored.
void CEnc::DecHead(std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& key) {
    SetKey(&key);
    DH(data);
}

void CEnc::DH(std::vector<std::uint8_t>& data) {
    if (!State().key) SetKey();
    const int n = std::min(static_cast<int>(data.size()), lenHead);
    Round(data, n);
    InvSubByte(data, n);
    Round(data, n);
}

// With key byte 0x0F and permutebox[0x4E] = 0x10, 0x41 becomes 0x4E, 0x10, then 0x1F; DH walks the
// same steps back.
void CEnc::EH(std::vector<std::uint8_t>& data) {
    if (!State().key) SetKey();
    const int n = std::min(static_cast<int>(data.size()), lenHead);
    Round(data, n);
    SubByte(data, n);
    Round(data, n);
}

void CEnc::Round(std::vector<std::uint8_t>& data, int len) {
    if (!State().key) SetKey();
    const auto& key = *State().key;
    const int n = Span(data, len);
    for (int i = 0; i < n; ++i)
        data[i] ^= key[i % lenSec];
}

void CEnc::SubByte(std::vector<std::uint8_t>& data, int len) {
    const auto& box = State().permutebox;
    const int n = Span(data, len);
    for (int i = 0; i < n; ++i)
        data[i] = box[data[i]];
}

void CEnc::InvSubByte(std::vector<std::uint8_t>& data, int len) {
    const auto& box = State().inversepermutationbox;
    const int n = Span(data, len);
    for (int i = 0; i < n; ++i)
        data[i] = box[data[i]];
}

}  // namespace host
