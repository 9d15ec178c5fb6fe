#pragma once
// The fixed order in which GameMgr::Dispose tears the host's managers down. Each subsystem fills
// its own step when it starts (GameMgr::SetTeardownStep), so the application core includes
// nothing above it; a step nobody filled is skipped.

namespace host {

enum class TeardownStep {
    ObjectPool = 0,       // ObjectPool.ReleaseAll
    DownloadMgr,          // DownloadMgr.Dispose
    SchedulerMgr,         // SchedulerMgr.Dispose
    MessageMgr,           // MessageMgr.Dispose (schema registry)
    FileCaches,           // FileUtils.clearFilePath (filled by GameMgr itself)
    ResourceDownloadMgr,  // ResourceDownloadMgr.Dispose
    ResourceMgr,          // ResourceMgr.Dispose (bundle loading)
    NotifyCenter,         // NotifyCenter.Dispose
    InstructionBrideg,    // InstructionBrideg.Dispose
    LogSender,            // LogSender.Dispose
    CollectMgr,           // CollectMgr.Dispose
    Count
};

// The step's name as it appears in log lines.
const char* TeardownStepName(TeardownStep step);

}  // namespace host
