/*
 * Builds bundles, manifests and an upgrade package with hostpack and checks them by reading them
 * back through the host's own code. One test starts the real executable; the others call
 * hostpack::Run in the test process and look at its status and texts. The fixture steps the
 * resource manager and the routine scheduler by hand, since no engine loop runs here. These are
 * shared by the process, so they are set up before each test and released after it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/SceneManager.h"
#include "host/core/GameMgr.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResourceMgr.h"
#include "host/upgrade/PackageRelease.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/ZipUtil.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

namespace fs = std::filesystem;
using host::ResourceMgr;

// Reads in binary so that line ends and archive bytes stay as they are. A file that cannot be
// opened gives an empty text rather than an error, so tests check separately for files that must
// exist.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

fs::path SampleDir() {
    return testing_support::SourceDir() / "samples/content";
}

// Runs hostpack in-process; exit status, with the two outputs.
int Hostpack(const std::vector<std::string>& args, std::string* out = nullptr,
             std::string* err = nullptr) {
    std::ostringstream o, e;
    const int status = hostpack::Run(args, o, e);
    // Either output may be left out with a null pointer; its text is then dropped.
    if (out) *out = o.str();
    if (err) *err = e.str();
    return status;
}

// Holds the test's folder and the frame counter, and clears the shared resource manager with its
// path source, because a source set by a test refers to that test's variables.
class HostpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::SettleTimeZone();
        testing_support::HostSandbox::QuietLog(false);
    }
    void TearDown() override {
        ResourceMgr::Dispose();
        ResourceMgr::SetFilePathSource({});
        testing_support::HostSandbox::Leave();
    }
    // Runs frames (the manager's step and the routines) until the routine ends.
    void Run(engine::Routine routine) {
        // Starts the routine and then plays the engine loop. Each pass updates the manager before
        // the routines, so a routine sees in the same frame what the manager has finished.
        auto handle = engine::RoutineScheduler::Start(0, std::move(routine));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (handle.IsRunning() && std::chrono::steady_clock::now() < limit) {
            ++frame_;
            ResourceMgr::Instance().Update();
            // Game time moves 0.02 seconds per frame whatever the real time is: frame 50 is second
            // 1. The limit above counts real time, and with 1 ms of sleep per pass it allows at
            // most 5000 frames.
            engine::RoutineScheduler::SetClock(frame_, frame_ * 0.02, frame_ * 0.02);
            engine::RoutineScheduler::RunFramePhase();
            engine::RoutineScheduler::RunEndOfFramePhase();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Ends only this helper when the routine is still running; the calling test goes on to its
        // own checks.
        ASSERT_FALSE(handle.IsRunning());
    }

    testing_support::TempDir dir_;
    // Goes on counting over several calls of Run, so the clock never steps back within a test.
    std::int64_t frame_ = 0;
};

// Starts hostpack through the shell with both outputs sent to log.txt, which is then searched and
// also explains a failure.
TEST_F(HostpackTest, TheExecutableBuildsTheSampleContent) {
    const std::string out = dir_.str() + "content";
    const std::string command = std::string(HOSTPACK_PATH) + " build --assets " +
                                (SampleDir() / "assets").string() + " --desc " +
                                (SampleDir() / "content.toml").string() + " --out " + out +
                                " --domain http://127.0.0.1:9/ > " + dir_.str() + "log.txt 2>&1";
    const int status = std::system(command.c_str());
    // The value from system() is a wait status. The exit code may be taken from it only if the
    // program ended normally, so that is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << Read(dir_.path() / "log.txt");
    EXPECT_NE(Read(dir_.path() / "log.txt").find("built " + out), std::string::npos);
    EXPECT_TRUE(fs::exists(out + "/StreamingAssets/constRes.dat"));
    EXPECT_TRUE(fs::exists(out + "/version.json"));
}

// Follows the built content the way the host would use it: package manifest, server manifest,
// bundle loading, then the upgrade package with its configuration. Later steps use the manifest
// and folders of earlier ones, so the order matters.
TEST_F(HostpackTest, OutputReadsBackThroughTheHostsReaders) {
    const std::string out = dir_.str() + "content";
    std::string err;
    ASSERT_EQ(Hostpack({"build", "--assets", (SampleDir() / "assets").string(), "--desc",
                        (SampleDir() / "content.toml").string(), "--out", out, "--domain",
                        "http://127.0.0.1:9/"},
                       nullptr, &err),
              0)
        << err;

    // Package manifest and build stamp.
    EXPECT_EQ(Read(out + "/StreamingAssets/res.txt"), "20240601120000000");
    const auto packaged =
        host::ResManifest::ParseResList(Read(out + "/StreamingAssets/constRes.dat"));
    // The parser also reports what kind of list it found, and the records are used only for this
    // kind.
    ASSERT_EQ(packaged.kind, host::ResManifest::ListKind::Records);
    ASSERT_EQ(packaged.records.size(), 3u);  // the model bundle is not packaged
    for (const auto& record : packaged.records) {
        SCOPED_TRACE(record.Name);
        // The file is found from the bundle name alone, so the packer and the host must derive the
        // same name. CRC and size are then compared with the real file.
        EXPECT_EQ(record.ResName, host::BundleFileName::ResName(record.Name));
        const std::string file =
            host::BundleFileName::FilePath(out + "/StreamingAssets/", record.ResName);
        // The manifests store the CRC as decimal text, so the computed number is turned into text
        // before comparing.
        EXPECT_EQ(std::to_string(host::CrcUtil::Crc32File(file)), record.Crc);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), record.Size);
    }

    // Standard manifest: every bundle, where the content server serves it.
    const auto standard = host::ResManifest::ParseResCrc(Read(out + "/upgrade/res_crc.txt"));
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->domain, "http://127.0.0.1:9/");
    ASSERT_EQ(standard->data.size(), 4u);
    for (const auto& entry : standard->data) {
        // The server folder follows the manifest: the path and file name of an entry, joined, lead
        // to its file.
        const std::string file = out + "/server/" + entry.FilePath + entry.FileName;
        EXPECT_EQ(std::to_string(host::CrcUtil::Crc32File(file)), entry.FileCrc) << entry.Name;
        EXPECT_EQ(entry.IssueVer, 2);
    }

    // Bundle loading reads every bundle from the server folder and finds its assets.
    engine::PlatformInfo::SetFolders(dir_.str() + "data", out + "/StreamingAssets",
                                     dir_.str() + "writable");
    // The folders have just changed, so an instance made with earlier ones must not be used any
    // further.
    host::FileUtils::Dispose();
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    // Leads every bundle to the server folder, including the model bundle that the package leaves
    // out. An unknown name gives an empty path. The function refers to standard and out, which
    // therefore have to outlive the loading below.
    ResourceMgr::SetFilePathSource([&](const std::string& name) {
        for (const auto& entry : standard->data)
            if (entry.Name == name) return out + "/server/" + entry.FilePath + entry.FileName;
        return std::string();
    });
    ResourceMgr& mgr = ResourceMgr::Instance();
    // All bundles are loaded first, because the asset calls below look inside loaded bundles.
    for (const auto& entry : standard->data) {
        Run(mgr.LoadBundle(entry.Name));
        EXPECT_TRUE(mgr.IsLoaded(entry.Name)) << entry.Name;
    }
    EXPECT_NE(mgr.LoadPrefab("assets/res/ui/panel.prefab"), nullptr);
    // This path leaves out the leading "assets/" that the prefab and audio paths have; both forms
    // must find their asset.
    EXPECT_NE(mgr.LoadSprite("res/ui/button.png"), nullptr);
    EXPECT_NE(mgr.LoadAudioClip("assets/res/audio/click.wav"), nullptr);
    EXPECT_NE(mgr.LoadSubAnimtionClip("platform/res/model/hero.ab",
                                      "assets/res/model/hero.model.json", "run"),
              nullptr);
    // The dot stands for a folder: "game.hero" is lua/game/hero.lua in the sample, and its text
    // must come back unchanged.
    const auto hero = mgr.LoadScript("game.hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(*hero, Read(SampleDir() / "assets/lua/game/hero.lua"));
    EXPECT_NE(mgr.LoadScript("main"), nullptr);

    // The upgrade package: its CRC and size are those of the version answer; unpacked into the
    // writable folder it holds the manifest, the configuration archive and a check list that
    // passes package release.
    const auto version = nlohmann::json::parse(Read(out + "/version.json"));
    EXPECT_EQ(version["status"], 4);
    // The same number names the configuration archive, 3.bytes, that is loaded at the end.
    EXPECT_EQ(version["dbVer"], 3);
    ASSERT_EQ(version["resDatas"].size(), 1u);
    const auto& package = version["resDatas"][0];
    const std::string zip =
        out + "/server/" + package["path"].get<std::string>() + package["name"].get<std::string>();
    EXPECT_EQ(package["urlPath"], "http://127.0.0.1:9/");
    // The version answer holds the CRC as a number, unlike the manifests, so it is compared
    // without conversion.
    EXPECT_EQ(package["crc"].get<std::int64_t>(), host::CrcUtil::Crc32File(zip));
    EXPECT_EQ(package["size"].get<std::uint64_t>(), fs::file_size(zip));

    const std::string writable = dir_.str() + "writable/";
    ASSERT_TRUE(host::ZipUtil::unZip(zip, writable));
    EXPECT_EQ(Read(writable + "res_crc.txt"), Read(out + "/upgrade/res_crc.txt"));
    EXPECT_TRUE(fs::exists(writable + "extra/notice.txt"));
    ASSERT_TRUE(fs::exists(writable + "db_crc.txt"));
    host::PackageRelease release;
    // Starts as true, so the test also fails if the callback is never called.
    bool failed = true;
    Run(release.CheckFileCrc({}, "db_crc.txt", [&](bool f) { failed = f; }));
    EXPECT_FALSE(failed);
    // The check list is removed once it has passed. That is why its existence is checked before
    // the release runs.
    EXPECT_FALSE(fs::exists(writable + "db_crc.txt"));

    // The configuration scripts can be loaded by name only after their archive has been cached.
    mgr.cacheConfigEntity(writable + "3.bytes");
    const auto item = mgr.LoadScript("ItemConfigEntity");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*item, Read(SampleDir() / "assets/config/ItemConfigEntity.lua"));
}

// Goes from wrong command lines, which give status 2, to wrong descriptions, which give 1, and
// ends with the rules for the output folder. Each message must name the cause.
TEST_F(HostpackTest, ClearErrors) {
    const std::string assets = dir_.str() + "assets";
    fs::create_directories(assets + "/ui");
    dir_.Write("assets/ui/a.png", "png");
    // Each call overwrites the same desc.toml and returns its path, so a description has to be
    // written right before the run that reads it.
    auto desc = [&](const std::string& text) {
        dir_.Write("desc.toml", text);
        return dir_.str() + "desc.toml";
    };
    // The smallest description that builds: one bundle from the folder ui. The wrong ones below
    // are often this text with something added.
    const std::string good = "[[bundle]]\nname = \"ui.ab\"\nfiles = [\"ui\"]\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"no command", {}, 2, "missing command"},
        {"unknown option", {"build", "--asset", assets}, 2, "unknown option \"--asset\""},
        {"missing --out",
         {"build", "--assets", assets, "--desc", desc(good)},
         2,
         "--out is required"},
        {"value missing", {"build", "--assets"}, 2, "--assets needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_EQ(Hostpack(c.args, nullptr, &err), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }

    // Keeps the text instead of a path, so that the loop writes each description just before its
    // run. In TOML a key belongs to the table above it: "packed" after the good text falls into
    // the bundle, while "stamp" has to stand before it to be a top-level key.
    struct DescCase {
        const char* what;
        std::string text;
        std::string message;
    } descCases[] = {
        {"bad TOML", "[[bundle]\n", "desc.toml:1"},
        {"name without .ab", "[[bundle]]\nname = \"ui\"\nfiles = [\"ui\"]\n",
         "ending with \".ab\""},
        {"climbing path", "[[bundle]]\nname = \"ui.ab\"\nfiles = [\"../x\"]\n", "relative path"},
        {"missing file", "[[bundle]]\nname = \"ui.ab\"\nfiles = [\"nope.png\"]\n",
         "\"nope.png\" is no file or folder"},
        {"duplicate bundle", good + good, "used by an earlier bundle"},
        {"unknown key", good + "packed = true\n", "unknown key \"packed\""},
        {"no bundles", "issue = 1\n", "names no [[bundle]]"},
        {"bad stamp", "stamp = \"2024\"\n" + good, "17 digits"},
        {"package without config", good + "[[package]]\nname = \"p.zip\"\nconfig = true\n",
         "no [config] section"},
    };
    for (const auto& c : descCases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_EQ(Hostpack({"build", "--assets", assets, "--desc", desc(c.text), "--out",
                            dir_.str() + "out"},
                           nullptr, &err),
                  1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }

    // A folder that hostpack did not make is never written into.
    dir_.Write("mine/notes.txt", "keep");
    // The description is valid here, so the refusal can only come from the folder, and the note in
    // it must still be there afterwards.
    std::string err;
    EXPECT_EQ(
        Hostpack({"build", "--assets", assets, "--desc", desc(good), "--out", dir_.str() + "mine"},
                 nullptr, &err),
        1);
    EXPECT_NE(err.find("not made by hostpack"), std::string::npos) << err;
    EXPECT_EQ(Read(dir_.path() / "mine/notes.txt"), "keep");
    // Its own output folder is rebuilt.
    ASSERT_EQ(
        Hostpack({"build", "--assets", assets, "--desc", desc(good), "--out", dir_.str() + "out"}),
        0);
    // The same command once more, now with a finished output in place, must succeed and not be
    // refused like the folder above.
    EXPECT_EQ(
        Hostpack({"build", "--assets", assets, "--desc", desc(good), "--out", dir_.str() + "out"}),
        0);
    std::string help;
    EXPECT_EQ(Hostpack({"--help"}, &help), 0);
    EXPECT_NE(help.find("hostpack build --assets DIR --desc FILE --out DIR"), std::string::npos);
}

}  // namespace
