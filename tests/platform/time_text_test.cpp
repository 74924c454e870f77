#include "platform/time_text.hpp"

#include "kestrix/platform/exceptions.hpp"
#include "support/environment.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kestrix_internal;

constexpr std::int64_t kFifthOfMay = 1430821230;

TEST(Iso8601, ShowsTheOffsetOfTheZone) {
    const struct {
        const char* zone;
        std::uint32_t flags;
        const char* expected;
    } cases[] = {
        {"AAA-1", 0, "2015-05-05T10:20:30Z"},         {"AAA-1", 1, "2015-05-05T11:20:30+01:00"},
        {"BBB+5:30", 1, "2015-05-05T04:50:30-05:30"}, {"UTC0", 1, "2015-05-05T10:20:30Z"},
        {"AAA-1", 3, "2015-05-05T11:20:30"},
    };
    for (const auto& c : cases) {
        const kestrix_test::ScopedVariable zone("TZ", c.zone);
        std::string text = "old";
        formatISO8601(kFifthOfMay, text, c.flags);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(Iso8601, FailureLeavesTheTextAlone) {
    const struct {
        std::int64_t time;
        std::uint32_t flags;
        int code;
    } cases[] = {{0, 2, 1}, {0, 4, 1}, {-1, 0, 9}, {INT64_MAX, 1, 9}};
    for (const auto& c : cases) {
        std::string text = "old";
        try {
            formatISO8601(c.time, text, c.flags);
            ADD_FAILURE() << "nothing was thrown";
        } catch (const NARROW_CHAR_PAL::DateTimeCvtError& error) {
            EXPECT_EQ(error.getCode(), c.code);
        }
        EXPECT_EQ(text, "old");
    }
}

TEST(AscTime, PadsTheDayEitherWay) {
    CTimeUtils utils;
    EXPECT_STREQ(utils.asctime(utils.gmtime(kFifthOfMay)), "Tue May  5 10:20:30 2015");
    EXPECT_EQ(utils.asctimeString(utils.gmtime(kFifthOfMay)), "Tue May 05 10:20:30 2015");
    EXPECT_TRUE(utils.equalAscTime("Tue May  5 10:20:30 2015", "Tue May 05 10:20:30 2015"));
    EXPECT_FALSE(utils.equalAscTime("Tue May  5 10:20:30 2015", "Tue May 15 10:20:30 2015"));
    EXPECT_EQ(utils.asctimeString(nullptr), "");
    EXPECT_STREQ(utils.asctime(utils.localtime(INT64_MAX)), "");
}

} // namespace
