#pragma once

#include "kestrix/security/group.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zentavo {

/// The process's security configuration as it stood when the object was made.
///
/// Security is off, with no groups, until the program calls `enable`: this library reads no user,
/// group or session files. The configuration decides which modifications a session may see
/// (zv_mod_visibility_helper). Every member may be called from several threads.
class zv_security {
public:
    zv_security();

    /// Turns security on for the sessions made from now on. `sessionUsers` gives the ID of the
    /// user behind each session identifier.
    static void enable(std::vector<zv_group> groups, std::map<std::string, int> sessionUsers);
    static void disable();

    std::vector<int> getAllGroupIDs() const;

    /// A default-constructed group if there is none with this ID.
    zv_group getGroupFromID(int groupID) const;

private:
    friend class zv_session;
    struct Configuration;
    struct Current;
    static Current& current();

    std::shared_ptr<const Configuration> configuration_; ///< null while security is off
};

} // namespace zentavo
