#include "kestrix/http/helper.hpp"

#include "http/exchange.hpp"
#include "http/local_file_reader.hpp"
#include "http/url_text.hpp"
#include "logging/log_macros.hpp"
#include "platform/secrets.hpp"
#include "platform/text.hpp"
#include "system/transfer_progress.hpp"

#include <cerrno>
#include <thread>

namespace zentavo {

using namespace kestrix_internal;
using Result = zv_http_helper_return;

namespace {

/// How much of a reply is searched for secrets before the log shows its beginning.
constexpr std::size_t kExaminedReplyLength = 4096;
constexpr std::size_t kLoggedReplyLength = 60;

/// Takes a block of a reply. False, with `errno` set, if it cannot be stored.
using Sink = std::function<bool(std::string_view block)>;

/// The secrets that the request for `url` puts at stake, so that no text of it shows them.
std::vector<std::string> secretsOfRequest(const zv_http_helper& helper, std::string_view url) {
    const zv_connection_settings& settings = helper.connectionSettings();
    std::vector<std::string> secrets = secretsIn(helper.baseUrl());
    for (std::string& secret : secretsIn(url))
        secrets.push_back(std::move(secret));
    for (std::string secret :
         {settings.getSessionID(), settings.getProxyPassword(), settings.getHttpPassword()})
        secrets.push_back(std::move(secret));
    return secrets;
}

void beginRequest(zv_http_helper& helper, const char* verb, std::string_view url) {
    helper.clearAllErrors();
    KESTRIX_LOG(helper, zv_log::LOGMSG_HTTP_URLSTRING, verb, helper.baseUrl(), url);
}

// The secrets go before the excerpt is cut, which could leave a part of one.
std::string excerptForLog(std::string_view reply) {
    const std::string text = withoutSecrets(reply.substr(0, kExaminedReplyLength));
    const std::string excerpt =
        text.size() > kLoggedReplyLength ? text.substr(0, kLoggedReplyLength) + "..." : text;
    return replaceAll(replaceAll(excerpt, "\n", "[\\n]"), "\r", "[\\r]");
}

void logReply(zv_http_helper& helper, std::string_view reply) {
    KESTRIX_LOG(helper, zv_log::LOGMSG_HTTP_GETRETURNSTRING, excerptForLog(reply));
}

Exchange exchangeOf(const zv_http_helper& helper) {
    return Exchange(helper.baseUrl(), helper.connectionSettings(), *helper.getErrorHandler());
}

Result writeFailure(zv_errs& errors) {
    const int errorNumber = errno;
    errors.setError(zv_errs::ERR_KTX_HTTP_WRITEOUTPUTFILEFAILED, errorNumber);
    return Result::systemError(errorNumber);
}

/// The first block that `sink` gets is empty: it marks the start of the body.
Result readBody(CurlTransfer& transfer, const Sink& sink,
                const zv_http_helper_progress_impl* abortSource, zv_errs& errors) {
    sink({});
    for (std::string block;;) {
        const CurlTransfer::Outcome outcome = transfer.read(block, abortSource);
        if (!block.empty() && !sink(block))
            return writeFailure(errors);
        if (outcome == CurlTransfer::kEnded)
            return {};
        if (outcome == CurlTransfer::kAborted)
            return Result::abortedByUser();
        if (outcome != CurlTransfer::kReady) {
            return recordFailure(errors, zv_errs::ERR_KTX_HTTP_READDATAFAILED,
                                 transfer.failure(outcome));
        }
    }
}

Result download(zv_http_helper& helper, const std::string& url, const Sink& sink,
                const zv_http_helper_progress_impl* abortSource) {
    zv_errs& errors = *helper.getErrorHandler();
    Exchange exchange = exchangeOf(helper);
    Result result =
        exchange.get(joinUrl(helper.baseUrl(), url), /*headersOnly=*/false, abortSource);
    const std::unique_ptr<CurlTransfer> transfer = exchange.release();
    if (result)
        result = readBody(*transfer, sink, abortSource, errors);
    if (Result closed = closeTransfer(*transfer, errors); !closed)
        return closed;
    if (result.getErrorType() == Result::ERR_ABORTEDBYUSER)
        errors.setError(zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
    return result;
}

Result readHttpPiece(CurlTransfer& transfer, std::string& text, std::size_t length,
                     zv_errs& errors) {
    if (!transfer.isOpen())
        return {};
    const CurlTransfer::Outcome outcome = transfer.waitUntil(
        [&] { return transfer.receivedSize() > 0 && transfer.receivedSize() >= length; });
    text = transfer.takeReceived();
    if (outcome == CurlTransfer::kReady || outcome == CurlTransfer::kEnded)
        return {};
    return recordFailure(errors, zv_errs::ERR_KTX_HTTP_READDATAFAILED, transfer.failure(outcome));
}

Result readLocalFilePiece(LocalFileReader& file, std::string& text, std::size_t length,
                          zv_errs& errors) {
    if (const CURLcode code = file.read(text, length); code != CURLE_OK) {
        errors.setError(zv_errs::ERR_KTX_HTTP_ERROR, curlErrorText(code));
        return Result::systemError(code);
    }
    return {};
}

Result readOtherSchemePiece(CurlTransfer& transfer, std::string& text, std::size_t length,
                            zv_errs& errors) {
    transfer.step();
    transfer.waitUntil([&] { return transfer.receivedSize() >= length; });
    text = transfer.takeReceived();
    if (transfer.hasDriverFailed()) {
        errors.setError(zv_errs::ERR_KTX_HTTP_ERROR, transfer.errorDetail());
        return Result::systemError(transfer.driverResult());
    }
    if (transfer.result() != CURLE_OK) {
        errors.setError(zv_errs::ERR_KTX_HTTP_ERROR, curlErrorText(transfer.result()));
        return Result::systemError(transfer.result());
    }
    return {};
}

} // namespace

zv_http_helper::zv_http_helper() = default;

zv_http_helper::zv_http_helper(const std::string& baseUrl, const zv_connection_settings& settings)
    : baseUrl_(baseUrl), settings_(settings) {}

zv_http_helper::zv_http_helper(const zv_http_helper& other)
    : zv_errors(other), baseUrl_(other.baseUrl_), settings_(other.settings_) {}

zv_http_helper::~zv_http_helper() = default;

zv_http_helper& zv_http_helper::operator=(const zv_http_helper& other) {
    copyFrom(&other);
    return *this;
}

void zv_http_helper::copyFrom(const zv_http_helper* other) {
    if (!other || other == this)
        return;
    zv_errors::copyFrom(other);
    baseUrl_ = other->baseUrl_;
    settings_ = other->settings_;
}

// A scope has started its tracker already, and starting it again would forget an abort.
void zv_http_helper::start(zv_http_helper_progress& progress) const {
    if (progress.tracker_.get() != scopeTracker_)
        progress.tracker_->setStarted();
}

Result zv_http_helper::httpGetString(const std::string& url, std::string& reply) {
    const SecretScope secrets(secretsOfRequest(*this, url));
    beginRequest(*this, "GET", url);
    std::string received;
    const auto append = [&](std::string_view block) {
        received += block;
        return true;
    };
    const Result result = download(*this, url, append, scopeTracker_);
    logReply(*this, received);
    if (result)
        reply = std::move(received);
    return result;
}

Result zv_http_helper::httpGetFile(const std::string& url, const std::string& localFile,
                                   zv_http_helper_progress& progress, FileMode) {
    const SecretScope secrets(secretsOfRequest(*this, url));
    start(progress);
    beginRequest(*this, "GET", url);
    File file;
    if (!localFile.empty() && !(file = File::create(localFile))) {
        const Result result = Result::systemError(errno);
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_OPENOUTPUTFILEFAILED,
                                    result.getSystemError(), localFile);
        return result;
    }

    std::string beginning;
    std::uint64_t received = 0;
    const auto write = [&](std::string_view block) {
        beginning += block.substr(0, kExaminedReplyLength - beginning.size());
        if (file && !file.writeAll(block))
            return false;
        received += block.size();
        progress.tracker_->setProgress(received, 0);
        return true;
    };
    Result result = download(*this, url, write, progress.tracker_.get());
    if (result && file && !file.close())
        result = writeFailure(*getErrorHandler());
    if (result)
        progress.tracker_->setComplete();
    logReply(*this, beginning);
    return result;
}

Result zv_http_helper::httpGetHeader(const std::string& url, std::string& headers) {
    const SecretScope secrets(secretsOfRequest(*this, url));
    if (isBufferedOpen())
        return {};
    beginRequest(*this, "HEAD", "");
    Exchange exchange = exchangeOf(*this);
    const Result result = exchange.get(joinUrl(baseUrl_, url), /*headersOnly=*/true);
    const std::unique_ptr<CurlTransfer> transfer = exchange.release();
    if (result)
        headers = transfer->headers();
    closeTransfer(*transfer, *getErrorHandler());
    return result;
}

std::string zv_http_helper::getHeaderValue(const std::string& name, const std::string& headers) {
    const std::size_t match = headers.find(name + ':');
    if (match == std::string::npos)
        return {};
    const std::size_t start = match + name.size() + 1;
    const std::size_t end = headers.find("\r\n", start);
    return end == std::string::npos ? std::string() : headers.substr(start, end - start);
}

Result zv_http_helper::httpPostFile(const std::string& url, const std::string& extraHeaders,
                                    const std::string& prefix, const std::string& localFile,
                                    const std::string& suffix, zv_http_helper_handles& handles,
                                    zv_http_helper_progress& progress) {
    const SecretScope secrets(secretsOfRequest(*this, url));
    start(progress);
    beginRequest(*this, "POST", url);
    std::optional<RequestBody> body = RequestBody::open(prefix, localFile, suffix);
    if (!body)
        return Result::systemError(errno);

    Exchange exchange = exchangeOf(*this);
    const Result result =
        exchange.post(baseUrl_ + url, extraHeaders, std::move(*body), *progress.tracker_);
    if (result) {
        progress.tracker_->setComplete();
        handles = zv_http_helper_handles(exchange.release());
    }
    return result;
}

Result zv_http_helper::httpBufferedOpen(const std::string& url) {
    const SecretScope secrets(secretsOfRequest(*this, url));
    if (isBufferedOpen()) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_SESSIONALREADYOPEN);
        return Result::unspecifiedError();
    }
    Exchange exchange = exchangeOf(*this);
    Result result;
    isBufferedHttp_ = isHttpUrl(baseUrl_);
    const std::string fullUrl = joinUrl(baseUrl_, url);
    if (isBufferedHttp_) {
        beginRequest(*this, "GET", "");
        result = exchange.get(fullUrl, /*headersOnly=*/false);
    } else if (const std::optional<std::string> path =
                   LocalFileReader::pathOf(escapeUrl(fullUrl))) {
        clearAllErrors();
        bufferedFile_ = std::make_unique<LocalFileReader>(*path);
        return result;
    } else {
        clearAllErrors();
        exchange.prepareAnyScheme(fullUrl);
    }
    buffered_ = exchange.release();
    return result;
}

Result zv_http_helper::httpBufferedGetString(std::string& text, unsigned long length) {
    text.clear();
    if (bufferedFile_) {
        const Result result = readLocalFilePiece(*bufferedFile_, text, length, *getErrorHandler());
        if (bufferedFile_->hasEnded())
            httpBufferedClose();
        return result;
    }
    if (!buffered_)
        return {};
    if (isBufferedHttp_)
        return readHttpPiece(*buffered_, text, length, *getErrorHandler());
    const Result result = readOtherSchemePiece(*buffered_, text, length, *getErrorHandler());
    if (buffered_->hasEnded())
        httpBufferedClose();
    return result;
}

Result zv_http_helper::httpBufferedClose() {
    bufferedFile_.reset();
    const std::unique_ptr<CurlTransfer> transfer = std::move(buffered_);
    return transfer ? closeTransfer(*transfer, *getErrorHandler()) : Result();
}

bool zv_http_helper::getProxyConfig(std::vector<std::string>& proxies,
                                    std::vector<std::string>& usernames,
                                    std::vector<std::string>& passwords) const {
    const std::optional<Proxy> proxy = determineProxy(baseUrl_, settings_);
    if (!proxy)
        return false;
    const std::size_t count = proxy->server.empty() ? 0 : 1;
    proxies.assign(count, proxy->server);
    usernames.assign(count, proxy->username);
    passwords.assign(count, proxy->password);
    return true;
}

void zv_http_helper::yieldToCom() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace zentavo
