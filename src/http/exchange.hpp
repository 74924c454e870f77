#pragma once

#include "http/curl_transfer.hpp"
#include "http/proxy.hpp"
#include "kestrix/http/helper_return.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zentavo {
class zv_connection_settings;
class zv_errs;
} // namespace zentavo

namespace kestrix_internal {

inline constexpr int kHttpOk = 200;

/// Records error `number` followed by the reason, and gives the matching result.
zentavo::zv_http_helper_return recordFailure(zentavo::zv_errs& errors, int number,
                                             const TransferFailure& failure);

/// Closes `transfer`, and records what went wrong.
zentavo::zv_http_helper_return closeTransfer(CurlTransfer& transfer, zentavo::zv_errs& errors);

/// One request, from applying the connection settings to the arrival of the reply's headers.
/// Failures are recorded in the error list. The arguments must outlive the object.
class Exchange {
public:
    using Result = zentavo::zv_http_helper_return;

    Exchange(const std::string& baseUrl, const zentavo::zv_connection_settings& settings,
             zentavo::zv_errs& errors)
        : baseUrl_(baseUrl), settings_(settings), errors_(errors) {}

    /// A GET or a HEAD that follows redirects. Succeeds only with status 200.
    Result get(const std::string& url, bool headersOnly,
               const zv_http_helper_progress_impl* tracker = nullptr);

    /// Succeeds when the whole body has gone and the server has accepted it.
    Result post(const std::string& url, std::string_view extraHeaders, RequestBody body,
                zv_http_helper_progress_impl& tracker);

    /// Sets up the transfer of a URL of any scheme, and sends nothing yet.
    void prepareAnyScheme(const std::string& url);

    /// The transfer, for reading the reply's body. There is one even after a failure.
    std::unique_ptr<CurlTransfer> release() { return std::move(transfer_); }

private:
    Result prepare(const std::optional<ParsedUrl>& url, bool withCredentials);
    void setProxy(const Proxy& proxy, const std::optional<ParsedUrl>& url);
    void setServerCredentials();
    bool check(CURLcode code, int errorNumber);
    CURLcode addPostHeaders(std::string_view extraHeaders);
    std::optional<ParsedUrl> redirectFrom(const ParsedUrl& url) const;
    Result postFailure(CurlTransfer::Outcome outcome, bool isBodySent);

    // A status line may quote the request, secrets and all.
    Result checkGetStatus();
    Result checkPostStatus();

    const std::string& baseUrl_;
    const zentavo::zv_connection_settings& settings_;
    zentavo::zv_errs& errors_;
    std::unique_ptr<CurlTransfer> transfer_;
};

} // namespace kestrix_internal
