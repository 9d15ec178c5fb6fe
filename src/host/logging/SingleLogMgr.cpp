/*
 * Writes error reports to one text file, opening and closing it for each report. WriteLog creates
 * the file through InitLocked on the first report and appends after that; the exception overload
 * builds its text and goes the same way. The instance mutex guards creation and disposal, while
 * mutex_ guards the path, the flag and the file work.
 */
#include "host/logging/SingleLogMgr.h"

#include <cxxabi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "host/logging/_l.h"
#include "host/util/FileUtils.h"
#include "host/util/Format.h"
#include "host/util/LocalTime.h"

namespace host {
namespace {

std::mutex gInstanceMutex;
std::unique_ptr<SingleLogMgr>& Slot() {
    static std::unique_ptr<SingleLogMgr> instance;
    return instance;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string TypeName(const std::exception& ex) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(ex).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(ex).name();
    // __cxa_demangle allocates with malloc, so the result is released with free; a null pointer is
    // fine here.
    std::free(demangled);
    return name;
}

}  // namespace

SingleLogMgr& SingleLogMgr::Instance() {
    std::lock_guard lock(gInstanceMutex);
    auto& slot = Slot();
    if (!slot) slot.reset(new SingleLogMgr());
    return *slot;
}

void SingleLogMgr::Dispose() {
    std::lock_guard lock(gInstanceMutex);
    // Ends the life of references that Instance() returned earlier, so none may be in use.
    Slot().reset();
}

std::string SingleLogMgr::logFilePath() const {
    std::lock_guard lock(mutex_);
    return logFilePath_;
}

bool SingleLogMgr::inited() const {
    std::lock_guard lock(mutex_);
    return inited_;
}

void SingleLogMgr::Init() {
    std::lock_guard lock(mutex_);
    try {
        InitLocked();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

// The caller must hold mutex_. Failure to create the file is thrown and is caught in Init or
// WriteLog.
void SingleLogMgr::InitLocked() {
    logFilePath_ = FileUtils::Instance().WritablePath() + "log.txt";
    std::error_code ignored;
    std::filesystem::remove(logFilePath_, ignored);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(logFilePath_.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot create " + logFilePath_);
    _l::l("single log path:" + logFilePath_);
}

void SingleLogMgr::WriteLog(const std::string& msg) {
    std::lock_guard lock(mutex_);
    try {
        if (!inited_) {
            // Set before InitLocked, so if that throws, later reports go straight to appending and
            // do not try to replace the file again.
            inited_ = true;
            InitLocked();
        }
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(logFilePath_.c_str(), "ab"));
        if (!file) throw std::runtime_error("cannot open " + logFilePath_);
        const std::string text = msg +
                                 "\r\n======================" + Format::DateTime(LocalTime::Now()) +
                                 "======================\r\n\n";
        // The flush brings out write errors of buffered bytes here, because FileCloser ignores the
        // result of fclose.
        if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
            std::fflush(file.get()) != 0) {
            throw std::runtime_error("cannot write " + logFilePath_);
        }
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

void SingleLogMgr::WriteLog(const std::exception& e) {
    WriteLog(std::string(e.what()) + "\r\n" + TypeName(e));
}

}  // namespace host
