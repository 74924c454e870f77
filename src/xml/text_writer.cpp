#include "xml/text_writer.hpp"

#include "platform/numbers.hpp"
#include "xml/assertion.hpp"

#include <cmath>
#include <ostream>

namespace xmlu {

namespace {

constexpr std::size_t kFlushThreshold = 2048;
constexpr int kDefaultPrecision = 6;
constexpr const char* kInvalidTransition = "Invalid xml state/transition";

} // namespace

std::string XCS_formatDouble(double value, int precision, bool fixed) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    const int digits = precision < 0 ? kDefaultPrecision : precision;
    return fixed ? kestrix_internal::formatFixed(value, digits)
                 : kestrix_internal::formatGeneral(value, digits);
}

XCS_XMLTextWriter::XCS_XMLTextWriter(std::ostream& output)
    : output_(output), buffer_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
    flush(true);
}

XCS_XMLTextWriter::~XCS_XMLTextWriter() {
    try {
        flush(true);
    } catch (...) {
        // A stream that throws has set its own state as well.
    }
}

XCS_XMLTextWriter& XCS_XMLTextWriter::startElement(const char* name) {
    require(name, "tag_name is NULL");
    require(state_ != State::Epilog, kInvalidTransition);
    if (state_ == State::StartTagOpen) {
        closeStartTag();
    }
    startIndentedLine();
    buffer_.append("<").append(name);
    openElements_.emplace_back(name);
    state_ = State::StartTagOpen;
    leaf_ = true;
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::attribute(const char* name, std::string_view value) {
    require(name, "attr_nm is NULL");
    require(state_ == State::StartTagOpen, kInvalidTransition);
    buffer_.append(" ").append(name).append("=\"");
    appendEscaped(value, /*inAttribute=*/true);
    buffer_ += '"';
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::text(std::string_view value) {
    require(isInsideRoot(), kInvalidTransition);
    if (state_ == State::StartTagOpen) {
        closeStartTag();
    } else {
        startIndentedLine();
    }
    appendEscaped(value, /*inAttribute=*/false);
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::endElement() {
    require(isInsideRoot(), kInvalidTransition);
    const std::string name = std::move(openElements_.back());
    openElements_.pop_back();
    if (state_ == State::StartTagOpen) {
        buffer_ += "/>\n";
    } else {
        if (!leaf_) {
            startIndentedLine();
        }
        buffer_.append("</").append(name).append(">\n");
    }
    atLineStart_ = true;
    leaf_ = false;
    state_ = openElements_.empty() ? State::Epilog : State::Content;
    flush(false);
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::element(const std::string& name, std::string_view value) {
    return startElement(name).text(value).endElement();
}

void XCS_XMLTextWriter::flush(bool force) {
    if (buffer_.size() > (force || !isInsideRoot() ? 0 : kFlushThreshold)) {
        output_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

void XCS_XMLTextWriter::closeStartTag() {
    buffer_ += '>';
    state_ = State::Content;
}

void XCS_XMLTextWriter::startIndentedLine() {
    if (!atLineStart_) {
        buffer_ += '\n';
    }
    buffer_.append(openElements_.size(), '\t');
    atLineStart_ = false;
}

void XCS_XMLTextWriter::appendEscaped(std::string_view value, bool inAttribute) {
    value = value.substr(0, value.find('\0'));
    // Runs without a character to escape go in whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char* entity = nullptr;
        switch (value[i]) {
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '"':
            entity = inAttribute ? "&quot;" : nullptr;
            break;
        default:
            break;
        }
        if (entity != nullptr) {
            buffer_.append(value.substr(run, i - run)).append(entity);
            run = i + 1;
        }
    }
    buffer_.append(value.substr(run));
}

} // namespace xmlu
