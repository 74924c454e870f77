#include "http/curl_transfer.hpp"

#include "platform/numbers.hpp"
#include "platform/system_messages.hpp"
#include "platform/text.hpp"
#include "system/transfer_progress.hpp"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace kestrix_internal {
namespace {

/// The longest sleep between two looks at the abort flag.
constexpr int kAbortCheckMilliseconds = 50;

constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kSendBufferSize = 1024 * 1024;
constexpr int kMaxTimesSent = 4;

/// Enough for a proxy and a server that each take several rounds to check credentials.
constexpr int kMaxChallenges = 10;

constexpr int kFirstFinalStatus = 200;
constexpr int kFirstUnsuccessfulStatus = 300;
constexpr int kUnauthorized = 401;
constexpr int kProxyAuthenticationRequired = 407;

/// libcurl counts its users itself, but not every build does so safely across threads.
constinit std::mutex libraryMutex;

/// Sets libcurl up at the first transfer, and tries again at the next one if that failed.
///
/// Neither it nor the TLS library is ever cleaned up. A static object's destructor may still send
/// a request while the process ends, after every handler registered at exit since that object was
/// built, and the TLS library would otherwise register one at its set-up that tears it down.
bool holdLibcurl(const CurlLibrary& curl) {
    const std::lock_guard lock(libraryMutex);
    static constinit bool held = false;
    if (!held)
        held = (!curl.tlsInit || curl.tlsInit(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1) &&
               curl.globalInit(CURL_GLOBAL_ALL) == CURLE_OK;
    return held;
}

constexpr struct {
    CURLcode code;
    int errorNumber;
} kErrorNumbers[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, EPROTONOSUPPORT},
    {CURLE_URL_MALFORMAT, EINVAL},
    {CURLE_BAD_FUNCTION_ARGUMENT, EINVAL},
    {CURLE_COULDNT_RESOLVE_PROXY, EHOSTUNREACH},
    {CURLE_COULDNT_RESOLVE_HOST, EHOSTUNREACH},
    {CURLE_COULDNT_CONNECT, ECONNREFUSED},
    {CURLE_OPERATION_TIMEDOUT, ETIMEDOUT},
    {CURLE_PARTIAL_FILE, ECONNRESET},
    {CURLE_GOT_NOTHING, ECONNRESET},
    {CURLE_RECV_ERROR, ECONNRESET},
    {CURLE_SEND_ERROR, EPIPE},
    {CURLE_PEER_FAILED_VERIFICATION, EKEYREJECTED},
    {CURLE_OUT_OF_MEMORY, ENOMEM},
    {CURLE_WRITE_ERROR, ENOMEM},
};

std::string urlPart(const CurlLibrary& curl, CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    curl.urlGet(url, part, &text, flags);
    const std::unique_ptr<char, void (*)(void*)> owner(text, curl.freeMemory);
    return std::string(viewOf(text));
}

/// Tells libcurl that `length` bytes were taken if `append` gives true. No exception may pass
/// through C.
template <typename Append>
std::size_t taken(std::size_t length, Append append) {
    try {
        return append() ? length : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace

TransferFailure TransferFailure::ofErrno(int errorNumber) {
    return {errorNumber, systemErrorText(errorNumber)};
}

TransferFailure TransferFailure::ofCurlCode(CURLcode code) {
    TransferFailure failure{EPROTO, curlErrorText(code)};
    for (const auto& known : kErrorNumbers) {
        if (known.code == code)
            failure.errorNumber = known.errorNumber;
    }
    return failure;
}

std::optional<ParsedUrl> ParsedUrl::parse(const std::string& url, const std::string& reference) {
    const CurlLibrary* const curl = CurlLibrary::get();
    if (!curl)
        return std::nullopt;
    const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl->url(), curl->urlCleanup);
    const auto apply = [&](const std::string& text) {
        return curl->urlSet(parsed.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    };
    if (!parsed || !apply(url) || (!reference.empty() && !apply(reference)))
        return std::nullopt;
    return ParsedUrl{.text = urlPart(*curl, parsed.get(), CURLUPART_URL),
                     .scheme = toLower(urlPart(*curl, parsed.get(), CURLUPART_SCHEME)),
                     .host = urlPart(*curl, parsed.get(), CURLUPART_HOST),
                     .port = urlPart(*curl, parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

CurlTransfer::CurlTransfer() : curl_(CurlLibrary::get()) {
    if (!curl_ || !holdLibcurl(*curl_))
        return;
    multi_ = curl_->multiInit();
    easy_ = curl_->easyInit();
    if (!isOpen())
        return;

    set(CURLOPT_NOSIGNAL, 1L);
#if CURL_AT_LEAST_VERSION(7, 87, 0)
    // Or an abort and a time-out would wait for a name server that does not answer.
    set(CURLOPT_QUICK_EXIT, 1L);
#endif
    set(CURLOPT_ERRORBUFFER, errorBuffer_.data());
    set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    set(CURLOPT_WRITEFUNCTION, onData);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HEADERFUNCTION, onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // OpenSSL's way to name the trusted authorities, which libcurl's built-in file would override.
    if (const char* const authorities = std::getenv("SSL_CERT_FILE"); authorities && *authorities)
        set(CURLOPT_CAINFO, authorities);
}

CurlTransfer::~CurlTransfer() {
    close();
}

CurlTransfer::CloseResult CurlTransfer::close() {
    CloseResult closed;
    if (!curl_)
        return closed;
    if (isOpen() && started_)
        closed.requestClosed = curl_->multiRemoveHandle(multi_, easy_) == CURLM_OK;
    curl_->easyCleanup(std::exchange(easy_, nullptr));
    if (multi_)
        closed.sessionClosed = curl_->multiCleanup(std::exchange(multi_, nullptr)) == CURLM_OK;
    curl_->slistFreeAll(std::exchange(requestHeaders_, nullptr));
    return closed;
}

CURLcode CurlTransfer::addHeader(std::string_view line) {
    if (!curl_)
        return CURLE_FAILED_INIT;
    curl_slist* const longer = curl_->slistAppend(requestHeaders_, std::string(line).c_str());
    if (!longer)
        return CURLE_OUT_OF_MEMORY;
    requestHeaders_ = longer;
    return set(CURLOPT_HTTPHEADER, requestHeaders_);
}

void CurlTransfer::setBody(RequestBody body) {
    body_ = std::move(body);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    set(CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferSize);
    set(CURLOPT_READFUNCTION, onBodyWanted);
    set(CURLOPT_READDATA, this);
    set(CURLOPT_SEEKFUNCTION, onRewind);
    set(CURLOPT_SEEKDATA, this);
    // A script may send a redirect before it has read its input.
    set(CURLOPT_KEEP_SENDING_ON_ERROR, 1L);
}

void CurlTransfer::checkDriver(CURLMcode code) {
    if (code != CURLM_OK) {
        driverResult_ = code;
        ended_ = true;
    }
}

void CurlTransfer::step() {
    if (!std::exchange(started_, true))
        checkDriver(curl_ ? curl_->multiAddHandle(multi_, easy_) : CURLM_BAD_HANDLE);
    if (ended_)
        return;
    int count = 0;
    checkDriver(curl_->multiPerform(multi_, &count));
    while (const CURLMsg* const message = curl_->multiInfoRead(multi_, &count)) {
        if (message->msg == CURLMSG_DONE) {
            result_ = message->data.result;
            ended_ = true;
        }
    }
}

CurlTransfer::Outcome CurlTransfer::waitUntil(const std::function<bool()>& isReady,
                                              const zv_http_helper_progress_impl* tracker) {
    using Clock = std::chrono::steady_clock;
    const auto bytesMoved = [this] { return bytesArrived_ + bodyBytesSent(); };
    Clock::time_point lastMovement = Clock::now();
    for (bool isIdle = false;;) {
        if (tracker && tracker->isAbortSet())
            return kAborted;
        if (isReady())
            return kReady;
        if (ended_)
            return result_ == CURLE_OK && !hasDriverFailed() ? kEnded : kFailed;
        if (isIdle)
            return kTimedOut;

        const std::uint64_t movedBefore = bytesMoved();
        if (started_)
            checkDriver(curl_->multiPoll(multi_, nullptr, 0, kAbortCheckMilliseconds, nullptr));
        step();
        if (bytesMoved() != movedBefore)
            lastMovement = Clock::now();
        isIdle = idleLimit_.count() > 0 && Clock::now() - lastMovement >= idleLimit_;
    }
}

CurlTransfer::Outcome CurlTransfer::read(std::string& block,
                                         const zv_http_helper_progress_impl* tracker) {
    const Outcome outcome = waitUntil([this] { return !received_.empty(); }, tracker);
    // The two buffers take turns, so that a long download allocates nothing.
    block.clear();
    block.swap(received_);
    return outcome;
}

bool CurlTransfer::isChallenge() const {
    return status() == kUnauthorized || status() == kProxyAuthenticationRequired;
}

// libcurl may answer a challenge by sending the request again. That it has not shows only when it
// hands out the challenge's body, or ends.
bool CurlTransfer::hasReply() const {
    return headersComplete_ &&
           (!isChallenge() || !received_.empty() || (ended_ && result_ == CURLE_OK));
}

int CurlTransfer::status() const {
    std::string_view rest = headers_;
    takeWord(rest);
    return toInt(takeWord(rest));
}

std::string CurlTransfer::statusText() const {
    std::string_view rest = headers_;
    std::string_view line = takeLine(rest);
    takeWord(line);
    takeWord(line);
    return std::string(trim(line));
}

std::string_view CurlTransfer::header(std::string_view name) const {
    for (std::string_view line : splitLines(headers_)) {
        if (equalsIgnoringCase(takeField(line, ':'), name))
            return trim(line);
    }
    return {};
}

int CurlTransfer::tunnelRefusal() const {
    long status = 0;
    getInfo(CURLINFO_HTTP_CONNECTCODE, &status);
    return status >= kFirstUnsuccessfulStatus ? static_cast<int>(status) : 0;
}

bool CurlTransfer::hasSentHeaders() const {
    long size = 0;
    getInfo(CURLINFO_REQUEST_SIZE, &size);
    return size > 0 && tunnelRefusal() == 0;
}

std::uint64_t CurlTransfer::bodyBytesSent() const {
    curl_off_t size = 0;
    getInfo(CURLINFO_SIZE_UPLOAD_T, &size);
    return static_cast<std::uint64_t>(size);
}

TransferFailure CurlTransfer::failure(Outcome outcome) const {
    if (outcome == kTimedOut)
        return TransferFailure::ofErrno(ETIMEDOUT);
    if (outcome == kEnded)
        return TransferFailure::ofErrno(ECONNRESET);
    if (hasDriverFailed())
        return {EIO, curl_ ? curl_->multiStrerror(driverResult_) : CurlLibrary::loadFailure()};
    if (callbackError_ != 0)
        return TransferFailure::ofErrno(callbackError_);
    if (const int status = tunnelRefusal(); status != 0)
        return {ECONNREFUSED, "The proxy refused a tunnel with status " + std::to_string(status)};

    if (isHeaderTooLong()) {
        return {EMSGSIZE,
                concat("A header line of the reply is longer than the ",
                       std::to_string(CURL_MAX_HTTP_HEADER), " bytes that libcurl takes")};
    }

    // The system's number may be left over from an address that was tried in vain.
    const bool isSocketError = result_ == CURLE_COULDNT_CONNECT || result_ == CURLE_SEND_ERROR;
    long systemError = 0;
    getInfo(CURLINFO_OS_ERRNO, &systemError);
    return isSocketError && systemError != 0
               ? TransferFailure::ofErrno(static_cast<int>(systemError))
               : TransferFailure::ofCurlCode(result_);
}

// libcurl says only that it ran out of memory, but it does so on purpose while headers arrive.
bool CurlTransfer::isHeaderTooLong() const {
#if CURL_AT_LEAST_VERSION(8, 6, 0)
    if (result_ == CURLE_TOO_LARGE)
        return true;
#endif
    return result_ == CURLE_OUT_OF_MEMORY && !headersComplete_;
}

bool CurlTransfer::addHeaderLine(std::string_view line) {
    bytesArrived_ += line.size();
    if (headersComplete_) {
        const bool startsNextReply = isChallenge() && line.starts_with("HTTP/");
        if (!startsNextReply)
            return true;
        // libcurl itself answers challenges for as long as they come.
        if (++challengesAnswered_ == kMaxChallenges) {
            callbackError_ = kResentTooOften;
            return false;
        }
        headers_.clear();
    }
    headers_ += line;
    headersComplete_ = trim(line, "\r\n").empty();
    if (headersComplete_ && status() > 0 && status() < kFirstFinalStatus) {
        headers_.clear();
        headersComplete_ = false;
    }
    return true;
}

std::size_t CurlTransfer::onHeader(char* bytes, std::size_t size, std::size_t count,
                                   void* transfer) {
    const std::string_view line(bytes, size * count);
    return taken(line.size(),
                 [&] { return static_cast<CurlTransfer*>(transfer)->addHeaderLine(line); });
}

std::size_t CurlTransfer::onData(char* bytes, std::size_t size, std::size_t count, void* transfer) {
    auto& self = *static_cast<CurlTransfer*>(transfer);
    const std::string_view data(bytes, size * count);
    self.bytesArrived_ += data.size();
    return taken(data.size(), [&] {
        self.received_ += data;
        return true;
    });
}

std::size_t CurlTransfer::onBodyWanted(char* bytes, std::size_t size, std::size_t count,
                                       void* transfer) {
    auto& self = *static_cast<CurlTransfer*>(transfer);
    if (!self.body_)
        return 0;
    const std::optional<std::size_t> length = self.body_->read({bytes, size * count});
    if (!length)
        self.callbackError_ = errno;
    return length.value_or(CURL_READFUNC_ABORT);
}

int CurlTransfer::onRewind(void* transfer, curl_off_t offset, int origin) {
    auto& self = *static_cast<CurlTransfer*>(transfer);
    if (!self.body_ || offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_FAIL;
    if (self.body_->position() > 0 && ++self.timesSent_ > kMaxTimesSent) {
        self.callbackError_ = kResentTooOften;
        return CURL_SEEKFUNC_FAIL;
    }
    self.body_->rewind();
    return CURL_SEEKFUNC_OK;
}

} // namespace kestrix_internal
