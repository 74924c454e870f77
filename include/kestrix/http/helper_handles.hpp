#pragma once

#include "kestrix/logging/errors.hpp"

#include <memory>
#include <string>
#include <utility>

namespace kestrix_internal {
class CurlTransfer;
class LocalFileReader;

/// What the copies of a `zv_http_helper_handles` share.
using zv_http_helper_handles_body = CurlTransfer;
} // namespace kestrix_internal

namespace zentavo {

/// The connection of a POST whose reply has begun to arrive.
///
///     std::string block;
///     for (bool more = true; more && handles.getRequestData(more, block);)
///         reply += block;
///
/// Copies share the connection, and the last one to go closes it. They may be destroyed on
/// different threads, but only one at a time may read or close.
class zv_http_helper_handles : public zv_errors {
public:
    /// No connection; `zv_http_helper::httpPostFile` supplies one.
    zv_http_helper_handles() = default;
    explicit zv_http_helper_handles(
        std::shared_ptr<kestrix_internal::zv_http_helper_handles_body> body)
        : body_(std::move(body)) {}

    /// Closes the connection for all copies. False if there was none to close, or closing failed.
    bool closeHandles();

    /// Waits for the next block of the reply. At its end `data` is empty and `more` false.
    ///
    /// False if there is no connection, if the reply was cut off (which is recorded), or if nothing
    /// came within the connection time-out (which is not, and the call may be repeated).
    bool getRequestData(bool& more, std::string& data);

    /// Keeps a text with the object and its later copies. The library makes no use of it.
    void setRequestData(std::string text) { requestData_ = std::move(text); }

private:
    friend class zv_http_client_search;

    /// Drops what has arrived, without waiting for more.
    void discardWaitingData();

    std::shared_ptr<kestrix_internal::zv_http_helper_handles_body> body_;
    std::string requestData_;
};

} // namespace zentavo
