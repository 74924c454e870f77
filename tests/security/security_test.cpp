#include "kestrix/security/security.hpp"
#include "kestrix/security/session.hpp"

#include <gmock/gmock.h>

using namespace zentavo;

TEST(Security, IsOffUntilEnabled) {
    const zv_session session("anything");
    EXPECT_FALSE(session.isSecurityEnabled());
    EXPECT_EQ(session.getUserID(), zv_user::USERID_CMDLINE);
    EXPECT_TRUE(zv_security().getAllGroupIDs().empty());
}

TEST(Security, KnowsItsGroupsAndGivesAnUnknownSessionNoRights) {
    zv_security::enable({{7, "Lab", {1001}}, {9, "Guests"}}, {{"ann_1", 1001}});
    const zv_security security;
    const zv_session ann("ann_1");
    const zv_session stranger;
    zv_security::disable();

    EXPECT_THAT(security.getAllGroupIDs(), testing::ElementsAre(7, 9));
    EXPECT_TRUE(security.getGroupFromID(7).isUserInGroup(ann.getUserID()));
    EXPECT_FALSE(security.getGroupFromID(9).isUserInGroup(ann.getUserID()));
    EXPECT_EQ(security.getGroupFromID(8).getName(), "");
    EXPECT_TRUE(stranger.isSecurityEnabled());
    EXPECT_EQ(stranger.getUserID(), 0);
}
