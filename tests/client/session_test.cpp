#include "client/client_fixture.hpp"

#include "support/captured_log.hpp"

#include <algorithm>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using S = zv_http_client_session;

class Session : public LoggedInFixture {
protected:
    bool askPermission() {
        return session.getIsPermitted(zv_security_tasks::SECTASK_PLINTORCLIENT, permitted);
    }

    bool permitted = false;
    const std::string login = loginTarget("login&username=ann&password=secret");
    const std::string logout = loginTarget("logout") + "&sessionID=S1";
};

TEST_F(Session, EveryCopyLogsOutUnlessThatWasDone) {
    { const S copy = session; }
    { const S given(http, "S1"); }
    EXPECT_THAT(server.takeTargets(), ElementsAre(logout, logout));

    server.on("logout", serverError(0x1101));
    EXPECT_FALSE(session.logout());
    EXPECT_EQ(session.getLastErrorString(), "Vorlex server login.pl=logout zarove error: 0x1101.");
    { const S copy = session; }
    EXPECT_THAT(server.takeTargets(), ElementsAre(logout));
}

TEST_F(Session, AsksForPermission) {
    server.inTurn("ispermitted",
                  {"sessionID=S1", "sessionID=", "problem=down", serverError(0x1101)});
    EXPECT_TRUE(askPermission() && permitted);
    EXPECT_TRUE(askPermission() && !permitted);
    EXPECT_FALSE(askPermission());
    EXPECT_TRUE(session.isValid());
    EXPECT_FALSE(askPermission());
    EXPECT_EQ(session.getLastErrorString(),
              "Vorlex server login.pl=sectask(20) zarove error: 0x1101.");
}

TEST_F(Session, LogsInAgainWhenItHasEnded) {
    for (const int error : {0x1105, 0x1108, 0x1109, 0x110b}) {
        const std::string oldId = session.getSessionID();
        const std::string newId = "S" + std::to_string(error);
        server.on("action=login", "sessionID=" + newId);
        server.inTurn("ispermitted", {serverError(error), "sessionID=" + newId});
        EXPECT_TRUE(askPermission());
        EXPECT_THAT(server.takeTargets(),
                    ElementsAre(permissionProbe(oldId), login, permissionProbe(newId)));
    }
}

TEST_F(Session, GivesUpAfterThreeNewLogins) {
    server.on("ispermitted", serverError(0x1105));
    EXPECT_FALSE(askPermission());
    EXPECT_EQ(std::ranges::count(server.takeTargets(), login), 3);
    EXPECT_EQ(session.getLastError(), zv_errs::ERR_KTX_HTTP_RELOGINFAILED);
}

TEST_F(Session, KeepsItsSecretsWhenTheServerQuotesThem) {
    server.on("ispermitted", serverError(0x1105));
    server.on("action=login", [](const HttpRequest& request) {
        return HttpReply{.body = "error=-2\nerrorstring=secret is wrong\n" + request.target};
    });
    CapturedLog log;
    EXPECT_FALSE(askPermission());
    EXPECT_EQ(
        session.getLastErrorString(),
        "Failed to re-login to the Vorlex server: 1 'error=-2\nerrorstring=*** is wrong\n/cgi/" +
            loginTarget("login&username=ann&password=") + "'.");
    const std::vector<std::string> lines = log.take();
    EXPECT_THAT(lines, Contains(HasSubstr("username=ann")));
    EXPECT_THAT(lines, Not(Contains(testing::ContainsRegex("secret|S1"))));
}

TEST_F(Session, AsksAboutUploadsInBatchesAndFailsIfRefused) {
    std::vector<std::string> tasks;
    for (int i = 0; i < 100; ++i)
        tasks.push_back(std::to_string(1'000'000'000 + i));
    server.inTurn("client.pl?plintor_xml_exists&task_id=",
                  {"1000000002=y\n1000000003=Y\n", "1000000099=y\n", serverError(0x1101)});
    std::vector<int> uploaded, expected(100);
    expected[2] = expected[99] = 1;
    EXPECT_TRUE(session.getIsXmlUploadedList(tasks, uploaded));
    EXPECT_EQ(uploaded, expected);
    EXPECT_THAT(server.takeTargets(), ElementsAre(testing::EndsWith("=1000000078&sessionID=S1"),
                                                  HasSubstr("exists&task_id=1000000079&")));

    EXPECT_TRUE(session.getIsXmlUploadedList({}, uploaded));
    EXPECT_THAT(server.takeTargets(), IsEmpty());
    EXPECT_FALSE(session.getIsXmlUploadedList(tasks, uploaded));
    EXPECT_EQ(session.getLastError(), zv_errs::ERR_KTX_HTTP_LOGINZAROVEERROR);
}

TEST_F(Session, FetchesSequencesWithOrWithoutASlashAfterTheBase) {
    const std::string boundary = "--------------------zentavo_mime";
    std::string body;
    for (const auto& [name, value] : {std::pair{"db", "EST"},
                                      {"ACCESSION", "\"P1\":3\n\"P2\"\n\"P3\""},
                                      {"showpi", "on"},
                                      {"showtitle", "off"},
                                      {"showlen", "on"},
                                      {"showsequence", "off"},
                                      {"showreference", "off"},
                                      {"sessionID", "S1"}})
        body += formField(boundary, name, value);

    server.on("getseq.pl", HttpReply{.body = "MKWVTFISLL", .pieceSize = 4});
    for (const char* const baseEnd : {"", "/"}) {
        S given(zv_http_helper(server.url() + baseEnd, directSettings()), "S1");
        EXPECT_TRUE(given.getSequenceFile("EST", {"P1", "P2", "P3"}, {3, -1}, file,
                                          S::SHOW_PI | S::SHOW_LENGTH));
        EXPECT_EQ(readFile(file), "MKWVTFISLL");
        const HttpRequest request = server.lastRequest();
        EXPECT_EQ(request.target, "/cgi/getseq.pl");
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + boundary);
        EXPECT_EQ(request.body, body + "--" + boundary + "--\r\n");
    }
}

TEST_F(Session, FailsIfTheSequencesDoNotReachTheFile) {
    const auto fetchTo = [&](const std::string& path) {
        const bool isFetched = session.getSequenceFile("EST", {"P1"}, {}, path);
        return std::pair(isFetched, session.getLastError());
    };
    server.on("getseq.pl", "MKWVTFISLL");
    EXPECT_EQ(fetchTo(""), std::pair(true, 0));
    EXPECT_EQ(fetchTo(directory.path("no/folder")), std::pair(false, 0x190c));
    EXPECT_EQ(fetchTo("/dev/full"), std::pair(false, 0x190d));
    server.on("getseq.pl", HttpReply{.body = "MKW", .ending = HttpReply::kCut});
    EXPECT_EQ(fetchTo(file), std::pair(false, 0x190d));
}

TEST_F(Session, SubmitsWhateverThePermissionProbeAnswers) {
    server.on("ispermitted", "error=0\n");
    writeFile(file, "peaks");
    zv_http_client_search search;
    ASSERT_TRUE(
        session.submitSearch(search, "X-Form: 1", "<", file, ">", progress, /*batch=*/true));
    EXPECT_EQ(search.getSearchTaskID(), "T7");
    EXPECT_EQ(server.lastRequest().body, "<peaks\r\n>");
    EXPECT_EQ(server.lastRequest().header("X-Form"), "1");
    EXPECT_THAT(server.takeTargets(),
                ElementsAre("client.pl?create_task_id", permissionProbe(),
                            "search.exe?1+--taskID+T7+-batch+--sessionID+S1"));

    ASSERT_TRUE(session.submitSearchWide(search, L"", L"Größe", L"", L"", progress));
    EXPECT_EQ(server.lastRequest().body, "Größe");
    EXPECT_EQ(server.lastRequest().target, "/cgi/search.exe?1+--taskID+T7+--sessionID+S1");
    EXPECT_FALSE(session.submitSearchWide(search, L"", L"\x110000", L"", L"", progress));
}

TEST_F(Session, PostsNothingWithoutATaskOrALogin) {
    zv_http_client_search search;
    server.on("ispermitted", "problem=down");
    EXPECT_FALSE(session.submitSearch(search, "", "input", "", "", progress));
    EXPECT_EQ(server.takeTargets().back(), permissionProbe());

    server.on("create_task_id", "problem=down");
    EXPECT_FALSE(session.submitSearch(search, "", "input", "", "", progress));
    EXPECT_EQ(session.getLastErrorString(), "Vorlex server login.pl=create_task_id server error.");
    EXPECT_THAT(server.takeTargets(), ElementsAre("client.pl?create_task_id"));
}

} // namespace
} // namespace kestrix_test
