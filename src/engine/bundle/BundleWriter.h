#pragma once
// Writes a content bundle file: a 32-byte prefix followed by a zip archive of the added files
// (see BundleArchive.h for the layout). Used by tests, tools and benchmarks.
//
// NOT thread safe; one writer per thread. Paths are stored as given (use "/" separators).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class BundleWriter {
public:
    enum class Compression { Deflate, Store };

    explicit BundleWriter(Compression compression = Compression::Deflate)
        : compression_(compression) {}

    // Adds a file; a later file with the same path replaces the earlier one.
    void Add(std::string path, std::string bytes);
    // The prefix's bytes: cut or padded with zeros to 32 bytes. Default: "GAMEHOST-BUNDLE" + 0s.
    void SetPrefix(std::string_view prefix);

    // The whole bundle file in memory; nullopt with `error` set when libzip fails.
    std::optional<std::string> ToBytes(std::string* error = nullptr) const;
    // Writes the bundle to `path` (created or replaced through a temporary file and a rename).
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    struct Entry {
        std::string path;
        std::string bytes;
    };
    Compression compression_;
    std::string prefix_ = std::string("GAMEHOST-BUNDLE").append(17, '\0');
    std::vector<Entry> entries_;
};

}  // namespace engine
