/*
 * Sets up and clears process-wide state of the engine and the host, so tests that use it must not
 * overlap within one process. Enter and FreshGameMgr prepare the ground, and Leave undoes both,
 * whichever of them ran.
 */
#include "support/host/HostSandbox.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "host/config/GamesCfgUtil.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"
#include "host/util/FileUtils.h"

namespace testing_support {

void HostSandbox::Enter(const TempDir& dir, const Folders& folders) {
    engine::PlatformInfo::SetFolders(dir.str() + folders.data, dir.str() + folders.packaged,
                                     dir.str() + folders.writable);
    for (const std::string& folder : folders.create)
        std::filesystem::create_directories(dir / folder);
    host::FileUtils::Dispose();
    QuietLog(folders.print);
}

void HostSandbox::FreshGameMgr(std::function<std::string()> entrance) {
    host::SingleLogMgr::Dispose();
    host::ResourceMgr::Dispose();
    // The old instance goes first, so the new entrance source is in place for the next one
    // created.
    host::GameMgr::DropInstance();
    host::GameMgr::SetEntranceSource(std::move(entrance));
}

void HostSandbox::QuietLog(bool print) {
    // The console is off whatever `print` says; `print` governs the host's facade alone.
    engine::Log::SetConsole(false);
    host::_l::isPrint = print;
}

void HostSandbox::Leave() {
    // Routines and objects first: their callbacks may still reach the singletons below.
    engine::RoutineScheduler::Clear();
    engine::World::DestroyAll();
    engine::SceneManager::ResetState();
    engine::SceneManager::ClearSources();
    // Counts up to Count, so a step added before it is cleared too, as long as the values run from
    // 0 without gaps.
    for (int i = 0; i < static_cast<int>(host::TeardownStep::Count); ++i)
        host::GameMgr::SetTeardownStep(static_cast<host::TeardownStep>(i), {});
    host::SchedulerMgr::Dispose();
    host::ResourceMgr::Dispose();
    host::GamesCfgUtil::Dispose();
    host::GameMgr::DropInstance();
    host::GameMgr::SetEntranceSource({});
    host::FileUtils::Dispose();
    host::SingleLogMgr::Dispose();
    engine::Prefs::Close();
    engine::PlatformInfo::SetOpenURLRecordOnly(false);
    engine::PlatformInfo::SetReachabilityOverride(std::nullopt);
    // Undoes QuietLog at the very end, so the console stays quiet during the steps above.
    host::_l::isPrint = false;
    engine::Log::SetConsole(true);
}

void HostSandbox::SettleTimeZone() {
    // The initialiser of a local static runs once even when several threads arrive together. Call
    // this before other threads read the environment, which setenv changes.
    static const bool settled = [] {
        // A TZ that is already set is kept. The leading colon makes glibc take the rest as the
        // path of a zone file.
        if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
        tzset();
        return true;
    }();
    (void)settled;
}

}  // namespace testing_support
