#pragma once
// UpgradeNetHandle: builds and sends the upgrade manager's two requests to the entrance API.
//
//   version: {"clientVer","resVer","dbVer","cfgVer","platform","channel","deviceId","imei",
//             "mac","androidId","productTag","sha1","build"}   (members in this order)
//   gateway: {"tag","deviceId","sha1"}
//
// Values come from the records passed in, the application manager (platform code, build
// stamp, run-mode device id), the platform bridge and the variant selector. "sha1" of the
// version request has every ":" removed; the gateway request sends it unchanged. "build" is
// "0" for an empty build stamp, else its 8 characters from position 4 (what is there of them).
//
// The Send... calls post through WebHttpSender::SendNet to its current SERVER_URL; the callback
// runs once on the main thread with the verified answer, or with the empty answer (Ret 0) of a
// failed post or a time-out.
//
// NOT thread safe: main thread only.

#include "engine/routine/Routine.h"
#include "host/config/DynamicCfg.h"
#include "host/config/EntranceConfig.h"
#include "host/http/WebHttpRequestData.h"
#include "host/http/WebHttpSender.h"

namespace host {

class UpgradeNetHandle {
public:
    static WebHttpRequestData VersionRequest(const EntranceConfig& entrance,
                                             const DynamicCfg& dynamicCfg);
    static WebHttpRequestData GatewayRequest(const DynamicCfg& dynamicCfg);
    // The build text of the version request for a build stamp.
    static std::string BuildText(const std::string& buildTicks);

    engine::RoutineHandle RequestVersion(const EntranceConfig& entrance,
                                         const DynamicCfg& dynamicCfg,
                                         WebHttpSender::ResponseCallback callback);
    engine::RoutineHandle RequestGateway(const DynamicCfg& dynamicCfg,
                                         WebHttpSender::ResponseCallback callback);
};

}  // namespace host
