// UpgradeMgr::TestConnect: the gateway's connection test, a TCP connect bounded in time
// (TcpConnect). The probe socket is closed at once; nothing here touches shared state.

#include <unistd.h>

#include <string>

#include "host/logging/_l.h"
#include "host/upgrade/UpgradeMgr.h"
#include "host/util/TcpConnect.h"

namespace host {

int UpgradeMgr::TestConnect(const std::string& ip, int port, int timeoutMillis) {
    const TcpConnectResult attempt = TcpConnect::Connect(ip, port, timeoutMillis);
    if (attempt.ok()) {
        ::close(attempt.fd);
        return 1;
    }
    // Not completed in time is a plain "no"; anything else says why.
    if (!attempt.timedOut) _l::e("NetTest: {0}", attempt.error);
    return 0;
}

}  // namespace host
