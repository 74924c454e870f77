#include "http/exchange.hpp"

#include "http/url_text.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "logging/log_macros.hpp"
#include "platform/secrets.hpp"
#include "platform/text.hpp"
#include "system/transfer_progress.hpp"

#include <algorithm>
#include <cerrno>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_log;
using Settings = zentavo::zv_connection_settings;
using Result = Exchange::Result;

namespace {

constexpr int kMaxRedirects = 10;
constexpr long kOtherSchemeLimitSeconds = 600;

constexpr int kRedirectStatuses[] = {301, 302, 303, 307, 308};

/// A script that has taken its input may answer with a pointer to the page of results.
constexpr int kAcceptedPostStatuses[] = {kHttpOk, 302, 303, 307};

bool isAmong(std::span<const int> statuses, int status) {
    return std::ranges::find(statuses, status) != statuses.end();
}

/// Whether credentials that were meant for `first` may go to `url`.
bool isSameServer(const ParsedUrl& first, const ParsedUrl& url) {
    const bool isSamePlace = first.scheme == url.scheme && first.port == url.port;
    const bool isUpgrade = first.port == "80" && url.scheme == "https" && url.port == "443";
    return equalsIgnoringCase(first.host, url.host) && (isSamePlace || isUpgrade);
}

} // namespace

Result recordFailure(zv_errs& errors, int number, const TransferFailure& failure) {
    zv_log::msg_sev severity{};
    const std::string text = concat(zv_errs::_lookUpError(number, severity), ". ", failure.reason);
    errors.setError(number, text.c_str(), severity, __LINE__, __FILE__);
    return Result::systemError(failure.errorNumber);
}

Result closeTransfer(CurlTransfer& transfer, zv_errs& errors) {
    const CurlTransfer::CloseResult closed = transfer.close();
    if (!closed.requestClosed)
        errors.setError(zv_errs::ERR_KTX_HTTP_CLOSEREQUESTFAILED);
    if (!closed.sessionClosed)
        errors.setError(zv_errs::ERR_KTX_HTTP_CLOSESESSIONFAILED);
    return closed.requestClosed && closed.sessionClosed ? Result() : Result::systemError(EIO);
}

bool Exchange::check(CURLcode code, int errorNumber) {
    if (code != CURLE_OK)
        recordFailure(errors_, errorNumber, TransferFailure::ofCurlCode(code));
    return code == CURLE_OK;
}

// Both options are always set, because libcurl would otherwise consult the environment itself.
void Exchange::setProxy(const Proxy& proxy, const std::optional<ParsedUrl>& url) {
    const std::string address = url ? proxy.addressFor(url->scheme, url->host) : proxy.server;
    if (!check(transfer_->set(CURLOPT_PROXY, address), zv_errs::ERR_KTX_HTTP_SETPROXYFAILED))
        transfer_->set(CURLOPT_PROXY, "");
    transfer_->set(CURLOPT_NOPROXY, replaceAll(proxy.bypass, ";", ","));
    transfer_->set(CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    if (!proxy.username.empty() && check(transfer_->set(CURLOPT_PROXYUSERNAME, proxy.username),
                                         zv_errs::ERR_KTX_HTTP_SETPROXYUSERNAMEFAILED)) {
        check(transfer_->set(CURLOPT_PROXYPASSWORD, proxy.password),
              zv_errs::ERR_KTX_HTTP_SETPROXYPASSWORDFAILED);
    }
}

void Exchange::setServerCredentials() {
    const std::string username = settings_.getHttpUsername();
    if (!username.empty() && check(transfer_->set(CURLOPT_USERNAME, username),
                                   zv_errs::ERR_KTX_HTTP_SETHTTPUSERNAMEFAILED)) {
        check(transfer_->set(CURLOPT_PASSWORD, settings_.getHttpPassword()),
              zv_errs::ERR_KTX_HTTP_SETHTTPPASSWORDFAILED);
    }
}

Result Exchange::prepare(const std::optional<ParsedUrl>& url, bool withCredentials) {
    transfer_ = std::make_unique<CurlTransfer>();
    CurlTransfer& transfer = *transfer_;
    const auto fail = [&](int errorNumber, CURLcode code) {
        transfer.close();
        return recordFailure(errors_, errorNumber, TransferFailure::ofCurlCode(code));
    };
    if (!transfer.isOpen())
        return fail(zv_errs::ERR_KTX_HTTP_OPENSESSIONFAILED, CURLE_FAILED_INIT);
    if (!url || !isHttpUrl(url->text)) {
        return fail(zv_errs::ERR_KTX_HTTP_OPENCONNECTIONFAILED,
                    url ? CURLE_UNSUPPORTED_PROTOCOL : CURLE_URL_MALFORMAT);
    }

    const long version = settings_.getHttpProtocol() == Settings::HTTP_1_0 ? CURL_HTTP_VERSION_1_0
                                                                           : CURL_HTTP_VERSION_1_1;
    for (const CURLcode code : {
             transfer.set(CURLOPT_URL, url->text),
             transfer.set(CURLOPT_HTTP_VERSION, version),
             transfer.set(CURLOPT_USERAGENT, settings_.getUserAgent()),
             // The same URL tells how a search stands now, so no cache may answer for the server.
             transfer.addHeader("Cache-Control: no-cache"),
             transfer.addHeader("Pragma: no-cache"),
         }) {
        if (code != CURLE_OK)
            return fail(zv_errs::ERR_KTX_HTTP_OPENREQUESTFAILED, code);
    }
    if (const long seconds = settings_.getConnectionTimeout(); seconds > 0) {
        transfer.set(CURLOPT_CONNECTTIMEOUT, seconds);
        transfer.setIdleLimit(std::chrono::seconds(seconds));
    }

    setProxy(proxyForHttp(baseUrl_, settings_), url);
    // Credentials are sent only when asked for, and by the best method that is offered.
    transfer.set(CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    if (withCredentials)
        setServerCredentials();
    // libcurl cannot tell a step from https to http, so redirects are followed in `get`.
    check(transfer.set(CURLOPT_FOLLOWLOCATION, 0L), zv_errs::ERR_KTX_HTTP_SETREDIRECTFAILED);
    return {};
}

void Exchange::prepareAnyScheme(const std::string& url) {
    transfer_ = std::make_unique<CurlTransfer>();
    const std::string escaped = escapeUrl(url);
    transfer_->set(CURLOPT_URL, escaped);
    setProxy(determineProxy(baseUrl_, settings_).value_or(Proxy()), ParsedUrl::parse(escaped));
    setServerCredentials();
    transfer_->set(CURLOPT_USERAGENT, settings_.getUserAgent());
    transfer_->set(CURLOPT_TIMEOUT, kOtherSchemeLimitSeconds);
    transfer_->set(CURLOPT_CONNECTTIMEOUT, long{settings_.getConnectionTimeout()});
    transfer_->set(CURLOPT_FAILONERROR, 1L);
}

std::optional<ParsedUrl> Exchange::redirectFrom(const ParsedUrl& url) const {
    const std::string_view location = transfer_->header("Location");
    if (!isAmong(kRedirectStatuses, transfer_->status()) || location.empty())
        return std::nullopt;
    std::optional<ParsedUrl> target = ParsedUrl::parse(url.text, escapeUrl(location));
    if (!target || !isHttpUrl(target->text))
        return std::nullopt;

    const Settings::REDIRECT_POLICY policy = settings_.getRedirectPolicy();
    const bool dropsTls = url.scheme == "https" && target->scheme == "http";
    if (policy == Settings::REDIRECT_POLICY_ALWAYS ||
        (policy == Settings::REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP && !dropsTls))
        return target;
    return std::nullopt;
}

Result Exchange::get(const std::string& url, bool headersOnly,
                     const zv_http_helper_progress_impl* tracker) {
    const std::optional<ParsedUrl> first = ParsedUrl::parse(escapeUrl(url));
    std::optional<ParsedUrl> next = first;
    int redirects = 0;
    do {
        if (Result prepared = prepare(next, first && isSameServer(*first, *next)); !prepared)
            return prepared;
        transfer_->set(CURLOPT_NOBODY, long{headersOnly});
        const auto outcome =
            transfer_->waitUntil([this] { return transfer_->hasReply(); }, tracker);
        if (outcome == CurlTransfer::kAborted)
            return Result::abortedByUser();
        if (outcome != CurlTransfer::kReady) {
            const TransferFailure failure = transfer_->failure(outcome);
            transfer_->close();
            return recordFailure(errors_, zv_errs::ERR_KTX_HTTP_NORESPONSE, failure);
        }
        next = redirectFrom(*next);
    } while (next && ++redirects <= kMaxRedirects);
    return checkGetStatus();
}

Result Exchange::checkGetStatus() {
    const int status = transfer_->status();
    if (status == kHttpOk)
        return {};
    if (status <= 0) {
        return recordFailure(errors_, zv_errs::ERR_KTX_HTTP_QUERYSTATUSFAILED,
                             TransferFailure::ofErrno(EPROTO));
    }
    const std::string text = withoutSecrets(transfer_->statusText());
    KESTRIX_LOG(errors_, zv_log::LOGMSG_HTTP_QUERYSTATUSRESULT, status, text);
    errors_.setError(zv_errs::ERR_KTX_HTTP_BADHTTPSTATUS, status, text);
    return Result::httpError(status, text);
}

CURLcode Exchange::addPostHeaders(std::string_view extraHeaders) {
    // A name without a value keeps libcurl from adding that header on its own.
    std::vector<std::string_view> lines = {"Expect:", "Content-Type:"};
    for (const std::string_view line : splitWords(extraHeaders, "\r\n")) {
        if (!startsWithIgnoringCase(line, "Content-Length:"))
            lines.push_back(line);
    }
    for (const std::string_view line : lines) {
        if (const CURLcode code = transfer_->addHeader(line); code != CURLE_OK)
            return code;
    }
    return CURLE_OK;
}

Result Exchange::post(const std::string& url, std::string_view extraHeaders, RequestBody body,
                      zv_http_helper_progress_impl& tracker) {
    if (Result prepared = prepare(ParsedUrl::parse(escapeUrl(url)), true); !prepared)
        return prepared;
    if (const CURLcode code = addPostHeaders(extraHeaders); code != CURLE_OK)
        return Result::systemError(TransferFailure::ofCurlCode(code).errorNumber);
    const std::uint64_t size = body.size();
    transfer_->setBody(std::move(body));

    // A script may begin its reply before it has read its input, which must still be sent.
    std::uint64_t sent = 0;
    const auto isSettled = [&] {
        if (const std::uint64_t sentNow = transfer_->bodyBytesSent(); sentNow != sent) {
            sent = sentNow;
            tracker.setProgress(sent, size);
        }
        return transfer_->hasReply() &&
               (sent >= size || !isAmong(kAcceptedPostStatuses, transfer_->status()));
    };
    const CurlTransfer::Outcome outcome = transfer_->waitUntil(isSettled, &tracker);
    transfer_->releaseBody();
    return outcome == CurlTransfer::kReady ? checkPostStatus() : postFailure(outcome, sent >= size);
}

Result Exchange::postFailure(CurlTransfer::Outcome outcome, bool isBodySent) {
    if (outcome == CurlTransfer::kAborted)
        return Result::abortedByUser();
    const TransferFailure failure = transfer_->failure(outcome);
    if (!transfer_->hasSentHeaders())
        return recordFailure(errors_, zv_errs::ERR_KTX_HTTP_SENDREQUESTFAILED, failure);

    const Result result = Result::systemError(failure.errorNumber);
    if (isBodySent || failure.errorNumber == CurlTransfer::kResentTooOften) {
        errors_.setError(zv_errs::ERR_KTX_HTTP_READRESPONSEFAILED, failure.errorNumber,
                         result.getErrorText());
    }
    return result;
}

Result Exchange::checkPostStatus() {
    const int status = transfer_->status();
    if (status <= 0)
        return Result::systemError(EPROTO);
    if (isAmong(kAcceptedPostStatuses, status)) {
        KESTRIX_LOG(errors_, zv_log::LOGMSG_HTTP_QUERYSTATUSRESULT, status,
                    "(interpreted as successful POST submission)");
        return {};
    }
    const std::string text = withoutSecrets(transfer_->statusText());
    errors_.setError(zv_errs::ERR_KTX_HTTP_READRESPONSEFAILED, status, text);
    return Result::httpError(status, text);
}

} // namespace kestrix_internal
