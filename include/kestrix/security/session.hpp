#pragma once

#include "kestrix/security/user.hpp"

#include <string>

namespace zentavo {

/// On whose behalf the program works.
class zv_session {
public:
    /// While security is off (see zv_security) every session is that of the command-line user.
    /// While it is on, an unknown identifier gives the user ID 0, which has no special rights.
    explicit zv_session(std::string sessionID = "");

    bool isSecurityEnabled() const { return securityEnabled_; }
    int getUserID() const { return userID_; }

private:
    bool securityEnabled_ = false;
    int userID_ = zv_user::USERID_CMDLINE;
};

} // namespace zentavo
