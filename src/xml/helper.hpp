#pragma once

#include "xml/element.hpp"
#include "xml/writer.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_errs;
class zv_input_string_stream;
} // namespace zentavo

namespace kestrix_internal {

class zv_SaxWriter;

/// The text without its bytes of value 128 and above.
std::string stripNonAscii(std::string text);

/// Whether a text is one of the spellings of true: "true", "1" or "yes", in any letter case.
bool isTrueText(std::string_view text);

/// Holds one XML document for one file operation: parses it or builds it, reads it, saves it.
///
/// Problems are never thrown. They become fatal entries of the error list, the readers return their
/// defaults, and `isValid` is false from then on. All texts are UTF-8, and names are compared as
/// written, prefix included. A schema location is a list of pairs, each a namespace and a schema
/// file, all separated by blanks; schema_sources.hpp tells how the files are found.
///
/// A holder and its elements belong to one thread at a time.
class zv_XMLHelper : public zv_XmlWriter {
public:
    /// `errors` may be null. The two switches govern `parseFile` only.
    explicit zv_XMLHelper(zentavo::zv_errs* errors, bool validate = true,
                          bool createSchemaInfo = false);
    ~zv_XMLHelper() override;

    /// False after any problem, and while the error list holds a fatal entry from whatever source.
    bool isValid() const;

    /// The encoding in which the document is saved: UTF-8, or that of the last document parsed.
    std::string getEncoding() const;
    void setEncoding(std::string encoding);

    // Parsing. Each call replaces the parsed document and returns `isValid()`. The `name` of a
    // buffer stands for it in messages.

    bool parseFile(const std::string& path, const std::string& schemaLocation);
    bool parseFileNoSchema(const std::string& path);
    bool parseBuffer(const std::string& name, const std::string& schemaLocation, const char* buffer,
                     std::size_t length);
    bool parseBufferNoSchema(const std::string& name, const char* buffer, std::size_t length);
    bool parseStream(zentavo::zv_input_string_stream* stream, const std::string& schemaLocation);

    // Navigation. A null or empty name matches every element.

    /// The root of the parsed document; its absence is an error.
    zv_XMLElement getRootElement();

    /// The `index`th (from 0) child of that name; its absence is an error unless `parent` is null.
    zv_XMLElement getChildElement(const zv_XMLElement& parent, const char* name,
                                  unsigned index = 0);

    /// The same, but an absent child is null and no error.
    zv_XMLElement findChildElement(const zv_XMLElement& parent, const char* name,
                                   unsigned index = 0) const;
    bool hasChildElement(const zv_XMLElement& parent, const char* name, unsigned index = 0) const;

    /// -1 for a null parent.
    int countChildElements(const zv_XMLElement& parent, const char* name) const;
    zv_XMLElementList getChildElements(const zv_XMLElement& parent, const char* name) const;

    /// Destroys `child` and makes the handle null.
    void removeChildElement(const zv_XMLElement& parent, zv_XMLElement& child);

    std::string getNodeName(const zv_XMLElement& element) const;
    std::string getElementNamespaceURI(const zv_XMLElement& element) const;

    // Attributes. A child element of the same name stands in for an absent attribute. A required
    // one that is absent is an error, and so is a number that cannot be read.

    bool hasAttribute(const zv_XMLElement& element, const char* name) const;
    bool getAttribute(const zv_XMLElement& element, const char* name, std::string& value,
                      bool required);
    std::string getAttributeString(const zv_XMLElement& element, const char* name,
                                   bool required = false, const char* fallback = "");

    /// "true" or "false" in any letter case, or an integer.
    bool getAttributeBool(const zv_XMLElement& element, const char* name, bool required = false,
                          bool fallback = false);
    int getAttributeInt(const zv_XMLElement& element, const char* name, bool required = false,
                        int fallback = 0);

    /// An empty text gives `fallback` and is no error.
    double getAttributeDouble(const zv_XMLElement& element, const char* name, bool required = false,
                              double fallback = 0);

    /// The double whose bytes the text holds in base64. Bad text gives `fallback` and is no error.
    double getAttributeDoubleBase64(const zv_XMLElement& element, const char* name,
                                    bool required = false, double fallback = 0);

    /// Reads what `setValueDoubleExact` wrote: the bit-exact form if usable, else the decimal one.
    double getAttributeDoubleExact(const zv_XMLElement& element, const char* name,
                                   bool required = false, double fallback = 0);

    std::vector<std::string> getAttributeNames(const zv_XMLElement& element) const;
    std::map<std::string, std::string> getAttributeMap(const zv_XMLElement& element) const;

    /// The name of the type that validation gave an attribute, such as "double". Empty unless the
    /// document was parsed with schema information.
    std::string getAttributeTypeName(const zv_XMLElement& element, const char* name) const;

    // The text of an element and all its descendants. What is not a number reads as 0.

    std::string getElementText(const zv_XMLElement& element) const;
    bool getElementTextBool(const zv_XMLElement& element) const;
    int getElementTextInt(const zv_XMLElement& element) const;
    std::int64_t getElementTextInt64(const zv_XMLElement& element) const;

    /// Rounded to single precision.
    double getElementTextFloat(const zv_XMLElement& element) const;

    /// The element's own runs of text, each trimmed, without CDATA sections.
    std::string getTrimmedText(const zv_XMLElement& element) const;

    /// "<a><b>" for an element inside b inside a.
    std::string getAncestorPath(const zv_XMLElement& element) const;

    // Writing, to a document in memory unless an output file is open.

    using zv_XmlWriter::addText;
    using zv_XmlWriter::setValue;
    zv_XMLElement createRootElement(const char* name, const char* schemaLocation) override;
    zv_XMLElement createRootElementNS(const char* name, const char* uri, const char* prefix,
                                      const char* schemaLocation, const char* majorVersion,
                                      const char* minorVersion) override;
    zv_XMLElement createChildElement(const zv_XMLElement& parent, const char* name) override;
    void setValue(const zv_XMLElement& element, const char* name, const char* value,
                  bool asAttribute) override;
    void setPlainValue(const zv_XMLElement& element, const char* name, std::string_view value,
                       bool asAttribute) override;
    void addText(const zv_XMLElement& element, const char* text) override;

    /// From now on streams what is written straight to `path`, through a temporary file that takes
    /// its place on `closeOutputFile`. A failure records nothing.
    bool openOutputFile(const std::string& path);

    /// Ends the open elements and closes the file; a failed write or close is recorded.
    void closeOutputFile();

    /// Drops the file being streamed, leaving the old one as it was. A holder destroyed with its
    /// output file open does the same.
    void abandonOutputFile();
    zv_SaxWriter& getSaxWriter();

    // Saving the created document, or else the parsed one: indented, with CR LF line ends.

    /// Returns the text of the exception that stopped it, or the empty text.
    std::string saveToString(const std::string& name, std::string& text);

    /// Replaces the file in one step, even if the document has failed validation. Returns
    /// `isValid()`.
    bool saveToFile(const std::string& path);

    /// Saves the document to memory and parses that with validation, which replaces the parsed
    /// document. Problems go to the error list; the result is as for `saveToString`. A document
    /// whose schema cannot be found passes, unless `schemaRequired`.
    std::string validateDocument(const std::string& name, const std::string& schemaLocation,
                                 bool schemaRequired = false);

private:
    struct State;

    std::unique_ptr<State> state_;
};

} // namespace kestrix_internal
