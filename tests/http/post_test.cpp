#include "http/http_fixture.hpp"

#include <filesystem>
#include <optional>

namespace kestrix_test {
namespace {

using namespace zentavo;
using namespace std::literals;
using testing::Contains;
using testing::Key;
using testing::Not;
using Result = zv_http_helper_return;

class Post : public HttpFixture {
protected:
    Result post(const std::string& localFile = "") {
        return http.httpPostFile("/a", "", "<", localFile, ">", handles, progress);
    }

    /// Nothing if the reply does not end properly.
    std::optional<std::string> readReply() {
        std::string all, block;
        for (bool more = true; more; all += block) {
            if (!handles.getRequestData(more, block))
                return std::nullopt;
        }
        return all;
    }

    zv_http_helper_handles handles;
};

TEST_F(Post, StreamsAFileBetweenTwoTexts) {
    std::string content;
    for (int i = 0; content.size() < 3'000'000; ++i)
        content += std::to_string(i) + '\0';
    writeFile(file, content);
    server.on("", HttpReply{.body = "th\0anks"s, .pieceSize = 2});
    ASSERT_TRUE(http.httpPostFile("x", "Content-Type: a/b\r\nX-More: 1", "<", file, ">", handles,
                                  progress));

    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.target, "/cgix");
    EXPECT_TRUE(request.body == "<" + content + "\r\n>");
    EXPECT_EQ(request.header("Content-Type"), "a/b");
    EXPECT_EQ(request.header("X-More"), "1");
    EXPECT_THAT(request.headers, Not(Contains(Key("Expect"))));
    EXPECT_TRUE(progress.isComplete());
    EXPECT_EQ(progress.getCurrentBytes(), content.size() + 4);
    EXPECT_EQ(progress.getTotalBytes(), content.size() + 4);
    EXPECT_EQ(readReply(), "th\0anks"s);
}

TEST_F(Post, AcceptsSomeRedirectsAndFollowsNone) {
    for (const auto& [status, isAccepted] :
         {std::pair{302, true}, {303, true}, {307, true}, {301, false}, {500, false}}) {
        handles = {};
        server.on("", redirectTo("/elsewhere", status));
        const Result result = post();
        EXPECT_EQ(result.getHttpStatusCode(), isAccepted ? 200 : status);
        EXPECT_EQ(http.getLastError(), isAccepted ? 0 : zv_errs::ERR_KTX_HTTP_READRESPONSEFAILED);
        EXPECT_EQ(handles.closeHandles(), isAccepted) << status;
        EXPECT_EQ(server.takeTargets().size(), 1);
        EXPECT_EQ(server.lastRequest().body, "<>");
    }
}

TEST_F(Post, ReturnsWithTheReplyOpenUntilTheLastCopyGoes) {
    server.on("", HttpReply{.body = "begun", .ending = HttpReply::kHeld});
    http = zv_http_helper(server.url(), directSettings(/*timeoutInSeconds=*/1));
    ASSERT_TRUE(post());
    std::optional<zv_http_helper_handles> copy = handles;
    handles = {};

    bool more = false;
    EXPECT_TRUE(copy->getRequestData(more, reply));
    EXPECT_EQ(reply, "begun");
    EXPECT_FALSE(copy->getRequestData(more, reply));
    EXPECT_TRUE(copy->isValid()) << "a time-out is not recorded";
    EXPECT_TRUE(server.waitForHeldReplies(1));
    copy.reset();
    EXPECT_TRUE(server.waitForHeldReplies(0));
}

TEST_F(Post, ReportsACutReply) {
    server.on("", HttpReply{.body = "abc", .ending = HttpReply::kCut});
    ASSERT_TRUE(post());
    EXPECT_EQ(readReply(), std::nullopt);
    EXPECT_EQ(handles.getLastError(), zv_errs::ERR_KTX_HTTP_READDATAFAILED);
    EXPECT_TRUE(handles.closeHandles());
    EXPECT_FALSE(handles.closeHandles());
}

TEST_F(Post, FailsWithoutAFileOrAServerAndOnAbort) {
    EXPECT_EQ(post(directory.path("absent")).getSystemError(), ENOENT);
    EXPECT_TRUE(server.requests().empty());

    server.on("", HttpReply{.ending = HttpReply::kSilent});
    const auto aborter = abortWhenHeld(server, progress);
    EXPECT_EQ(post().getErrorType(), Result::ERR_ABORTEDBYUSER);
    EXPECT_TRUE(http.isValid());

    http = zv_http_helper("http://127.0.0.1:1", directSettings());
    EXPECT_EQ(post().getSystemError(), ECONNREFUSED);
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_SENDREQUESTFAILED);
    EXPECT_FALSE(handles.closeHandles());
}

TEST_F(Post, AnnouncesAHugeFileAndFailsIfItIsNotTakenWhole) {
    writeFile(file, "");
    std::filesystem::resize_file(file, 5'000'000'000);
    server.ignoreBodies();
    server.on("", "thanks");
    EXPECT_FALSE(post(file));
    EXPECT_EQ(server.lastRequest().header("Content-Length"), "5000000004");
    EXPECT_FALSE(progress.isComplete());
}

TEST_F(Post, SendsTheWholeBodyAgainWhenAskedForCredentials) {
    server.on("", [](const HttpRequest& request) {
        return request.header("Authorization") == "Basic Ym9iOnB3" // bob:pw
                   ? HttpReply{.body = "got " + request.body}
                   : HttpReply{401, {{"WWW-Authenticate", "Basic realm=\"a\""}}, "Who is it?"};
    });
    writeFile(file, "peaks");
    zv_connection_settings settings = directSettings();
    settings.setHttpUsername("bob");
    settings.setHttpPassword("pw");
    http = zv_http_helper(server.url(), settings);
    ASSERT_TRUE(post(file));
    EXPECT_EQ(readReply(), "got <peaks\r\n>");

    settings.setHttpPassword("wrong");
    http = zv_http_helper(server.url(), settings);
    EXPECT_EQ(post(file).getHttpStatusCode(), 401);
}

TEST_F(Post, GivesUpLikeAGetOnAServerThatAsksForCredentialsForEver) {
    server.on("", HttpReply{401, {{"WWW-Authenticate", R"(Digest nonce="n", stale=true)"}}});
    zv_connection_settings settings = directSettings();
    settings.setHttpUsername("bob");
    http = zv_http_helper(server.url(), settings);
    EXPECT_EQ(post().getSystemError(), 12032);
    EXPECT_EQ(http.getLastError(), zv_errs::ERR_KTX_HTTP_READRESPONSEFAILED);
    EXPECT_EQ(server.takeTargets().size(), 4);

    EXPECT_EQ(http.httpGetString("a", reply).getSystemError(), 12032);
    EXPECT_LT(server.takeTargets().size(), 20);
}

} // namespace
} // namespace kestrix_test
