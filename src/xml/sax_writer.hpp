#pragma once

#include "platform/file_replacement.hpp"
#include "xml/text_writer.hpp"
#include "xml/writer.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// Streams a document to a file in document order, holding only the open elements in memory.
///
/// Writing to an element ends whatever was started inside it, and an ended element cannot be
/// reopened. Misuse throws `AssertFailure`, as it does in `XCS_XMLTextWriter`.
class zv_SaxWriter : public zv_XmlWriter {
public:
    /// A file still open is abandoned: only `close` puts it in place.
    ~zv_SaxWriter() override { abandon(); }

    /// Starts a new file, and writes the XML declaration. The file takes the place of one of that
    /// name only when `close` succeeds.
    bool open(const std::string& path);
    bool isOpen() const { return text_.has_value(); }

    /// Ends the open elements and puts the file in place. False, with the old file kept, if
    /// anything could not be written.
    bool close();

    /// Drops the file being written, leaving any old file of that name as it was.
    void abandon();

    /// While set, each element's attributes come out in name order. Returns the previous setting.
    bool setSortAttributes(bool sort) { return std::exchange(sortsAttributes_, sort); }

    /// Ends the elements inside `element`; all of them if it is null or has ended.
    void closeTo(const zv_XMLElement& element);

    using zv_XmlWriter::addText;
    using zv_XmlWriter::setValue;
    zv_XMLElement createRootElement(const char* name, const char* schemaLocation) override;
    zv_XMLElement createRootElementNS(const char* name, const char* uri, const char* prefix,
                                      const char* schemaLocation, const char* majorVersion,
                                      const char* minorVersion) override;
    zv_XMLElement createChildElement(const zv_XMLElement& parent, const char* name) override;

    /// An attribute goes to the start tag that is open, whichever element is named.
    void setValue(const zv_XMLElement& element, const char* name, const char* value,
                  bool asAttribute) override;
    void setPlainValue(const zv_XMLElement& element, const char* name, std::string_view value,
                       bool asAttribute) override;
    void addText(const zv_XMLElement& element, const char* text) override;

private:
    xmlu::XCS_XMLTextWriter& textWriter();
    void writeAttributeUnlessEmpty(const char* name, const char* value);
    void writeSchemaLocation(const char* attributeName, const char* schemaLocation);

    struct Output {
        explicit Output(const std::string& path) : file(path), buffer(file), stream(&buffer) {}
        FileReplacement file;
        FileReplacementBuffer buffer;
        std::ostream stream;
    };

    std::unique_ptr<Output> output_;
    std::optional<xmlu::XCS_XMLTextWriter> text_;
    std::uint64_t elementsStarted_ = 0;
    std::vector<std::uint64_t> openElements_;
    bool sortsAttributes_ = false;
    std::map<std::string, std::string> heldAttributes_;
};

} // namespace kestrix_internal
