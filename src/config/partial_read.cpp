#include "kestrix/config/partial_read.hpp"

#include "kestrix/logging/error_list.hpp"
#include "logging/message_format.hpp"

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

constexpr const char* kRefusalReason =
    "The last reading of it failed, and saving would lose what was not read";

/// The number of the last entry of `errors` that has this number and text, or 0.
int findEntry(const zv_errs& errors, int errorNumber, const std::string& text) {
    for (int index = errors.getNumberOfErrors(); index > 0; --index) {
        if (errors.getErrorNumber(index) == errorNumber && errors.getErrorText(index) == text)
            return index;
    }
    return 0;
}

} // namespace

void PartialRead::set(const zv_errs& errors, int errorNumber) {
    isSet_ = true;
    errorNumber_ = errorNumber;
    errorText_.clear();
    for (int index = errors.getNumberOfErrors(); index > 0 && errorText_.empty(); --index) {
        if (errors.getErrorNumber(index) == errorNumber)
            errorText_ = errors.getErrorText(index);
    }
}

bool PartialRead::refusesSave(const std::string& fileName, zv_errs& errors) const {
    if (!isSet_ || (!errorText_.empty() && findEntry(errors, errorNumber_, errorText_) == 0))
        return false;
    const MessageArgument arguments[] = {MessageArgument(fileName)};
    setErrorFollowedBy(errors, zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE, arguments, kRefusalReason);
    return true;
}

} // namespace kestrix_internal
