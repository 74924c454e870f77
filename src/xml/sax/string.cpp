/*
 * Converts between the two forms of an XCS_String on demand and keeps each result in the object.
 */
#include "xml/sax/string.hpp"

#include "xml/assertion.hpp"

namespace xmlu {

XCS_String::XCS_String(const XCS_String& other)
    : m_wstr(other.m_wstr), hasWideForm_(other.hasWideForm_) {
    if (other.m_xmlchp) {
        // Copies up to the terminator, even where the pointer led into the other object's m_wstr,
        // so the new pointer never depends on `other`.
        ownedCopy_ = other.m_xmlchp;
        m_xmlchp = ownedCopy_.c_str();
    }
}

void XCS_String::assignXMLCh(const XMLCh* text) {
    m_wstr.clear();
    hasWideForm_ = false;
    m_xmlchp = text;
}

const std::u16string& XCS_String::assignWstrFromXMLCh() const {
    require(m_xmlchp, "m_xmlchp is NULL");
    require(!hasWideForm_, "m_wstr is already assigned");
    m_wstr = m_xmlchp;
    hasWideForm_ = true;
    return m_wstr;
}

const XMLCh* XCS_String::assignXMLChFromWstr() const {
    require(hasWideForm_, "m_wstr is not assigned");
    require(!m_xmlchp, "m_xmlchp is already assigned");
    // Points into m_wstr, which stays unchanged until `assignXMLCh` resets both forms.
    m_xmlchp = m_wstr.c_str();
    return m_xmlchp;
}

const std::u16string& XCS_String::wideText() const {
    return m_xmlchp && !hasWideForm_ ? assignWstrFromXMLCh() : m_wstr;
}

const XMLCh* XCS_String::xmlText() const {
    return hasWideForm_ && !m_xmlchp ? assignXMLChFromWstr() : m_xmlchp;
}

} // namespace xmlu
