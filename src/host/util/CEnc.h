#pragma once
// CEnc: the host's own byte cipher for local files.
//
// The whole-buffer transforms Enc/Dec/E/D leave the bytes unchanged (the host's enciphered text
// files hold plain UTF-8). The head cipher works on the first `lenHead` bytes of a buffer with
// a 16-byte key and a 256-entry substitution table:
//
//   decipher head (DH):  Round, InvSubByte, Round   over n = min(size, 256) bytes
//   encipher head (EH):  Round, SubByte,    Round   over the same n bytes
//   Round:     data[i] ^= Key[i % 16]
//   SubByte:   data[i] = permutebox[data[i]]
//   InvSubByte data[i] = inversepermutationbox[data[i]]
//
// The substitution table and the offset of the built-in key inside it are deployment settings,
// handed over once at start with Configure (until then the table is the identity and the
// offset 0). The key is set once ("first key wins") during start-up.
//
// NOT thread safe for Configure, SetKey and ClearKey: call them on the main thread during
// start-up, before any other thread uses the cipher. The other operations only read.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace host {

class CEnc {
public:
    static constexpr int lenSec = 16;
    static constexpr int lenHead = 256;

    // Installs the substitution table (must be a permutation of 0..255) and the offset of the
    // built-in key (0..240). Returns false and changes nothing for an invalid table or offset.
    static bool Configure(const std::array<std::uint8_t, 256>& permutebox, int keyOffset);

    static void Enc(std::vector<std::uint8_t>& data) {}
    static void Dec(std::vector<std::uint8_t>& data) {}
    static void E(std::vector<std::uint8_t>& data) {}
    static void D(std::vector<std::uint8_t>& data) {}

    // Sets the key to the built-in key, unless a key is already set.
    static void SetKey();
    // First key wins: nothing when a key is set. A null key gives the built-in key; a key of
    // 16 bytes or more gives its first 16; a shorter key overwrites the beginning of the
    // built-in key.
    static void SetKey(const std::vector<std::uint8_t>* key);
    static void SetKey(const std::vector<std::uint8_t>& key) { SetKey(&key); }
    // Forgets the key so that the next SetKey takes effect (a restart of the configuration).
    static void ClearKey();
    // The key in force, or nothing before the first SetKey.
    static std::optional<std::array<std::uint8_t, 16>> Key();

    // 16 consecutive entries of the substitution table from the configured offset.
    static std::vector<std::uint8_t> GetPrivateKey();

    // SetKey(key), then DH(data).
    static void DecHead(std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& key);
    // Deciphers the head of the buffer in place (see above). Without a key, the built-in key is
    // set first.
    static void DH(std::vector<std::uint8_t>& data);
    // The matching encipher of a head.
    static void EH(std::vector<std::uint8_t>& data);

    // The three steps, over the first `len` bytes (capped at the buffer's size).
    static void Round(std::vector<std::uint8_t>& data, int len);
    static void SubByte(std::vector<std::uint8_t>& data, int len);
    static void InvSubByte(std::vector<std::uint8_t>& data, int len);
};

}  // namespace host
