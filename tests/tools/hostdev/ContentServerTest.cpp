/*
 * Checks two parts of the content server without opening a socket: how a request target becomes a
 * path below the root, and which fault of a JSON plan applies to which request. The first test is
 * a table of independent cases. The second draws from one plan whose counters move with every
 * call, so the order of its lines matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ContentFaults.h"
#include "ContentServer.h"
#include "support/TempDir.h"

namespace {

using hostdev::ContentFaults;
using hostdev::ContentServer;
namespace fs = std::filesystem;

TEST(ContentServer, ResolveStaysInsideTheRoot) {
    testing_support::TempDir dir;
    dir.Write("root/v1/a.bin", "a");
    dir.Write("outside.txt", "secret");
    // The link leads from inside the root to its parent, so /up/outside.txt names a real file and
    // holds no "..": only following the link shows that it lies outside.
    fs::create_directory_symlink(dir.path(), dir / "root/up");
    // The temporary folder's own path may contain links; the comparison with `root` below needs
    // the resolved form.
    const fs::path root = fs::weakly_canonical(dir / "root");
    // Each case gives the target as sent and after one round of decoding, so %252e becomes %2e and
    // is still refused. The case with a NUL passes its length, 9 + 1 + 4 = 14, because a plain
    // literal would end after "/v1/a.bin".
    const struct {
        std::string target;
        std::string decoded;
        bool allowed;
    } cases[] = {
        {"/v1/a.bin", "/v1/a.bin", true},
        {"/v1/missing.bin", "/v1/missing.bin", true},  // allowed; answered 404
        {"/v1/a%20b.bin", "/v1/a b.bin", true},
        {"/../outside.txt", "/../outside.txt", false},
        {"/v1/../../outside.txt", "/v1/../../outside.txt", false},
        {"/./v1/a.bin", "/./v1/a.bin", false},
        {"//etc/passwd", "//etc/passwd", false},
        {"/v1/%2e%2e/x", "/v1/../x", false},
        {"/v1/%2E%2E%2Fx", "/v1/../x", false},
        {"/v1%5c..%5cx", "/v1\\..\\x", false},
        {"/v1/a.bin%00.txt", std::string("/v1/a.bin\0.txt", 14), false},
        {"/v1/%252e%252e/x", "/v1/%2e%2e/x", false},
        {"/up/outside.txt", "/up/outside.txt", false},  // a link out of the root
        {"/", "/", false},
        {"relative", "relative", false},
    };
    for (const auto& c : cases) {
        const auto resolved = ContentServer::Resolve(root, c.target, c.decoded);
        EXPECT_EQ(resolved.has_value(), c.allowed) << c.target;
        if (resolved) {
            // Holds because each allowed target is two levels deep: taking off the file name and
            // "v1" leaves the root. A deeper allowed case would need another check.
            EXPECT_EQ(resolved->parent_path().parent_path(), root) << c.target;
        }
    }
}

TEST(ContentServer, FaultsApplyPerPathOrPerRequestInTurn) {
    std::string error;
    auto faults = ContentFaults::Parse(R"({
        "paths": {"/always": {"status": 404}, "/turns": [{"cutAfterBytes": 5}, {"delayMs": 10}]},
        "requests": [{"wrongBytes": true}, {}, {"rateBytesPerSec": 100}]
    })",
                                       error);
    ASSERT_TRUE(faults) << error;
    // A path's own faults win over "requests", yet the call still counts there: /turns is request
    // 2 and passes over the empty second entry, so the next /x gets the third. A single object
    // such as that of /always repeats for good, while a list is used up.
    EXPECT_EQ(faults->Next("/x").Describe(), "wrongBytes");           // request 1
    EXPECT_EQ(faults->Next("/turns").Describe(), "cutAfterBytes=5");  // request 2: its path
    EXPECT_EQ(faults->Next("/x").Describe(), "rateBytesPerSec=100");  // request 3
    EXPECT_EQ(faults->Next("/turns").Describe(), "delayMs=10");
    EXPECT_EQ(faults->Next("/turns").Describe(), "none");  // after its list: served normally
    EXPECT_EQ(faults->Next("/x").Describe(), "none");      // after "requests"
    EXPECT_EQ(faults->Next("/always").Describe(), "status=404");
    EXPECT_EQ(faults->Next("/always").Describe(), "status=404");

    for (const char* bad :
         {"[]", "{\"paths\": []}", "{\"paths\": {\"x\": {}}}",
          "{\"requests\": [{\"status\": 200}]}", "{\"requests\": [{\"delayMs\": -1}]}",
          "{\"requests\": [{\"cut\": 1}]}", "{\"other\": 1}", "not json"}) {
        // Cleared so that a message left by the previous text cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(ContentFaults::Parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
