#pragma once
// WebUtil: the scripts' web downloads and OpenBrowserUrl.
//
// A request operation (RequestText, RequestData, RequestFile, RequestSprite,
// RequestAssetBundle, RequestAudioClip) refuses with true, after the warning "Can't be empty",
// when IsNull(url, action); otherwise it starts the matching Download...IEnumerator routine
// with the method "GET" on the application manager's runner (GameMgr::StartRoutine) and
// returns false. The routine sends an engine::WebRequest, starts DownloadProgress beside it
// when a progress callback is given, waits for the transfer, and hands the outcome (Dispose)
// to `action` as a Result of its kind.
//
// Delivery: every started request calls `action` exactly once. A routine that ends before it
// delivered (its runner destroyed mid-transfer, or no runner at all) aborts the transfer and
// delivers "Request aborted" one frame later from the scheduler's persistent component
// (SchedulerMgr), or at once when that component is gone too.
//
// Outcome (Dispose): a network or HTTP error (engine::WebRequest counts every final status
// outside 200-299 as one) logs "url [ URL ]\n error [ TEXT ]" and gives the request's error text;
// a 2xx status (a file URL that was read answers 200) is success; any other status that
// reaches Dispose is an error naming the status. A body that does not decode as an image, a
// bundle or a clip gives a Result with only `error` set.
//
// Files: RequestFile streams into "<savePath>.download" beside savePath (its folder is created;
// when that fails the error names the path) and renames it over savePath only on success; a
// failed request leaves an earlier file at savePath as it was, and no partial file.
//
// Bundles open from the body as bundle files do: the 32-byte prefix, then the archive
// (engine::AssetBundle::LoadFromMemory(body, 32, url)); a checksum other than kNoChecksum is
// compared with the CRC-32 of the whole body first. Clips decode WAV, OGG and MP3 by their bytes,
// whatever audio type is given. Sprites decode PNG and JPEG and cover the whole texture with
// pivot (0, 0) and 1 pixel per unit.
//
// OpenBrowserUrl opens only absolute http and https URLs (parsed as WebViewUtil::getUriDomain
// parses them, with a host), handed to the platform's opener as one argument, never through a
// shell (engine::PlatformInfo::OpenURL). Anything else is refused with a warning.
//
// NOT thread safe: main thread only (the transfers themselves run on the engine's workers).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/routine/Routine.h"

namespace engine {
class AssetBundle;
class AudioClip;
class Sprite;
class WebRequest;
}  // namespace engine

namespace host {

class WebUtil {
public:
    // The checksum argument of a bundle request that means "no checksum check".
    static constexpr std::uint32_t kNoChecksum = 0xFFFFFFFF;

    // The audio types a clip request may name; the bytes decide the decoder either way.
    enum class AudioType { UNKNOWN = 0, MPEG = 13, OGGVORBIS = 14, WAV = 20, AUDIOQUEUE = 24 };

    enum class ResultKind { Text, Data, File, Sprite, AssetBundle, AudioClip };

    // What a request hands to its action; the script binding turns it into the result table
    // of its kind.
    struct Result {
        ResultKind kind = ResultKind::Text;
        std::optional<std::string> error;  // nullopt on success
        std::string body;                  // Text, Data and Sprite: the body as received
        std::shared_ptr<const engine::Sprite> sprite;
        std::shared_ptr<engine::AssetBundle> assetBundle;
        std::shared_ptr<const engine::AudioClip> audio;
    };
    using Action = std::function<void(const Result&)>;
    using Progress = std::function<void(float)>;

    // The callbacks of one request.
    struct RequestEvent {
        Action action;
        Progress downloadProgress;  // may be empty
    };

    // True when the URL was handed to the opener.
    static bool OpenBrowserUrl(const std::string& url);

    // True (refused) or false (started); see above.
    static bool RequestText(const std::string& url, Action action, Progress downloadProgress = {});
    static bool RequestData(const std::string& url, Action action, Progress downloadProgress = {});
    static bool RequestFile(const std::string& url, const std::string& savePath, Action action,
                            Progress downloadProgress = {});
    static bool RequestSprite(const std::string& url, Action action,
                              Progress downloadProgress = {});
    static bool RequestAssetBundle(const std::string& url, Action action,
                                   Progress downloadProgress = {});
    static bool RequestAudioClip(const std::string& url, Action action,
                                 Progress downloadProgress = {});

    // True, after the warning "Can't be empty", when `url` is empty or `action` is not set.
    static bool IsNull(const std::string& url, const Action& action);

    // The routines behind the request operations (not started; see engine/routine/Routine.h).
    static engine::Routine DownloadTextIEnumerator(std::string url, std::string method,
                                                   RequestEvent action);
    static engine::Routine DownloadDataIEnumerator(std::string url, std::string method,
                                                   RequestEvent action);
    static engine::Routine DownloadFileIEnumerator(std::string url, std::string savePath,
                                                   std::string method, RequestEvent action);
    static engine::Routine DownloadSpriteIEnumerator(std::string url, std::string method,
                                                     RequestEvent action);
    static engine::Routine DownloadAssetBundleIEnumerator(std::string url, std::string method,
                                                          RequestEvent action,
                                                          std::uint32_t crc = kNoChecksum);
    static engine::Routine DownloadAudioClipIEnumerator(std::string url, AudioType audioType,
                                                        RequestEvent action);

    // Once per frame, from the frame after its start, reports the request's progress (never
    // decreasing, within 0..1); after the report that follows completion it aborts the
    // transfer (a finished request is left as it is) and ends.
    static engine::Routine DownloadProgress(std::shared_ptr<engine::WebRequest> request,
                                            Progress action);

    // Hands the outcome of a finished request to `callBack`: nullopt on success, else the
    // error text (see above).
    static void Dispose(const engine::WebRequest& request,
                        const std::function<void(const std::optional<std::string>&)>& callBack);

    // Seconds a request may take as a whole; 0 (the default) waits as long as the transfer
    // goes on.
    static void SetTimeout(int seconds);
    static int Timeout();
};

}  // namespace host
