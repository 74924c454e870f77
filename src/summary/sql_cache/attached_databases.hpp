#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace zentavo {
class zv_vorlexresfile_vxq;
}

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// Keeps the results databases of a summary attached to its cache connection, read-only, as
/// vxq_db_0, vxq_db_1 ... (the 0-based index of the results file among the combined files). At
/// most ten are attached at once; the one used longest ago makes room.
///
/// Not locked: its owner serialises the calls, and keeps a database's alias only while no other
/// call can detach it.
class AttachedVxqs {
public:
    AttachedVxqs(const zentavo::zv_vorlexresfile_vxq& resultsFile,
                 std::shared_ptr<zv_sqlpp11_connection> connection);

    AttachedVxqs(const AttachedVxqs&) = delete;
    AttachedVxqs& operator=(const AttachedVxqs&) = delete;

    /// The alias of results file `fileIndex`, attached now if it was not. Empty if it cannot be
    /// attached: the failure is recorded and fails the connection.
    std::string getSchema(int fileIndex);

    /// Whether the attachments are those of `connection`.
    bool isOn(const zv_sqlpp11_connection& connection) const {
        return connection_.get() == &connection;
    }

    /// "vxq_db_" and the index.
    static std::string aliasOf(int fileIndex);

    /// The URI under which a file is attached: its path with '%', '?' and '#' escaped, and
    /// "mode=ro", so that a file that has gone is not made anew; and "immutable=1" where the
    /// results file is read so too.
    static std::string readOnlyUri(const std::string& path);

private:
    void detachLeastRecent();

    const zentavo::zv_vorlexresfile_vxq& resultsFile_;
    std::shared_ptr<zv_sqlpp11_connection> connection_;
    /// Attached files, by index, most recently used first.
    std::list<int> recent_;
    std::unordered_map<int, std::list<int>::iterator> byIndex_;
};

} // namespace kestrix_internal
