/*
 * Reads and writes counted lists of length-prefixed name and data records held in a byte string,
 * in either byte order. Read moves one offset through the input and advances it past a field only
 * after checking that field's length against the bytes left, then gives the sink its own copies.
 * Write produces the same layout through WriteInt, so a change to one side needs the matching
 * change on the other.
 */
#include "host/resources/ScriptArchive.h"

namespace host {
namespace {

bool ReadInt(std::string_view bytes, std::size_t offset, ScriptArchive::Endian endian,
             std::int32_t& value) {
    // The offset is compared first because the subtraction is unsigned: an offset past the end
    // would wrap to a huge remainder and pass the second test.
    if (offset > bytes.size() || bytes.size() - offset < 4) return false;
    std::uint32_t v = 0;
    // The bytes 01 02 00 00 give 0x00000201 (513) as Little and 0x01020000 as Big.
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[offset + i]);
        if (endian == ScriptArchive::Endian::Little) {
            v |= static_cast<std::uint32_t>(b) << (8 * i);
        } else {
            v = (v << 8) | b;
        }
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

void WriteInt(std::string& out, std::int32_t value, ScriptArchive::Endian endian) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        const int shift = endian == ScriptArchive::Endian::Little ? 8 * i : 8 * (3 - i);
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

void RemoveAll(std::string& text, std::string_view what) {
    if (what.empty()) return;
    std::string::size_type pos = 0;
    // The search resumes at the cut, so text joined across it from further left is not matched
    // again: removing "ab" from "aabb" leaves "ab".
    while ((pos = text.find(what, pos)) != std::string::npos)
        text.erase(pos, what.size());
}

}  // namespace

ScriptArchive::ReadResult ScriptArchive::Read(std::string_view bytes, Endian endian, Sink sink,
                                              std::string_view strip) {
    ReadResult result;
    std::int32_t count = 0;
    if (!ReadInt(bytes, 0, endian, count)) {
        result.damaged = true;
        return result;
    }
    result.count = count;
    std::size_t offset = 4;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t nameField = offset;
        std::int32_t nameLength = 0;
        // The sign test comes before the cast, since a negative length would turn into a huge
        // size. A successful ReadInt proves that four bytes remain, so subtracting 4 cannot wrap.
        if (!ReadInt(bytes, offset, endian, nameLength) || nameLength <= 0 ||
            bytes.size() - offset - 4 < static_cast<std::size_t>(nameLength)) {
            result.damaged = true;
            result.errorOffset = nameField;
            return result;
        }
        offset += 4;
        std::string name(bytes.substr(offset, static_cast<std::size_t>(nameLength)));
        offset += static_cast<std::size_t>(nameLength);
        const std::size_t dataField = offset;
        std::int32_t dataLength = 0;
        // Unlike a name, the data may have length 0, which yields an entry with an empty script.
        if (!ReadInt(bytes, offset, endian, dataLength) || dataLength < 0 ||
            bytes.size() - offset - 4 < static_cast<std::size_t>(dataLength)) {
            result.damaged = true;
            result.errorOffset = dataField;
            return result;
        }
        offset += 4;
        std::string data(bytes.substr(offset, static_cast<std::size_t>(dataLength)));
        offset += static_cast<std::size_t>(dataLength);
        // Stripping happens after the offset has moved by the stored length, so it cannot shift
        // the walk.
        RemoveAll(name, strip);
        if (sink) sink(std::move(name), std::move(data));
        ++result.read;
    }
    return result;
}

std::string ScriptArchive::Write(const std::vector<Entry>& entries, Endian endian) {
    std::string out;
    WriteInt(out, static_cast<std::int32_t>(entries.size()), endian);
    for (const auto& entry : entries) {
        WriteInt(out, static_cast<std::int32_t>(entry.name.size()), endian);
        out += entry.name;
        WriteInt(out, static_cast<std::int32_t>(entry.data.size()), endian);
        out += entry.data;
    }
    return out;
}

}  // namespace host
