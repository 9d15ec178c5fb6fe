#pragma once
// DynamicCfgCall: the scripts' window onto the dynamic configuration, the entrance record and
// the last version answer.
//
// The values belong to the upgrade manager, which sits above this folder; it hands them over
// with SetSource (each member may be left empty). Without the record or the entrance record
// the queries answer their empty values (0, "", false, a gateway with port 0) and the changes
// do nothing. The entrance, the platform code and the log viewer default to the application
// manager's (GameMgr) when their members are empty.
//
// NOT thread safe: main thread only.

#include <functional>
#include <string>

#include "host/config/DynamicCfg.h"
#include "host/config/EntranceConfig.h"
#include "host/config/GatewayServer.h"

namespace host {

class DynamicCfgCall {
public:
    struct Source {
        std::function<DynamicCfg*()> dynamicCfg;          // the record in use; null when none
        std::function<void()> writeDynamicCfg;            // stores it (when its text changed)
        std::function<EntranceConfig*()> entranceConfig;  // the entrance record; null when none
        std::function<bool()> isTester;                   // tester flag of the last version answer
        std::function<std::string()> noticeMsg;           // notice of the last version answer
        std::function<std::string()> entrance;            // the run mode's Entrance
        std::function<int()> platform;                    // the application manager's platform code
        std::function<bool()> showScreenLog;              // false when there is no log viewer
    };
    static void SetSource(Source source);

    // What GetDynamicCfg gives the scripts (one table with these keys).
    struct DynamicCfgInfo {
        int ClientVer = 0;
        int ResVer = 0;
        int DbVer = 0;
        int CfgVer = 0;
        int Platform = 0;
        std::string Channel;
        std::string DeviceId;
    };

    static std::string GetEntrance();
    // Forgets the gateway in memory only; the file keeps it until the next write.
    static void ClearGateway();
    static GatewayServer GetGateway();
    // ClientVer from the entrance record, the versions from the dynamic configuration, the
    // platform code, and the platform bridge's channel and device id.
    static DynamicCfgInfo GetDynamicCfg();
    // ResVer - 1, then written.
    static void FallbackResVer();
    // ResVer = 0, then written.
    static void ResetResVer();
    // The entrance record's ClientVer - 1 (in memory; rebuilt at the next upgrade start).
    static void RepairGame();
    static bool IsTester();
    static std::string GetNoticeMsg();
    // Shows the on-screen log viewer; without one writes the warning "未找到屏幕日志" to the
    // engine's log.
    static void ShowScreenLog();
};

}  // namespace host
