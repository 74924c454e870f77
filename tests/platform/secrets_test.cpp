#include "platform/secrets.hpp"

#include <gmock/gmock.h>

namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

struct Case {
    std::string text, expected;
};

TEST(Secrets, LeavesOutTheValuesOfSecretParametersAndKeysHoweverWritten) {
    const Case cases[] = {
        {"sessionID=S1\nnext=2", "sessionID=\nnext=2"},
        {"error=0\r\nSessionId=S1 and more\r\n", "error=0\r\nSessionId=\r\n"},
        {"a?x=1&password=p%26w&newpw1=n+w&newpw2=n+w&b=2", "a?x=1&password=&newpw1=&newpw2=&b=2"},
        {"GET 'a?sessionID=S1' failed", "GET 'a?sessionID=' failed"},
        {"<a href=\"c.pl?a=1&amp;sessionID=S1&amp;b=2\">",
         "<a href=\"c.pl?a=1&amp;sessionID=&amp;b=2\">"},
        {"next=login.pl%3Fpassword%3Dp%2520w%26x%3D1", "next=login.pl%3Fpassword%3D%26x%3D1"},
        {"sessionID&#61;S1 sessionID&#x3D;S2\n", "sessionID&#61;\n"},
        {"search.exe?1+--taskID+T7+--sessionID+S1 failed",
         "search.exe?1+--taskID+T7+--sessionID+ failed"},
        {"'sessionID=S1[\\n]b=2'", "'sessionID=[\\n]b=2'"},
        {"Failed to load unimod xml file: http://ann:pw@host/cgi",
         "Failed to load unimod xml file: http://ann@host/cgi"},
        {"at https://u:p@ss@h:8/x?y, ftp://anon@h/ and http://h:80/",
         "at https://u@h:8/x?y, ftp://anon@h/ and http://h:80/"},
        {"100% & more: a=b; x+y", "100% & more: a=b; x+y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutSecrets(c.text), c.expected) << c.text;
}

// The secret holds a character of each kind that the encodings treat apart.
TEST(Secrets, ReplacesTheSecretsOfAScopeInEveryEncoding) {
    const SecretScope scope({"p:w \xC3\xA9<&\"", ""});
    const std::string spellings[] = {
        "p:w \xC3\xA9<&\"",
        "p%3Aw%20%C3%A9%3C%26%22",
        "p%3aw+%c3%a9%3c%26%22",
        "p:w &eacute;&lt;&amp;&quot;",
        "p&#58;w&#32;&#233;&#60;&#38;&#34;",
        "p&#x3a;w&#X20;&#xE9;&#x3C;&#x26;&#x22;",
        "p&colon;w&#0032;\\u00e9\\u003c&AMP;\\\"",
        "p%3Aw+&eacute;&lt;%26\"",
    };
    for (const std::string& spelling : spellings) {
        EXPECT_EQ(withoutSecrets("Wrong: " + spelling + " (try again)"), "Wrong: *** (try again)")
            << spelling;
        EXPECT_EQ(withoutSecrets("c.pl?a=1&amp;password=" + spelling + "&amp;b=2"),
                  "c.pl?a=1&amp;password=&amp;b=2")
            << spelling;
    }
    for (const char* other : {"p:w \xC3\xA9<&", "p%3Aw%20%C3%A9%3C%26%2", "p:w &eacute"})
        EXPECT_EQ(withoutSecrets(other), other);
}

TEST(Secrets, ScopesReplaceTheLongestFirstAndSpareTheNamesOfSecrets) {
    {
        const SecretScope outer({"new"});
        const SecretScope inner({"abc", "abcdef"});
        EXPECT_EQ(withoutSecrets("xabcdefx renew"), "x***x re***");
        EXPECT_EQ(withoutSecrets("a?newpw1=new&x=1"), "a?newpw1=&x=1");
    }
    EXPECT_EQ(withoutSecrets("abc new"), "abc new");
}

TEST(Secrets, AreFoundInARequestAsWrittenAndDecoded) {
    EXPECT_THAT(secretsIn("http://ann:p%40w@host/login.pl?a=1&password=x%26y&sessionID=S1"),
                UnorderedElementsAre("x%26y", "x&y", "S1", "p%40w", "p@w"));
    EXPECT_THAT(secretsIn("search.exe?1+--taskID+T7+--sessionID+S2"), ElementsAre("S2"));
    EXPECT_THAT(secretsIn("client.pl?version&password="), ElementsAre());
}

} // namespace
