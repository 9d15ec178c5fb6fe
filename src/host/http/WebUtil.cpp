/*
 * Fetches a URL on a frame routine and turns the answer into text, a saved file, or a decoded
 * sprite, bundle or clip for the caller's callback. The Request methods pack their arguments into
 * a Job that passes through Request, Start and Download; the methods that return a routine enter
 * at Start and leave running it to their caller. Download sets up, sends and waits, then Dispose
 * settles success or error and BuildResult decodes the body. A Delivery travels inside the routine
 * and owns the callback, so dropping the routine still produces an answer. The time-out is the
 * state that requests share.
 */
#include "host/http/WebUtil.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <utility>

#include "engine/asset/Asset.h"
#include "engine/asset/AssetDecoder.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/web/WebRequest.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/http/WebViewUtil.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"
#include "host/util/CrcUtil.h"

namespace host {
namespace {

using Kind = WebUtil::ResultKind;

// Download reads this once while setting up its request, so a change reaches only requests set up
// later.
std::atomic<int> g_timeoutSeconds{0};

WebUtil::Result ErrorResult(Kind kind, std::string error) {
    WebUtil::Result result;
    result.kind = kind;
    result.error = std::move(error);
    return result;
}

// Holds a request's action until it has been called, so that it is called exactly once:
// a Delivery dropped before it delivered (its routine destroyed with the runner, or never
// started) hands "Request aborted" to the scheduler's persistent component for the next frame.
// The Delivery that travels there is the last chance and delivers at once when dropped.
class Delivery {
public:
    Delivery(WebUtil::Action action, Kind kind, bool lastChance = false)
        : action_(std::move(action)), kind_(kind), lastChance_(lastChance) {}
    // A moved-from std::function need not be empty. The exchange makes it so, which keeps the
    // source's destructor from reporting an abort for an action that now lives here.
    Delivery(Delivery&& other) noexcept
        : action_(std::exchange(other.action_, {})),
          kind_(other.kind_),
          lastChance_(other.lastChance_) {}
    // Assigning over a Delivery would discard an action it still holds, so a Delivery can only be
    // moved into a new object.
    Delivery& operator=(Delivery&&) = delete;
    ~Delivery() {
        if (action_) Abandon();
    }

    Kind kind() const { return kind_; }
    void Deliver(const WebUtil::Result& result) {
        // The action leaves the member before it runs, so the destructor later finds nothing to
        // abandon.
        auto action = std::exchange(action_, {});
        CallSafely("WebUtil request", action, result);
    }

private:
    // The parameter is held by value in the routine's frame. If that frame is destroyed during the
    // wait, the destructor of this last-chance Delivery still reports the abort.
    static engine::Routine DeliverNextFrame(Delivery delivery) {
        co_await engine::NextFrame();
        delivery.Deliver(ErrorResult(delivery.kind(), "Request aborted"));
    }
    void Abandon() {
        // A last-chance Delivery skips the hand-over; otherwise each dropped routine would start
        // another one for the same action.
        if (!lastChance_) {
            SchedulerMgr* scheduler = SchedulerMgr::Instance();
            if (scheduler != nullptr &&
                scheduler->StartRoutine(DeliverNextFrame(Delivery(std::move(action_), kind_, true)))
                    .valid()) {
                return;
            }
            // The routine was refused and dropped: its Delivery has already delivered.
            if (!action_) return;
        }
        // Reached with the action still held here: by a last-chance Delivery, or when there is no
        // scheduler to carry it.
        Deliver(ErrorResult(kind_, "Request aborted"));
    }

    WebUtil::Action action_;
    Kind kind_;
    bool lastChance_;
};

// Owns copies of everything the routine needs, because the routine outlives the call that created
// it and the caller's strings may be gone by then.
struct Job {
    Job(Kind kind, std::string url, std::string method = {}, std::string savePath = {},
        std::uint32_t crc = WebUtil::kNoChecksum)
        : kind(kind),
          url(std::move(url)),
          method(std::move(method)),
          savePath(std::move(savePath)),
          crc(crc) {}
    Kind kind;
    std::string url;
    std::string method;
    std::string savePath;  // Kind::File
    // Compared only for Kind::AssetBundle; the other kinds leave it at kNoChecksum.
    std::uint32_t crc;
    // Not a constructor argument: Start moves it in from the RequestEvent.
    WebUtil::Progress progress;
};

// The URL's last path segment without its extension: the name of a downloaded asset.
std::string AssetName(const std::string& url) {
    // The query and fragment go first, because a slash in them would pass for the last separator:
    // "a/pic.png?v=1/2" becomes "a/pic.png", then "pic.png".
    std::string path = url.substr(0, url.find_first_of("?#"));
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // kept.
    path = path.substr(path.find_last_of('/') + 1);
    return engine::AssetNameForFile(path);
}

// Creates the folder of `savePath`; an error naming the path when that fails.
std::optional<std::string> PrepareSavePath(const std::string& savePath) {
    if (savePath.empty()) return "RequestFile: empty save path";
    // A bare file name has an empty parent; then there is no folder to create or to check.
    const std::filesystem::path parent = std::filesystem::path(savePath).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // A folder that already exists is no error for create_directories; is_directory also rejects a
    // parent path that is something other than a folder.
    if (ec || (!parent.empty() && !std::filesystem::is_directory(parent))) {
        return "RequestFile: cannot create the folder of " + savePath +
               (ec ? ": " + ec.message() : std::string());
    }
    return std::nullopt;
}

// The result of a finished request whose outcome was `error`.
WebUtil::Result BuildResult(const Job& job, engine::WebRequest& request,
                            std::optional<std::string> error) {
    // A failed transfer keeps its own error text, and no decoder sees its body.
    if (error) return ErrorResult(job.kind, std::move(*error));
    WebUtil::Result result;
    result.kind = job.kind;
    switch (job.kind) {
        case Kind::File:
            // The body went to the save path during the transfer, so the Result carries only its
            // kind.
            break;
        case Kind::Text:
        case Kind::Data:
            // Text and Data are filled alike; the kind alone tells the action which was asked for.
            result.body = request.TakeText();
            break;
        case Kind::Sprite: {
            auto texture = engine::DecodeTexture(AssetName(job.url), request.data());
            if (!texture) return ErrorResult(job.kind, "Cannot decode the image: " + texture.error);
            const auto& t = *texture.asset;
            // The sprite shares ownership of the texture. A 64 by 32 image gives the rectangle (0,
            // 0, 64, 32).
            result.sprite = std::make_shared<engine::Sprite>(
                t.name(), texture.asset,
                engine::Rect{0, 0, static_cast<float>(t.width), static_cast<float>(t.height)},
                engine::Vector2{0, 0}, 1.0f);
            // The body is taken last, once decoding no longer needs data().
            result.body = request.TakeText();
            break;
        }
        case Kind::AssetBundle: {
            // With kNoChecksum the CRC is not computed at all. Widening to 64 bits keeps large
            // values positive: 0xFFFFFFFE compares as 4294967294, not as -2.
            if (job.crc != WebUtil::kNoChecksum &&
                CrcUtil::Crc32(request.data()) != static_cast<std::int64_t>(job.crc)) {
                return ErrorResult(job.kind, "Bundle checksum mismatch: " + job.url);
            }
            result.assetBundle = engine::AssetBundle::LoadFromMemory(
                request.TakeText(), engine::AssetBundle::kPrefixSize, job.url);
            if (!result.assetBundle) {
                return ErrorResult(job.kind, "Cannot open the bundle: " + job.url);
            }
            break;
        }
        case Kind::AudioClip: {
            // Unlike a sprite, a clip leaves the Result's body empty.
            auto clip = engine::DecodeAudioClip(AssetName(job.url), request.data());
            if (!clip) return ErrorResult(job.kind, "Cannot decode the audio clip: " + clip.error);
            result.audio = std::move(clip.asset);
            break;
        }
    }
    return result;
}

// Both parameters live in the routine's frame. Destroying the routine while it waits destroys the
// Delivery too, which then reports the abort.
engine::Routine Download(Job job, Delivery delivery) {
    // The comparison is exact, so "get" is refused as well; the error is delivered without
    // creating a request.
    if (job.method != "GET") {
        delivery.Deliver(ErrorResult(job.kind, "Unsupported request method: " + job.method));
        co_return;
    }
    // Shared because DownloadProgress holds the same request and may still be running when this
    // routine ends.
    std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(job.url);
    if (job.kind == Kind::File) {
        // Checked before anything is sent, so no transfer is made for a file that has nowhere to
        // go.
        if (auto failure = PrepareSavePath(job.savePath)) {
            _l::e("url [ {0} ]\n error [ {1} ]", job.url, *failure);
            delivery.Deliver(ErrorResult(job.kind, *failure));
            co_return;
        }
        request->SetDownloadFile(job.savePath);
    }
    request->SetTimeout(WebUtil::Timeout());
    if (job.progress) {
        // The progress routine begins by waiting for the next frame, so the request has been sent
        // before its progress is first read.
        GameMgr::Instance().StartRoutine(WebUtil::DownloadProgress(request, job.progress));
    }
    request->SendWebRequest();
    // Capturing by reference works because request lives in this routine's frame, which stays in
    // place while the routine is suspended.
    co_await engine::WaitUntil([&request] { return request->isDone(); });
    std::optional<std::string> error;
    WebUtil::Dispose(*request, [&error](const std::optional<std::string>& e) { error = e; });
    delivery.Deliver(BuildResult(job, *request, std::move(error)));
}

// A plain function, not a coroutine: the Delivery exists as soon as this is called, so a routine
// that is dropped without ever running still answers its action.
engine::Routine Start(Job job, WebUtil::RequestEvent action) {
    Delivery delivery(std::move(action.action), job.kind);
    job.progress = std::move(action.downloadProgress);
    return Download(std::move(job), std::move(delivery));
}

bool Request(Job job, WebUtil::Action action, WebUtil::Progress downloadProgress) {
    // A refused request does not call the action, even when only the URL was empty; the returned
    // true is the caller's only answer.
    if (WebUtil::IsNull(job.url, action)) return true;
    job.method = "GET";
    // A runner that is missing drops the routine, whose delivery then reports the abort.
    GameMgr::Instance().StartRoutine(Start(
        std::move(job), WebUtil::RequestEvent{std::move(action), std::move(downloadProgress)}));
    return false;
}

}  // namespace

bool WebUtil::OpenBrowserUrl(const std::string& url) {
    const std::string domain = WebViewUtil::getUriDomain(url);
    const bool web = domain.starts_with("http://") || domain.starts_with("https://");
    if (!web || domain.ends_with("://")) {
        _l::w("OpenBrowserUrl refused, not an absolute http or https URL:" + url);
        return false;
    }
    return engine::PlatformInfo::OpenURL(url);
}

bool WebUtil::IsNull(const std::string& url, const Action& action) {
    if (url.empty() || !action) {
        _l::w("Can't be empty");
        return true;
    }
    return false;
}

bool WebUtil::RequestText(const std::string& url, Action action, Progress downloadProgress) {
    return Request(Job(Kind::Text, url), std::move(action), std::move(downloadProgress));
}

bool WebUtil::RequestData(const std::string& url, Action action, Progress downloadProgress) {
    return Request(Job(Kind::Data, url), std::move(action), std::move(downloadProgress));
}

// An empty savePath is not refused here: the call returns false and the action later receives the
// error from PrepareSavePath.
bool WebUtil::RequestFile(const std::string& url, const std::string& savePath, Action action,
                          Progress downloadProgress) {
    return Request(Job(Kind::File, url, {}, savePath), std::move(action),
                   std::move(downloadProgress));
}

bool WebUtil::RequestSprite(const std::string& url, Action action, Progress downloadProgress) {
    return Request(Job(Kind::Sprite, url), std::move(action), std::move(downloadProgress));
}

// Takes no checksum, so the body is not compared with one; DownloadAssetBundleIEnumerator is the
// way to pass a CRC.
bool WebUtil::RequestAssetBundle(const std::string& url, Action action, Progress downloadProgress) {
    return Request(Job(Kind::AssetBundle, url), std::move(action), std::move(downloadProgress));
}

bool WebUtil::RequestAudioClip(const std::string& url, Action action, Progress downloadProgress) {
    return Request(Job(Kind::AudioClip, url), std::move(action), std::move(downloadProgress));
}

// The routine forms do not go through IsNull. They take the method from their caller, and one
// other than "GET" is answered with an error once the routine runs.
engine::Routine WebUtil::DownloadTextIEnumerator(std::string url, std::string method,
                                                 RequestEvent action) {
    return Start(Job(Kind::Text, std::move(url), std::move(method)), std::move(action));
}

engine::Routine WebUtil::DownloadDataIEnumerator(std::string url, std::string method,
                                                 RequestEvent action) {
    return Start(Job(Kind::Data, std::move(url), std::move(method)), std::move(action));
}

engine::Routine WebUtil::DownloadFileIEnumerator(std::string url, std::string savePath,
                                                 std::string method, RequestEvent action) {
    return Start(Job(Kind::File, std::move(url), std::move(method), std::move(savePath)),
                 std::move(action));
}

engine::Routine WebUtil::DownloadSpriteIEnumerator(std::string url, std::string method,
                                                   RequestEvent action) {
    return Start(Job(Kind::Sprite, std::move(url), std::move(method)), std::move(action));
}

// The empty braces fill the save path, which a bundle does not use, to reach the checksum argument
// behind it.
engine::Routine WebUtil::DownloadAssetBundleIEnumerator(std::string url, std::string method,
                                                        RequestEvent action, std::uint32_t crc) {
    return Start(Job(Kind::AssetBundle, std::move(url), std::move(method), {}, crc),
                 std::move(action));
}

// The audio type is left unnamed because nothing reads it, and the method is fixed to "GET".
engine::Routine WebUtil::DownloadAudioClipIEnumerator(std::string url, AudioType,
                                                      RequestEvent action) {
    return Start(Job(Kind::AudioClip, std::move(url), "GET"), std::move(action));
}

engine::Routine WebUtil::DownloadProgress(std::shared_ptr<engine::WebRequest> request,
                                          Progress action) {
    float reported = 0.0f;
    for (;;) {
        co_await engine::NextFrame();
        // Done is read before the progress, so the report after completion is the final one.
        const bool done = request->isDone();
        // Readings of 0.4, 0.3 and 1.2 are reported as 0.4, 0.4 and 1: the clamp bounds each
        // reading and the maximum holds back a drop.
        reported = std::max(reported, std::clamp(request->downloadProgress(), 0.0f, 1.0f));
        CallSafely("WebUtil download progress", action, reported);
        // Leaving only after the report means that a transfer already finished at the first check
        // still gets one.
        if (done) break;
    }
    // A finished transfer ignores the abort; the result it holds is the request routine's.
    request->Abort();
}

void WebUtil::Dispose(const engine::WebRequest& request,
                      const std::function<void(const std::optional<std::string>&)>& callBack) {
    std::optional<std::string> error;
    if (request.isNetworkError() || request.isHttpError()) {
        // The optional now holds a value, so this counts as a failure even if the error text is
        // empty.
        error = request.error();
    } else if (const long status = request.responseCode(); status < 200 || status > 299) {
        // Neither a success nor an error by the request's own rule: reported rather than left
        // without an answer.
        error = "Unexpected HTTP status " + std::to_string(status);
    }
    // Logged before the callback runs, so the failure is on record whatever the callback does.
    if (error) _l::e("url [ {0} ]\n error [ {1} ]", request.url(), *error);
    CallSafely("WebUtil Dispose", callBack, error);
}

// Negative values become 0, so -5 means no limit, just as 0 does.
void WebUtil::SetTimeout(int seconds) {
    g_timeoutSeconds = std::max(seconds, 0);
}

int WebUtil::Timeout() {
    return g_timeoutSeconds;
}

}  // namespace host
