/*
 * Drives the two download managers against a local content server and checks the order of events
 * they report. A test queues files, starts the download with a recording callback and steps frames
 * until an end event arrives; it then looks at the recorded events, the folders, the server's
 * request log and the captured log. Both managers are reached through Instance() and outlive a
 * single download, so they are disposed after each test. The server must be started before files
 * are queued, because its port is part of their address.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DownloadFixture.h"
#include "engine/scene/GameObject.h"
#include "host/resources/DownloadInstallerMgr.h"
#include "host/resources/DownloadMgr.h"

namespace {

using download_test::DownloadFixture;
using host::DownloadEventType;
using host::DownloadInstallerMgr;
using host::DownloadMgr;
using host::ResCfgData;
namespace fs = std::filesystem;

// One callback call, kept by value so that a test can look at it after the download has moved on.
struct Event {
    std::string name;  // "" for a null record
    int index;
    DownloadEventType type;
    // The meaning depends on the type: a fraction up to 1 for DOWNLOAD, the HTTP status for a
    // failed transfer, the file's index for UNZIP_ERROR.
    float progress;
};

// The events without the DOWNLOAD progress steps after the first, which depend on timing.
std::vector<std::string> Steps(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // The first step has progress 0 and stays, so a list still shows where each transfer
        // began.
        if (e.type == DownloadEventType::DOWNLOAD && e.progress > 0) continue;
        // The cast drops the fraction, so a finished download reads "one.bin:DOWNLOAD_FINISHED:1",
        // and the closing event, which has no record, reads ":FINISHED:0".
        out.push_back(e.name + ":" + host::DownloadEventTypeName(e.type) + ":" +
                      std::to_string(static_cast<int>(e.progress)));
    }
    return out;
}

// Adds the recorder and the queueing helper to the shared fixture. A test that runs several
// downloads clears events and ended itself between rounds.
class DownloadMgrTest : public DownloadFixture {
protected:
    void TearDown() override {
        // The managers go first: disposing joins a worker that may still run, and the base class
        // then takes away the app, the routines and the server that a download depends on.
        DownloadMgr::Dispose();
        DownloadInstallerMgr::Dispose();
        DownloadFixture::TearDown();
    }
    // The callback holds this, so it may only be called while the test object lives; the disposal
    // in TearDown sees to that. The four types that set ended are the ones after which a queue
    // reports nothing more.
    host::DelegateDownload Recorder() {
        return [this](const ResCfgData* cfg, int index, DownloadEventType type, float progress) {
            events.push_back({cfg ? cfg->name : "", index, type, progress});
            if (type == DownloadEventType::FINISHED || type == DownloadEventType::DOWNLOAD_ERROR ||
                type == DownloadEventType::CRC_ERROR || type == DownloadEventType::UNZIP_ERROR)
                ended = true;
        };
    }
    // Puts a file into the served folder "v1/" and queues it (with a wrong CRC when asked).
    void Serve(DownloadMgr* mgr, const std::string& name, const std::string& contents,
               bool wrongCrc = false) {
        // The path on disk and the address below must agree: the server's root is "server", so
        // "server/v1/one.bin" is fetched as base + "v1/" + "one.bin".
        dir.Write("server/v1/" + name, contents);
        // Flipping the lowest bit gives a value that is certain to differ from the real CRC, while
        // the size stays right, so only the CRC check can fail.
        mgr->addResFile(base + "v1/", name, static_cast<int>(contents.size()),
                        Crc(contents) ^ (wrongCrc ? 1 : 0), 0);
    }

    std::string base;
    std::vector<Event> events;
    bool ended = false;
};

// With nothing queued, download() returns false and has already called the callback before it
// returns; no frame is stepped here.
TEST_F(DownloadMgrTest, EmptyQueueSendsFinishedAtOnce) {
    DownloadMgr* mgr = DownloadMgr::Instance();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->gameObject()->name(), "DownloadMgr");
    mgr->ready();
    EXPECT_FALSE(mgr->download(Recorder()));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, DownloadEventType::FINISHED);
    EXPECT_EQ(events[0].name, "");
    EXPECT_EQ(events[0].index, 0);
}

// Package time-outs are 100 per whole MiB, or 10 below one MiB: 5,000,000 bytes hold 4 whole MiB
// and give 400. Installer time-outs are 2 per MiB plus 5, but at least 30: 20 MiB gives 40 + 5 =
// 45, while 10 MiB would give 25 and is raised to 30.
TEST_F(DownloadMgrTest, TimeoutRules) {
    const struct {
        std::int64_t size;
        int package, installer;
    } cases[] = {
        {0, 10, 30},
        {900 * 1000, 10, 30},
        {1048576, 100, 30},
        {2621440, 200, 30},          // 2.5 MiB
        {5 * 1000 * 1000, 400, 30},  // 5 MB: 4 whole MiB
        {10485760, 1000, 30},        // 10 MiB
        {13107199, 1200, 30},
        {13107200, 1200, 30},        // 12.5 MiB: 25 + 5
        {20971520, 2000, 45},        // 20 MiB: 40 + 5
        {3221225472, 307200, 6149},  // 3 GiB: beyond 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadMgr::RequestTimeout(c.size), c.package) << c.size;
        EXPECT_EQ(DownloadInstallerMgr::RequestTimeout(c.size), c.installer) << c.size;
    }
    // The workers keep a size above 2 GiB as it is, so the time-out is chosen from it.
    DownloadMgr* mgr = DownloadMgr::Instance();
    mgr->ready();
    mgr->addResFile("http://127.0.0.1/", "big.zip", 3221225472, 1, 0);
    // Held in a signed 32-bit integer, this size would wrap to -1073741824.
    EXPECT_EQ(mgr->resFiles().at(0).size, 3221225472);
    DownloadInstallerMgr* installer = DownloadInstallerMgr::Instance();
    // This only stores the record; the transfer needs a separate start(), so nothing is fetched
    // and an empty callback is enough.
    installer->downloadRes("http://127.0.0.1/", "big.apk", 3221225472, 1, {});
    EXPECT_EQ(installer->resData().size, 3221225472);
}

// The names cover a parent step, an absolute path, a parent step hidden behind a folder, an empty
// name and backslash separators. The size and CRC match the served file, so the name is the only
// ground for refusal.
TEST_F(DownloadMgrTest, NamesThatLeaveTheWritableFolderAreRefusedBeforeAnythingIsTouched) {
    base = StartServer();
    dir.Write("x", "planted");
    // Where a backslash is an ordinary character, this is one file with an odd name inside the
    // folder. It shows that a refused name does not even lead to the deletion of a file that
    // already bears it.
    dir.Write("writable/a\\..\\x", "planted inside");
    for (const std::string name : {"../x", "/abs/x", "a/../../x", "", "a\\..\\x"}) {
        SCOPED_TRACE(name);
        events.clear();
        ended = false;
        dir.Write("server/v1/x", "served");
        DownloadMgr* mgr = DownloadMgr::Instance();
        mgr->ready();
        mgr->addResFile(base + "v1/", name, 6, Crc("served"), 0);
        // The refusal comes as an event and not as the return value: download() still returns true
        // and the error follows through the callback.
        ASSERT_TRUE(mgr->download(Recorder()));
        ASSERT_TRUE(RunUntil([&] { return ended; }));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().type, DownloadEventType::DOWNLOAD_ERROR);
        EXPECT_EQ(events.back().progress, 0);
        EXPECT_TRUE(capture.Contains("DownloadMgr refuses the file name [" + name + "]"));
    }
    EXPECT_EQ(dir.Read("x"), "planted");
    EXPECT_EQ(dir.Read("writable/a\\..\\x"), "planted inside");
    // The refusal comes before the transfer, so the server has seen no request for the file.
    EXPECT_EQ(Requests("/v1/x"), 0);
}

// The entry names hold no parent step, so checking their text is not enough: "link/kept.txt" looks
// harmless but resolves to "outside/kept.txt" through the link.
TEST_F(DownloadMgrTest, ALinkInTheWritableFolderLetsNoEntryOut) {
    base = StartServer();
    fs::create_directories(dir / "outside");
    dir.Write("outside/kept.txt", "kept");
    fs::create_directory_symlink(dir / "outside", dir / "writable/link");
    // The three entries through the link stand before the good one, so the good file also proves
    // that a skipped entry does not end the unpacking.
    const std::string archive = Zip({{"link/new/deep.txt", "out"},
                                     {"link/kept.txt", "replaced"},
                                     {"link/made/", ""},
                                     {"fine/in.txt", "in"}});
    DownloadMgr* mgr = DownloadMgr::Instance();
    mgr->ready();
    Serve(mgr, "res.zip", archive);
    ASSERT_TRUE(mgr->download(Recorder()));
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // Skipped entries are logged but are no error; the package still counts as handled.
    EXPECT_EQ(events.back().type, DownloadEventType::FINISHED);
    EXPECT_EQ(dir.Read("writable/fine/in.txt"), "in");
    EXPECT_EQ(dir.Read("outside/kept.txt"), "kept");
    EXPECT_FALSE(Exists("outside/new"));  // no folder made outside either
    EXPECT_FALSE(Exists("outside/made"));
    EXPECT_TRUE(capture.Contains("ThreadUnzipFiles skips an entry outside the folder:link/new/"));
}

TEST_F(DownloadMgrTest, SecondPackageFailingItsCrcStopsTheQueue) {
    // 300,000 bytes at 600,000 per second take about half a second, long enough for several frames
    // to see the transfer under way.
    base = StartServer(R"({"paths":{"/v1/one.bin":{"rateBytesPerSec":600000}}})");
    DownloadMgr* mgr = DownloadMgr::Instance();
    mgr->ready();
    Serve(mgr, "one.bin", Bytes(300000, 1));
    Serve(mgr, "two.bin", Bytes(1000, 2), /*wrongCrc=*/true);
    Serve(mgr, "three.bin", Bytes(1000, 3));
    ASSERT_TRUE(mgr->download(Recorder()));
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    Frames(5);  // nothing follows the error

    // The files run strictly one after another: one.bin reaches SINGLE_HANDLED before two.bin
    // begins. There is no UNZIP step, and three.bin does not appear.
    const std::vector<std::string> expected = {
        "one.bin:DOWNLOAD:0",       "one.bin:DOWNLOAD_FINISHED:1", "one.bin:VERIFY_CRC:0",
        "one.bin:SINGLE_HANDLED:0", "two.bin:DOWNLOAD:0",          "two.bin:DOWNLOAD_FINISHED:1",
        "two.bin:VERIFY_CRC:0",     "two.bin:CRC_ERROR:0"};
    EXPECT_EQ(Steps(events), expected);
    // A package that is not a zip is handled without unpacking and deleted; the bad one too.
    EXPECT_FALSE(Exists("writable/one.bin"));
    EXPECT_FALSE(Exists("writable/two.bin"));
    EXPECT_FALSE(Exists("writable/three.bin"));
    EXPECT_EQ(Requests("/v1/three.bin"), 0);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "DownloadMgr client:["));
    // Progress comes in thousandths, rising (the slow first file shows some).
    float last = 0;
    EXPECT_GT(std::count_if(events.begin(), events.end(),
                            [](const Event& e) {
                                return e.type == DownloadEventType::DOWNLOAD && e.progress > 0;
                            }),
              1);
    for (const Event& e : events) {
        if (e.name != "one.bin" || e.type != DownloadEventType::DOWNLOAD || e.progress == 0)
            continue;
        // Strictly greater, so a step that brings no new thousandth must not be reported a second
        // time.
        EXPECT_GT(e.progress, last);
        // A value such as 0.123 must give 123 after scaling; the tolerance covers float rounding.
        EXPECT_NEAR(e.progress * 1000, std::round(e.progress * 1000), 1e-3);
        last = e.progress;
    }
}

TEST_F(DownloadMgrTest, ZipPackageUnpacksIntoTheWritableFolder) {
    base = StartServer();
    // Already there before the download, to show that unpacking overwrites an existing file.
    dir.Write("writable/sub/old.txt", "old");
    const std::string manifest = R"({"domain":"http://x/","data":[]})";
    // The last two entries would land outside the writable folder or at the root of the disk; they
    // are left out while the package still ends with FINISHED.
    const std::string archive = Zip({{"res_crc.txt", manifest},
                                     {"sub/", ""},
                                     {"sub/old.txt", "new"},
                                     {"deep/er/file.bin", Bytes(10000, 4)},
                                     {"../escape.txt", "out"},
                                     {"/abs.txt", "abs"}});
    DownloadMgr* mgr = DownloadMgr::Instance();
    mgr->ready();
    Serve(mgr, "res.zip", archive);
    ASSERT_TRUE(mgr->download(Recorder()));
    ASSERT_TRUE(RunUntil([&] { return ended; }));

    const std::vector<std::string> expected = {
        "res.zip:DOWNLOAD:0", "res.zip:DOWNLOAD_FINISHED:1", "res.zip:VERIFY_CRC:0",
        "res.zip:UNZIP:0",    "res.zip:SINGLE_HANDLED:0",    ":FINISHED:0"};
    EXPECT_EQ(Steps(events), expected);
    EXPECT_EQ(events.back().index, 1);  // downIndex equals the number of files
    EXPECT_EQ(dir.Read("writable/res_crc.txt"), manifest);
    EXPECT_EQ(dir.Read("writable/sub/old.txt"), "new");
    EXPECT_EQ(dir.Read("writable/deep/er/file.bin"), Bytes(10000, 4));
    EXPECT_FALSE(Exists("escape.txt"));
    EXPECT_FALSE(Exists("writable/abs.txt"));
    // The machine may have a file of that name already, so only one with this entry's contents
    // counts as a failure.
    EXPECT_FALSE(fs::exists("/abs.txt") && dir.Read("/abs.txt") == "abs");
    EXPECT_FALSE(Exists("writable/res.zip"));
    EXPECT_TRUE(capture.Contains("ThreadUnzipFiles:" + Writable() + "res_crc.txt"));
}

// Serve computes the CRC from these same bytes, so the check passes and the failure comes from
// unpacking alone.
TEST_F(DownloadMgrTest, DamagedZipReportsUnzipErrorAndKeepsTheArchive) {
    base = StartServer();
    DownloadMgr* mgr = DownloadMgr::Instance();
    mgr->ready();
    Serve(mgr, "bad.zip", "this is no zip archive");
    Serve(mgr, "next.bin", "x");
    ASSERT_TRUE(mgr->download(Recorder()));
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, DownloadEventType::UNZIP_ERROR);
    EXPECT_EQ(events.back().progress, 0);  // the file's index
    EXPECT_TRUE(mgr->unzipError());
    EXPECT_TRUE(Exists("writable/bad.zip"));
    // An unpacking error ends the queue, as a CRC error does, so the next file is not requested.
    EXPECT_EQ(Requests("/v1/next.bin"), 0);
}

TEST_F(DownloadMgrTest, TransferFailuresReportDownloadError) {
    const struct {
        const char* faults;
        float code;
    } cases[] = {
        {R"({"paths":{"/v1/f.bin":{"status":404}}})", 404},
        {R"({"paths":{"/v1/f.bin":{"status":500}}})", 500},
        {R"({"paths":{"/v1/f.bin":{"cutAfterBytes":1000}}})", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        events.clear();
        ended = false;
        // Faults are given to the server at its start, so each case needs its own server, and base
        // must be set again before files are queued under the new port.
        base = StartServer(c.faults);
        DownloadMgr* mgr = DownloadMgr::Instance();
        mgr->ready();
        Serve(mgr, "f.bin", Bytes(200000, 5));
        Serve(mgr, "g.bin", "g");
        ASSERT_TRUE(mgr->download(Recorder()));
        ASSERT_TRUE(RunUntil([&] { return ended; }));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().type, DownloadEventType::DOWNLOAD_ERROR);
        EXPECT_EQ(events.back().progress, c.code);
        // A partly received file must not stay behind, which matters most in the case that is cut
        // after 1000 bytes.
        EXPECT_FALSE(Exists("writable/f.bin"));
        EXPECT_EQ(Requests("/v1/g.bin"), 0);
        EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, ",1code:"));
    }
}

TEST_F(DownloadMgrTest, DisposeDuringUnzipJoinsTheWorker) {
    base = StartServer();
    std::vector<std::pair<std::string, std::string>> entries;
    // 40 files of 500,000 bytes make 20 MB, enough work for the worker to be still busy when the
    // manager is disposed.
    for (int i = 0; i < 40; ++i)
        entries.push_back({"big/" + std::to_string(i) + ".bin", Bytes(500000, 10 + i)});
    DownloadMgr* mgr = DownloadMgr::Instance();
    mgr->ready();
    Serve(mgr, "big.zip", Zip(entries));
    // Taken now because mgr must not be used after Dispose(); the id is compared with that of the
    // next instance.
    const std::uint64_t id = mgr->GetInstanceID();
    bool unzipping = false;
    auto record = Recorder();
    ASSERT_TRUE(mgr->download(
        [&](const ResCfgData* cfg, int index, DownloadEventType type, float progress) {
            record(cfg, index, type, progress);
            if (type == DownloadEventType::UNZIP) unzipping = true;
        }));
    // Also stops on an error, so that a failure before unpacking shows at once instead of after
    // the 20 second limit.
    ASSERT_TRUE(RunUntil([&] { return unzipping || ended; }));
    ASSERT_TRUE(unzipping);
    DownloadMgr::Dispose();  // stops the routine and joins the worker at once
    Frames(3);
    // The frames after disposal would deliver a late event; none may arrive, neither FINISHED nor
    // an error.
    EXPECT_FALSE(ended);
    EXPECT_NE(DownloadMgr::Instance()->GetInstanceID(), id);
}

TEST_F(DownloadMgrTest, InstallerDownloadKeepsAVerifiedPackage) {
    // A list of faults is used up one per request: broken.apk answers 500 once and is then served
    // normally, which the last two runs rely on.
    base = StartServer(R"({"paths":{"/v1/app.apk":[{"rateBytesPerSec":300000}],
                                    "/v1/broken.apk":[{"status":500}]}})");
    const std::string apk = Bytes(150000, 7);
    dir.Write("server/v1/app.apk", apk);
    dir.Write("server/v1/broken.apk", apk);
    DownloadInstallerMgr* mgr = DownloadInstallerMgr::Instance();
    // A manager that has not started anything counts as finished.
    EXPECT_TRUE(mgr->isDownLoadFinished());

    struct Run {
        std::vector<std::string> steps;
        std::int64_t lastBytes = 0;
        bool ended = false;
    };
    // Queues one package, starts it and steps frames until its end event. DOWNLOAD events are only
    // checked for a byte count that does not fall; they stay out of the steps because their number
    // depends on timing.
    auto run = [&](const std::string& name, std::int64_t crc) {
        Run out;
        mgr->downloadRes(
            base + "v1/", name, static_cast<int>(apk.size()), crc,
            [&](const ResCfgData& cfg, DownloadEventType type, float progress, std::int64_t bytes) {
                EXPECT_EQ(cfg.name, name);
                if (type == DownloadEventType::DOWNLOAD) {
                    EXPECT_GE(bytes, out.lastBytes);
                    out.lastBytes = bytes;
                    return;
                }
                out.steps.push_back(host::DownloadEventTypeName(type) + std::string(":") +
                                    std::to_string(static_cast<int>(progress)));
                if (type == DownloadEventType::FINISHED || type == DownloadEventType::CRC_ERROR ||
                    type == DownloadEventType::DOWNLOAD_ERROR)
                    out.ended = true;
            });
        EXPECT_TRUE(mgr->start());
        EXPECT_FALSE(mgr->isDownLoadFinished());
        EXPECT_TRUE(RunUntil([&] { return out.ended; }));
        EXPECT_TRUE(mgr->isDownLoadFinished());
        return out;
    };

    Run good = run("app.apk", Crc(apk));
    EXPECT_EQ(good.steps,
              (std::vector<std::string>{"DOWNLOAD_FINISHED:1", "VERIFY_CRC:0", "FINISHED:0"}));
    EXPECT_GT(good.lastBytes, 0);  // the slow transfer shows its progress in bytes
    EXPECT_LE(good.lastBytes, static_cast<std::int64_t>(apk.size()));
    // The package is stored as temp.apk whatever its served name is.
    EXPECT_EQ(dir.Read("writable/temp.apk"), apk);

    // Runs over the kept package of the run before, and after the CRC error no temp.apk is left at
    // all.
    Run wrong = run("app.apk", Crc(apk) + 1);
    EXPECT_EQ(wrong.steps,
              (std::vector<std::string>{"DOWNLOAD_FINISHED:1", "VERIFY_CRC:0", "CRC_ERROR:0"}));
    EXPECT_FALSE(Exists("writable/temp.apk"));

    // A failed download leaves the worker idle, so that it can be started again.
    Run failed = run("broken.apk", Crc(apk));
    EXPECT_EQ(failed.steps, (std::vector<std::string>{"DOWNLOAD_ERROR:500"}));
    Run again = run("broken.apk", Crc(apk));
    EXPECT_EQ(again.steps.back(), "FINISHED:0");
}

}  // namespace
