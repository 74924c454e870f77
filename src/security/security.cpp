/*
 * Keeps one security configuration for the whole process and hands out snapshots of it. enable()
 * and disable() swap a shared pointer under a mutex; a zv_security copies that pointer when it is
 * constructed and reads through it without a lock from then on. A later swap therefore does not
 * reach objects that already exist.
 */
#include "kestrix/security/security.hpp"

#include "kestrix/security/session.hpp"

#include <algorithm>
#include <mutex>

namespace zentavo {

namespace {
constexpr int kNoUser = 0;
}

struct zv_security::Configuration {
    std::vector<zv_group> groups;
    std::map<std::string, int> sessionUsers;
};

// The mutex guards the pointer alone. What it points to is const once published, so a change means
// a new Configuration, never an edit of the old one.
struct zv_security::Current {
    std::mutex mutex;
    std::shared_ptr<const Configuration> configuration;
};

zv_security::Current& zv_security::current() {
    static Current instance;
    return instance;
}

zv_security::zv_security() {
    const std::lock_guard lock(current().mutex);
    configuration_ = current().configuration;
}

void zv_security::enable(std::vector<zv_group> groups, std::map<std::string, int> sessionUsers) {
    const std::lock_guard lock(current().mutex);
    current().configuration = std::make_shared<const Configuration>(
        Configuration{std::move(groups), std::move(sessionUsers)});
}

void zv_security::disable() {
    const std::lock_guard lock(current().mutex);
    current().configuration.reset();
}

std::vector<int> zv_security::getAllGroupIDs() const {
    std::vector<int> ids;
    if (configuration_) {
        for (const zv_group& group : configuration_->groups) {
            ids.push_back(group.getID());
        }
    }
    return ids;
}

zv_group zv_security::getGroupFromID(int groupID) const {
    if (!configuration_) {
        return {};
    }
    const auto found = std::ranges::find(configuration_->groups, groupID, &zv_group::getID);
    return found == configuration_->groups.end() ? zv_group() : *found;
}

zv_session::zv_session(std::string sessionID) {
    // The shared pointer keeps the configuration alive after the temporary zv_security is gone. A
    // session ID that is not listed gets kNoUser, with security still marked as enabled.
    if (const auto configuration = zv_security().configuration_) {
        const auto found = configuration->sessionUsers.find(sessionID);
        securityEnabled_ = true;
        userID_ = found == configuration->sessionUsers.end() ? kNoUser : found->second;
    }
}

} // namespace zentavo
