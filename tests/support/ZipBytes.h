#pragma once
// ZipBytes: zip archives in memory for tests, written and read through libzip.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A zip archive of (name, contents) entries, in order; a name ending in "/" is a folder entry.
std::string ZipBytes(const ZipEntries& entries);
// The entries of an archive, in order (folder entries with empty contents); empty when the
// bytes are no archive.
ZipEntries UnzipBytes(const std::string& archive);

}  // namespace testing_support
