#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>

namespace xmlu {

/// A text in one or both of two forms: a pointer to the parser's characters, and a wide string,
/// which here is UTF-16 as they are. The missing form is made when it is asked for.
///
/// The pointer is borrowed, so the text of a parse event is valid only during that event. A copy of
/// the object holds its own text.
class XCS_String {
public:
    XCS_String() = default;
    explicit XCS_String(const XMLCh* text) : m_xmlchp(text) {}
    explicit XCS_String(std::u16string text) : m_wstr(std::move(text)), hasWideForm_(true) {}
    XCS_String(const XCS_String& other);
    XCS_String& operator=(const XCS_String&) = delete;

    /// Forgets both forms and refers to `text`, which may be null.
    void assignXMLCh(const XMLCh* text);

    /// Each makes one form from the other, and throws `AssertFailure` if the other is missing or
    /// this one has been made already.
    const std::u16string& assignWstrFromXMLCh() const;
    const XMLCh* assignXMLChFromWstr() const;

    bool hasWideForm() const { return hasWideForm_; }

    /// The one form or the other, made if need be. A text with neither is empty or null.
    const std::u16string& wideText() const;
    const XMLCh* xmlText() const;

private:
    mutable std::u16string m_wstr;
    mutable const XMLCh* m_xmlchp = nullptr;
    mutable bool hasWideForm_ = false;
    std::u16string ownedCopy_;
};

} // namespace xmlu
