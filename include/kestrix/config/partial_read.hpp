#pragma once

// Here because public classes hold it; callers have no use for it.

#include <string>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

/// Keeps a save from replacing a file with the part of it that a failed read took in.
///
/// A reader that stops early, or drops lines that saving would not write back, calls `set` after
/// recording the error that says so, and a save asks `refusesSave` before it writes. The mark lasts
/// as long as that error is in the object's error list: clearing the list is how a caller says
/// that what the object holds now is to be saved.
class PartialRead {
public:
    /// Marks the last entry of `errors` with the number `errorNumber`. A list that did not record
    /// it keeps the mark until `clear`.
    void set(const zentavo::zv_errs& errors, int errorNumber);
    void clear() { *this = {}; }

    /// If the mark stands, records ERR_KTX_FAILED_TO_WRITE_FILE for `fileName` with the reason, and
    /// returns true.
    bool refusesSave(const std::string& fileName, zentavo::zv_errs& errors) const;

private:
    bool isSet_ = false;
    int errorNumber_ = 0;
    std::string errorText_; ///< empty if the list did not record the error
};

} // namespace kestrix_internal
