#pragma once

#include "http/curl_library.hpp"
#include "http/request_body.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

class zv_http_helper_progress_impl;

struct TransferFailure {
    /// The `errno` value that comes nearest.
    int errorNumber = 0;
    /// Words for an error list. They never quote the URL.
    std::string reason;

    static TransferFailure ofErrno(int errorNumber);
    static TransferFailure ofCurlCode(CURLcode code);
};

/// A whole URL as libcurl reads it.
struct ParsedUrl {
    std::string text;
    std::string scheme; ///< In lower case.
    std::string host;
    std::string port; ///< The scheme's own, if the URL names none.

    /// `url`, or what `reference` means on the page at `url`. Nothing if either is malformed.
    static std::optional<ParsedUrl> parse(const std::string& url,
                                          const std::string& reference = {});
};

/// One libcurl transfer, which advances only while a member is called. A caller can thus stop at
/// the reply's headers, and never holds more of the body than it asks for.
class CurlTransfer {
public:
    enum Outcome {
        kReady,    ///< What was waited for has come.
        kEnded,    ///< The transfer ended properly first.
        kAborted,  ///< The tracker asked to stop.
        kTimedOut, ///< Nothing moved for the idle limit; the transfer can go on.
        kFailed,
    };

    /// The error number of a request that a server or proxy keeps asking for again. A body is sent
    /// at most four times.
    static constexpr int kResentTooOften = 12032;

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    /// False if libcurl could not be started, and after `close`.
    bool isOpen() const { return multi_ != nullptr && easy_ != nullptr; }

    template <typename Value>
    CURLcode set(CURLoption option, Value value) {
        return curl_ ? curl_->easySetopt(easy_, option, value) : CURLE_FAILED_INIT;
    }
    CURLcode set(CURLoption option, const std::string& text) { return set(option, text.c_str()); }

    CURLcode addHeader(std::string_view line);

    /// Makes the request a POST.
    void setBody(RequestBody body);

    /// Closes the body's file.
    void releaseBody() { body_.reset(); }

    /// No limit unless it is positive.
    void setIdleLimit(std::chrono::seconds limit) { idleLimit_ = limit; }

    /// Does what can be done without waiting. The first call starts the transfer.
    void step();

    /// Advances until `isReady` holds, asleep while the network is quiet. `tracker` may be null.
    Outcome waitUntil(const std::function<bool()>& isReady,
                      const zv_http_helper_progress_impl* tracker = nullptr);

    /// Waits for bytes of the reply's body, and replaces `block` by all that have come.
    Outcome read(std::string& block, const zv_http_helper_progress_impl* tracker = nullptr);

    std::size_t receivedSize() const { return received_.size(); }
    std::string takeReceived() { return std::exchange(received_, {}); }

    /// Whether all headers of the final HTTP reply have come.
    bool hasReply() const;

    /// The status line and the headers, as they came.
    const std::string& headers() const { return headers_; }

    /// 0 if the status line has no number.
    int status() const;
    std::string statusText() const;

    /// Empty if the reply has no such header.
    std::string_view header(std::string_view name) const;

    bool hasSentHeaders() const;
    std::uint64_t bodyBytesSent() const;

    bool hasEnded() const { return ended_; }
    CURLcode result() const { return result_; }

    /// Whether libcurl's multi interface failed, as opposed to the transfer that it drives.
    bool hasDriverFailed() const { return driverResult_ != CURLM_OK; }
    CURLMcode driverResult() const { return driverResult_; }
    /// libcurl's own words on the failure, or why libcurl cannot be loaded.
    std::string errorDetail() const {
        return curl_ ? std::string(errorBuffer_.c_str()) : CurlLibrary::loadFailure();
    }

    /// Why a wait ended with `outcome` and not as hoped.
    TransferFailure failure(Outcome outcome) const;

    struct CloseResult {
        bool requestClosed = true;
        bool sessionClosed = true;
    };
    CloseResult close();

private:
    static std::size_t onHeader(char* bytes, std::size_t size, std::size_t count, void* transfer);
    static std::size_t onData(char* bytes, std::size_t size, std::size_t count, void* transfer);
    static std::size_t onBodyWanted(char* bytes, std::size_t size, std::size_t count,
                                    void* transfer);
    static int onRewind(void* transfer, curl_off_t offset, int origin);

    /// False to end the transfer.
    bool addHeaderLine(std::string_view line);
    /// The status with which a proxy declined to pass on an https connection; 0 if none did.
    int tunnelRefusal() const;
    bool isChallenge() const;
    bool isHeaderTooLong() const;
    void checkDriver(CURLMcode code);
    /// Asks libcurl for one figure of the transfer; `value` keeps its start where it cannot say.
    template <typename Value>
    void getInfo(CURLINFO info, Value* value) const {
        if (curl_)
            curl_->easyGetinfo(easy_, info, value);
    }

    /// Null where libcurl cannot be loaded; the transfer is then never open.
    const CurlLibrary* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* requestHeaders_ = nullptr;
    std::string errorBuffer_ = std::string(CURL_ERROR_SIZE, '\0');
    std::chrono::seconds idleLimit_{0};

    std::optional<RequestBody> body_;
    int timesSent_ = 1;
    int challengesAnswered_ = 0;
    /// Why one of the callbacks ended the transfer.
    int callbackError_ = 0;

    std::string headers_;
    bool headersComplete_ = false;
    std::string received_;
    std::uint64_t bytesArrived_ = 0;

    bool started_ = false;
    bool ended_ = false;
    CURLcode result_ = CURLE_OK;
    CURLMcode driverResult_ = CURLM_OK;
};

} // namespace kestrix_internal
