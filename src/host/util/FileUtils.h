#pragma once
// FileUtils: the host's folders and everything the host does with files.
//
// Folder roots (each ends with "/") are taken from engine::PlatformInfo when the instance is
// created: WritablePath (writable per-app data), DataPath (application data), PackagedPath
// (packaged read-only content). HostPath and ProjectPath are the data folder's parent and
// grandparent, absolute and normalised.
//
// Relative names are resolved through the application manager's search paths, which sits above
// util and hands them over with SetLookupSource (until then there are no search paths and the
// resource mode is not the bundle mode). A resolved name is cached for the rest of the run
// (until clearFilePath); a name found nowhere is searched again on every call.
//
// Failures are reported, not raised: readers give null/"" after an information log, writers
// and folder operations give false after an error log.
//
// NOT thread safe: use on the main thread. Exceptions: Instance() (once created) and the
// stateless file and folder operations (ExistFile, ExistDir, DelFile, CreateDic, ...) may be
// called from worker threads; the caches and the frame routines are main-thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/routine/Routine.h"

namespace host {

class FileUtils {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Where lookups find the application manager's ordered search paths and whether the run
    // mode's resource mode is VirtualSystem (scripts only under their hashed names).
    struct LookupSource {
        std::function<std::vector<std::string>()> searchPaths;
        std::function<bool()> isVirtualSystem;
    };
    static void SetLookupSource(LookupSource source);
    // The network level of the script API: 0 none, 1 local network, 2 mobile data. The script
    // layer installs its answer; until then the engine's reachability decides.
    static void SetNetLevelSource(std::function<int()> source);
    static int NetLevel();

    static FileUtils& Instance();
    // Drops the instance; the next Instance() takes the folder roots afresh.
    static void Dispose();

    const std::string& WritablePath() const { return _writePath; }
    const std::string& DataPath() const { return _dataPath; }
    const std::string& PackagedPath() const { return _packagedPath; }
    static std::string HostPath();
    static std::string ProjectPath();

    // --- path resolution and the Lua file cache -------------------------------------------
    // A name starting with "/" is returned unchanged. Otherwise the first search path + name
    // (trimmed) that exists as a file; the name unchanged when there is none.
    std::string GetFullPath(const std::string& filename);
    // As GetFullPath, but in VirtualSystem mode only the hashed name
    // "script/" + h[0..1] + "/" + h + ".luac" (h = MD5 of the name with "/" turned into "_")
    // is looked up. `exists` tells whether a file was found.
    std::string GetLuaFullPath(const std::string& filename, bool& exists);
    // The contents of the Lua file `fullName` (unpacked when it ends with "luac"), cached under
    // `cachefileName`. nullptr when the file cannot be read or unpacked; the next call for the
    // key then reads again.
    std::shared_ptr<const Bytes> GetCacheLuaFile(const std::string& cachefileName,
                                                 const std::string& fullName);
    void RemoveCacheLuaFile(const std::string& cachefileName);
    // Forgets the resolved path of one name (the next lookup searches the paths again).
    void RemoveFullPath(const std::string& filename);
    // Forgets the resolved paths and the cached Lua files (the size counter stays).
    void clearFilePath();
    std::int64_t cacheLuaFileSize() const { return cacheLuaFileSize_; }

    // --- reading and writing (full paths) --------------------------------------------------
    // The whole file; nothing (after "GetBytesFromFile file not exists:" + name) when missing.
    std::optional<Bytes> GetBytesFromFile(const std::string& filename);
    // GetBytesFromFile as text; "" when missing.
    std::string GetStringFromFile(const std::string& filename);
    // The file as UTF-8 text (a UTF-8 or UTF-16 byte-order mark is honoured); "" when missing.
    std::string ReadFile(const std::string& fileName);
    // Creates or replaces the file with the text (UTF-8, no byte-order mark). The file is
    // replaced atomically: a temporary file in the same folder is written, flushed and renamed.
    bool WriteFile(const std::string& fileName, std::string_view content);
    bool WriteBytes(const std::string& fileName, const Bytes& content);
    // Text through CEnc::Enc (which leaves it unchanged), written as WriteFile does.
    bool WriteFileEnc(const std::string& fileName, std::string_view content);
    // "" when missing; otherwise the bytes through CEnc::Dec, as text.
    std::string ReadFileEnc(const std::string& fileName);
    // Encodes the texture as PNG into the file.
    bool SaveTextureToFile(const engine::Texture2D& texture, const std::string& savePath);

    // --- files and folders -----------------------------------------------------------------
    bool ExistFile(const std::string& strPath) const;
    bool ExistDir(const std::string& strPath) const;
    // Deletes the file; a missing file is no error. False when it cannot be deleted.
    bool DelFile(const std::string& strPath) const;
    // Creates the folder with its parents when missing. Safe from any thread.
    bool CreateDic(const std::string& path) const;
    // Empties the folder (sub-folders with their contents, then its files); with `delSelf`
    // the folder itself goes too. Nothing for a missing folder.
    bool DeleteDic(const std::string& path, bool delSelf = false) const;
    // Deletes every folder (with its contents) and file named exactly `delName` in the tree.
    bool FindAndDelPath(const std::string& path, const std::string& delName) const;
    // Deletes the files directly in `path` whose names end with `delType` (case-sensitive).
    bool FindAndDelFileType(const std::string& path, const std::string& delType) const;
    // The suffix of a transfer in progress (the engine's web request streams a download to
    // "<file>.download" and renames it when complete).
    static constexpr const char* kPartialDownloadSuffix = ".download";
    // Deletes every "*.download" file of the folder's tree (links not followed): what a transfer
    // cut short by an earlier process left behind. Returns how many went.
    int DelPartialDownloads(const std::string& folder) const;
    // Removes every empty folder of the tree, depth first, `path` included. Always false.
    bool DeleteEmptyDic(const std::string& path) const;
    // True when the folder is missing or holds nothing.
    bool isEmptyDic(const std::string& path) const;
    // Copies the files matching the wildcard pattern `filterExt` ("*" and "?") of the tree of
    // `src` into `des` (which should end with "/"), overwriting. Folders without matching files
    // or sub-folders are not created. Returns the number of files copied; -1 on an error.
    int CopyPath(const std::string& src, const std::string& des,
                 const std::string& filterExt) const;
    // Copies the whole tree, overwriting. False (after the error "创建目标目录失败：" + cause)
    // when the destination cannot be created, or after another error log.
    bool CopyFolder(const std::string& sourcePath, const std::string& destPath) const;

    // --- frame routines ---------------------------------------------------------------------
    // One-shot routines for the application manager's routine runner. `path` is a URL the
    // engine's web request understands (file://, a local path, http or https). The request is
    // released when a routine ends, also when it is stopped. Callbacks may be empty.
    using BytesHandler = std::function<void(const std::string& path, const Bytes& data)>;
    using TextHandler = std::function<void(const std::string& text)>;
    using TextureHandler =
        std::function<void(const std::string& path, std::shared_ptr<const engine::Texture2D>)>;
    using FailHandler = std::function<void()>;
    // GET `path`; the body goes to `handler`; an error (logged "onloadData path:...,msg:...")
    // or an empty body calls `failhandle`. Ends one end-of-frame after the answer.
    static engine::Routine onloadData(std::string path, BytesHandler handler,
                                      FailHandler failhandle);
    // The same with the body as text; the error is logged as the request's error text alone.
    static engine::Routine onloadData(std::string path, TextHandler handler,
                                      FailHandler failhandle);
    // As the bytes form; `process` is not called.
    static engine::Routine onloadData(std::string path, std::function<void(int)> process,
                                      BytesHandler handler, FailHandler failhandle);
    // GET `path` and decode the body as a PNG or JPG texture. On an error or an undecodable
    // body the local file at `path` (if it is one) is deleted and `failhandle` called.
    static engine::Routine onloadImage(std::string path, TextureHandler handler,
                                       FailHandler failhandle);
    // Downloads `downloadUrl` into `currentResLocalFileName` with a timeout in seconds (x1.5,
    // whole seconds, on mobile data). `processHandler` receives each new whole percentage;
    // `retAction` the outcome.
    static engine::Routine DownloadFile(int timeout, std::string downloadUrl,
                                        std::string currentResLocalFileName,
                                        std::function<void(int)> processHandler,
                                        std::function<void(bool)> retAction);
    // The timeout DownloadFile uses for a network level.
    static int DownloadTimeout(int timeout, int netLevel);

    // A byte count for people: "{0}B" below 1024, "{0:0.00}KB" below 1048576, else
    // "{0:0.00}MB" (1536 -> "1.50KB").
    static std::string ToNetSize(std::int64_t bitSize);

    // The hashed relative path of a script name in the bundle mode ("ab/ab....luac").
    static std::string HashedLuaName(const std::string& filename);

    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

private:
    // Members added here end in '_'; the others keep the system's own names.
    FileUtils();
    static std::vector<std::string> SearchPaths();
    static bool IsVirtualSystem();
    std::shared_ptr<const Bytes> LoadLuaFile(const std::string& fullName);

    std::map<std::string, std::string> m_fullPathCache;
    // Present without contents: known key whose file must be read (again).
    std::map<std::string, std::shared_ptr<const Bytes>> luaFileCache;
    std::int64_t cacheLuaFileSize_ = 0;
    std::string _writePath;
    std::string _dataPath;
    std::string _packagedPath;
};

}  // namespace host
