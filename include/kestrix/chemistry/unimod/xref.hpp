/*
 * Keeps a reference as three independent optional strings, whose getters turn an absent value into
 * an empty one while the have methods tell the two apart.
 */
#pragma once

#include "kestrix/xml/object.hpp"

namespace zentavo {

/// A reference from a modification to the literature or to another database.
class zv_umod_xref : public zv_xml_object {
public:
    // Assigns a newly built object over this one, so all three values become absent rather than
    // empty: haveUrl() then gives false and getUrl() gives "".
    void defaultValues() { *this = zv_umod_xref(); }
    void copyFrom(const zv_umod_xref* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "umod:xref_t"; }

    // Returns a copy, which stays valid after a later setText or dropText.
    std::string getText() const { return text_.value_or(""); }
    void setText(const char* text) { text_ = kestrix_internal::textOrEmpty(text); }
    bool haveText() const { return text_.has_value(); }
    void dropText() { text_.reset(); }
    std::string getTextSchemaType() const { return "xs:string"; }

    /// The kind of reference, such as "Journal".
    std::string getSource() const { return source_.value_or(""); }
    void setSource(const char* text) { source_ = kestrix_internal::textOrEmpty(text); }
    bool haveSource() const { return source_.has_value(); }
    void dropSource() { source_.reset(); }
    std::string getSourceSchemaType() const { return "umod:xref_source_t"; }

    std::string getUrl() const { return url_.value_or(""); }
    void setUrl(const char* text) { url_ = kestrix_internal::textOrEmpty(text); }
    bool haveUrl() const { return url_.has_value(); }
    void dropUrl() { url_.reset(); }
    std::string getUrlSchemaType() const { return "xs:string"; }

    /// Line feeds in the text are ignored.
    bool isSameAs(const zv_umod_xref& other) const;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    // A new object starts with all three unset, and dropping one leaves the other two as they
    // were.
    std::optional<std::string> text_;
    std::optional<std::string> source_;
    std::optional<std::string> url_;
};

} // namespace zentavo
