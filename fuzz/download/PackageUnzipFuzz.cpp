// Archives of any content unpacked into a scratch writable folder that holds a link to a
// folder beside it. Whatever the entries say, nothing may appear outside the writable folder:
// the target aborts when something does.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/resources/PackageUnzip.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path base;
    std::string writable;  // ends with "/"
    fs::path archive;
    fs::path outside;

    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "unzipfuzz.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        base = pattern;
        outside = base / "outside";
        fs::create_directories(outside);
        writable = (base / "writable").string() + "/";
        archive = base / "package.zip";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void Reset() const {
        std::error_code ec;
        fs::remove_all(writable, ec);
        fs::create_directories(writable);
        fs::create_directory_symlink(outside, fs::path(writable) / "link");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const Scratch scratch;
    scratch.Reset();
    if (std::FILE* file = std::fopen(scratch.archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::atomic<bool> stop{false};
    host::PackageUnzip::UnzipFiles(scratch.archive.string(), scratch.writable, stop);
    if (!fs::is_empty(scratch.outside)) std::abort();  // an entry escaped through the link
    for (const auto& entry : fs::directory_iterator(scratch.base)) {
        const std::string name = entry.path().filename().string();
        if (name != "outside" && name != "writable" && name != "package.zip") std::abort();
    }
    return 0;
}
