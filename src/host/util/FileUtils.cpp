/*
 * Finds files through the search paths, caches Lua scripts, and does the file and folder work. A
 * script name is resolved by GetLuaFullPath, which remembers hits in m_fullPathCache, and its
 * bytes come from GetCacheLuaFile, which reads, unpacks and keeps them. The write methods end in
 * WriteBytes, which fills a temporary file and renames it over the target. The folder walks list a
 * folder before changing its contents and do not descend into linked folders.
 */
#include "host/util/FileUtils.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include <stb/stb_image_write.h>

#include "engine/platform/PlatformInfo.h"
#include "host/logging/_l.h"
#include "host/util/CEnc.h"
#include "host/util/Format.h"
#include "host/util/Md5Util.h"
#include "host/util/ZipUtil.h"
#include "host/util/_c.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Guards only the creation and release of the instance, not the use of its caches.
std::mutex gInstanceMutex;
std::unique_ptr<FileUtils>& Slot() {
    static std::unique_ptr<FileUtils> instance;
    return instance;
}

// Kept outside the instance, so the source survives Dispose.
FileUtils::LookupSource& Lookup() {
    static FileUtils::LookupSource source;
    return source;
}

// The lambda takes an unsigned char because std::isspace is undefined for negative values, which a
// plain char can hold for UTF-8 bytes.
std::string Trim(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The error_code overload reports a missing or unreadable path as false instead of throwing. Links
// are followed, so a link to a file counts as a file.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsDir(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A real folder, not a link to one: the tree walks never follow links out of the tree.
bool IsRealDir(const fs::directory_entry& entry) {
    std::error_code ec;
    // is_directory looks through a link at its target, so the symlink test is what excludes linked
    // folders.
    return entry.is_directory(ec) && !entry.is_symlink(ec);
}

// Deletes the files of `path` (of its whole tree when `recursive`; links are not followed) whose
// names end with `suffix`; counts them into `count`. False when one could not be deleted.
bool DeleteFilesEndingWith(const fs::path& path, const std::string& suffix, bool recursive,
                           int* count) {
    // A folder that does not exist has nothing to delete, which counts as success.
    if (!IsDir(path)) return true;
    std::error_code ec;
    bool ok = true;
    // Names are collected first, because it is unspecified whether a running directory iterator
    // notices entries deleted meanwhile.
    std::vector<fs::path> doomed, folders;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (IsRealDir(entry)) {
            if (recursive) folders.push_back(entry.path());
            continue;
        }
        const std::string name = entry.path().filename().string();
        // The length test keeps the subtraction from wrapping around for names shorter than the
        // suffix. An empty suffix matches every name.
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            doomed.push_back(entry.path());
        }
    }
    for (const auto& file : doomed) {
        fs::remove(file, ec);
        ok = ok && !ec;
        if (!ec && count) ++*count;
    }
    // The recursive call stands left of `&& ok`, so the remaining folders are still handled after
    // a failure.
    for (const auto& folder : folders)
        ok = DeleteFilesEndingWith(folder, suffix, true, count) && ok;
    return ok;
}

// Makes the path absolute and removes "." and ".." by text alone, without looking at links on
// disk. The result ends with a slash.
std::string Normalised(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    std::string text = absolute.lexically_normal().string();
    return WithSlash(text);
}

// UTF-16 (with the given byte order) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::uint8_t* data, std::size_t size, bool bigEndian) {
    std::string out;
    // Reads the two bytes at i and i + 1; the caller must have checked that both exist.
    auto unit = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (data[i] << 8) | data[i + 1] : (data[i + 1] << 8) | data[i];
    };
    // Appends one code point as one to four UTF-8 bytes. U+20AC takes the three-byte branch and
    // becomes E2 82 AC.
    auto put = [&](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    // Steps by whole units, so an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const std::uint32_t u = unit(i);
        // A high surrogate needs a complete second unit behind it, hence i + 3. If that unit is
        // not a low surrogate, it is left for the next round.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < size) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of 2
                // skips the low half.
                put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        put(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

// Replaces the contents of `out`. Callers test IsFile first, because on Linux a folder can be
// opened as a stream too.
bool ReadAll(const std::string& path, FileUtils::Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Looks only for a first entry and does not count. A folder that cannot be listed gives an
// iterator equal to the end, and so reads as empty.
void CountEntries(const std::string& path, bool& any) {
    std::error_code ec;
    any = fs::directory_iterator(path, ec) != fs::directory_iterator();
}

}  // namespace

// --- instance and roots --------------------------------------------------------------------

void FileUtils::SetLookupSource(LookupSource source) {
    Lookup() = std::move(source);
}

// Creates the instance on first use. Its constructor reads the platform paths then, and they stay
// as they were until Dispose and a new instance.
FileUtils& FileUtils::Instance() {
    std::lock_guard lock(gInstanceMutex);
    auto& slot = Slot();
    if (!slot) slot.reset(new FileUtils());
    return *slot;
}

// References obtained from Instance earlier are invalid after this; the next Instance call builds
// a new object with empty caches.
void FileUtils::Dispose() {
    std::lock_guard lock(gInstanceMutex);
    Slot().reset();
}

FileUtils::FileUtils()
    : _writePath(WithSlash(engine::PlatformInfo::WritablePath())),
      _dataPath(WithSlash(engine::PlatformInfo::DataPath())),
      _packagedPath(WithSlash(engine::PlatformInfo::PackagedPath())) {}

// With the data path "/srv/app/data", this gives "/srv/app/", and ProjectPath gives "/srv/".
std::string FileUtils::HostPath() {
    return Normalised(fs::path(WithSlash(engine::PlatformInfo::DataPath())) / "..");
}

std::string FileUtils::ProjectPath() {
    return Normalised(fs::path(WithSlash(engine::PlatformInfo::DataPath())) / ".." / "..");
}

// Asks the source on each call, so changed search paths show up at once for names not yet cached.
// Without a source the list is empty.
std::vector<std::string> FileUtils::SearchPaths() {
    const auto& source = Lookup().searchPaths;
    return source ? source() : std::vector<std::string>{};
}

bool FileUtils::IsVirtualSystem() {
    const auto& source = Lookup().isVirtualSystem;
    return source && source();
}

// --- resolution and the Lua cache ----------------------------------------------------------

std::string FileUtils::GetFullPath(const std::string& filename) {
    if (!filename.empty() && filename.front() == '/') return filename;
    // A hit is returned without looking at the disk again, so a file moved or deleted since then
    // is noticed only after clearFilePath.
    if (const auto it = m_fullPathCache.find(filename); it != m_fullPathCache.end()) {
        return it->second;
    }
    // The first search path that holds the file wins. Path and name are joined without a
    // separator, so a search path must bring its own final slash.
    for (const std::string& searchPath : SearchPaths()) {
        const std::string candidate = Trim(searchPath + filename);
        if (IsFile(candidate)) {
            m_fullPathCache[filename] = candidate;
            return candidate;
        }
    }
    // A miss is not cached, so a file that appears later is still found.
    return filename;
}

// Flattens the name before hashing, so "ui/main.lua" is hashed as "ui_main.lua". The first two
// characters of the hash text also name the folder: a hash starting with "3f" gives
// "3f/3f....luac".
std::string FileUtils::HashedLuaName(const std::string& filename) {
    std::string flat = filename;
    for (char& c : flat) {
        if (c == '/') c = '_';
    }
    const std::string name = Md5Util::GetFromString(flat) + ".luac";
    return name.substr(0, 2) + "/" + name;
}

std::string FileUtils::GetLuaFullPath(const std::string& filename, bool& exists) {
    exists = true;
    if (const auto it = m_fullPathCache.find(filename); it != m_fullPathCache.end()) {
        return it->second;
    }
    // In a virtual system scripts are looked up under "script/" by their hashed name; otherwise
    // the name is used as given. The cache key is the plain name in both cases.
    const bool hashed = IsVirtualSystem();
    const std::string relative = hashed ? "script/" + HashedLuaName(filename) : filename;
    for (const std::string& searchPath : SearchPaths()) {
        const std::string candidate = Trim(searchPath + relative);
        if (IsFile(candidate)) {
            m_fullPathCache[filename] = candidate;
            return candidate;
        }
    }
    // The name comes back unchanged on a miss, so callers must look at `exists` and not at the
    // returned text.
    exists = false;
    _l::l("GetLuaFullPath file not exists:" + filename);
    return filename;
}

// Names ending in "luac" are treated as packed and are unzipped; others are returned as read. Null
// stands for both an unreadable file and one that cannot be unpacked.
std::shared_ptr<const FileUtils::Bytes> FileUtils::LoadLuaFile(const std::string& fullName) {
    auto bytes = GetBytesFromFile(fullName);
    if (!bytes) return nullptr;
    if (fullName.size() >= 4 && fullName.compare(fullName.size() - 4, 4, "luac") == 0) {
        auto unpacked = ZipUtil::unzip(*bytes);
        if (!unpacked) {
            _l::e("GetCacheLuaFile cannot unpack:" + fullName);
            return nullptr;
        }
        bytes = std::move(unpacked);
    }
    return std::make_shared<const Bytes>(std::move(*bytes));
}

// The cache goes by cachefileName alone: once contents are held, fullName is not looked at. An
// entry can be absent, present without contents after a failed load, or filled.
std::shared_ptr<const FileUtils::Bytes> FileUtils::GetCacheLuaFile(const std::string& cachefileName,
                                                                   const std::string& fullName) {
    const auto it = luaFileCache.find(cachefileName);
    if (it != luaFileCache.end() && it->second) return it->second;
    // True here only for a key left without contents by a failed load or otherwise, since a filled
    // entry has already returned.
    const bool known = it != luaFileCache.end();
    auto bytes = LoadLuaFile(fullName);
    if (!bytes) {
        // Keep the key without contents so that the next call reads the file again.
        luaFileCache[cachefileName] = nullptr;
        return nullptr;
    }
    luaFileCache[cachefileName] = bytes;
    // The entry replaced here had no contents, so its size needs no subtraction first.
    cacheLuaFileSize_ += static_cast<std::int64_t>(bytes->size());
    if (known) {
        _l::l("cache Lua File Size:{0},add:{1}", ToNetSize(cacheLuaFileSize_),
              ToNetSize(static_cast<std::int64_t>(bytes->size())));
    }
    return bytes;
}

// Only the cache's share of the bytes is released; callers that still hold the shared pointer keep
// valid contents.
void FileUtils::RemoveCacheLuaFile(const std::string& cachefileName) {
    const auto it = luaFileCache.find(cachefileName);
    if (it == luaFileCache.end()) return;
    // A key without contents added nothing to the total.
    if (it->second) cacheLuaFileSize_ -= static_cast<std::int64_t>(it->second->size());
    luaFileCache.erase(it);
}

void FileUtils::clearFilePath() {
    m_fullPathCache.clear();
    luaFileCache.clear();
}

// --- reading and writing -------------------------------------------------------------------

std::optional<FileUtils::Bytes> FileUtils::GetBytesFromFile(const std::string& filename) {
    // An empty file gives an empty buffer; only a missing or unreadable one gives nothing.
    Bytes bytes;
    if (!IsFile(filename) || !ReadAll(filename, bytes)) {
        _l::l("GetBytesFromFile file not exists:" + filename);
        return std::nullopt;
    }
    return bytes;
}

// Does not look for a byte order mark, unlike ReadFile, and gives "" both for an empty file and
// for a failure.
std::string FileUtils::GetStringFromFile(const std::string& filename) {
    const auto bytes = GetBytesFromFile(filename);
    return bytes ? _c::ToStr(*bytes) : std::string();
}

std::string FileUtils::ReadFile(const std::string& fileName) {
    Bytes bytes;
    if (!IsFile(fileName) || !ReadAll(fileName, bytes)) return "";
    // The byte order mark selects the decoding and is left out of the result. Without a known mark
    // the bytes are passed on as they are.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return _c::ToStr(Bytes(bytes.begin() + 3, bytes.end()));
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return Utf16ToUtf8(bytes.data() + 2, bytes.size() - 2, false);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return Utf16ToUtf8(bytes.data() + 2, bytes.size() - 2, true);
    }
    return _c::ToStr(bytes);
}

// The parent folder must already exist. The temporary file lies in the same folder because a
// rename replaces the target in one step only within one file system; for "a.txt" it is named
// ".a.txt.tmp" plus a random number, which keeps concurrent writers apart.
bool FileUtils::WriteBytes(const std::string& fileName, const Bytes& content) {
    const fs::path target(fileName);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    std::string temporaryName = ".";
    temporaryName += target.filename().string();
    temporaryName += ".tmp";
    temporaryName += std::to_string(random());
    const fs::path temporary = folder / temporaryName;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        _l::e("WriteFile cannot create:" + fileName);
        return false;
    }
    bool ok =
        content.empty() || std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // Each call stands left of `&& ok`, so the file is closed even after a failed write.
    ok = std::fflush(file) == 0 && ok;
    // Forces the data to disk before the rename, so that a crash does not leave the target name on
    // contents that were never written.
    ok = ::fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temporary, target, ec);
    // On failure only the temporary file is removed, and the previous target keeps its contents.
    if (!ok || ec) {
        fs::remove(temporary, ec);
        _l::e("WriteFile cannot write:" + fileName);
        return false;
    }
    return true;
}

bool FileUtils::WriteFile(const std::string& fileName, std::string_view content) {
    return WriteBytes(fileName, Bytes(content.begin(), content.end()));
}

// Must apply the counterpart of the transform in ReadFileEnc, or files written here could not be
// read back.
bool FileUtils::WriteFileEnc(const std::string& fileName, std::string_view content) {
    Bytes bytes = _c::ToByte(content);
    CEnc::Enc(bytes);
    return WriteBytes(fileName, bytes);
}

std::string FileUtils::ReadFileEnc(const std::string& fileName) {
    Bytes bytes;
    if (!IsFile(fileName) || !ReadAll(fileName, bytes)) return "";
    CEnc::Dec(bytes);
    return _c::ToStr(bytes);
}

bool FileUtils::SaveTextureToFile(const engine::Texture2D& texture, const std::string& savePath) {
    // Four bytes per pixel are needed, so a 2 x 2 texture must hold at least 16. Casting the width
    // first makes the product a size_t and avoids overflow in int.
    if (texture.width <= 0 || texture.height <= 0 ||
        texture.pixels.size() < static_cast<std::size_t>(texture.width) * texture.height * 4) {
        _l::e("SaveTextureToFile: the texture has no pixels:" + savePath);
        return false;
    }
    Bytes bytes;
    // The encoder hands over its output through this callback, so each piece is appended. The
    // lambda captures nothing, because it must convert to a plain function pointer; the buffer
    // travels as `context`.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), begin, begin + size);
    };
    // The last argument is the row length in bytes: rows follow one another without gaps.
    if (!stbi_write_png_to_func(append, &bytes, texture.width, texture.height, 4,
                                texture.pixels.data(), texture.width * 4)) {
        _l::e("SaveTextureToFile: cannot encode:" + savePath);
        return false;
    }
    return WriteBytes(savePath, bytes);
}

// --- files and folders ---------------------------------------------------------------------

bool FileUtils::ExistFile(const std::string& strPath) const {
    return IsFile(strPath);
}

bool FileUtils::ExistDir(const std::string& strPath) const {
    return IsDir(strPath);
}

bool FileUtils::DelFile(const std::string& strPath) const {
    std::error_code ec;
    // Folders are refused here because fs::remove would also delete an empty one. A file that is
    // already gone counts as deleted.
    if (IsDir(strPath)) return false;
    fs::remove(strPath, ec);
    if (ec) {
        _l::e("DelFile " + strPath + ": " + ec.message());
        return false;
    }
    return true;
}

bool FileUtils::CreateDic(const std::string& path) const {
    std::error_code ec;
    if (IsDir(path)) return true;
    fs::create_directories(path, ec);
    // The second folder test accepts the case where someone else created the folder in the
    // meantime.
    if (ec && !IsDir(path)) {
        _l::e("CreateDic " + path + ": " + ec.message());
        return false;
    }
    return true;
}

// Empties the folder, and removes the folder itself only with delSelf. A link inside is removed as
// a link, while its target stays.
bool FileUtils::DeleteDic(const std::string& path, bool delSelf) const {
    if (!IsDir(path)) return true;
    std::error_code ec;
    std::vector<fs::path> folders, files;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        (IsRealDir(entry) ? folders : files).push_back(entry.path());
    }
    bool ok = !ec;
    for (const auto& folder : folders) {
        fs::remove_all(folder, ec);
        ok = ok && !ec;
    }
    for (const auto& file : files) {
        fs::remove(file, ec);
        ok = ok && !ec;
    }
    // fs::remove deletes only an empty folder, so anything left behind by the steps above makes
    // this fail as well.
    if (delSelf) {
        fs::remove(path, ec);
        ok = ok && !ec;
    }
    if (!ok) _l::e("DeleteDic " + path + ": " + ec.message());
    return ok;
}

// Searches the whole tree below `path` for entries named exactly delName. A matching folder goes
// with all its contents; others are searched in turn. The name of `path` itself is not compared.
bool FileUtils::FindAndDelPath(const std::string& path, const std::string& delName) const {
    if (!IsDir(path)) return true;
    std::error_code ec;
    std::vector<fs::path> folders, files;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        (IsRealDir(entry) ? folders : files).push_back(entry.path());
    }
    bool ok = !ec;
    for (const auto& folder : folders) {
        if (folder.filename() == delName) {
            ok = DeleteDic(folder.string(), true) && ok;
        } else {
            ok = FindAndDelPath(folder.string(), delName) && ok;
        }
    }
    for (const auto& file : files) {
        if (file.filename() == delName) {
            fs::remove(file, ec);
            ok = ok && !ec;
        }
    }
    if (!ok) _l::e("FindAndDelPath " + path + " failed");
    return ok;
}

// Looks at the files directly in `path` only, and compares delType with the end of the name, so
// ".log" matches "a.log".
bool FileUtils::FindAndDelFileType(const std::string& path, const std::string& delType) const {
    const bool ok = DeleteFilesEndingWith(path, delType, false, nullptr);
    if (!ok) _l::e("FindAndDelFileType " + path + " failed");
    return ok;
}

// Covers the whole tree. The count holds the successful deletions even when others failed, which
// is only logged.
int FileUtils::DelPartialDownloads(const std::string& folder) const {
    int count = 0;
    if (!DeleteFilesEndingWith(folder, kPartialDownloadSuffix, true, &count))
        _l::e("DelPartialDownloads " + folder + ": some files could not be deleted");
    return count;
}

bool FileUtils::DeleteEmptyDic(const std::string& path) const {
    if (!IsDir(path)) return false;
    std::error_code ec;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (IsRealDir(entry)) folders.push_back(entry.path());
    }
    // Subfolders go first, so a chain of folders without files collapses from the innermost
    // outwards, and the test below sees the result.
    for (const auto& folder : folders)
        DeleteEmptyDic(folder.string());
    bool any = false;
    CountEntries(path, any);
    if (!any) fs::remove(path, ec);
    return false;
}

// A path that is not a folder counts as empty.
bool FileUtils::isEmptyDic(const std::string& path) const {
    if (!IsDir(path)) return true;
    bool any = false;
    CountEntries(path, any);
    return !any;
}

// Returns the number of files copied, or -1 for a failure. `des` must end with a slash because
// names are appended to it directly.
int FileUtils::CopyPath(const std::string& src, const std::string& des,
                        const std::string& filterExt) const {
    std::error_code ec;
    std::vector<fs::path> folders, files;
    for (const auto& entry : fs::directory_iterator(src, ec)) {
        if (IsRealDir(entry)) {
            // The pattern applies to file names only, so "*.lua" still descends into every
            // subfolder.
            folders.push_back(entry.path());
        } else if (entry.is_regular_file(ec) &&
                   ::fnmatch(filterExt.c_str(), entry.path().filename().c_str(), 0) == 0) {
            files.push_back(entry.path());
        }
    }
    if (ec) {
        _l::e("CopyPath " + src + ": " + ec.message());
        return -1;
    }
    // Returns before the target is created, so an empty folder, or one with only files that do not
    // match, leaves no folder behind.
    if (folders.empty() && files.empty()) return 0;
    if (!CreateDic(des)) return -1;
    int copied = 0;
    for (const auto& folder : folders) {
        const int inner =
            CopyPath(folder.string() + "/", des + folder.filename().string() + "/", filterExt);
        // A failure ends the whole copy; files copied up to then stay in place.
        if (inner < 0) return -1;
        copied += inner;
    }
    for (const auto& file : files) {
        fs::copy_file(file, des + file.filename().string(), fs::copy_options::overwrite_existing,
                      ec);
        if (ec) {
            _l::e("CopyPath " + file.string() + ": " + ec.message());
            return -1;
        }
        ++copied;
    }
    return copied;
}

// Copies the whole tree without a filter and, unlike CopyPath, creates target folders for empty
// ones too. A missing source counts as success. The first failure stops the copy and leaves what
// was already copied.
bool FileUtils::CopyFolder(const std::string& sourcePath, const std::string& destPath) const {
    if (!IsDir(sourcePath)) return true;
    std::error_code ec;
    if (!IsDir(destPath)) {
        fs::create_directories(destPath, ec);
        if (ec || !IsDir(destPath)) {
            _l::e("创建目标目录失败：" + (ec ? ec.message() : std::string("not a folder")));
            return false;
        }
    }
    std::vector<fs::path> folders, files;
    for (const auto& entry : fs::directory_iterator(sourcePath, ec)) {
        (IsRealDir(entry) ? folders : files).push_back(entry.path());
    }
    for (const auto& file : files) {
        fs::copy_file(file, fs::path(destPath) / file.filename(),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            _l::e("CopyFolder " + file.string() + ": " + ec.message());
            return false;
        }
    }
    for (const auto& folder : folders) {
        if (!CopyFolder(folder.string(), (fs::path(destPath) / folder.filename()).string())) {
            return false;
        }
    }
    return true;
}

// 1023 stays "1023B", while 1536 is divided to 1.5 and gets "KB". From 1048576 on the unit is MB,
// with no larger one.
std::string FileUtils::ToNetSize(std::int64_t bitSize) {
    if (bitSize < 1024) return std::to_string(bitSize) + "B";
    if (bitSize < 1048576) return Format::Fixed2(static_cast<double>(bitSize) / 1024.0) + "KB";
    return Format::Fixed2(static_cast<double>(bitSize) / 1048576.0) + "MB";
}

}  // namespace host
