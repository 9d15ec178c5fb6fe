// gamehost with a web view open, ended by SIGTERM or killed by SIGKILL: no process is left
// with the view's profile folder on its command line.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/Browser.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Starts the host on a small project whose script opens a local page, ends it with a signal, then
// polls /proc until no command line holds the browser's profile folder. The folder is looked up
// while the host still runs, because that search goes by parent pid and orphans get a new parent.
// The later count goes by the folder text alone, so it finds processes whatever their parent.
std::string ReadProc(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The --user-data-dir of a child of `parent`, or "".
std::string ChildProfile(pid_t parent) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string status = ReadProc(entry.path() / "status");
        const auto at = status.find("PPid:\t");
        // Entries without a readable status file give an empty string and are skipped before stoi,
        // which would throw on text without a number.
        if (at == std::string::npos || std::stoi(status.substr(at + 6)) != parent) continue;
        const std::string cmdline = ReadProc(entry.path() / "cmdline");
        const auto flag = cmdline.find("--user-data-dir=");
        if (flag == std::string::npos) continue;
        // Arguments in cmdline end with a NUL byte, and the flag is 16 characters long: found at
        // 20 with the NUL at 50, the value starts at 36 and has 14 characters.
        return cmdline.substr(flag + 16, cmdline.find('\0', flag) - flag - 16);
    }
    return {};
}

// An empty text would match every entry, so the caller checks the profile first.
int ProcessesNaming(const std::string& text) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        if (ReadProc(entry.path() / "cmdline").find(text) != std::string::npos) ++n;
    }
    return n;
}

TEST(WebViewQuit, NoBrowserProcessOutlivesTheHostEndedOrKilled) {
    GH_NEED_BROWSER(browser);
    // SIGKILL cannot be caught, so in that round the host runs no cleanup of its own.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        testing_support::TempDir dir;
        dir.Write("page.html", "<script>callbackapp('up')</script>");
        dir.Write("project/GameTag.txt", "Lotus\n");
        dir.Write("run/Library/runMode.dat",
                  R"({"ResourceMode": "FileSystem", "ConfigType": "Local"})");
        dir.Write("project/HostClient/Assets/Modular/main.lua",
                  "function main(t)\n  WebViewUtil.Open('file://" + dir.str() +
                      "page.html', Vector4.new(0, 0, 0, 0), function(text) print('lua page ' .. "
                      "text) end)\nend\n");
        dir.Write("project/HostClient/Assets/Scenes/UpgradeScene.json",
                  R"({"objects": [{"name": "StartScene",
                      "components": [{"type": "StartScene", "fields": {"sceneType": 2}}]}]})");
        dir.Write("settings.toml", "[webview]\nbrowser = \"" + browser + "\"\n");
        testing_support::ChildProcess::Options options;
        options.workingDir = dir.str() + "run";
        testing_support::ChildProcess host(
            {GAMEHOST_PATH, "--project", dir.str() + "project", "--writable",
             dir.str() + "writable", "--prefs", dir.str() + "prefs.db", "--settings",
             dir.str() + "settings.toml", "--headless", "--max-seconds", "60"},
            dir.str() + "host.out", options);
        ASSERT_TRUE(host.WaitForOutput("lua page up", std::chrono::seconds(30))) << host.Output();
        const std::string profile = ChildProfile(host.pid());
        ASSERT_FALSE(profile.empty());
        // Without a match here, the zero expected at the end would prove nothing.
        ASSERT_GT(ProcessesNaming(profile), 0);

        ::kill(host.pid(), signal);
        host.Wait(std::chrono::seconds(10));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Browser processes may exit slightly after the host, so they get up to 5 seconds.
        while (ProcessesNaming(profile) > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ProcessesNaming(profile), 0) << profile;
    }
}

}  // namespace
