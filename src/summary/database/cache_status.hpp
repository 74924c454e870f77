#pragma once

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// Whether another connection holds a lock on the database, so that it cannot be locked
/// exclusively at once: another process is writing it. Finding a lock marks the connection as
/// locked, after which every probe answers true at once. Leaves the busy timeout at 0.
bool probeCacheLock(zv_sqlpp11_connection& connection);

} // namespace kestrix_internal
