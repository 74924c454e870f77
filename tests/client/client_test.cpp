/*
 * Runs the client against a scripted server and checks its results, its error texts and the
 * requests it sends. Most tests walk through a table in which a row sets a reply, makes one call
 * and compares what came of it. The rows of a test share one client, so a row that expects no
 * error after one that failed also shows that old errors are cleared by the next call.
 */
#include "client/client_fixture.hpp"
#include "support/captured_log.hpp"

#include <array>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::Contains;
using testing::ElementsAre;
using Client = ClientFixture;
using C = zv_http_client;

// The word "Version" may stand anywhere in the first line but needs its capital letter. Parts that
// are missing become 0, and a doubled dot adds none: "3..4" gives 3, 4, 0, 0.
TEST_F(Client, ReadsTheVersionOrSaysWhyNot) {
    const struct {
        const char* reply;
        std::array<int, 4> version;
        std::string error;
    } cases[] = {
        {"Vorlex Version 2.8.0.1\nBuilt 1.2", {2, 8, 0, 1}, ""},
        {"Version 3..4", {3, 4, 0, 0}, ""},
        {"Version ", {0, 0, 0, 0}, ""},
        {"problem=busy\nmore", {9, 9, 9, 9}, "Vorlex version error: busy."},
        {"version 1", {9, 9, 9, 9}, "Vorlex version error: Unexpected reply: version 1."},
    };
    for (const auto& c : cases) {
        server.on("/cgi/client.pl?version", c.reply);
        // The nines reveal whether the numbers were written: a refused reply must leave all four
        // alone.
        std::array v = {9, 9, 9, 9};
        EXPECT_EQ(client.getVersion(v[0], v[1], v[2], v[3]), c.error.empty()) << c.reply;
        EXPECT_EQ(v, c.version);
        EXPECT_EQ(client.getLastErrorString(), c.error);
    }
}

TEST_F(Client, AsksForTheSystemAndADatabase) {
    // No reply is set for this request yet, so the server answers with an error status. The same
    // call succeeds further down and makes the client valid again.
    EXPECT_FALSE(client.getOsName(reply));
    EXPECT_EQ(client.getLastError(), zv_errs::ERR_KTX_HTTP_BADHTTPSTATUS);
    server.on("/cgi/client.pl?osname", "Linux\n");
    EXPECT_TRUE(client.getOsName(reply));
    EXPECT_EQ(reply, "Linux\n");
    EXPECT_TRUE(client.isValid());

    server.inTurn("db_active", {"true", "true\n"});
    bool active = false;
    EXPECT_TRUE(client.getIsDatabaseActive("a", active) && active);
    // `active` is still true from the call before, so the client has to set it to false itself.
    // The second reply is "true" with a line end, which does not count: the comparison is exact.
    // The name shows the escaping, with a space as %20 while "/" and "~" stay as they are.
    EXPECT_TRUE(client.getIsDatabaseActive("a&b=c+d#e%f g\r\n\"/~", active) && !active);
    EXPECT_EQ(server.lastRequest().target,
              "/cgi/client.pl?db_active&db_name=a%26b%3Dc%2Bd%23e%25f%20g%0D%0A%22/~");
}

// A login page may echo the password in any form, and the log shows the start of the page.
TEST_F(Client, LogsNoFormOfThePasswordThatALoginPageEchoes) {
    const std::string echoes[] = {"my p&amp;ss", "my+p%26ss", "my&#32;p&#x26;ss", "my p&ss"};
    // With this answer the client goes on to the login request, which is the one that carries the
    // password.
    server.on("issecuritydisabled", "error=-3");
    CapturedLog log;
    for (const std::string& echo : echoes) {
        server.on("action=login", "<HTML>" + echo + " is wrong</HTML>\nerror=-1\n");
        EXPECT_EQ(client.userLogin("ann", "my p&ss", session), C::L_UNSPECIFIEDERROR);
        // Whatever the spelling of the echo, the log shows *** in its place and keeps the rest of
        // the page, with line ends written as [\n].
        EXPECT_THAT(log.take(),
                    Contains("The http GET returned '<HTML>*** is wrong</HTML>[\\n]error=-1[\\n]'"))
            << echo;
    }
}

// A session may be granted by the first question already. Otherwise a named user logs in with a
// password, while an empty name tries web authentication first and falls back to the guest login
// when the answer is -4.
TEST_F(Client, LogsInInTheWayThatTheServerAllowsAndAgainInTheSameWay) {
    const std::string granted = "error=0\nsessionID=new\n";
    const std::string ask = loginTarget("issecuritydisabled");
    const std::string web = loginTarget("webauthentication");
    const struct {
        const char* user;
        std::string security, webAuthentication;
        std::vector<std::string> targets;
    } cases[] = {
        {"bob", granted, "", {ask}},
        {"bob", "error=-3", "", {ask, loginTarget("login&username=bob&password=p%26w")}},
        {"", "error=-3", granted, {ask, web}},
        {"", "error=-3", "error=-4", {ask, web, loginTarget("guestlogin")}},
    };
    // This part of a target occurs in "action=login&" and in "action=guestlogin&", so one reply
    // serves both ways of logging in.
    server.on("login&", granted);
    for (const auto& c : cases) {
        server.on("issecuritydisabled", c.security);
        server.on("webauthentication", c.webAuthentication);
        EXPECT_EQ(client.userLogin(c.user, "p&w", session), C::L_SUCCESS);
        EXPECT_EQ(session.getSessionID(), "new");
        EXPECT_EQ(server.takeTargets(), c.targets);

        // The first logout is answered with 0x1105, upon which the session repeats the request
        // that logged it in and then logs out again. That makes three requests, the middle one
        // being the last target of the row.
        server.inTurn("logout", {serverError(0x1105), ""});
        EXPECT_TRUE(session.logout());
        EXPECT_THAT(server.takeTargets(), ElementsAre(testing::_, c.targets.back(), testing::_));
    }
}

// Failures with a result code of their own leave no error text. Other numbers give
// L_UNSPECIFIEDERROR and a text in which positive numbers appear as four hexadecimal digits, so
// 2748 becomes 0x0ABC, and negative ones as they are.
TEST_F(Client, TellsWhyALoginFailed) {
    const struct {
        const char* user;
        std::string action, reply;
        C::LoginResultCode result;
        const char* error;
    } cases[] = {
        {"bob", "login", serverError(0x1101), C::L_UNKNOWNUSER, ""},
        {"bob", "login", serverError(0x1102), C::L_INCORRECTPASSWORD, ""},
        {"bob", "login", serverError(0x1107), C::L_PASSWORDEXPIRED, ""},
        {"bob", "login", serverError(0x111c), C::L_SECURITYDISABLED, ""},
        {"bob", "login", serverError(0xabc), C::L_UNSPECIFIEDERROR,
         "Vorlex server login.pl=login zarove error: 0x0ABC."},
        {"bob", "login", "error=-5", C::L_UNSPECIFIEDERROR,
         "Vorlex server login.pl=login error: -5."},
        {"bob", "issecuritydisabled", "<HTML>", C::L_UNSPECIFIEDERROR,
         "Vorlex server login.pl=issecuritydisabled server error."},
        {"bob", "issecuritydisabled", "error=0", C::L_SECURITYDISABLED,
         "Change password failed: security is disabled."},
        {"", "guestlogin", "error=-5", C::L_GUESTLOGINDISABLED, ""},
        {"", "webauthentication", "error=0", C::L_WEBAUTHENTICATIONFAILED, ""},
        {"", "webauthentication", "error=-1", C::L_UNSPECIFIEDERROR,
         "Vorlex login: could not determine if web authentication is enabled."},
    };
    for (const auto& c : cases) {
        // Restores the standard replies, which the previous row has partly replaced. The row's own
        // reply is set last so that it takes precedence, also over the answer for web
        // authentication.
        playVorlexServer(server);
        server.on("webauthentication", "error=-4");
        server.on("action=" + c.action, c.reply);
        EXPECT_EQ(client.userLogin(c.user, "pw", session), c.result) << c.action << c.reply;
        EXPECT_EQ(client.getLastErrorString(), c.error);
        EXPECT_EQ(session.getSessionID(), "");
    }
}

TEST_F(Client, ChangesAPassword) {
    const struct {
        int serverError;
        C::ChangePasswordResultCode result;
        const char* error;
    } cases[] = {
        {0, C::CP_SUCCESS, ""},
        {0x1005, C::CP_UNKNOWNUSER, ""},
        {0x1016, C::CP_INCORRECTPASSWORD, ""},
        {0x1018, C::CP_BADNEWPASSWORD, ""},
        {0x1105, C::CP_UNSPECIFIEDERROR,
         "Vorlex server login.pl=newpassword zarove error: 0x1105."},
    };
    for (const auto& c : cases) {
        // The reply is tied to the whole request, so a call that escaped the new password
        // differently or sent it only once would not get it.
        server.on(loginTarget("newpassword&username=ann&password=old&newpw1=n%20w&newpw2=n%20w"),
                  serverError(c.serverError));
        EXPECT_EQ(client.changePassword("ann", "old", "n w"), c.result);
        EXPECT_EQ(client.getLastErrorString(), c.error);
    }
}

} // namespace
} // namespace kestrix_test
