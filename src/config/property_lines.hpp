#pragma once

// Edits of the lines of a configuration entry.

namespace zentavo {
class zv_customproperty;
}

namespace kestrix_internal {

/// Sets the value of every line named `name`, letter case aside, or appends one line if there is
/// none. Readers let the last line of a name count, so a file that names a setting twice reads
/// back as set.
void setEveryValueByName(zentavo::zv_customproperty& lines, const char* name, const char* value);

} // namespace kestrix_internal
