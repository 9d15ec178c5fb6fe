#pragma once
// The outcome that ResourceDownloadMgr reports to the `complete` callback of a verification.

namespace host {

enum class VerifyAssetsBundleReturnType {
    NONE = 0,      // nothing verified: the run mode loads loose files and has no manifests
    DOWNLOAD = 1,  // at least one bundle was downloaded and verified
    FINISH = 2,    // every requested bundle was already up to date
};

}  // namespace host
