/*
 * Drives WebRequest against an httplib server that the fixture starts on a loopback port for each
 * test, and checks the result, status code, error text and body or target file a request ends
 * with. SetUp registers the routes and waits for the listener; a test then builds an address with
 * Url, configures the request, sends it and calls Poll until it is done. Handlers run on the
 * server's threads and share the atomic stopping flag with TearDown, which sets it to end the slow
 * routes early. Downloads into a file are also checked for a ".download" file beside the target,
 * which must be gone afterwards.
 */
#include "engine/web/WebRequest.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace engine {
namespace {

// At 64 KiB a piece, /big sends this 1 MiB in 16 pieces with a 5 ms sleep before each, so the
// transfer takes at least 80 ms and Poll has time to see it half done.
constexpr std::size_t kBigSize = 1 << 20;
// Longer than a few of the download file's write-back stretches, and not a whole number of them.
constexpr std::size_t kLongSize = (20 << 20) + 12345;

char PatternByte(std::size_t offset) {
    // offset * 131 alone repeats every 256 bytes, so a block misplaced by 4096 bytes would look
    // right. The second term grows by one every 4093 bytes and shows it: offset 0 gives 0, offset
    // 4096 gives 1.
    return static_cast<char>((offset * 131 + offset / 4093) & 0xff);
}

// A local HTTP server on 127.0.0.1 and an ephemeral port.
class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "42");
            res.set_content("hello web", "text/plain");
        });
        server.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            // The provider is called again with the new offset and the bytes still to send until
            // kBigSize is reached. The size given here is announced as Content-Length; returning
            // false breaks the response off.
            res.set_content_provider(kBigSize, "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t n = std::min<size_t>(length, 64 * 1024);
                                         // Each piece is one repeated letter picked by its offset:
                                         // 'a' at 0, 'q' at 65536.
                                         const std::string chunk(
                                             n, static_cast<char>('a' + offset % 26));
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         return !stopping && sink.write(chunk.data(), n);
                                     });
        });
        // kLongSize bytes of PatternByte, in pieces of an odd size.
        server.Get("/long", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kLongSize, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // length is what remains, so the last piece is shorter:
                                         // 269 pieces of 77777 bytes are followed by one of 61852.
                                         std::string piece(std::min<size_t>(length, 77777), '\0');
                                         for (size_t i = 0; i < piece.size(); ++i)
                                             piece[i] = PatternByte(offset + i);
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        // Answers after 5 seconds, far past the time-outs the tests set.
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // The wait is cut into 10 ms sleeps so that TearDown is not held up for the full 5
            // seconds.
            for (int i = 0; i < 500 && !stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.set_content("late", "text/plain");
        });
        // Sends a kilobyte every 10 ms for up to 10 seconds.
        server.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            // Chunked sending announces no length, so a client cannot tell the size of this body
            // in advance.
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // offset counts the bytes sent so far. done() writes the closing chunk, so a
                    // client that stays to the end gets a complete response, not a broken one.
                    if (stopping || offset > 1000 * 1024) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    const std::string chunk(1024, 's');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The answer shows what the server really received: the header before the bar, the
            // body after it.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/text");
        });
        // Answers with the status in the path: /status/204, /status/304 (no Location), ...
        server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // HTTP allows no body with 204 and 304, so these two answer with headers alone.
            if (res.status != 204 && res.status != 304) res.set_content("body", "text/plain");
        });
        // /hop/N redirects to /hop/N-1 and /hop/0 answers: N hops of redirection.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            if (left == 0) {
                res.set_content("arrived", "text/plain");
            } else {
                res.set_redirect("/hop/" + std::to_string(left - 1));
            }
        });
        // Binding happens here, before the thread starts, so port is set before a test can call
        // Url. The thread then stays inside listen_after_bind until stop().
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        listener = std::thread([this] { server.listen_after_bind(); });
        // stop() does nothing until the server runs, so TearDown must not come before that.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void TearDown() override {
        // The order matters: the flag first, so that handlers still sleeping return soon, then
        // stop() to end the listening loop, then join. A std::thread destroyed while still
        // joinable would terminate the process.
        stopping = true;
        server.stop();
        listener.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Polls like a frame loop, 1 ms apart, for at most 20 seconds.
    static bool Poll(WebRequest& request, std::vector<float>* progress = nullptr) {
        for (int frame = 0; frame < 20000; ++frame) {
            // The sample is taken before the check, so progress holds at least one value even if
            // the request was already done.
            if (progress) progress->push_back(request.downloadProgress());
            if (request.isDone()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    httplib::Server server;
    std::thread listener;
    std::atomic<bool> stopping{false};
    int port = 0;
    testing_support::TempDir dir;
};

TEST_F(WebRequestTest, GetsTextIntoMemory) {
    auto request = WebRequest::Get(Url("/text"));
    EXPECT_EQ(request->responseCode(), 0);
    ASSERT_TRUE(request->SendWebRequest());
    EXPECT_FALSE(request->SendWebRequest()) << "a request is sent once";
    ASSERT_TRUE(Poll(*request));
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->text(), "hello web");
    EXPECT_EQ(request->downloadedBytes(), 9u);
    EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
    // The server sends "X-Answer"; the lower-case lookup must find it, because header names ignore
    // case.
    EXPECT_EQ(request->GetResponseHeader("x-answer"), "42");

    // The redirect is followed without being asked for, and the request shows only the final
    // answer.
    auto moved = WebRequest::Get(Url("/moved"));
    moved->SendWebRequest();
    ASSERT_TRUE(Poll(*moved));
    EXPECT_EQ(moved->text(), "hello web");
}

TEST_F(WebRequestTest, ProgressRisesToOneWithTheBytesSoFar) {
    auto request = WebRequest::Get(Url("/big"));
    request->SendWebRequest();
    std::vector<float> progress;
    ASSERT_TRUE(Poll(*request, &progress));
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->data().size(), kBigSize);
    EXPECT_EQ(request->downloadedBytes(), kBigSize);
    // Sorted samples mean that progress never fell between two polls.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) {
        return p > 0.0f && p < 1.0f;
    })) << "no progress seen between 0 and 1";
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST_F(WebRequestTest, NotFoundIsAnHttpError) {
    auto request = WebRequest::Get(Url("/missing"));
    request->SendWebRequest();
    ASSERT_TRUE(Poll(*request));
    EXPECT_EQ(request->responseCode(), 404);
    // The server did answer, so this is an HTTP error and not a network error, and the error text
    // is the status line.
    EXPECT_TRUE(request->isHttpError());
    EXPECT_FALSE(request->isNetworkError());
    EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found");
}

TEST_F(WebRequestTest, TimeOutEndsASlowRequest) {
    auto request = WebRequest::Get(Url("/slow"));
    request->SetTimeout(1);
    request->SendWebRequest();
    ASSERT_TRUE(Poll(*request));
    // Running out of time counts as a network error, and the "late" body must not appear in
    // text().
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), "Request timeout");
    EXPECT_EQ(request->text(), "");
}

TEST_F(WebRequestTest, PostsABodyWithItsContentType) {
    auto request =
        WebRequest::Post(Url("/echo"), "data={\"a\":1}", "application/x-www-form-urlencoded");
    request->SendWebRequest();
    ASSERT_TRUE(Poll(*request));
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), "application/x-www-form-urlencoded|data={\"a\":1}");
}

TEST_F(WebRequestTest, ReadsFileUrlsAndPlainPaths) {
    dir.Write("content/res.txt", "packaged");
    const std::string path = (dir / "content/res.txt").string();
    // The same file is read once through a file URL and once by its bare path. Both report 200,
    // though no HTTP server takes part.
    for (const std::string& url : {"file://" + path, path}) {
        auto request = WebRequest::Get(url);
        request->SendWebRequest();
        ASSERT_TRUE(Poll(*request)) << url;
        EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
        EXPECT_EQ(request->responseCode(), 200);
        EXPECT_EQ(request->text(), "packaged");
    }
    auto missing = WebRequest::Get("file://" + (dir / "nothing.txt").string());
    missing->SendWebRequest();
    ASSERT_TRUE(Poll(*missing));
    EXPECT_TRUE(missing->isNetworkError());
    // The wording for a missing file is left open; it only has to say something.
    EXPECT_FALSE(missing->error().empty());
}

TEST_F(WebRequestTest, DownloadsIntoAFileReplacingItOnlyOnSuccess) {
    const std::string target = (dir / "resdata/pack.zip").string();
    dir.Write("resdata/pack.zip", "old content");

    auto failed = WebRequest::Get(Url("/missing"));
    failed->SetDownloadFile(target);
    failed->SendWebRequest();
    ASSERT_TRUE(Poll(*failed));
    EXPECT_EQ(failed->responseCode(), 404);
    EXPECT_EQ(dir.Read("resdata/pack.zip"), "old content");
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));

    auto request = WebRequest::Get(Url("/big"));
    request->SetDownloadFile(target);
    request->SendWebRequest();
    ASSERT_TRUE(Poll(*request));
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
    // The byte count still covers the whole body, although text() stays empty for a download into
    // a file.
    EXPECT_EQ(request->downloadedBytes(), kBigSize);
    EXPECT_EQ(request->text(), "") << "the body went to the file";
    EXPECT_EQ(std::filesystem::file_size(target), kBigSize);
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));

    // A new folder is created for the file.
    auto nested = WebRequest::Get(Url("/text"));
    // Neither a nor a/b has been made by the test, so the request has to create both levels.
    nested->SetDownloadFile((dir / "a/b/c.txt").string());
    nested->SendWebRequest();
    ASSERT_TRUE(Poll(*nested));
    EXPECT_EQ(dir.Read("a/b/c.txt"), "hello web");
}

// A body much longer than the receive buffer and the write-back stretches lands byte for byte;
// a file that cannot be written (here: the process may not write past 3 MiB, as on a full disk)
// fails the transfer and keeps the old file.
TEST_F(WebRequestTest, ALongBodyLandsExactlyAndAFailedWriteKeepsTheOldFile) {
    const std::string target = (dir / "long.bin").string();
    auto request = WebRequest::Get(Url("/long"));
    request->SetDownloadFile(target);
    request->SendWebRequest();
    ASSERT_TRUE(Poll(*request));
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    const std::string written = dir.Read("long.bin");
    ASSERT_EQ(written.size(), kLongSize);
    // kLongSize stands for "no wrong byte". The loop stops at the first mismatch, so a failure
    // reports one offset instead of millions of lines.
    std::size_t firstWrong = kLongSize;
    for (std::size_t i = 0; i < kLongSize && firstWrong == kLongSize; ++i)
        if (written[i] != PatternByte(i)) firstWrong = i;
    EXPECT_EQ(firstWrong, kLongSize) << "the first wrong byte";

    // The old file is written before the limit is lowered, since the limit holds for the whole
    // process, this test's own writes included.
    dir.Write("long.bin", "old content");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ would end the whole test process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // write then fails with EFBIG
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again without special rights.
    rlimit limited = saved;
    limited.rlim_cur = (3 << 20) + 1000;  // a write that crosses it is cut short first
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto failing = WebRequest::Get(Url("/long"));
    failing->SetDownloadFile(target);
    failing->SendWebRequest();
    // The outcome is stored and asserted only after the limit and the signal handler are back. A
    // failing ASSERT returns at once and would leave both in force for the tests that follow.
    const bool done = Poll(*failing);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(done);
    // The transfer itself went well, so a failed write has its own result, apart from network and
    // protocol errors.
    EXPECT_EQ(failing->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(failing->error(), "Cannot write file " + target);
    EXPECT_EQ(dir.Read("long.bin"), "old content");
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));
}

// Only a final 2xx is a success; any other status is a protocol error with the status line,
// and a download into a file never replaces the old one then.
TEST_F(WebRequestTest, AFinalStatusOutside2xxIsAProtocolErrorAndKeepsTheOldFile) {
    struct Case {
        std::string path;
        WebRequestResult result;
        long code;
        std::string error;
    };
    // 299 and 300 lie on either side of the edge of success. /hop/10 goes through ten redirects
    // and must still end with the 200 of /hop/0.
    const Case cases[] = {
        {"/status/200", WebRequestResult::Success, 200, ""},
        {"/status/204", WebRequestResult::Success, 204, ""},
        {"/status/299", WebRequestResult::Success, 299, ""},
        {"/status/304", WebRequestResult::ProtocolError, 304, "HTTP/1.1 304 Not Modified"},
        {"/status/300", WebRequestResult::ProtocolError, 300, "HTTP/1.1 300 Multiple Choice"},
        {"/status/500", WebRequestResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error"},
        {"/hop/10", WebRequestResult::Success, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Written anew for each case, because a successful one replaces it.
        dir.Write("kept.bin", "old content");
        auto request = WebRequest::Get(Url(c.path));
        request->SetDownloadFile((dir / "kept.bin").string());
        request->SendWebRequest();
        ASSERT_TRUE(Poll(*request));
        EXPECT_EQ(request->result(), c.result);
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_EQ(request->error(), c.error);
        const bool replaced = c.result == WebRequestResult::Success;
        // Compared with the old content and not with an expected body, since bodies differ: 204
        // has none, so its success leaves an empty file.
        EXPECT_EQ(dir.Read("kept.bin") != "old content", replaced);
        EXPECT_FALSE(std::filesystem::exists(dir / "kept.bin.download"));
    }

    // Eleven hops are one too many: the request fails and names no success.
    auto tooFar = WebRequest::Get(Url("/hop/11"));
    tooFar->SendWebRequest();
    ASSERT_TRUE(Poll(*tooFar));
    // Although the server answered each hop, giving up on redirects counts as a network error, not
    // a protocol error.
    EXPECT_TRUE(tooFar->isNetworkError()) << tooFar->error();
    EXPECT_EQ(tooFar->text(), "");
}

TEST_F(WebRequestTest, AbortStopsATransferAndKeepsTheOldFile) {
    const std::string target = (dir / "stream.bin").string();
    dir.Write("stream.bin", "previous");
    auto request = WebRequest::Get(Url("/stream"));
    request->SetDownloadFile(target);
    request->SendWebRequest();
    // Waits up to 10 seconds for the first bytes, so that Abort hits a transfer under way. /stream
    // goes on for about 10 seconds and will not finish by itself in the meantime.
    for (int i = 0; i < 10000 && request->downloadedBytes() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(request->downloadedBytes(), 0u);
    request->Abort();
    // The request may end a little after Abort returns, hence the poll before the checks.
    ASSERT_TRUE(Poll(*request));
    EXPECT_EQ(request->error(), "Request aborted");
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(dir.Read("stream.bin"), "previous");
    EXPECT_FALSE(std::filesystem::exists(target + ".download"));

    auto never = WebRequest::Get(Url("/text"));
    // Without a transfer there is nothing to wait for: the request is done at once, and a later
    // send is refused.
    never->Abort();
    EXPECT_TRUE(never->isDone());
    EXPECT_EQ(never->error(), "Request aborted");
    EXPECT_FALSE(never->SendWebRequest());

    // Destroying a running request aborts it and waits for its worker.
    auto dropped = WebRequest::Get(Url("/stream"));
    dropped->SendWebRequest();
    dropped.reset();
}

TEST_F(WebRequestTest, BodyAboveTheCapEndsTheTransferAndKeepsNothing) {
    // Written once for all cases: the only accepted one keeps its body in memory, so none of them
    // may change this file.
    dir.Write("kept.bin", "previous");
    struct Case {
        const char* path;
        std::uint64_t cap;
        bool toFile;
        // True when the body fits under the cap and the request must succeed.
        bool accepted;
    };
    // /big announces its 1 MiB; /stream sends 1 KiB chunks without a length.
    const Case cases[] = {
        {"/big", kBigSize, false, true},       // exactly at the cap
        {"/big", kBigSize - 1, false, false},  // refused on its Content-Length
        {"/big", 1000, true, false},
        {"/stream", 64 * 1024, false, false},  // cut off once the cap is crossed
        {"/stream", 8 * 1024, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        auto request = WebRequest::Get(Url(c.path));
        request->SetMaxBodyBytes(c.cap);
        const std::string target = (dir / "kept.bin").string();
        // Without this call the body is gathered in memory, and the cap has to hold there too.
        if (c.toFile) request->SetDownloadFile(target);
        request->SendWebRequest();
        ASSERT_TRUE(Poll(*request));
        if (c.accepted) {
            EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
            // The one accepted case is /big with the cap equal to its size, so the length can be
            // fixed here.
            EXPECT_EQ(request->text().size(), kBigSize);
            continue;
        }
        EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
        // The message names the cap, not the size of the body: "Response body exceeds 1000 bytes"
        // for the third case.
        EXPECT_EQ(request->error(), "Response body exceeds " + std::to_string(c.cap) + " bytes");
        EXPECT_EQ(request->text(), "");
        // Bytes beyond the cap must not be counted. With a cap of 8 KiB, eight pieces of /stream
        // fill it exactly and the ninth crosses it.
        EXPECT_LE(request->downloadedBytes(), c.cap);
        // The string_view compares the characters; == on two const char pointers would compare
        // addresses.
        if (std::string_view(c.path) == "/big") {
            EXPECT_EQ(request->downloadedBytes(), 0u) << "refused before the body";
        }
        EXPECT_EQ(dir.Read("kept.bin"), "previous");
        EXPECT_FALSE(std::filesystem::exists(target + ".download"));
    }
}

TEST_F(WebRequestTest, RefusesRedirectsToLocalFilesAndReportsRefusedConnections) {
    // A file URL works when it is asked for directly, but a server must not be able to lead a
    // request to one.
    auto redirected = WebRequest::Get(Url("/to-file"));
    redirected->SendWebRequest();
    ASSERT_TRUE(Poll(*redirected));
    EXPECT_TRUE(redirected->isNetworkError());
    EXPECT_EQ(redirected->text(), "");

    // A port that was just closed refuses connections.
    int closedPort = 0;
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The zeroed address leaves the port at 0, which lets the system choose a free one;
        // getsockname then tells which it was. The socket never listens, it only finds the number.
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size), 0);
        closedPort = ntohs(address.sin_port);
        ::close(socket);
    }
    auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    refused->SendWebRequest();
    ASSERT_TRUE(Poll(*refused));
    EXPECT_EQ(refused->error(), "Cannot connect to destination host");
    // No response arrived, so the code keeps the 0 it has before sending.
    EXPECT_EQ(refused->responseCode(), 0);

    // An unknown scheme is not refused by Get; it shows as a network error once the request has
    // been sent.
    auto unsupported = WebRequest::Get("gopher://127.0.0.1/");
    unsupported->SendWebRequest();
    ASSERT_TRUE(Poll(*unsupported));
    EXPECT_TRUE(unsupported->isNetworkError());
}

}  // namespace
}  // namespace engine
