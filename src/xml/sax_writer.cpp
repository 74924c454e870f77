/*
 * Writes an XML document to a file as the calls come in, through a text writer on top of a
 * replacement file. Each started element gets a number, and a stack of the open ones shows which
 * end tags are due: adding content to an element first calls `closeTo`, which ends what is above
 * it on the stack. Attributes are written at once or, when sorting, held in a map until the next
 * `closeTo`. The order of calls is `open`, a root, its content, then `close`, which commits the
 * file.
 */
#include "xml/sax_writer.hpp"

#include "platform/text.hpp"
#include "xml/assertion.hpp"
#include "xml/transcoding.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kestrix_internal {

namespace {

/// Eight bytes at a time, without a branch for each: nearly every text is ASCII.
bool isAscii(std::string_view bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::uint64_t bits = 0;
    std::size_t at = 0;
    for (; at + sizeof bits <= bytes.size(); at += sizeof bits) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        bits |= word;
    }
    // The last bytes, seven at most, land in the lowest byte of `bits`, which the mask covers too.
    // A text of 11 bytes takes one word and three of these steps.
    for (; at < bytes.size(); ++at)
        bits |= static_cast<unsigned char>(bytes[at]);
    return (bits & kHighBits) == 0;
}

/// One stray Latin-1 byte would make the whole file unreadable. ASCII text, nearly all of it,
/// is passed on as it stands and only other text is transcoded.
class Utf8Text {
public:
    explicit Utf8Text(const char* text) : bytes_(viewOf(text)) {
        if (!isAscii(bytes_)) {
            transcoded_ = transcodeToLocal(transcodeToXml(bytes_).c_str());
            bytes_ = transcoded_;
        }
    }
    operator std::string_view() const { return bytes_; }

private:
    // Views either the caller's characters or `transcoded_`, so it is good only while both this
    // object and the caller's text live.
    std::string_view bytes_;
    std::string transcoded_;
};

} // namespace

bool zv_SaxWriter::open(const std::string& path) {
    // Finishes and saves a file that is still open; to drop it, call `abandon` first.
    close();
    output_ = std::make_unique<Output>(path);
    if (!output_->file) {
        output_.reset();
        return false;
    }
    // `isOpen` looks at text_, so it is set only once the file is known to be usable.
    text_.emplace(output_->stream);
    return true;
}

bool zv_SaxWriter::close() {
    if (!isOpen()) {
        return true;
    }
    bool complete = true;
    try {
        closeTo({});
    } catch (const NARROW_CHAR_PAL::AssertFailure&) {
        // Attributes were held for a start tag that had been closed. Destructors come through here.
        complete = false;
    }
    openElements_.clear();
    // The text writer was given output_->stream, so it has to go before output_ does.
    text_.reset();
    // The commit comes last and is tried only if all before it went well; otherwise the reset
    // below drops the new file.
    const bool saved = complete && output_->stream.good() && output_->file.commit();
    output_.reset();
    return saved;
}

void zv_SaxWriter::abandon() {
    openElements_.clear();
    heldAttributes_.clear();
    text_.reset();
    output_.reset();
}

void zv_SaxWriter::closeTo(const zv_XMLElement& element) {
    if (!heldAttributes_.empty()) {
        // The exchange empties the map first, so a throw from `attribute` leaves nothing behind
        // for a later start tag.
        for (const auto& [name, value] : std::exchange(heldAttributes_, {})) {
            textWriter().attribute(name, value);
        }
    }
    // With 1, 2 and 4 open, element 2 ends just 4, while element 3, which has ended, matches
    // nothing and so ends all three.
    while (!openElements_.empty() && openElements_.back() != element.streamNumber()) {
        textWriter().endElement();
        openElements_.pop_back();
    }
}

zv_XMLElement zv_SaxWriter::createRootElement(const char* name, const char* schemaLocation) {
    const zv_XMLElement root = createChildElement({}, name);
    writeSchemaLocation("xsi:noNamespaceSchemaLocation", schemaLocation);
    return root;
}

zv_XMLElement zv_SaxWriter::createRootElementNS(const char* name, const char* uri,
                                                const char* prefix, const char* schemaLocation,
                                                const char* majorVersion,
                                                const char* minorVersion) {
    zv_XMLNamespace rootNamespace;
    rootNamespace.set(prefix, uri);
    const bool hasPrefix = !rootNamespace.getPrefix().empty();
    const zv_XMLElement root = createChildElement({}, rootNamespace.qualify(name).c_str());
    if (hasPrefix) {
        textWriter().attribute(concat("xmlns:", prefix), rootNamespace.getURI());
    }
    writeAttributeUnlessEmpty("majorVersion", majorVersion);
    writeAttributeUnlessEmpty("minorVersion", minorVersion);
    if (!hasPrefix) {
        textWriter().attribute("xmlns", rootNamespace.getURI());
    }
    writeSchemaLocation("xsi:schemaLocation", schemaLocation);
    return root;
}

zv_XMLElement zv_SaxWriter::createChildElement(const zv_XMLElement& parent, const char* name) {
    // Must come before the new start tag, as held attributes belong to the one still open.
    closeTo(parent);
    textWriter().startElement(name);
    // Numbers start at 1 and run on across files, so an element of an earlier file never matches
    // an open one.
    openElements_.push_back(++elementsStarted_);
    return zv_XMLElement::streamed(elementsStarted_);
}

void zv_SaxWriter::setValue(const zv_XMLElement& element, const char* name, const char* value,
                            bool asAttribute) {
    if (!asAttribute) {
        closeTo(element);
        // The child is complete at once, so it needs no entry in `openElements_`.
        textWriter().startElement(name).text(Utf8Text(value)).endElement();
    } else if (sortsAttributes_ && name) {
        // A name set twice before the flush keeps its last value.
        heldAttributes_[name] = Utf8Text(value);
    } else if (const std::string_view text = viewOf(value);
               name && xmlu::XCS_XMLTextWriter::isVerbatim(text)) {
        textWriter().verbatimAttribute(name, text);
    } else {
        textWriter().attribute(name, Utf8Text(value));
    }
}

// Unlike `setValue`, this neither transcodes nor asks `isVerbatim`, so the caller must pass text
// that can stand in an attribute as it is.
void zv_SaxWriter::setPlainValue(const zv_XMLElement& element, const char* name,
                                 std::string_view value, bool asAttribute) {
    if (!asAttribute) {
        closeTo(element);
        textWriter().startElement(name).text(value).endElement();
    } else if (sortsAttributes_ && name) {
        heldAttributes_[name] = value;
    } else if (name) {
        textWriter().verbatimAttribute(name, value);
    } else {
        textWriter().attribute(name, value);
    }
}

void zv_SaxWriter::addText(const zv_XMLElement& element, const char* text) {
    closeTo(element);
    textWriter().text(Utf8Text(text));
}

xmlu::XCS_XMLTextWriter& zv_SaxWriter::textWriter() {
    xmlu::require(isOpen(), "No output file is open");
    return *text_;
}

void zv_SaxWriter::writeAttributeUnlessEmpty(const char* name, const char* value) {
    if (!viewOf(value).empty()) {
        textWriter().attribute(name, Utf8Text(value));
    }
}

void zv_SaxWriter::writeSchemaLocation(const char* attributeName, const char* schemaLocation) {
    if (!viewOf(schemaLocation).empty()) {
        // The xsi prefix is declared only along with the attribute that uses it.
        textWriter()
            .attribute("xmlns:xsi", kSchemaInstanceNamespace)
            .attribute(attributeName, Utf8Text(schemaLocation));
    }
}

} // namespace kestrix_internal
