#pragma once
// A fresh folder under the system temporary folder, removed with everything in it at the end
// of the test.

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder path with a trailing "/", the way the host writes folder roots.
    std::string str() const { return path_.string() + "/"; }
    std::filesystem::path operator/(const std::string& child) const { return path_ / child; }

    void Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// The checkout's root folder (set by CTest through GAMEHOST_SOURCE_DIR).
std::filesystem::path SourceDir();

}  // namespace testing_support
