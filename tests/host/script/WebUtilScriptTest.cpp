// WebUtil's requests from Lua against a real loopback HTTP server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/asset/Asset.h"
#include "engine/asset/AssetDecoder.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/http/WebUtil.h"
#include "host/net/script/UpdateListener.h"
#include "host/script/ScriptFixture.h"
#include "support/LoopbackPort.h"

#if defined(__SANITIZE_THREAD__)
// The test server (Debian's cpp-httplib, built without ThreadSanitizer) answers several
// requests at once on its pool threads; what it shares between them inside the library is
// invisible to the sanitizer and reported as races of the library alone.
extern "C" const char* __tsan_default_suppressions() {
    // The sanitizer's runtime finds this function by its C name. The entry silences race reports
    // whose stacks pass through that library, while races elsewhere are still reported.
    return "race:libcpp-httplib.so\n";
}
#endif

namespace {

// Reads a sample in binary from the source folder, or from the working directory when the variable
// is unset. A missing file gives an empty string and no error here; the decoding test asserts on
// its samples for that reason.
std::string ReadSample(const std::string& relative) {
    const char* root = std::getenv("GAMEHOST_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Sets one green pixel in the far corner, so a decoded copy shows both its size and its
// orientation. The tests compare a delivered body with a second call's result, so the encoding has
// to give the same bytes each time.
std::string Png3x2() {
    auto texture = engine::Texture2D::Create(3, 2);
    texture->SetPixel(2, 1, engine::Color{0, 1, 0, 1});
    texture->Apply();
    const auto png = texture->EncodeToPNG();
    return std::string(png.begin(), png.end());
}

// Requests start in Lua and finish while the test steps frames, whereas the server answers on
// threads of its own. Whatever both sides touch is therefore atomic, and the waiting is done in
// real time.
class WebUtilScriptTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        // Lua must be running before the globals below are set. The runner is put in place before
        // any request, because a request without one is answered with "Request aborted".
        ScriptFixture::SetUp();
        Start();
        runner_ = engine::GameObject::Create("Runner");
        host::GameMgr::Instance().SceneRunner = runner_->AddComponent<host::UpdateListener>();
        // The routes are registered before the listening thread exists, so no request can meet a
        // half-filled table.
        Serve();
        // The system picks a free port, so test processes running at the same time do not collide.
        // The loop below waits until the server really listens, since a request or a stop before
        // that would race with its start.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Lua().SetGlobal("base", "http://127.0.0.1:" + std::to_string(port_));
        Lua().SetGlobal("dir", dir_.str());
    }
    void TearDown() override {
        // Set before the server is stopped, so that handlers in the middle of /slow, /sized or
        // /chunked give up early. Otherwise the join could wait for the four seconds of /slow.
        stopping_ = true;
        server_.stop();
        // The handlers use this object, so the thread has to end before the members go. Destroying
        // a std::thread that is still joinable would also terminate the process.
        thread_.join();
        // The time-out is shared by all requests, so it is put back even when a test stopped
        // between setting and clearing it.
        host::WebUtil::SetTimeout(0);
        host::SchedulerMgr::Dispose();
        ScriptFixture::TearDown();
    }

    void Serve() {
        // Builds a handler that owns a copy of its body, because the handlers are called long
        // after Serve has returned.
        auto text = [](std::string body) {
            return [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "application/octet-stream");
            };
        };
        // Counts answered requests. The logger runs on server threads, hence the atomic counter.
        server_.set_logger([this](const httplib::Request&, const httplib::Response&) { ++hits_; });
        server_.Get("/text", text("héllo 世界"));
        server_.Get("/empty", text(""));
        // The length is given because a string built from the bare literal would end at the first
        // zero byte, leaving just "a". The six bytes check that binary data passes into Lua and
        // into files uncut.
        server_.Get("/zeros", text(std::string("a\0b\0\0c", 6)));
        server_.Get("/png", text(Png3x2()));
        server_.Get("/html", text("<html><body>not an image</body></html>"));
        server_.Get("/wav", text(ReadSample("samples/audio/tone.wav")));
        server_.Get("/ogg", text(ReadSample("samples/audio/tone.ogg")));
        engine::BundleWriter writer;
        writer.Add("Assets/Res/Config/hello.txt", "bundled text");
        // The names are written in mixed case on purpose: the bundle test expects them back in
        // lower case.
        writer.Add("Assets/Res/Ui/icon.png", Png3x2());
        server_.Get("/bundle", text(writer.ToBytes().value()));
        // Arbitrary bytes that are not a bundle, delivered with status 200, so the failure has to
        // come from decoding and not from HTTP.
        server_.Get("/damaged", text(std::string(64, 'x')));
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // HTTP allows no body with 204 and 304, so these two are sent with the status alone.
            if (res.status != 204 && res.status != 304)
                res.set_content("status body", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the answer for up to 400 * 10 ms = 4 s, longer than the one-second time-out
            // used against it, and looks at the stop flag every 10 ms.
            for (int i = 0; i < 400 && !stopping_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        // Announces 100000 bytes and breaks off after 1000.
        server_.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call, at offset 0, writes 1000 bytes. The
                                         // next one comes with offset 1000 and returns false,
                                         // which drops the connection with 99000 announced bytes
                                         // still owed.
                                         if (offset >= 1000) return false;
                                         const std::string chunk(1000, 'c');
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        // 64 KiB of known size and 64 KiB chunked, each in 16 slow pieces.
        server_.Get("/sized", [this](const httplib::Request&, httplib::Response& res) {
            // The length is announced, so the library stops asking after 65536 bytes and the
            // offset can be ignored. Sixteen pieces at 15 ms take at least 240 ms, enough for
            // several frames to see a partial transfer.
            res.set_content_provider(16 * 4096, "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(15));
                                         const std::string chunk(4096, 's');
                                         return !stopping_ && sink.write(chunk.data(), 4096);
                                     });
        });
        server_.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // With no announced length the provider must end the stream itself: done() at
                    // 65536 bytes, or earlier when the fixture is stopping.
                    if (offset >= 16 * 4096 || stopping_) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(15));
                    const std::string chunk(4096, 'k');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
    }

    // Steps frames until `lua` is true or about ten seconds pass.
    bool StepUntil(const std::string& lua) {
        // The limit is measured on the real clock, because the server works in real time while
        // each step moves the virtual clock by 0.02 s. The short sleep leaves the server threads
        // time to run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            app_.Step(1, 0.02f);
            // The text is put behind "return", so it has to be an expression and not a statement.
            if (Eval("return " + lua).AsBool()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Lua that records every result table in `got[tag]` and counts the calls in `calls[tag]`.
    static constexpr const char* kRecorder = R"(
        got, calls = {}, {}
        function keep(tag)
          return function(t) got[tag] = t; calls[tag] = (calls[tag] or 0) + 1 end
        end
        function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end)";

    engine::GameObject* runner_ = nullptr;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Written by the test thread and polled by the slow handlers on server threads.
    std::atomic<bool> stopping_{false};
    std::atomic<int> hits_{0};
};

TEST_F(WebUtilScriptTest, EmptyUrlsAndMissingActionsAreRefusedWithoutARequest) {
    Eval(kRecorder);
    // The returned flag tells of a refusal: true means that nothing was started, as IsNull shows
    // with true for '' and false for 'x'.
    EXPECT_TRUE(Eval("return WebUtil.RequestText('', keep('a'))").AsBool());
    EXPECT_TRUE(Eval("return WebUtil.RequestText(base .. '/text', nil)").AsBool());
    EXPECT_TRUE(Eval("return WebUtil.RequestData(nil)").AsBool());
    EXPECT_TRUE(Eval("return WebUtil.RequestFile(base .. '/text', dir .. 'f.bin')").AsBool());
    EXPECT_TRUE(Eval("return WebUtil.IsNull('', keep('b'))").AsBool());
    EXPECT_FALSE(Eval("return WebUtil.IsNull('x', keep('b'))").AsBool());
    // Four refused requests and the one IsNull call on an empty string log a line each; the call
    // with 'x' logs none.
    EXPECT_EQ(Count("Can't be empty"), 5);
    // A request started by mistake would need some frames to reach the server or its action, so
    // the two zero checks come after these.
    app_.Step(5, 0.02f);
    EXPECT_EQ(hits_, 0);
    EXPECT_EQ(Eval("return count(calls)").AsInt(), 0);
}

// Started together, each request's action runs once with its own table.
TEST_F(WebUtilScriptTest, TextAndDataRequestsDeliverBodiesStatusesAndErrors) {
    const std::string file = dir_.str() + "page.txt";
    dir_.Write("page.txt", "from a file");
    Lua().SetGlobal("fileUrl", "file://" + file);
    // This address stands for a server that cannot be reached: the test expects an error text from
    // the connection, not an HTTP status.
    testing_support::LoopbackPort closed(false);
    Lua().SetGlobal("closed", "http://127.0.0.1:" + std::to_string(closed.port()) + "/x");
    Eval(kRecorder);
    Eval(R"(
        started = {
          WebUtil.RequestText(base .. '/text', keep('text')),
          WebUtil.RequestText(base .. '/status/404', keep('404')),
          WebUtil.RequestText(base .. '/status/204', keep('204')),
          WebUtil.RequestText(base .. '/status/304', keep('304')),
          WebUtil.RequestText(fileUrl, keep('file')),
          WebUtil.RequestText(closed, keep('closed')),
          WebUtil.RequestData(base .. '/empty', keep('empty')),
          WebUtil.RequestData(base .. '/zeros', keep('zeros')),
        })");
    // Only the slow one runs with a time-out (a request reads it when it starts).
    host::WebUtil::SetTimeout(1);
    Eval("started[#started + 1] = WebUtil.RequestText(base .. '/slow', keep('slow'))");
    host::WebUtil::SetTimeout(0);
    // Every flag must be false, that is, each of the nine requests was accepted. Failures such as
    // 404 or a refused connection arrive later, through the action.
    EXPECT_EQ(
        Eval("for _, s in ipairs(started) do if s then return false end end return true").AsBool(),
        true);
    // Eight requests from the table plus the slow one make nine distinct tags. The slow one ends
    // by its time-out after about a second, well inside the ten that StepUntil allows.
    ASSERT_TRUE(StepUntil("count(calls) == 9")) << Eval("return count(calls)").AsInt();
    // A few more frames give a repeated call the chance to show up as a count of 2.
    app_.Step(3, 0.02f);
    EXPECT_TRUE(Eval("for _, n in pairs(calls) do if n ~= 1 then return false end end return true")
                    .AsBool());

    EXPECT_EQ(Eval("return got.text.text").AsString(), "héllo 世界");
    EXPECT_TRUE(Eval("return got.text.error == nil").AsBool());
    // An HTTP failure is reported as the status line, and the table then carries no text.
    EXPECT_EQ(Eval("return got['404'].error").AsString(), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(Eval("return got['404'].text == nil").AsBool());
    EXPECT_EQ(Count("url [ " + Eval("return base").AsString() +
                    "/status/404 ]\n error [ HTTP/1.1 "
                    "404 Not Found ]"),
              1);
    // A 204 is a success with an empty text, while the equally bodiless 304 below counts as an
    // error.
    EXPECT_TRUE(Eval("return got['204'].error == nil and got['204'].text == ''").AsBool());
    EXPECT_NE(Eval("return got['304'].error").AsString().find("304"), std::string::npos);
    EXPECT_EQ(Eval("return got.file.text").AsString(), "from a file");
    EXPECT_FALSE(Eval("return got.closed.error").AsString().empty());
    EXPECT_EQ(Eval("return got.slow.error").AsString(), "Request timeout");
    // An empty body is delivered as an empty string and not as nil, so a script can tell it from a
    // failure.
    EXPECT_TRUE(Eval("return got.empty.data == '' and got.empty.error == nil").AsBool());
    // Compared with an explicit length again, so the zero bytes inside take part in the
    // comparison.
    EXPECT_EQ(Eval("return got.zeros.data").AsString(), std::string("a\0b\0\0c", 6));
}

TEST_F(WebUtilScriptTest, FileRequestsReplaceTheFileOnlyOnSuccess) {
    // Both targets hold "old" beforehand, so a failed download that had truncated or replaced them
    // would be noticed.
    dir_.Write("dl/kept.bin", "old");
    dir_.Write("dl/cut.bin", "old");
    // A plain file named like the folder makes it impossible to create blocker/x.bin, so this
    // request fails on the local side although the server answers it with 200.
    dir_.Write("blocker", "a file where a folder should be");
    Eval(kRecorder);
    // The folder dl/new does not exist yet, so the successful request also has to create it. The
    // other three fail by status, by a broken transfer and by the target path.
    Eval(R"(
        WebUtil.RequestFile(base .. '/zeros', dir .. 'dl/new/zeros.bin', keep('ok'))
        WebUtil.RequestFile(base .. '/status/500', dir .. 'dl/kept.bin', keep('500'))
        WebUtil.RequestFile(base .. '/cut', dir .. 'dl/cut.bin', keep('cut'))
        WebUtil.RequestFile(base .. '/text', dir .. 'blocker/x.bin', keep('folder')))");
    ASSERT_TRUE(StepUntil("count(calls) == 4"));
    // Success is an empty table: the content is in the file, and the script gets neither data nor
    // an error.
    EXPECT_TRUE(Eval("return got.ok.error == nil and count(got.ok) == 0").AsBool());
    EXPECT_EQ(dir_.Read("dl/new/zeros.bin"), std::string("a\0b\0\0c", 6));
    EXPECT_EQ(Eval("return got['500'].error").AsString(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(dir_.Read("dl/kept.bin"), "old");
    EXPECT_FALSE(Eval("return got.cut.error").AsString().empty());
    EXPECT_EQ(dir_.Read("dl/cut.bin"), "old");
    // Neither failure may leave a partial download beside its target.
    for (const char* partial : {"dl/kept.bin.download", "dl/cut.bin.download"})
        EXPECT_FALSE(std::filesystem::exists(dir_ / partial)) << partial;
    // The message has to name the target path, so the reader of a log can tell which file could
    // not be written.
    EXPECT_NE(Eval("return got.folder.error").AsString().find(dir_.str() + "blocker/x.bin"),
              std::string::npos);
}

TEST_F(WebUtilScriptTest, SpritesBundlesAndClipsDecodeOrGiveOnlyAnError) {
    // The samples are decoded here directly as well, which yields the expected clip values and
    // stops the test early when a sample could not be read.
    const auto wav = engine::DecodeAudioClip("t", ReadSample("samples/audio/tone.wav"));
    const auto ogg = engine::DecodeAudioClip("t", ReadSample("samples/audio/tone.ogg"));
    ASSERT_TRUE(wav && ogg) << "samples/audio clips are missing";
    Eval(kRecorder);
    Eval(R"(
        WebUtil.RequestSprite(base .. '/png', keep('png'))
        WebUtil.RequestSprite(base .. '/html', keep('html'))
        WebUtil.RequestAssetBundle(base .. '/bundle', keep('bundle'))
        WebUtil.RequestAssetBundle(base .. '/damaged', keep('damaged'))
        WebUtil.RequestAudioClip(base .. '/wav', keep('wav'))
        WebUtil.RequestAudioClip(base .. '/ogg', keep('ogg'))
        WebUtil.RequestAudioClip(base .. '/html', keep('noise')))");
    ASSERT_TRUE(StepUntil("count(calls) == 7"));

    Eval("s = got.png.sprite; r = s.rect");
    // The sprite covers the whole 3x2 picture, starting at the origin.
    EXPECT_EQ(Eval("return string.format('%g,%g,%g,%g', r.x, r.y, r.width, r.height)").AsString(),
              "0,0,3,2");
    // With the pivot at 0,0 and one pixel per unit, the 3x2 picture makes a sprite three units
    // wide and two high.
    EXPECT_EQ(
        Eval("return string.format('%g,%g,%g', s.pivot.x, s.pivot.y, s.pixelsPerUnit)").AsString(),
        "0,0,1");
    EXPECT_EQ(Eval("return s.texture:GetPixel(2, 1).g").AsNumber(), 1.0);
    // The undecoded body comes along with the sprite, byte for byte as the server sent it.
    EXPECT_EQ(Eval("return got.png.data").AsString(), Png3x2());
    EXPECT_TRUE(Eval("return got.png.error == nil").AsBool());
    // A single entry, the error string, means that neither a half-decoded asset nor the raw data
    // is handed over.
    for (const char* failed : {"html", "damaged", "noise"}) {
        EXPECT_TRUE(Eval(std::string("local t = got['") + failed +
                         "'] return count(t) == 1 and type(t.error) == 'string'")
                        .AsBool())
            << failed;
    }

    Eval("b = got.bundle.assetBundle");
    // The bundle is named after the address it came from.
    EXPECT_EQ(Eval("return b.name").AsString(), Eval("return base .. '/bundle'").AsString());
    EXPECT_EQ(Eval("return table.concat(b:GetAllAssetNames(), ',')").AsString(),
              "assets/res/config/hello.txt,assets/res/ui/icon.png");
    // An asset is found by its bare file name, without folder or extension; the picture below
    // loads the same way and comes back with its width of 3.
    EXPECT_EQ(Eval("return b:LoadAsset('hello')").AsString(), "bundled text");
    EXPECT_EQ(Eval("return b:LoadAsset('icon').width").AsInt(), 3);
    Eval("b:Unload(false)");
    // After the unload the bundle no longer gives out assets, and asking for one yields nil
    // instead of an error.
    EXPECT_TRUE(Eval("return b:LoadAsset('hello') == nil").AsBool());

    // The expected figures come from the local decoding above, so replacing a sample file needs no
    // change here.
    for (const auto& [tag, clip] : {std::pair{"wav", wav.asset}, std::pair{"ogg", ogg.asset}}) {
        const std::string a = std::string("got.") + tag + ".audio";
        EXPECT_FLOAT_EQ(Eval("return " + a + ".length").AsNumber(), clip->length()) << tag;
        EXPECT_EQ(Eval("return " + a + ".channels").AsInt(), clip->channels) << tag;
        EXPECT_EQ(Eval("return " + a + ".frequency").AsInt(), clip->frequency) << tag;
    }
}

// Progress never decreases, stays within 0..1, and the final 1 is reported once.
TEST_F(WebUtilScriptTest, ProgressRisesToOneOnceForKnownAndChunkedSizes) {
    Eval(kRecorder);
    // Covers both kinds of length and two kinds of target: a known size into memory and an unknown
    // one into a file.
    Eval(R"(
        progress = {sized = {}, chunked = {}}
        function track(tag) return function(p) table.insert(progress[tag], p) end end
        WebUtil.RequestData(base .. '/sized', keep('sized'), track('sized'))
        WebUtil.RequestFile(base .. '/chunked', dir .. 'chunked.bin', keep('chunked'),
                            track('chunked')))");
    ASSERT_TRUE(StepUntil("count(calls) == 2"));
    // The frames after the end would expose a second, late report of 1.
    app_.Step(5, 0.02f);
    for (const char* tag : {"sized", "chunked"}) {
        const std::string p = std::string("progress.") + tag;
        // Equal neighbours are allowed, a drop or a value above 1 is not. An empty list fails as
        // well, since last would stay at 0.
        EXPECT_TRUE(Eval("local last = 0 for _, v in ipairs(" + p +
                         ") do if v < last or v > 1 then return false end last = v end "
                         "return last == 1")
                        .AsBool())
            << tag;
        // Needed beside the check above, which would accept a list ending in 1, 1.
        EXPECT_EQ(Eval("local n = 0 for _, v in ipairs(" + p +
                       ") do if v == 1 then n = n + 1 end end return n")
                      .AsInt(),
                  1)
            << tag;
        // More than two reports show that progress is given during the transfer and not just at
        // its start and end.
        EXPECT_GT(Eval("return #" + p).AsInt(), 2) << tag;
    }
    // With a known size the second report is still a fraction; a jump straight to 1 would fail
    // here.
    EXPECT_LT(Eval("return progress.sized[2]").AsNumber(), 1.0);
    EXPECT_EQ(Eval("return #got.sized.data").AsInt(), 16 * 4096);
}

// The runner destroyed mid-transfer: the action still runs once, with "Request aborted".
TEST_F(WebUtilScriptTest, ARequestWhoseRunnerIsDestroyedReportsTheAbortOnce) {
    Eval(kRecorder);
    Eval("WebUtil.RequestText(base .. '/slow', keep('slow'), function() end)");
    // Three frames get the transfer going, and /slow holds its answer for up to four seconds, so
    // the runner goes while the request is still open.
    app_.Step(3, 0.02f);
    engine::Object::Destroy(runner_);
    ASSERT_TRUE(StepUntil("calls.slow ~= nil"));
    // These frames follow the first call, so a second one would raise the count to 2.
    app_.Step(5, 0.02f);
    EXPECT_EQ(Eval("return calls.slow").AsInt(), 1);
    EXPECT_EQ(Eval("return got.slow.error").AsString(), "Request aborted");

    // No runner at all: refused by nobody, still answered.
    Eval("WebUtil.RequestText(base .. '/text', keep('late'))");
    ASSERT_TRUE(StepUntil("calls.late ~= nil"));
    EXPECT_EQ(Eval("return got.late.error").AsString(), "Request aborted");
}

// A request whose Lua state closes before it ends (a restart, a logout) delivers nothing.
TEST_F(WebUtilScriptTest, AnActionWhoseLuaStateHasGoneReceivesNothing) {
    Eval("WebUtil.RequestText(base .. '/text', function() _G.never = true end, function() end)");
    // Closed right after the start, with no frame between, so the answer can come in only when the
    // state is already gone.
    host::LuaMgr::Instance().DisposeLua();
    // Fifty rounds with 5 ms of sleep give the answer at least 250 ms of real time to arrive and
    // be dropped.
    for (int i = 0; i < 50; ++i) {
        app_.Step(1, 0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The server did answer, so the silence on the Lua side is not explained by a request that was
    // never sent.
    EXPECT_EQ(hits_, 1);
    // Handling the answer must not bring a Lua state back. HasInstance is asked first, so
    // Instance() is not called when there is no manager.
    EXPECT_FALSE(host::LuaMgr::HasInstance() && host::LuaMgr::Instance().getObj() != nullptr);
}

}  // namespace
