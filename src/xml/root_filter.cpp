/*
 * Delays the complaints about an undeclared root until its namespace and grammar are known. Each
 * complaint enters through error, which either leaves it with the filter or passes it to report at
 * once. The start of the root settles what was kept, before the base class announces the element,
 * and the start and end calls together keep track of the nesting depth.
 */
#include "xml/root_filter.hpp"

#include "xml/namespaces.hpp"
#include "xml/parser_limits.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>

namespace kestrix_internal {

namespace {

std::u16string copyOf(const XMLCh* text) {
    return text ? std::u16string(text) : std::u16string();
}

bool isUndeclaredRootComplaint(unsigned code, const XMLCh* domain) {
    // The domain is compared as well, because Xerces numbers the codes of each domain separately.
    return xercesc::XMLString::equals(domain, xercesc::XMLUni::fgValidityDomain) &&
           (code == xercesc::XMLValid::ElementNotDefined ||
            code == xercesc::XMLValid::AttNotDefinedForElement);
}

} // namespace

bool RootComplaintFilter::holdBack(unsigned code, const XMLCh* domain, ErrTypes type,
                                   const XMLCh* text, const XMLCh* systemId, const XMLCh* publicId,
                                   XMLFileLoc line, XMLFileLoc column) {
    if (rootSeen_ || !isUndeclaredRootComplaint(code, domain)) {
        return false;
    }
    // The strings are copied because settle reads them after this call has returned, when the
    // parser may have reused its buffers.
    heldBack_.push_back(
        {code, domain, type, copyOf(text), copyOf(systemId), copyOf(publicId), line, column});
    return true;
}

void RootComplaintFilter::settle(const XMLCh* rootNamespace, const xercesc::Grammar* grammar,
                                 const Report& report) {
    // From here on holdBack refuses everything, so undeclared elements below the root are reported
    // as usual. Nothing sets this back, so one filter serves one document.
    rootSeen_ = true;
    // A declared root keeps the checks of its attributes. Without its schema the namespace would
    // pass unchecked.
    const bool undeclared = std::ranges::any_of(heldBack_, [](const Complaint& complaint) {
        return complaint.code == xercesc::XMLValid::ElementNotDefined;
    });
    // An undeclared root with two undeclared attributes leaves three complaints, which are all
    // dropped here if the namespace qualifies. With the two attribute complaints alone the root is
    // declared, and both are reported in their original order.
    if (undeclared && rootNamespace && grammar && acceptsAnyRoot(transcodeToLocal(rootNamespace))) {
        heldBack_.clear();
    }
    for (const Complaint& complaint : heldBack_) {
        report(complaint.code, complaint.domain, complaint.type, complaint.text.c_str(),
               complaint.systemId.c_str(), complaint.publicId.c_str(), complaint.line,
               complaint.column);
    }
    heldBack_.clear();
}

void AnyRootSaxReader::error(unsigned code, const XMLCh* domain, ErrTypes type, const XMLCh* text,
                             const XMLCh* systemId, const XMLCh* publicId, XMLFileLoc line,
                             XMLFileLoc column) {
    if (!rootFilter_.holdBack(code, domain, type, text, systemId, publicId, line, column)) {
        report(code, domain, type, text, systemId, publicId, line, column);
    }
}

void AnyRootSaxReader::report(unsigned code, const XMLCh* domain, ErrTypes type, const XMLCh* text,
                              const XMLCh* systemId, const XMLCh* publicId, XMLFileLoc line,
                              XMLFileLoc column) {
    if (type != ErrType_Warning) {
        ++reportedErrors_;
    }
    SAX2XMLReaderImpl::error(code, domain, type, text, systemId, publicId, line, column);
}

void AnyRootSaxReader::startElement(const xercesc::XMLElementDecl& declaration, unsigned uriId,
                                    const XMLCh* prefix,
                                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                                    XMLSize_t attributeCount, bool isEmpty, bool isRoot) {
    // An empty element has no end tag, and so no endElement.
    if (depth_ + 1 > kMaxElementDepth)
        throw xercesc::SAXException(kNestedTooDeeply);
    // With 499 elements open one more is let in and makes 500. Inside that one even an empty
    // element is refused, although it would not be counted.
    if (!isEmpty)
        ++depth_;
    if (isRoot) {
        // Without namespace processing the uri is null, and settle then reports everything it
        // kept.
        const XMLCh* uri =
            getFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces) ? getURIText(uriId) : nullptr;
        rootFilter_.settle(uri, uri ? getGrammar(uri) : nullptr,
                           [this](auto... complaint) { report(complaint...); });
    }
    SAX2XMLReaderImpl::startElement(declaration, uriId, prefix, attributes, attributeCount, isEmpty,
                                    isRoot);
}

void AnyRootSaxReader::endElement(const xercesc::XMLElementDecl& declaration, unsigned uriId,
                                  bool isRoot, const XMLCh* prefix) {
    // Undoes the count of the matching start, so depth_ is the number of elements now open.
    --depth_;
    SAX2XMLReaderImpl::endElement(declaration, uriId, isRoot, prefix);
}

} // namespace kestrix_internal
