#pragma once

#include <map>
#include <string>
#include <utility>

namespace zentavo {

/// A person or program that logs in to a server.
class zv_user {
public:
    /// The built-in users, who may see everything.
    enum systemIDs {
        USERID_ADMINISTRATOR = 2,
        USERID_CMDLINE = 3, ///< a program started from the command line
    };

    zv_user() = default;
    explicit zv_user(std::map<std::string, std::string> customParams)
        : customParams_(std::move(customParams)) {}

    /// Free settings that the server's programs attach to the user, by name.
    std::map<std::string, std::string> getAllCustomParams() const { return customParams_; }

private:
    std::map<std::string, std::string> customParams_;
};

} // namespace zentavo
