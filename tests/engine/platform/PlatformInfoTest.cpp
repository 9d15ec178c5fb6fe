/*
 * Checks the folders, URL opening, device identifier, reachability and screen settings that the
 * engine reports. All of these are static state shared by the whole process, so most tests set
 * what they need first and put URL mode, folders or overrides back at the end. Outside effects are
 * replaced by files in a temporary folder: a small script stands in for the URL opener, and
 * written files stand in for the machine id.
 */
#include "engine/platform/PlatformInfo.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "support/TempDir.h"

namespace engine {
namespace {

TEST(PlatformInfo, FoldersEndWithASlash) {
    // The missing slash is added, a present one isn't doubled, and an empty folder stays empty,
    // since "/" would mean the root.
    PlatformInfo::SetFolders("/game/Assets", "/game/Assets/StreamingAssets/", "");
    EXPECT_EQ(PlatformInfo::DataPath(), "/game/Assets/");
    EXPECT_EQ(PlatformInfo::PackagedPath(), "/game/Assets/StreamingAssets/");
    EXPECT_EQ(PlatformInfo::WritablePath(), "");
}

TEST(PlatformInfo, OpenUrlPassesTheUrlAsOneArgumentWithoutAShell) {
    testing_support::TempDir dir;
    // The opener writes its argument count and arguments, one per line.
    dir.Write("opener.sh",
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/out.tmp\"\n"
              "mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n");
    // The script has to be executable, because it is started directly as a program.
    std::filesystem::permissions(dir / "opener.sh", std::filesystem::perms::owner_all);
    PlatformInfo::SetOpenURLCommand((dir / "opener.sh").string());
    // Turns recording-only off, so the opener really runs and its output file can be checked.
    PlatformInfo::SetOpenURLRecordOnly(false);
    PlatformInfo::ClearOpenedURLs();

    // The URL holds a space, '&', ';', '|', backquotes and $(...). A shell would split it and run
    // the touch command, which would leave a file named "pwned".
    const std::string url =
        "https://example.com/a b?x=1&y=$(touch " + dir.str() + "pwned);z=`id` | cat";
    ASSERT_TRUE(PlatformInfo::OpenURL(url));
    // The script runs as a process of its own, so its output is polled for, up to 5000 times with
    // a pause of 1 ms. It writes out.tmp and renames it, so out.txt is complete as soon as it
    // exists.
    for (int i = 0; i < 5000 && !std::filesystem::exists(dir / "out.txt"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The leading 1 is the argument count: the whole URL, with its space, arrived as one argument.
    EXPECT_EQ(dir.Read("out.txt"), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_EQ(PlatformInfo::OpenedURLs(), std::vector<std::string>{url});

    // An opener that can't be started must give false and an error that names it.
    PlatformInfo::SetOpenURLCommand((dir / "no-such-opener").string());
    LogCapture log;
    EXPECT_FALSE(PlatformInfo::OpenURL("http://example.com/"));
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "no-such-opener"));
    PlatformInfo::SetOpenURLCommand("");
}

TEST(PlatformInfo, OpenUrlRecordsOnlyAndRefusesOtherSchemes) {
    PlatformInfo::SetOpenURLRecordOnly(true);
    PlatformInfo::ClearOpenedURLs();
    EXPECT_TRUE(PlatformInfo::OpenURL("https://store.example/app"));
    EXPECT_TRUE(PlatformInfo::OpenURL("mailto:help@example.com"));
    LogCapture log;
    // The list covers an empty text, schemes that aren't accepted, a text that looks like a
    // command option, a bare path, and an accepted scheme with a line break inside.
    for (const char* refused : {"", "file:///etc/passwd", "--help", "javascript:alert(1)",
                                "/usr/bin/xterm", "http://a\nb"}) {
        EXPECT_FALSE(PlatformInfo::OpenURL(refused)) << refused;
    }
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "refused"));
    // Refused URLs aren't recorded; only the two accepted ones appear, in call order.
    EXPECT_EQ(PlatformInfo::OpenedURLs(),
              (std::vector<std::string>{"https://store.example/app", "mailto:help@example.com"}));
    PlatformInfo::SetOpenURLRecordOnly(false);
}

TEST(PlatformInfo, DeviceIdentifierIsAStableHashOfTheMachineId) {
    testing_support::TempDir dir;
    dir.Write("machine-id", "0123456789abcdef0123456789abcdef\n");
    PlatformInfo::SetMachineIdFile((dir / "machine-id").string());
    const std::string id = PlatformInfo::DeviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The machine id is this 16-digit run twice, so finding the run once in the result would
    // already give the id away.
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos) << "the raw machine id shows";
    // Setting the same path again drops the cached value, so the next call has to compute the
    // identifier anew and arrive at the same text.
    PlatformInfo::SetMachineIdFile((dir / "machine-id").string());
    EXPECT_EQ(PlatformInfo::DeviceUniqueIdentifier(), id);

    dir.Write("other-id", "fedcba9876543210fedcba9876543210\n");
    PlatformInfo::SetMachineIdFile((dir / "other-id").string());
    EXPECT_NE(PlatformInfo::DeviceUniqueIdentifier(), id);

    // Without a machine id a generated identifier is kept in the writable folder.
    PlatformInfo::SetFolders("", "", dir.str());
    // The writable folder is set before this path, because the generated identifier is saved there
    // on first use.
    PlatformInfo::SetMachineIdFile((dir / "absent").string());
    const std::string generated = PlatformInfo::DeviceUniqueIdentifier();
    EXPECT_EQ(generated.size(), 40u);
    PlatformInfo::SetMachineIdFile((dir / "absent").string());  // forgets the cached value
    // With the cache gone and still no machine id, the same value can only come back from the
    // saved file.
    EXPECT_EQ(PlatformInfo::DeviceUniqueIdentifier(), generated);
    EXPECT_EQ(dir.Read("device-id.txt"), generated + "\n");
    PlatformInfo::SetMachineIdFile("");
    PlatformInfo::SetFolders("", "", "");
}

TEST(PlatformInfo, ReachabilityHasATestOverride) {
    const auto real = PlatformInfo::InternetReachability();
    // The real answer is never the carrier value, so the second override below can't pass by
    // accident.
    EXPECT_NE(real, NetworkReachability::ViaCarrierDataNetwork);
    PlatformInfo::SetReachabilityOverride(NetworkReachability::NotReachable);
    EXPECT_EQ(PlatformInfo::InternetReachability(), NetworkReachability::NotReachable);
    PlatformInfo::SetReachabilityOverride(NetworkReachability::ViaCarrierDataNetwork);
    EXPECT_EQ(PlatformInfo::InternetReachability(), NetworkReachability::ViaCarrierDataNetwork);
    // nullopt removes the override, and the real state is reported again.
    PlatformInfo::SetReachabilityOverride(std::nullopt);
    EXPECT_EQ(PlatformInfo::InternetReachability(), real);
}

TEST(Screen, KeepsSizeOrientationSleepAndQuality) {
    Screen::SetResolution(1080, 1920);
    // A zero width rejects the whole call: the height stays 1920 and doesn't become 100.
    Screen::SetResolution(0, 100);  // ignored
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
    Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
    EXPECT_EQ(Screen::sleepTimeout(), -1);
    // Levels outside the range are clamped and not refused: 99 becomes the last level and -4
    // becomes 0.
    QualitySettings::SetQualityLevel(99);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), QualitySettings::LevelCount() - 1);
    QualitySettings::SetQualityLevel(-4);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
}

}  // namespace
}  // namespace engine
