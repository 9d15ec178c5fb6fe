#pragma once
// ScriptArchive: the packed archives of Lua scripts that content bundles and the configuration
// database carry.
//
//   offset 0   count        int32    number of entries
//   offset 4   entry 1, entry 2, ...
//   entry:     nameLength   int32
//              name         nameLength bytes of UTF-8 (the Lua module name)
//              dataLength   int32
//              data         dataLength bytes (the script)
//
// A packed script archive (a "*.bytes" asset inside a bundle) stores every int32 little-endian;
// the configuration script archive ("<DbVer>.bytes" in the writable folder) stores them
// big-endian and its names carry the text "Assets.Modular.", which the reader removes.
//
// Reading stops at the first entry that cannot be read: a name length of 0 or less (or one
// that runs past the end), a negative data length, or data that runs past the end. The entries
// read before it stay valid; the offset of the field that stopped the walk is reported.
//
// Stateless; safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

class ScriptArchive {
public:
    enum class Endian { Little, Big };

    struct Entry {
        std::string name;
        std::string data;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct ReadResult {
        int count = 0;                // the archive's own count (0 when it is unreadable)
        int read = 0;                 // entries handed to the sink
        bool damaged = false;         // the walk stopped before `count` entries
        std::size_t errorOffset = 0;  // offset of the field that stopped the walk
    };

    using Sink = std::function<void(std::string name, std::string data)>;

    // Walks `bytes`, handing each entry to `sink` in order. `strip` is removed from every name
    // (each occurrence) when it is not empty.
    static ReadResult Read(std::string_view bytes, Endian endian, Sink sink,
                           std::string_view strip = {});

    // The archive of `entries` (names written as given).
    static std::string Write(const std::vector<Entry>& entries, Endian endian);

    static constexpr std::string_view kConfigPrefix = "Assets.Modular.";
};

}  // namespace host
