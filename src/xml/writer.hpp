#pragma once

#include "xml/element.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix_internal {

inline constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

/// Follows the name of a number in the name of its bit-exact twin.
inline constexpr const char* kExactSuffix = "_b";

/// The namespace in which a writer creates child elements.
class zv_XMLNamespace {
public:
    /// Null counts as empty.
    void set(const char* prefix, const char* uri);
    void clear() { *this = {}; }

    const std::string& getPrefix() const { return prefix_; }
    const std::string& getURI() const { return uri_; }

    /// "prefix:name", or `name` alone without a prefix.
    std::string qualify(const char* name) const;

private:
    std::string prefix_;
    std::string uri_;
};

/// What an object writes itself to, whether the document is built in memory or streamed to a file.
/// Texts are UTF-8. To suit both, set an element's attributes before its text and children.
class zv_XmlWriter {
public:
    virtual ~zv_XmlWriter() = default;

    /// Starts a new document whose root has no namespace. `schemaLocation` may be null.
    virtual zv_XMLElement createRootElement(const char* name, const char* schemaLocation) = 0;

    /// Starts a new document whose root declares `uri`: under `prefix`, or as the default namespace
    /// when that is empty.
    virtual zv_XMLElement createRootElementNS(const char* name, const char* uri, const char* prefix,
                                              const char* schemaLocation, const char* majorVersion,
                                              const char* minorVersion) = 0;

    /// Appends an element, in the writer's namespace, to `parent`.
    virtual zv_XMLElement createChildElement(const zv_XMLElement& parent, const char* name) = 0;

    /// Stores a value as an attribute, or as the text of a new child that never has a prefix.
    virtual void setValue(const zv_XMLElement& element, const char* name, const char* value,
                          bool asAttribute) = 0;
    void setValue(const zv_XMLElement& element, const char* name, const std::string& value,
                  bool asAttribute);

    /// As `setValue`, for a value that is ASCII and has nothing to escape, such as a number's
    /// text; a streamed document writes it without looking at it again.
    virtual void setPlainValue(const zv_XMLElement& element, const char* name,
                               std::string_view value, bool asAttribute);
    void setValueBool(const zv_XMLElement& element, const char* name, bool value, bool asAttribute);
    void setValueInt(const zv_XMLElement& element, const char* name, int value, bool asAttribute);

    /// With `precision` decimals, or as "NaN", "INF" or "-INF".
    void setValueDouble(const zv_XMLElement& element, const char* name, double value,
                        bool asAttribute, int precision);

    /// As `setValueDouble`, and again under `name` + "_b" as the base64 text of the eight bytes, so
    /// that the number is read back bit for bit.
    void setValueDoubleExact(const zv_XMLElement& element, const char* name, double value,
                             bool asAttribute, int precision);

    virtual void addText(const zv_XMLElement& element, const char* text) = 0;
    void addText(const zv_XMLElement& element, const std::string& text);
    void addText(const zv_XMLElement& element, double value, int precision);
    void addText(const zv_XMLElement& element, int value);
    void addText(const zv_XMLElement& element, std::int64_t value);
    void addText(const zv_XMLElement& element, bool value);

    zv_XMLNamespace& getNamespace() { return namespace_; }

private:
    zv_XMLNamespace namespace_;
    // Reused for the name of each exact twin, most of which are too long to be kept in place.
    std::string exactName_;
};

} // namespace kestrix_internal
