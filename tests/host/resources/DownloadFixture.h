#pragma once
// What the download tests share: fresh folders, a real content server (hostdev content, started
// from the built executable on 127.0.0.1 port 0), the engine's frame loop on the virtual clock
// stepped until a condition holds, and small file helpers.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/ZipBytes.h"

namespace download_test {

namespace fs = std::filesystem;

class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::PlatformInfo::SetFolders(dir.str() + "data/", dir.str() + "packaged/",
                                         dir.str() + "writable/");
        fs::create_directories(dir / "writable");
        fs::create_directories(dir / "packaged");
        fs::create_directories(dir / "server");
        host::FileUtils::Dispose();
        host::GameMgr::RunModeData() = host::RunModeData();
        engine::Log::SetConsole(false);
        host::_l::isPrint = true;
        app = std::make_unique<engine::App>();
    }
    void TearDown() override {
        app.reset();
        engine::RoutineScheduler::Clear();
        host::GameMgr::RunModeData() = host::RunModeData();
        host::_l::isPrint = false;
        engine::Log::SetConsole(true);
        server.reset();
        host::FileUtils::Dispose();
    }

    // Starts the content server on the folder "server" with an optional faults file text;
    // returns its base URL ("http://127.0.0.1:PORT/").
    std::string StartServer(const std::string& faults = "") {
        std::vector<std::string> args = {HOSTDEV_PATH, "content", "--port",
                                         "0",          "--root",  (dir / "server").string()};
        if (!faults.empty()) {
            dir.Write("faults.json", faults);
            args.push_back("--faults");
            args.push_back((dir / "faults.json").string());
        }
        server = std::make_unique<testing_support::ChildProcess>(args,
                                                                 (dir / "server-out.txt").string());
        const int port = server->WaitForListeningPort();
        EXPECT_GT(port, 0) << server->Output();
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    // Lines of the server's request log that name `path`.
    int Requests(const std::string& path) const {
        const std::string out = server->Output();
        int count = 0;
        for (std::size_t at = out.find(" GET " + path + " "); at != std::string::npos;
             at = out.find(" GET " + path + " ", at + 1)) {
            ++count;
        }
        return count;
    }

    // Steps frames (sleeping a little between them, since transfers run in real time) until
    // `done` holds; false after 20 seconds.
    bool RunUntil(const std::function<bool()>& done) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return false;
            app->Step(1, 1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            app->Step(1, 1.0f / 60.0f);
    }

    std::string Writable() const { return dir.str() + "writable/"; }
    bool Exists(const std::string& relative) const { return fs::exists(dir / relative); }

    static std::int64_t Crc(const std::string& bytes) { return host::CrcUtil::Crc32(bytes); }
    static std::string Bytes(std::size_t size, unsigned seed) {
        std::string data(size, '\0');
        unsigned x = seed * 2654435761u + 1;
        for (auto& c : data) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        return data;
    }
    // A zip archive of (name, contents) entries; a name ending in "/" is a folder entry.
    static std::string Zip(const testing_support::ZipEntries& entries) {
        return testing_support::ZipBytes(entries);
    }

    testing_support::TempDir dir;
    std::unique_ptr<testing_support::ChildProcess> server;
    std::unique_ptr<engine::App> app;
    engine::LogCapture capture;
};

}  // namespace download_test
