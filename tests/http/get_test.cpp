#include "http/http_fixture.hpp"

#include "support/captured_log.hpp"
#include "support/full_disk.hpp"

#include <dlfcn.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using namespace zentavo;
using namespace std::literals;
using testing::ElementsAre;
using testing::StartsWith;
using Result = zv_http_helper_return;
using Get = HttpFixture;

constexpr auto kBinary = zv_http_helper::FM_binary;

TEST_F(Get, JoinsTheUrlWithOneSlashAndEscapesIt) {
    const struct {
        std::string baseEnd, url, target;
    } cases[] = {
        {"", "a.pl?b=1", "/cgi/a.pl?b=1"},
        {"/", "a.pl", "/cgi/a.pl"},
        {"", "", "/cgi"},
        {"", "a b?c=\r\nX: %41é", "/cgi/a%20b?c=%0D%0AX:%20%41%C3%A9"},
    };
    server.on("", "fine");
    for (const auto& c : cases) {
        zv_http_helper helper(server.url() + c.baseEnd, directSettings());
        EXPECT_TRUE(helper.httpGetString(c.url, reply)) << c.url;
        EXPECT_EQ(server.lastRequest().target, c.target);
    }
}

TEST_F(Get, SendsTheAgentAndProtocolOfTheSettings) {
    http.httpGetString("a", reply);
    EXPECT_EQ(server.lastRequest().version, "HTTP/1.1");

    zv_connection_settings settings = directSettings();
    settings.setUserAgent("Tester/1");
    settings.setHttpProtocol(zv_connection_settings::HTTP_1_0);
    zv_http_helper(server.url(), settings).httpGetString("a", reply);
    EXPECT_EQ(server.lastRequest().version, "HTTP/1.0");
    EXPECT_EQ(server.lastRequest().header("User-Agent"), "Tester/1");
}

TEST_F(Get, KeepsEveryByteOfASplitReply) {
    const std::string body = "a\0b\r\n\0\xff\n"s;
    server.on("", HttpReply{.body = body, .pieceSize = 3});
    EXPECT_TRUE(http.httpGetString("a", reply));
    EXPECT_EQ(reply, body);

    writeFile(file, "a longer, older content");
    EXPECT_TRUE(http.httpGetFile("a", file, progress, zv_http_helper::FM_text));
    EXPECT_EQ(readFile(file), body);
    EXPECT_TRUE(progress.isComplete());
    EXPECT_EQ(progress.getCurrentBytes(), body.size());
    EXPECT_EQ(progress.getTotalBytes(), 0);
}

TEST_F(Get, FailsOnAnyStatusBut200) {
    for (const auto& [status, text] : {std::pair{404, "Not Found"s}, {204, "No Content"}}) {
        server.on("", HttpReply{.status = status});
        const Result result = http.httpGetString("a", reply);
        EXPECT_EQ(result.getErrorType(), Result::ERR_HTTP);
        EXPECT_EQ(result.getHttpStatusCode(), status);
        EXPECT_EQ(result.getErrorText(), text);
        EXPECT_EQ(http.getErrorHandler()->getNumberOfErrors(), 1);
        EXPECT_EQ(http.getLastErrorString(),
                  "HTTP status is " + std::to_string(status) + " '" + text + "'.");
        EXPECT_EQ(reply, "untouched");
    }
}

// A program that never reaches for a server does not pay for loading libcurl when it starts. The
// test runs in a process of its own, as the other tests load the library.
TEST(Libcurl, IsLoadedOnlyWhenAProgramFirstReachesForAServer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto isLoaded = [] {
        void* const handle = dlopen(KESTRIX_CURL_SONAME, RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    EXPECT_EXIT(
        {
            const bool loadedAtStart = isLoaded();
            LoopbackServer server;
            server.on("", HttpReply{.body = "up"});
            std::string reply;
            const bool got =
                zv_http_helper(server.url(), directSettings()).httpGetString("a", reply);
            std::exit(!loadedAtStart && got && reply == "up" && isLoaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

constexpr int kThreadsTogether = 4;

/// How many of `kThreadsTogether` threads, each making its first request at the same moment, get
/// their answer. The test server answers them one after another on a single thread: httplib's
/// threads share state of its own that the thread sanitizer cannot follow, even across servers.
int answeredOfFirstRequestsTogether() {
    LoopbackServer server(LoopbackServer::kHttp, 1);
    server.on("", HttpReply{.body = "up"});
    std::atomic<int> answered = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreadsTogether; ++i) {
        threads.emplace_back([&answered, &server] {
            std::string reply;
            zv_http_helper http(server.url(), directSettings());
            if (http.httpGetString("a", reply) && reply == "up")
                ++answered;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return answered;
}

TEST(Libcurl, IsLoadedOnceForThreadsThatFirstReachForAServerTogether) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(answeredOfFirstRequestsTogether() == kThreadsTogether ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

TEST_F(Get, FailsWithoutAServer) {
    const struct {
        std::string base;
        int error, systemError;
    } cases[] = {
        {"http://127.0.0.1:1", zv_errs::ERR_KTX_HTTP_NORESPONSE, ECONNREFUSED},
        {"", zv_errs::ERR_KTX_HTTP_OPENCONNECTIONFAILED, EINVAL},
        {"file:///etc", zv_errs::ERR_KTX_HTTP_OPENCONNECTIONFAILED, EPROTONOSUPPORT},
    };
    for (const auto& c : cases) {
        zv_http_helper helper(c.base, directSettings());
        EXPECT_EQ(helper.httpGetString("passwd", reply).getSystemError(), c.systemError) << c.base;
        EXPECT_EQ(helper.getLastError(), c.error) << c.base;
    }
}

TEST_F(Get, FailsOnACutReplyAndKeepsThePartialFile) {
    server.on("", HttpReply{.body = "first half", .ending = HttpReply::kCut});
    EXPECT_EQ(http.httpGetString("a", reply).getErrorType(), Result::ERR_SYSTEM);
    EXPECT_EQ(reply, "untouched");

    EXPECT_FALSE(http.httpGetFile("a", file, progress, kBinary));
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_READDATAFAILED);
    EXPECT_EQ(readFile(file), "first half");
    EXPECT_FALSE(progress.isComplete());
}

TEST_F(Get, FailsIfTheFileCannotBeWritten) {
    server.on("", std::string(100, 'x'));
    EXPECT_EQ(http.httpGetFile("a", directory.path("no/folder"), progress, kBinary).systemError(),
              ENOENT);
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_OPENOUTPUTFILEFAILED);
    EXPECT_TRUE(server.requests().empty());

    {
        const FullDisk disk(10);
        http.httpGetFile("a", file, progress, kBinary);
    }
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_WRITEOUTPUTFILEFAILED);
    EXPECT_FALSE(progress.isComplete());
}

TEST_F(Get, TimesOutOnSilenceWithoutSpinningButNotOnASlowReply) {
    server.on("slow", HttpReply{.body = "12345678", .pieceSize = 1, .pauseMilliseconds = 200});
    server.on("silent", HttpReply{.ending = HttpReply::kSilent});
    server.on("stalled", HttpReply{.body = "a", .ending = HttpReply::kHeld});
    zv_http_helper impatient(server.url(), directSettings(/*timeoutInSeconds=*/1));
    EXPECT_TRUE(impatient.httpGetString("slow", reply));

    const std::clock_t before = std::clock();
    EXPECT_EQ(impatient.httpGetString("silent", reply).getSystemError(), ETIMEDOUT);
    EXPECT_EQ(impatient.getLastError(), zv_errs::ERR_KTX_HTTP_NORESPONSE);
    EXPECT_EQ(impatient.httpGetString("stalled", reply).getSystemError(), ETIMEDOUT);
    EXPECT_EQ(impatient.getLastError(), zv_errs::ERR_KTX_HTTP_READDATAFAILED);
    EXPECT_LT(std::clock() - before, CLOCKS_PER_SEC / 2);
}

TEST_F(Get, StopsPromptlyWhenAnotherThreadAbortsItsParent) {
    for (const auto ending : {HttpReply::kHeld, HttpReply::kSilent}) {
        ASSERT_TRUE(server.waitForHeldReplies(0));
        server.on("", HttpReply{.body = "a", .ending = ending});
        zv_http_helper_progress parent;
        zv_http_helper_progress child(parent, 0, 0, 0.5);
        const auto aborter = abortWhenHeld(server, parent);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(http.httpGetFile("a", file, child, kBinary).getErrorText(), "Aborted by user");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
    }
}

TEST_F(Get, DownloadsMoreThanFourGigabytesInConstantMemory) {
    const auto peakMegabytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss / 1024;
    };
    server.on("", HttpReply{.body = std::string(1 << 20, 'x'), .repeats = 4100});
    const long before = peakMegabytes();
    EXPECT_TRUE(http.httpGetFile("a", "/dev/null", progress, kBinary));
    EXPECT_EQ(progress.getCurrentBytes(), std::uint64_t{4100} << 20);
    EXPECT_LT(peakMegabytes() - before, 200);
}

TEST_F(Get, LogsTheRequestAndTheReplyWithoutSecrets) {
    const struct {
        std::string url, body, loggedUrl, loggedBody;
    } cases[] = {
        {"a", "a\r\nb", "a", "a[\\r][\\n]b"},
        {"a", std::string(60, 'x'), "a", std::string(60, 'x')},
        {"a", std::string(61, 'x'), "a", std::string(60, 'x') + "..."},
        {"a?u=ann&password=old&newpw1=new&newpw2=new&z=1", "sessionID=S1\nb=2",
         "a?u=ann&password=&newpw1=&newpw2=&z=1", "sessionID=[\\n]b=2"},
        {"a?password=x%26y&sessionID=S1", "no x&y for S1",
         "a?password=&sessionID=", "no *** for ***"},
        {"a?1+--taskID+T7+--sessionID+S1", "", "a?1+--taskID+T7+--sessionID+", ""},
    };
    zv_http_helper helper("http://bob:hidden@" + server.address(), directSettings());
    CapturedLog log;
    for (const auto& c : cases) {
        server.on("", c.body);
        helper.httpGetString(c.url, reply);
        EXPECT_THAT(log.take(), ElementsAre("Sending HTTP GET to 'http://bob@" + server.address() +
                                                "' for action '" + c.loggedUrl + "'.",
                                            "The http GET returned '" + c.loggedBody + "'"));
    }
}

// A fuzzer sends millions of requests to one server.
TEST_F(Get, TheTestServerKeepsOnlyItsLatestRequests) {
    server.on("", "fine");
    const std::size_t count = LoopbackServer::kRequestsKept + 2;
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(http.httpGetString(std::to_string(i), reply));
    const std::vector<HttpRequest> kept = server.requests();
    ASSERT_EQ(kept.size(), LoopbackServer::kRequestsKept);
    EXPECT_EQ(kept.front().target, "/cgi/2");
    EXPECT_EQ(server.lastRequest().target, "/cgi/" + std::to_string(count - 1));
    const std::vector<std::string> targets = server.takeTargets();
    ASSERT_EQ(targets.size(), LoopbackServer::kRequestsKept);
    EXPECT_EQ(targets.front(), "2");

    http.httpGetString("next", reply);
    EXPECT_THAT(server.takeTargets(), ElementsAre("next"));
}

TEST_F(Get, SaysWhenAHeaderIsTooLongForLibcurl) {
    server.on("", HttpReply{.headers = {{"X-Long", std::string(200'000, 'v')}}, .body = "x"});
    const Result result = http.httpGetString("a", reply);
    EXPECT_EQ(result.getErrorType(), Result::ERR_SYSTEM);
    EXPECT_EQ(result.getErrorText(), "Message too long");
    EXPECT_EQ(http.getLastErrorString(),
              "Failed to receive HTTP response. A header line of the reply is longer than the "
              "102400 bytes that libcurl takes");
}

TEST_F(Get, FetchesHeadersOfAnyLength) {
    const std::string longValue(5000, 'v');
    server.on("here", HttpReply{.headers = {{"X-Long", longValue}}, .body = std::string(42, 'x')});
    std::string headers;
    EXPECT_TRUE(http.httpGetHeader("here", headers));
    EXPECT_EQ(server.lastRequest().method, "HEAD");
    EXPECT_THAT(headers, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(zv_http_helper::getHeaderValue("X-Long", headers), " " + longValue);
    EXPECT_EQ(zv_http_helper::getHeaderValue("Content-Length", headers), " 42");
    EXPECT_EQ(zv_http_helper::getHeaderValue("content-length", headers), "");
    EXPECT_EQ(zv_http_helper::getHeaderValue("Unended", "Unended: 42"), "");

    EXPECT_EQ(http.httpGetHeader("absent", reply).getHttpStatusCode(), 404);
    EXPECT_EQ(reply, "untouched");
}

using BufferedReader = HttpFixture;

std::string readToEnd(zv_http_helper& helper, unsigned long length) {
    std::string all;
    for (std::string piece; helper.httpBufferedGetString(piece, length) && !piece.empty();) {
        EXPECT_TRUE(all.empty() || all.size() >= length) << "a short piece before the end";
        all += piece;
    }
    return all;
}

TEST_F(BufferedReader, HandsOutOneHttpReplyAtATime) {
    const std::string body = "0123\0005678\0abcdefghi"s;
    server.on("", HttpReply{.body = body, .pieceSize = 2});
    ASSERT_TRUE(http.httpBufferedOpen("a"));
    EXPECT_EQ(http.httpBufferedOpen("b").getErrorType(), Result::ERR_UNSPECIFIED);
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_SESSIONALREADYOPEN);
    EXPECT_TRUE(http.httpGetHeader("c", reply));
    EXPECT_EQ(reply, "untouched");

    zv_http_helper copy = http;
    EXPECT_EQ(readToEnd(copy, 5), "");
    EXPECT_EQ(readToEnd(http, 5), body);
    EXPECT_TRUE(http.httpBufferedClose());
    EXPECT_THAT(server.takeTargets(), ElementsAre("a"));
}

TEST_F(BufferedReader, ReportsARefusalAndACut) {
    EXPECT_EQ(http.httpBufferedOpen("absent").getHttpStatusCode(), 404);
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_BADHTTPSTATUS);
    EXPECT_TRUE(http.httpBufferedClose());

    server.on("", HttpReply{.body = "abc", .ending = HttpReply::kCut});
    ASSERT_TRUE(http.httpBufferedOpen("a"));
    EXPECT_FALSE(http.httpBufferedGetString(reply, 100));
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_READDATAFAILED);
}

TEST_F(BufferedReader, ReadsOtherSchemesAndClosesThemItself) {
    const std::string content = "a\0b"s + std::string(600'000, 'c');
    directory.write("some file", content);
    zv_http_helper files("file://" + directory.path(), directSettings());
    ASSERT_TRUE(files.httpBufferedOpen("some file"));
    EXPECT_EQ(readToEnd(files, 1000), content);

    ASSERT_TRUE(files.httpBufferedOpen("absent"));
    EXPECT_EQ(files.httpBufferedGetString(reply, 10).getErrorType(), Result::ERR_SYSTEM);
    EXPECT_EQ(files.getLastError(), zv_errs::ERR_KTX_HTTP_ERROR);
    EXPECT_TRUE(files.httpBufferedGetString(reply, 10));
}

// libcurl reads a file whole at its first step, which a file of gigabytes or a device that never
// ends would make a piece of the same size.
TEST_F(BufferedReader, HandsOutAFileInPiecesOfTheLengthAsked) {
    std::string content;
    for (int i = 0; i < 2500; ++i)
        content += static_cast<char>('a' + i % 26);
    directory.write("some file", content);
    const struct {
        std::string base;
        unsigned long length;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {"file://" + directory.path(), 1000, {1000, 1000, 500}},
        {"file://localhost" + directory.path(), 1000, {1000, 1000, 500}},
        {"file://" + directory.path(), 2500, {2500}},
        // No length asks for what one step brings, here the whole small file at once.
        {"file://" + directory.path(), 0, {2500}},
        {"file://" + directory.path(), ~0UL, {2500}},
    };
    for (const auto& [base, length, pieces] : cases) {
        zv_http_helper files(base, directSettings());
        ASSERT_TRUE(files.httpBufferedOpen("some%20file"));
        std::vector<std::size_t> sizes;
        std::string all;
        for (std::string piece; files.httpBufferedGetString(piece, length) && !piece.empty();) {
            sizes.push_back(piece.size());
            all += piece;
        }
        EXPECT_EQ(sizes, pieces) << base << ' ' << length;
        EXPECT_EQ(all, content) << base << ' ' << length;
        EXPECT_TRUE(files.isValid()) << files.getLastErrorString();
    }
}

// A file URL names an absolute path; libcurl refuses one relative to the working directory.
TEST_F(BufferedReader, RefusesAFileUrlOfARelativePathAsLibcurlDoes) {
    constexpr int kMalformedUrl = 3; // libcurl's CURLE_URL_MALFORMAT
    directory.write("some file", "not to be read");
    const std::string relative =
        std::filesystem::relative(directory.path(), std::filesystem::current_path()).string();
    for (const std::string& base : {"file:" + relative, "file:./" + relative}) {
        zv_http_helper files(base, directSettings());
        ASSERT_TRUE(files.httpBufferedOpen("some%20file"));
        const zv_http_helper_return result = files.httpBufferedGetString(reply, 1000);
        EXPECT_EQ(result.getErrorType(), Result::ERR_SYSTEM) << base;
        EXPECT_EQ(result.getSystemError(), kMalformedUrl) << base;
        EXPECT_EQ(files.getLastError(), zv_errs::ERR_KTX_HTTP_ERROR) << base;
        EXPECT_EQ(reply, "") << base;
    }
}

} // namespace
} // namespace kestrix_test
