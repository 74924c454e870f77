/*
 * Builds an XML document in a buffer and hands it to the stream in blocks. `state_` decides which
 * calls are allowed. A start tag stays open after `startElement` so that attributes can follow,
 * until a text, a child or the end closes it. Bytes go into room obtained from `reserve`, which
 * does not advance `used_`; whoever fills the room must do that. Between construction and
 * destruction only `endElement` flushes unasked, so the buffer grows with a long text.
 */
#include "xml/text_writer.hpp"

#include "platform/numbers.hpp"
#include "xml/assertion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>

namespace xmlu {

namespace {

// Inside the root the stream is handed whole blocks of this size or more.
constexpr std::size_t kFlushThreshold = 64 * 1024;
constexpr int kDefaultPrecision = 6;
constexpr const char* kInvalidTransition = "Invalid xml state/transition";

/// The bytes at which copying a text must stop: those escaped, and the NUL that ends it.
constexpr auto kStopsCopy = [] {
    // Indexed by byte value; lookups cast to `unsigned char` because a plain `char` may be
    // negative.
    std::array<bool, 256> stops{};
    for (const unsigned char byte : {'\0', '<', '>', '&', '"'})
        stops[byte] = true;
    return stops;
}();

/// The bytes that keep a text from being written as it stands: those that stop a copy, and any
/// that is not ASCII.
constexpr auto kNotVerbatim = [] {
    std::array<bool, 256> stops = kStopsCopy;
    for (std::size_t byte = 0x80; byte < stops.size(); ++byte)
        stops[byte] = true;
    return stops;
}();

/// Copies a few bytes with a few moves: the two copies may overlap.
void copyShort(char* to, const char* from, std::size_t count) {
    if (count >= 8) {
        if (count > 16) {
            std::memcpy(to, from, count);
            return;
        }
        // For 11 bytes this copies bytes 0 to 7 and then 3 to 10, without a loop.
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            to[i] = from[i];
    }
}

/// What stands for `byte` in the text, or null if it stands for itself.
const char* entityOf(char byte, bool inAttribute) {
    switch (byte) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return inAttribute ? "&quot;" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

std::string XCS_formatDouble(double value, int precision, bool fixed) {
    // C++ would print `nan` and `inf`, which XML Schema does not accept.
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

XCS_XMLTextWriter::XCS_XMLTextWriter(std::ostream& output) : output_(output) {
    append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    flush(true);
}

XCS_XMLTextWriter::~XCS_XMLTextWriter() {
    try {
        // An exception leaving a destructor would end the program.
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
    // Comes before the name is pushed, so the depth counts only the ancestors: none for the root,
    // one tab for its child.
    startIndentedLine();
    const std::string_view tag(name);
    append('<');
    append(tag);
    // With `a` and `bc` open, `openNames_` is "abc" and the starts are 0 and 1.
    nameStarts_.push_back(openNames_.size());
    openNames_.append(tag);
    state_ = State::StartTagOpen;
    leaf_ = true;
    return *this;
}

bool XCS_XMLTextWriter::isVerbatim(std::string_view value) {
    return std::ranges::none_of(
        value, [](char byte) { return kNotVerbatim[static_cast<unsigned char>(byte)]; });
}

XCS_XMLTextWriter& XCS_XMLTextWriter::attribute(const char* name, std::string_view value) {
    require(name, "attr_nm is NULL");
    // Asks less than `isVerbatim`: UTF-8 bytes from 0x80 up need no escaping and can be copied
    // whole.
    const bool verbatim = std::ranges::none_of(
        value, [](char byte) { return kStopsCopy[static_cast<unsigned char>(byte)]; });
    if (verbatim) {
        return verbatimAttribute(name, value);
    }
    require(state_ == State::StartTagOpen, kInvalidTransition);
    append(' ');
    append(name);
    append("=\"");
    appendEscaped(value, /*inAttribute=*/true);
    append('"');
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::verbatimAttribute(std::string_view name,
                                                        std::string_view value) {
    require(state_ == State::StartTagOpen, kInvalidTransition);
    // The attribute goes in at one go.
    char* out = reserve(name.size() + value.size() + 4);
    *out++ = ' ';
    copyShort(out, name.data(), name.size());
    out += name.size();
    *out++ = '=';
    *out++ = '"';
    copyShort(out, value.data(), value.size());
    out[value.size()] = '"';
    // The four are the space, the equals sign and two quotes: `id` and `7` take 2 + 1 + 4 = 7
    // bytes.
    used_ += name.size() + value.size() + 4;
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::text(std::string_view value) {
    require(isInsideRoot(), kInvalidTransition);
    // The first text stays on the line of its start tag; later ones get their own line. An empty
    // text closes the tag too, so the element ends as `<a></a>`, not `<a/>`.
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
    const std::size_t nameStart = nameStarts_.back();
    // Popped before the end tag is indented, which puts it at the depth of its start tag.
    nameStarts_.pop_back();
    if (state_ == State::StartTagOpen) {
        append("/>\n");
    } else {
        if (!leaf_) {
            startIndentedLine();
        }
        append("</");
        append(std::string_view(openNames_).substr(nameStart));
        append(">\n");
    }
    // Only now, since the end tag was read from these characters.
    openNames_.resize(nameStart);
    atLineStart_ = true;
    // From here on this concerns the parent, which now has a child.
    leaf_ = false;
    state_ = nameStarts_.empty() ? State::Epilog : State::Content;
    // Needs the new state: once the root has ended, the limit is zero and everything goes out.
    flush(false);
    return *this;
}

XCS_XMLTextWriter& XCS_XMLTextWriter::element(const std::string& name, std::string_view value) {
    return startElement(name).text(value).endElement();
}

void XCS_XMLTextWriter::flush(bool force) {
    // Inside the root 65536 bytes still wait, while 65537 are written. The buffer keeps its size
    // for reuse.
    if (used_ > (force || !isInsideRoot() ? 0 : kFlushThreshold)) {
        output_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }
}

void XCS_XMLTextWriter::closeStartTag() {
    append('>');
    state_ = State::Content;
}

void XCS_XMLTextWriter::startIndentedLine() {
    const std::size_t depth = nameStarts_.size();
    char* out = reserve(depth + 1);
    // After an end tag the newline is already there; after a text or a start tag it is not.
    if (!atLineStart_) {
        *out++ = '\n';
        ++used_;
    }
    std::memset(out, '\t', depth);
    used_ += depth;
    atLineStart_ = false;
}

// For the text `a<b` the loop stops at 1, writes `a` and `&lt;`, and sets `run` to 2; the last
// line adds `b`. A quote outside an attribute has no entity and stays in its run.
void XCS_XMLTextWriter::appendEscaped(std::string_view value, bool inAttribute) {
    // Runs without a character to escape go in whole.
    std::size_t run = 0;
    std::size_t i = 0;
    for (; i < value.size(); ++i) {
        const char byte = value[i];
        if (!kStopsCopy[static_cast<unsigned char>(byte)]) {
            continue;
        }
        if (byte == '\0') {
            // Leaves `i` at the NUL, so the final append ends just before it.
            break;
        }
        if (const char* entity = entityOf(byte, inAttribute)) {
            append(value.substr(run, i - run));
            append(entity);
            run = i + 1;
        }
    }
    append(value.substr(run, i - run));
}

void XCS_XMLTextWriter::append(std::string_view bytes) {
    // `bytes` must not point into `buffer_`, which may move when it grows.
    copyShort(reserve(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
}

void XCS_XMLTextWriter::append(char byte) {
    *reserve(1) = byte;
    ++used_;
}

void XCS_XMLTextWriter::grow(std::size_t count) {
    // The first value guarantees the room, doubling keeps repeated growth rare, and the third
    // makes the first buffer at least 131072 bytes.
    buffer_.resize(std::max({used_ + count, 2 * buffer_.size(), kFlushThreshold * 2}));
}

} // namespace xmlu
