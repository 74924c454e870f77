#pragma once

namespace zentavo {

/// The things that a server may permit a user to do.
class zv_security_tasks {
public:
    /// The server's task numbers are 1 to 60 and 100 to 108. Any of them may be cast to this type;
    /// the one that this library asks about itself has a name.
    enum TASKID : int {
        SECTASK_PLINTORCLIENT = 20, ///< to download files and to post requests
    };
};

} // namespace zentavo
