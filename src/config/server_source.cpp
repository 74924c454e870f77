#include "config/server_source.hpp"

#include "kestrix/logging/error_list.hpp"

#include <cerrno>

namespace kestrix_internal {

// The library has no HTTP transport yet, so a URL is a file that cannot be opened.
std::optional<std::string> downloadConfigFile(const std::string& url, ServerFile,
                                              const zentavo::zv_connection_settings&,
                                              zentavo::zv_errs* errors) {
    errno = EPROTONOSUPPORT;
    errors->setErrorPlusErrno(zentavo::zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, url, "r");
    return std::nullopt;
}

} // namespace kestrix_internal
