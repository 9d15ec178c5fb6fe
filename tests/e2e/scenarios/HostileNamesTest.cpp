// gamehost against hostile answers of the real entrance and content servers: file names that
// would lead out of the writable folder, in the version answer, in the downloaded manifest and
// through a link already in the writable folder. In every case a file planted outside stays as
// it was, nothing is recorded for the bad name, the error is logged with it, and the host goes
// on answering its buttons and exits cleanly.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/scenarios/StartupRig.h"
#include "support/ZipBytes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kBadNames = {"../x", "/abs/x", "a/../../x", "", "a\\..\\x"};
constexpr const char* kPlanted = "planted outside the writable folder";

std::string Shown(const std::string& name) {
    return name.empty() ? "\"\"" : name;
}

// Rewrites the served upgrade package: `change` edits its entries (the check list inside is
// brought up to date), and the status-4 answer gets the new size and CRC.
nlohmann::json RebuildUpgrade(StartupRig& rig,
                              const std::function<void(testing_support::ZipEntries&)>& change) {
    nlohmann::json answer = rig.UpgradeAnswer();
    nlohmann::json& package = answer["resDatas"][0];
    const std::string file = "packages/" + package["name"].get<std::string>();
    testing_support::ZipEntries entries = testing_support::UnzipBytes(rig.Read("served/" + file));
    EXPECT_FALSE(entries.empty());
    change(entries);
    for (auto& [name, contents] : entries) {
        if (name != "db_crc.txt") continue;
        nlohmann::json list = nlohmann::json::parse(contents);
        for (const auto& [other, bytes] : entries)
            if (list.contains(other))
                list[other] = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                    static_cast<uInt>(bytes.size()));
        contents = list.dump();
    }
    const std::string zip = testing_support::ZipBytes(entries);
    package["size"] = zip.size();
    package["crc"] = rig.Serve(file, zip);
    return answer;
}

// What every hostile case must leave: the planted file, no record of the bad name.
void ExpectNothingOutside(const StartupRig& rig) {
    EXPECT_EQ(rig.Read("x"), kPlanted);
    EXPECT_FALSE(fs::exists(rig.writable() / "x"));
    EXPECT_FALSE(fs::exists(rig.writable() / "abs"));
}

TEST(HostileAnswers, VersionAnswerNamesThatLeaveTheFolderFailTheUpgradeBeforeAnyDownload) {
    for (const std::string& name : kBadNames) {
        SCOPED_TRACE(Shown(name));
        StartupRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.StartContent());
        rig.Write("x", kPlanted);
        rig.Serve("packages/x", "served");
        // A good package first: the whole answer is refused, so not even it is fetched.
        nlohmann::json upgrade = rig.UpgradeAnswer();
        upgrade["resDatas"].push_back({{"size", 6},
                                       {"urlPath", rig.ContentUrl()},
                                       {"path", "packages/"},
                                       {"name", name},
                                       {"crc", rig.Serve("packages/x", "served")},
                                       {"isCfg", 0}});
        rig.StartEntrance(
            {{"version",
              {{{"data", upgrade}}, {{"data", {{"status", 2}, {"notice", "停服维护中"}}}}}}});

        // The error dialog's button repeats the version check (the closed service then), whose
        // button quits.
        const std::string press = std::string("0 button ") + kPopSure + "\n";
        const HostRun run = rig.Run({}, press + press);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.SawInOrder({"the resDatas name [" + name + "] leaves the writable folder",
                                    "[dialog] 加载资源[" + name + "]异常，点击确定重试",
                                    "[dialog] 停服维护中", "application quit"}))
            << run.output;
        EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 2u);
        EXPECT_TRUE(rig.ContentRequests().empty())
            << ::testing::PrintToString(rig.ContentRequests());
        ExpectNothingOutside(rig);
        EXPECT_FALSE(fs::exists(rig.writable() / "res_crc.txt"));
        EXPECT_FALSE(fs::exists(rig.writable() / "downloadRes.dat"));
    }
}

TEST(HostileAnswers, ManifestFileNamesThatLeaveTheFolderRefuseTheWholeManifest) {
    // "../../x" reaches the planted file from "resdata/"; the others would stay in the folder
    // but outside "resdata/", and are refused all the same.
    std::vector<std::string> names = kBadNames;
    names.push_back("../../x");
    for (const std::string& name : names) {
        SCOPED_TRACE(Shown(name));
        StartupRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.StartContent());
        rig.Write("x", kPlanted);
        LoopbackPort gateway(true);
        // The bundle that version 2 changes gets the bad name: it is the one to download.
        const nlohmann::json upgrade = RebuildUpgrade(rig, [&](testing_support::ZipEntries& e) {
            for (auto& [entry, contents] : e) {
                if (entry != "res_crc.txt") continue;
                nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(contents);
                bool changed = false;
                for (auto& item : manifest["data"]) {
                    if (item["Name"] != "script/frame.ab") continue;
                    item["FileName"] = name;
                    changed = true;
                }
                EXPECT_TRUE(changed);
                contents = manifest.dump();
            }
        });
        rig.StartEntrance({{"version", {{{"data", upgrade}}, {{"data", rig.CurrentAnswer()}}}},
                           {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});

        const HostRun run = rig.Run({}, "", "[dialog] 配置资源异常，请重新登录");
        // Stopped by SIGTERM once the dialog shows: a clean exit.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.SawInOrder(
            {"RestartApp", "res_crc.txt 类型转换异常",
             "res_crc.txt: the file name [" + Shown(name) + "] leaves the resource folder",
             "[dialog] 配置资源异常，请重新登录"}))
            << run.output;
        EXPECT_EQ(CountContaining(rig.ContentRequests(), "/resdata/"), 0)
            << ::testing::PrintToString(rig.ContentRequests());
        ExpectNothingOutside(rig);
        EXPECT_EQ(rig.Read("writable/downloadRes.dat").find(name.empty() ? "\"\"" : name),
                  std::string::npos);
    }
}

TEST(HostileAnswers, ALinkInTheWritableFolderLetsNoPackageEntryOut) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    rig.Write("outside/kept.txt", kPlanted);
    fs::create_directories(rig.writable());
    fs::create_directory_symlink(rig.writable().parent_path() / "outside", rig.writable() / "link");
    LoopbackPort gateway(true);
    const nlohmann::json upgrade = RebuildUpgrade(rig, [](testing_support::ZipEntries& e) {
        e.emplace_back("link/made/new.txt", "out");
        e.emplace_back("link/kept.txt", "replaced");
        e.emplace_back("link/folder/", "");
    });
    rig.StartEntrance({{"version", {{{"data", upgrade}}, {{"data", rig.CurrentAnswer()}}}},
                       {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});

    // The rest of the package unpacks and the start-up goes on to the login scene.
    const HostRun run = rig.Run(kToLogin);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.SawInOrder({"ThreadUnzipFiles skips an entry outside the folder:link/made/",
                                "RestartApp", kLoginLoaded}))
        << run.output;
    EXPECT_TRUE(run.Saw("ThreadUnzipFiles skips an entry outside the folder:link/kept.txt"));
    EXPECT_EQ(rig.Read("outside/kept.txt"), kPlanted);
    EXPECT_FALSE(fs::exists(rig.writable().parent_path() / "outside/made"));
    EXPECT_FALSE(fs::exists(rig.writable().parent_path() / "outside/folder"));
    EXPECT_TRUE(fs::exists(rig.writable() / "res_crc.txt"));
}

}  // namespace
}  // namespace e2e
