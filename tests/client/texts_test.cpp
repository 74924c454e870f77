// The texts that travel: the server's replies, and forms.

#include "kestrix/client/mime.hpp"
#include "kestrix/client/response.hpp"

#include <gtest/gtest.h>

namespace kestrix_test {
namespace {

using Reply = zentavo::zv_http_helper_response;
using Form = zentavo::zv_http_client_mime;

TEST(Reply, TakesItsStatusFromTheLastErrorOrProblem) {
    const struct {
        const char* text;
        Reply::StatusCode status;
        int loginError, zaroveError;
        const char* errorText;
    } cases[] = {
        {"", Reply::S_SUCCESS, 0, 0, ""},
        {"error=x\nerrorstring=html", Reply::S_SUCCESS, 0, 0, "html"},
        {"error= -5\r\n", Reply::S_LOGINERROR, Reply::L_GUESTLOGINDISABLED, 0, ""},
        {"error=4357", Reply::S_ZAROVEERROR, 0, 0x1105, ""},
        {"problem=disk full\nerror=0\n", Reply::S_SUCCESS, 0, 0, "disk full"},
        {"error=0\nproblem=disk full\n", Reply::S_SERVERERROR, 0, 0, "disk full"},
        {"error=7\nerrorstring=no HTML here", Reply::S_SERVERERROR, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Reply reply(c.text);
        EXPECT_EQ(reply.getStatus(), c.status);
        EXPECT_EQ(reply.getLoginError(), c.loginError);
        EXPECT_EQ(reply.getZaroveError(), c.zaroveError);
        EXPECT_EQ(reply.getErrorText(), c.errorText);
        EXPECT_EQ(reply.hasErrorText(), *c.errorText != '\0');
    }
}

TEST(Reply, KeepsTheLastValueOfEachKey) {
    const Reply reply("sessionID=abc\r\n\r\nname=1\nname=a=b \nstray\n=bare\ntaskID=");
    const auto valueOf = [&](const char* key) {
        std::string value = "untouched";
        return reply.findValue(key, value) ? value : "no " + value;
    };
    EXPECT_EQ(reply.getSessionID(), "abc");
    EXPECT_TRUE(reply.hasTaskId());
    EXPECT_EQ(valueOf("name"), "a=b ");
    EXPECT_EQ(valueOf(""), "bare");
    EXPECT_EQ(valueOf("stray"), "no untouched");
    EXPECT_EQ(valueOf("sessionID"), "no untouched");
}

TEST(Form, WritesItsPartsAndLeavesRoomForAFile) {
    Form form;
    form.append("dropped", "0");
    form.appendFile("a", "was.txt", "text/plain", "");
    form.append("empty", "");
    form.appendFile("b", "untyped", "", "inline");
    form.appendFile("c", "f.xml", "text/xml", "");
    form.setValue(2, "1");
    for (const int position : {0, 6, 1})
        form.erase(position);
    EXPECT_EQ(form.getName(5), "");
    EXPECT_EQ(form.format("B1", Form::CONTENT_CONTINUES),
              "--B1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
              "--B1\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n"
              "--B1\r\nContent-Disposition: form-data; name=\"b\"; filename=\"untyped\"\r\n\r\n"
              "inline\r\n"
              "--B1\r\nContent-Disposition: form-data; name=\"c\"; filename=\"f.xml\"\r\n"
              "Content-Type: text/xml\r\n\r\n");
    EXPECT_EQ(Form().format("B1", Form::CONTENT_TERMINATES), "--B1--\r\n");
    EXPECT_EQ(Form::formatHeader("B1", Form::CT_MIXED),
              "Content-Type: multipart/mixed; boundary=B1");
}

TEST(Form, LetsNoNameBreakOutOfItsHeader) {
    Form form;
    form.appendFile("a\"\r\nX: 1", "b\"; name=\"c", "d\r\nY: 2", "\"as\nit is\"");
    EXPECT_EQ(form.format("B", Form::CONTENT_CONTINUES),
              "--B\r\nContent-Disposition: form-data; name=\"a%22%0D%0AX: 1\"; "
              "filename=\"b%22; name=%22c\"\r\nContent-Type: d%0D%0AY: 2\r\n\r\n\"as\nit is\"\r\n");
}

} // namespace
} // namespace kestrix_test
