#pragma once

#include "xml/sax/string.hpp"

#include <xercesc/sax/SAXParseException.hpp>

#include <memory>
#include <vector>

namespace XERCES_CPP_NAMESPACE {
class Attributes;
class InputSource;
} // namespace XERCES_CPP_NAMESPACE

namespace xmlu {

class XCS_SAXEventDispatcher;

/// The attributes of the current start tag; valid only during `startElement`.
struct XCS_Attributes {
    const xercesc::Attributes* list;
};

/// Refers to the parser's own text, which is null for an absent attribute.
XCS_String XCS_getAttributeValue(const XCS_Attributes& attributes, const XCS_String& qualifiedName);

/// Receives the events of a parse while it is on top of a dispatcher's stack. It ignores them all
/// but a fatal error, which it throws. The arguments are valid only during the call.
///
/// A handler that meets a child element of another kind pushes a handler for it, and that one pops
/// itself at the end of the element.
class XCS_SAXDefaultHandler {
public:
    virtual ~XCS_SAXDefaultHandler() = default;

    /// Both act on the stack that this handler is on, and throw `AssertFailure` if it is on none.
    /// `popHandler` removes the top, whichever handler that is.
    void pushHandler(std::shared_ptr<XCS_SAXDefaultHandler> handler);
    void popHandler();

    /// The handler below this one, or null.
    std::shared_ptr<XCS_SAXDefaultHandler> getParentHandler() const { return parent_; }

    virtual void startDocument() {}
    virtual void endDocument() {}
    virtual void startPrefixMapping(const XCS_String& /*prefix*/, const XCS_String& /*uri*/) {}
    virtual void endPrefixMapping(const XCS_String& /*prefix*/) {}
    virtual void startElement(const XCS_String& /*uri*/, const XCS_String& /*localName*/,
                              const XCS_String& /*qualifiedName*/,
                              const XCS_Attributes& /*attributes*/) {}
    virtual void endElement(const XCS_String& /*uri*/, const XCS_String& /*localName*/,
                            const XCS_String& /*qualifiedName*/) {}
    virtual void characters(const XCS_String& /*text*/, unsigned /*length*/) {}
    virtual void ignorableWhitespace(const XCS_String& /*text*/, unsigned /*length*/) {}
    virtual void processingInstruction(const XCS_String& /*target*/, const XCS_String& /*data*/) {}
    virtual void skippedEntity(const XCS_String& /*name*/) {}

    /// Null leaves the entity to the parser.
    virtual xercesc::InputSource* resolveEntity(const XCS_String& /*publicId*/,
                                                const XCS_String& /*systemId*/) {
        return nullptr;
    }

    virtual void error(const xercesc::SAXParseException& /*exception*/) {}
    virtual void fatalError(const xercesc::SAXParseException& exception) { throw exception; }
    virtual void warning(const xercesc::SAXParseException& /*exception*/) {}
    virtual void notationDecl(const XCS_String& /*name*/, const XCS_String& /*publicId*/,
                              const XCS_String& /*systemId*/) {}
    virtual void unparsedEntityDecl(const XCS_String& /*name*/, const XCS_String& /*publicId*/,
                                    const XCS_String& /*systemId*/,
                                    const XCS_String& /*notationName*/) {}
    virtual void startDTD(const XCS_String& /*name*/, const XCS_String& /*publicId*/,
                          const XCS_String& /*systemId*/) {}
    virtual void endDTD() {}
    virtual void startEntity(const XCS_String& /*name*/) {}
    virtual void endEntity(const XCS_String& /*name*/) {}
    virtual void startCDATA() {}
    virtual void endCDATA() {}
    virtual void comment(const XCS_String& /*text*/, unsigned /*length*/) {}
    virtual void elementDecl(const XCS_String& /*name*/, const XCS_String& /*model*/) {}
    virtual void attributeDecl(const XCS_String& /*elementName*/,
                               const XCS_String& /*attributeName*/, const XCS_String& /*type*/,
                               const XCS_String& /*mode*/, const XCS_String& /*value*/) {}
    virtual void internalEntityDecl(const XCS_String& /*name*/, const XCS_String& /*value*/) {}
    virtual void externalEntityDecl(const XCS_String& /*name*/, const XCS_String& /*publicId*/,
                                    const XCS_String& /*systemId*/) {}

private:
    friend class XCS_SAXEventDispatcher;

    XCS_SAXEventDispatcher& dispatcher() const;

    std::shared_ptr<XCS_SAXDefaultHandler> parent_;
    XCS_SAXEventDispatcher* dispatcher_ = nullptr;
};

/// A handler that can gather the text of an element, which the parser may deliver in pieces.
class XCS_SAXDefaultHandlerExtras : public XCS_SAXDefaultHandler {
public:
    void characters(const XCS_String& text, unsigned length) override;

protected:
    std::vector<XMLCh> collectedCharacters_;
    bool collecting_ = false;
};

} // namespace xmlu
