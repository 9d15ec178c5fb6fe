/*
 * Maps each teardown step to the label that GameMgr::Dispose logs when the step fails. The running
 * order comes from the enumerator values, not from the order of the cases.
 */
#include "host/core/Teardown.h"

namespace host {

const char* TeardownStepName(TeardownStep step) {
    switch (step) {
        case TeardownStep::ObjectPool:
            return "ObjectPool";
        case TeardownStep::DownloadMgr:
            return "DownloadMgr";
        case TeardownStep::SchedulerMgr:
            return "SchedulerMgr";
        case TeardownStep::MessageMgr:
            return "MessageMgr";
        // This label differs from its enumerator and names the class whose cache is cleared.
        case TeardownStep::FileCaches:
            return "FileUtils";
        case TeardownStep::ResourceDownloadMgr:
            return "ResourceDownloadMgr";
        case TeardownStep::ResourceMgr:
            return "ResourceMgr";
        case TeardownStep::NotifyCenter:
            return "NotifyCenter";
        case TeardownStep::InstructionBrideg:
            return "InstructionBrideg";
        case TeardownStep::LogSender:
            return "LogSender";
        case TeardownStep::CollectMgr:
            return "CollectMgr";
        // Count is no real step, so it shares the "?" result with values outside the enumeration.
        case TeardownStep::Count:
            break;
    }
    return "?";
}

}  // namespace host
