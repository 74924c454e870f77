#pragma once

// Edits of the lines of a configuration entry.

namespace zentavo {
class zv_customproperty;
}

namespace kestrix_internal {

/// Gives every further line named `name`, letter case aside, the value of the first. Readers let
/// the last line of a name count, so a file that names a setting twice then reads back as set.
void copyFirstValueToLaterLines(zentavo::zv_customproperty& lines, const char* name);

/// Sets the value of every line named `name`, or appends one line if there is none.
void setEveryValueByName(zentavo::zv_customproperty& lines, const char* name, const char* value);

} // namespace kestrix_internal
