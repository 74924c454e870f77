#include "config/remote_file.hpp"

#include "http/url_text.hpp"
#include "kestrix/http/helper.hpp"
#include "kestrix/system/zip.hpp"
#include "platform/text.hpp"

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

constexpr std::size_t kShortestUrl = std::string_view("http://a").size();

} // namespace

zv_remotefile::zv_remotefile(zv_errs* errors, const zentavo::zv_connection_settings* settings)
    : errors_(errors), settings_(settings ? *settings : zentavo::zv_connection_settings()) {}

bool zv_remotefile::get(const char* baseUrl, std::string_view key) {
    text_.clear();
    if (viewOf(baseUrl).size() < kShortestUrl) {
        errors_->setError(zv_errs::ERR_KTX_HTTP_INVALID_URL, viewOf(baseUrl));
        return false;
    }
    std::string request = concat("get_params.pl?Show=", key);
    if (const std::string sessionId = settings_.getSessionID(); !sessionId.empty())
        request += "&sessionID=" + encodeQueryValue(sessionId);
    return download(joinUrl(baseUrl, "/").c_str(), request.c_str());
}

bool zv_remotefile::getCompressed(const char* baseUrl, const char* key) {
    if (!get(baseUrl, viewOf(key)))
        return false;
    const zentavo::zv_zip zip(/*decompress=*/true, text_);
    if (!zip.isValid()) {
        text_.clear();
        errors_->appendErrors(*zip.getErrorHandler());
        return false;
    }
    text_ = zip.getUnZipped();
    return true;
}

bool zv_remotefile::download(const char* baseUrl, const char* relativeUrl) {
    text_.clear();
    if (!errors_->isValid())
        return false;
    zentavo::zv_http_helper helper(std::string(viewOf(baseUrl)), settings_);
    if (helper.httpGetString(std::string(viewOf(relativeUrl)), text_))
        return true;
    errors_->appendErrors(*helper.getErrorHandler());
    return false;
}

} // namespace kestrix_internal
