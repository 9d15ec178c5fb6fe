/*
 * Turns manifest text into records and records back into single-line JSON, and checks a text
 * against a stored CRC-32. The small member readers in the unnamed namespace supply a default for
 * an absent or null member and throw Invalid for a value of a wrong type; the two parsers catch
 * it, so a caller gets a result value and not a half-filled list. LoadResList and SaveResList put
 * the file access around the parser and the writer. Nothing is remembered between calls.
 */
#include "host/resources/ResManifest.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/PathGuard.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

// A fault of the text; `name` is the file name that would leave its folder, when that is it.
struct Invalid {
    // Stays empty when the fault is a wrong type, which is how callers tell the two kinds of fault
    // apart.
    std::string name;
};

// A file name becomes a local path below "resdata/": one that could leave the folder makes the
// whole manifest untrustworthy.
const std::string& FileName(const std::string& name) {
    // An empty name is reported as two quote characters, because an empty refusedName already
    // means that no file name was to blame.
    if (!PathGuard::IsSafeName(name)) throw Invalid{name.empty() ? std::string("\"\"") : name};
    return name;
}

std::string Text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // A number where a text belongs is taken in its decimal form, as the content tools'
    // JSON reader does; anything else is a fault of the file.
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    throw Invalid{};
}

std::int32_t Int32(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    // A fraction is refused even when its value is whole: 2048 passes, 2048.0 throws.
    if (!it->is_number_integer()) throw Invalid{};
    const auto value = it->get<std::int64_t>();
    // The range is checked in 64 bits before narrowing, so 2147483648 is refused instead of
    // turning into a negative size.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw Invalid{};
    }
    return static_cast<std::int32_t>(value);
}

// ResName is in effect mandatory: when absent it reads as "", which FileName refuses. The other
// members may be missing.
DynamicResData Record(const Json& item) {
    if (!item.is_object()) throw Invalid{};
    return {Text(item, "Name"), FileName(Text(item, "ResName")), Text(item, "Crc"),
            Text(item, "Path"), Int32(item, "Size")};
}

std::string Dump(const Json& json) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw
    // in the middle of writing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

ResManifest::ResList ResManifest::ParseResList(std::string_view text) {
    ResList list;
    if (text.empty()) return list;
    // With exceptions switched off, a syntax error comes back as a discarded value, tested on the
    // next line.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return {ListKind::Invalid, {}, {}};
    if (json.is_null()) return list;
    if (!json.is_array()) return {ListKind::Invalid, {}, {}};
    try {
        for (const auto& item : json)
            list.records.push_back(Record(item));
    } catch (const Invalid& invalid) {
        // Builds a fresh result, so records read before the bad one are dropped.
        return {ListKind::Invalid, {}, invalid.name};
    }
    // Reached for an empty array too: "[]" gives Records with no entries, which empties a map,
    // while "null" leaves the map alone.
    list.kind = ListKind::Records;
    return list;
}

std::string ResManifest::WriteResList(const std::vector<DynamicResData>& records) {
    Json array = Json::array();
    for (const auto& record : records) {
        Json item = Json::object();
        // ordered_json keeps insertion order, so the order of these assignments is the key order
        // in the file.
        item["Name"] = record.Name;
        item["ResName"] = record.ResName;
        item["Crc"] = record.Crc;
        item["Path"] = record.Path;
        item["Size"] = record.Size;
        array.push_back(std::move(item));
    }
    return Dump(array);
}

std::optional<ResCrcTempData> ResManifest::ParseResCrc(std::string_view text,
                                                       std::string* refusedName) {
    // Empty text counts as a syntax error here and gives nothing, unlike ParseResList, which
    // reports it as Null.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    try {
        ResCrcTempData manifest;
        manifest.domain = Text(json, "domain");
        // An absent or null "data" still gives a valid manifest, one with a domain and no entries.
        if (auto it = json.find("data"); it != json.end() && !it->is_null()) {
            if (!it->is_array()) return std::nullopt;
            for (const auto& item : *it) {
                if (!item.is_object()) return std::nullopt;
                ResFileTempData entry;
                entry.Name = Text(item, "Name");
                entry.FileName = FileName(Text(item, "FileName"));
                entry.FileSize = Int32(item, "FileSize");
                entry.FilePath = Text(item, "FilePath");
                entry.FileCrc = Text(item, "FileCrc");
                entry.IssueVer = Int32(item, "IssueVer");
                manifest.data.push_back(std::move(entry));
            }
        }
        return manifest;
    } catch (const Invalid& invalid) {
        // Also written for a wrong type, then with an empty text; the plain returns above leave
        // the caller's string untouched.
        if (refusedName) *refusedName = invalid.name;
        return std::nullopt;
    }
}

std::string ResManifest::WriteResCrc(const ResCrcTempData& manifest) {
    Json data = Json::array();
    for (const auto& entry : manifest.data) {
        Json item = Json::object();
        item["Name"] = entry.Name;
        item["FileName"] = entry.FileName;
        item["FileSize"] = entry.FileSize;
        item["FilePath"] = entry.FilePath;
        item["FileCrc"] = entry.FileCrc;
        item["IssueVer"] = entry.IssueVer;
        data.push_back(std::move(item));
    }
    Json json = Json::object();
    json["domain"] = manifest.domain;
    json["data"] = std::move(data);
    return Dump(json);
}

std::vector<DynamicResData> ResManifest::ToDynamicResData(const ResCrcTempData& manifest) {
    std::vector<DynamicResData> records;
    records.reserve(manifest.data.size());
    for (const auto& entry : manifest.data)
        records.push_back(entry.ToDynamicResData());
    return records;
}

std::string ResManifest::CrcText(std::string_view text) {
    return std::to_string(CrcUtil::Crc32(text));
}

bool ResManifest::CrcMatches(std::string_view text, std::string_view storedCrc) {
    return CrcText(text) == storedCrc;
}

ResManifest::ListKind ResManifest::LoadResList(const std::string& path, DynamicResMap& map,
                                               bool* exists) {
    FileUtils& files = FileUtils::Instance();
    const bool found = files.ExistFile(path);
    if (exists) *exists = found;
    if (!found) return ListKind::Null;
    ResList list = ParseResList(files.ReadFile(path));
    // Only a fully parsed list reaches the map, so a damaged file does not disturb the records
    // already in memory.
    if (list.kind == ListKind::Records) map = DynamicResMap(list.records);
    return list.kind;
}

bool ResManifest::SaveResList(const std::string& path, const DynamicResMap& map) {
    return FileUtils::Instance().WriteFile(path, WriteResList(map));
}

}  // namespace host
