#pragma once
// AppMgr: housekeeping of the stored state (network level, wiping configuration, preferences and
// the writable per-app data folder, forgetting downloads that a new package already contains).
//
// Failures are reported by the results and the error callback; nothing throws.
// NOT thread safe: main thread only.

#include <functional>

#include "engine/routine/Routine.h"

namespace host {

class AppMgr {
public:
    // 0 no network, 1 local network (Wi-Fi), 2 carrier data network.
    static int AppNetLevel();
    // Deletes "constantCfgData.dat" and "dynamicCfgData.dat" of the writable folder; false (the
    // cause logged as an error) when one could not be deleted.
    static bool DelCfgFile();
    // Deletes every preference and empties the writable folder, removing the folder itself when
    // something is left in it. On a failure deletes the preferences again, removes the folder
    // and returns false.
    static bool DelAllFile();
    // Frame routine: removes from "downloadRes.dat" (and deletes the files of) the downloaded
    // bundles whose names the packaged "constRes.dat" lists, logging each; rewrites the record
    // only when something was removed. Calls `error` and ends when "constRes.dat" cannot be
    // read or is not a list of records.
    static engine::Routine DelDownloadInPacket(std::function<void()> error);
};

}  // namespace host
