#pragma once

#include "kestrix/logging/error_list.hpp"

#include <string>

namespace zentavo {

/// The base of the classes that can fail: it holds their error list.
///
/// The library reports failures here rather than by throwing. Ask isValid() after constructing an
/// object or reading a file, and getLastErrorString() for the reason. Warnings leave an object
/// valid; getErrorHandler() gives every entry.
class zv_errors {
public:
    /// False once an error, as opposed to a warning, has been recorded.
    bool isValid() const { return errorHandler_.isValid(); }

    /// The number of the last error or warning, or `zv_errs::ERR_NO_ERROR`.
    int getLastError() const { return errorHandler_.getLastError(); }

    std::string getLastErrorString() const { return errorHandler_.getLastErrorString(); }

    /// Forgets all errors and warnings, which makes the object valid again.
    void clearAllErrors() { errorHandler_.clearAllErrors(); }

    void appendErrors(const zv_errors& other) { errorHandler_.appendErrors(other.errorHandler_); }

    /// Replaces the error list with a copy of the other's. Does nothing for null.
    void copyFrom(const zv_errors* other) {
        if (other != nullptr)
            errorHandler_ = other->errorHandler_;
    }

    /// The object's own error list. Const operations record errors too, so it is never const.
    zv_errs* getErrorHandler() const { return &errorHandler_; }

protected:
    void appendError(int messageNumber, int repeats, const std::string& text) {
        errorHandler_.appendError(messageNumber, repeats, text);
    }

private:
    mutable zv_errs errorHandler_;
};

} // namespace zentavo
