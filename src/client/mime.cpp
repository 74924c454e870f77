#include "kestrix/client/mime.hpp"

#include "http/url_text.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string inQuotes(std::string_view text) {
    return concat('"', percentEncode(text, "\r\n\""), '"');
}

std::string headersOf(const zv_http_client_mime_item& item) {
    std::string text = "Content-Disposition: form-data; name=" + inQuotes(item.name());
    if (item.hasFilename()) {
        text += "; filename=" + inQuotes(item.filename());
        if (!item.contentType().empty())
            text += concat(kLineEnd, "Content-Type: ", percentEncode(item.contentType(), kLineEnd));
    }
    return concat(text, kLineEnd);
}

} // namespace

zv_http_client_mime_item::zv_http_client_mime_item(const std::string& name,
                                                   const std::string& value)
    : name_(name), value_(value) {}

zv_http_client_mime_item::zv_http_client_mime_item(const std::string& name,
                                                   const std::string& value,
                                                   const std::string& filename,
                                                   const std::string& contentType)
    : name_(name), value_(value), hasFilename_(true), filename_(filename),
      contentType_(contentType) {}

void zv_http_client_mime_item::setValue(const std::string& value) {
    value_ = value;
    hasFilename_ = false;
    filename_.clear();
}

void zv_http_client_mime_item::setValueWithFilename(const std::string& value,
                                                    const std::string& filename,
                                                    const std::string& contentType) {
    *this = zv_http_client_mime_item(name_, value, filename, contentType);
}

void zv_http_client_mime::append(const std::string& name, const std::string& value) {
    items_.emplace_back(name, value);
}

void zv_http_client_mime::appendFile(const std::string& name, const std::string& filename,
                                     const std::string& contentType, const std::string& value) {
    items_.emplace_back(name, value, filename, contentType);
}

void zv_http_client_mime::erase(int position) {
    if (exists(position))
        items_.erase(items_.begin() + (position - 1));
}

std::string zv_http_client_mime::getName(int position) const {
    return exists(position) ? items_[position - 1].name() : std::string();
}

std::string zv_http_client_mime::getValue(int position) const {
    return exists(position) ? items_[position - 1].value() : std::string();
}

std::string zv_http_client_mime::getFilename(int position) const {
    return exists(position) ? items_[position - 1].filename() : std::string();
}

bool zv_http_client_mime::hasFilename(int position) const {
    return exists(position) && items_[position - 1].hasFilename();
}

void zv_http_client_mime::setValue(int position, const std::string& value) {
    if (exists(position))
        items_[position - 1].setValue(value);
}

void zv_http_client_mime::setValueWithFilename(int position, const std::string& value,
                                               const std::string& filename,
                                               const std::string& contentType) {
    if (exists(position))
        items_[position - 1].setValueWithFilename(value, filename, contentType);
}

std::string zv_http_client_mime::format(const std::string& boundary,
                                        Continuation continuation) const {
    std::string text;
    for (const zv_http_client_mime_item& item : items_) {
        text += concat("--", boundary, kLineEnd, headersOf(item), kLineEnd);
        // An empty value gets no line end, which leaves the place open for a file's bytes.
        if (const std::string value = item.value(); !value.empty())
            text.append(value).append(kLineEnd);
    }
    if (continuation == CONTENT_TERMINATES)
        text += concat("--", boundary, "--", kLineEnd);
    return text;
}

std::string zv_http_client_mime::formatHeader(const std::string& boundary, ContentType type) {
    return concat("Content-Type: multipart/", type == CT_FORMDATA ? "form-data" : "mixed",
                  "; boundary=", boundary);
}

} // namespace zentavo
