#pragma once

#include "kestrix/http/connection_settings.hpp"
#include "kestrix/http/helper_handles.hpp"
#include "kestrix/http/helper_progress.hpp"
#include "kestrix/http/helper_return.hpp"
#include "kestrix/logging/errors.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zentavo {

/// Sends HTTP requests to the URLs below one base URL. To talk to a Vorlex Server, start with
/// zv_http_client, which is built on this.
///
/// A request blocks until it is done, empties the error list first, and reports a failure both in
/// its result and in the list. Nothing is thrown. One thread at a time may use an object.
///
/// - The settings' time-out limits connecting and each silence, not the transfer as a whole.
/// - A server's certificate is verified against the system's authorities, or against those in the
///   file that the environment variable SSL_CERT_FILE names.
/// - GET and HEAD follow up to ten redirects, as the settings' policy allows. The HTTP user name
///   and password go to no other server than that of the base URL.
/// - Passwords and session identifiers are left out of error texts and log messages.
class zv_http_helper : public zv_errors {
public:
    /// How a download is written. On this system both write the bytes as they come.
    enum FileMode : int { FM_binary = 0, FM_text = 1 };

    zv_http_helper();
    zv_http_helper(const std::string& baseUrl, const zv_connection_settings& settings);

    /// A transfer opened by httpBufferedOpen() is not copied; it stays with its object.
    zv_http_helper(const zv_http_helper& other);
    zv_http_helper& operator=(const zv_http_helper& other);
    void copyFrom(const zv_http_helper* other);
    ~zv_http_helper();

    const std::string& baseUrl() const { return baseUrl_; }
    const zv_connection_settings& connectionSettings() const { return settings_; }

    /// GETs `url`, which is joined to the base URL by one "/"; empty means the base URL itself.
    /// Any status but 200 is a failure, and a failure leaves `reply` as it was.
    zv_http_helper_return httpGetString(const std::string& url, std::string& reply);

    /// The same into a file, which is created or emptied first and written as the reply arrives.
    /// After a failure or an abort it holds what had arrived.
    zv_http_helper_return httpGetFile(const std::string& url, const std::string& localFile,
                                      zv_http_helper_progress& progress, FileMode mode);

    /// Asks for the status line and the headers alone; each line ends with CR LF. While a buffered
    /// transfer is open this does nothing, and succeeds.
    zv_http_helper_return httpGetHeader(const std::string& url, std::string& headers);

    /// What lies between the first `name` followed by ":" and the next CR LF, the leading blank
    /// included; empty if there is none. Letter case counts.
    static std::string getHeaderValue(const std::string& name, const std::string& headers);

    /// POSTs `prefix`, then the bytes of `localFile` and CR LF (unless the name is empty), then
    /// `suffix`. The file is streamed. `extraHeaders` are lines separated by CR LF.
    ///
    /// Here `url` is appended to the base URL with nothing in between. The statuses 200, 302, 303
    /// and 307 are success, and no redirect is followed. The call returns once the reply's headers
    /// have arrived; its body is read from `handles`, which a failure leaves as they were. An
    /// abort, a file that cannot be read and a connection lost while sending show only in the
    /// result.
    zv_http_helper_return httpPostFile(const std::string& url, const std::string& extraHeaders,
                                       const std::string& prefix, const std::string& localFile,
                                       const std::string& suffix, zv_http_helper_handles& handles,
                                       zv_http_helper_progress& progress);

    /// Opens `url` for reading piece by piece. The base URL may also have another scheme, such as
    /// ftp or file; failures then show at the first read, and the whole transfer has ten minutes.
    /// A file URL of this computer is read only as far as each piece asks, and has no time limit.
    ///
    /// One transfer can be open at a time. Close it even if opening failed.
    zv_http_helper_return httpBufferedOpen(const std::string& url);

    /// Replaces `text` by the next piece: at least `length` bytes, unless the content ends first.
    /// After the end, and when nothing is open, it is empty.
    zv_http_helper_return httpBufferedGetString(std::string& text, unsigned long length);
    zv_http_helper_return httpBufferedClose();

    /// The proxies that the settings and the environment offer for the base URL, with a user name
    /// and a password for each. False, with the lists untouched, if the settings' proxy type calls
    /// for a proxy and none was found.
    ///
    /// The system's proxy (PROXY_TYPE_FROM_REGISTRY, PROXY_TYPE_AUTO) is that of the variables
    /// http_proxy, https_proxy and no_proxy. Auto-discovery always answers "connect directly".
    /// A proxy given in the settings does not serve host names without a dot.
    bool getProxyConfig(std::vector<std::string>& proxies, std::vector<std::string>& usernames,
                        std::vector<std::string>& passwords) const;

    /// Pauses for 10 ms. On Windows, the pause lets COM dispatch the thread's pending calls.
    static void yieldToCom();

private:
    friend class kestrix_internal::AbortScope;

    void start(zv_http_helper_progress& progress) const;
    bool isBufferedOpen() const { return buffered_ || bufferedFile_; }

    std::string baseUrl_;
    zv_connection_settings settings_;
    std::unique_ptr<kestrix_internal::CurlTransfer> buffered_;
    bool isBufferedHttp_ = false;
    /// A buffered transfer of a file on this computer, which libcurl does not read piece by piece.
    std::unique_ptr<kestrix_internal::LocalFileReader> bufferedFile_;
    /// The tracker of the AbortScope that this object is in, if any.
    const kestrix_internal::zv_http_helper_progress_impl* scopeTracker_ = nullptr;
};

} // namespace zentavo
