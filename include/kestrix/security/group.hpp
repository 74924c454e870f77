#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

namespace zentavo {

/// A named set of users who share their rights.
class zv_group {
public:
    enum systemIDs {
        GROUPID_ADMINISTRATORS = 2, ///< its members may see everything
    };

    /// Stands for no group: ID 0, no name and no members.
    zv_group() = default;
    zv_group(int id, std::string name, std::set<int> userIDs = {},
             std::map<std::string, std::string> customParams = {})
        : id_(id), name_(std::move(name)), userIDs_(std::move(userIDs)),
          customParams_(std::move(customParams)) {}

    int getID() const { return id_; }
    std::string getName() const { return name_; }
    bool isUserInGroup(int userID) const { return userIDs_.contains(userID); }

    /// Free settings that the server's programs attach to the group, by name.
    std::map<std::string, std::string> getAllCustomParams() const { return customParams_; }

private:
    int id_ = 0;
    std::string name_;
    std::set<int> userIDs_;
    std::map<std::string, std::string> customParams_;
};

} // namespace zentavo
