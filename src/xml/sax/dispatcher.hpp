#pragma once

#include "xml/sax/handler.hpp"

#include <xercesc/sax2/DefaultHandler.hpp>

#include <memory>
#include <vector>

namespace xmlu {

/// What a handler threw, on its way out of the parser, with the position in the document.
class XCS_SAXExceptionWrapperBase : public xercesc::SAXParseException {
public:
    /// With a null locator the position is empty.
    explicit XCS_SAXExceptionWrapperBase(const xercesc::Locator* locator);

    /// Throws a copy of the handler's exception, with its own type.
    [[noreturn]] virtual void rethrow() const = 0;
};

template <class T>
class XCS_SAXExceptionWrapper : public XCS_SAXExceptionWrapperBase {
public:
    XCS_SAXExceptionWrapper(const T& thrown, const xercesc::Locator* locator)
        : XCS_SAXExceptionWrapperBase(locator), exception(thrown) {}

    [[noreturn]] void rethrow() const override { throw exception; }

    T exception;
};

/// The one object registered with a SAX2 parser. It passes each event to the handler on top of its
/// stack, and drops it when the stack is empty; a fatal error is then thrown.
///
/// An exception from a handler leaves the parser as an `XCS_SAXExceptionWrapper` of its type, if
/// that is a concrete platform or standard one, and otherwise as a wrapped `AssertFailure`.
class XCS_SAXEventDispatcher : public xercesc::DefaultHandler {
public:
    using Handler = XCS_SAXDefaultHandler;

    ~XCS_SAXEventDispatcher() override;

    /// Throws `AssertFailure` for null, or for a handler that is on a stack already.
    void pushHandler(std::shared_ptr<Handler> handler);

    /// Throws `AssertFailure` if the stack is empty.
    void popHandler();

    /// Off at first.
    void setForwardIgnorableWhitespace(bool forwards) { forwardsIgnorableWhitespace_ = forwards; }

    void setDocumentLocator(const xercesc::Locator* locator) override { locator_ = locator; }

    void startDocument() override;
    void endDocument() override;
    void startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) override;
    void endPrefixMapping(const XMLCh* prefix) override;
    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qualifiedName,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qualifiedName) override;
    void characters(const XMLCh* text, XMLSize_t length) override;
    void ignorableWhitespace(const XMLCh* text, XMLSize_t length) override;
    void processingInstruction(const XMLCh* target, const XMLCh* data) override;
    void skippedEntity(const XMLCh* name) override;
    xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void warning(const xercesc::SAXParseException& exception) override;
    void notationDecl(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
    void unparsedEntityDecl(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId,
                            const XMLCh* notationName) override;
    void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
    void endDTD() override;
    void startEntity(const XMLCh* name) override;
    void endEntity(const XMLCh* name) override;
    void startCDATA() override;
    void endCDATA() override;
    void comment(const XMLCh* text, XMLSize_t length) override;
    void elementDecl(const XMLCh* name, const XMLCh* model) override;
    void attributeDecl(const XMLCh* elementName, const XMLCh* attributeName, const XMLCh* type,
                       const XMLCh* mode, const XMLCh* value) override;
    void internalEntityDecl(const XMLCh* name, const XMLCh* value) override;
    void externalEntityDecl(const XMLCh* name, const XMLCh* publicId,
                            const XMLCh* systemId) override;

private:
    template <class Result, class... Parameters, class... Arguments>
    Result forward(Result (Handler::*event)(Parameters...), const Arguments&... arguments);

    const xercesc::Locator* locator_ = nullptr;
    std::vector<std::shared_ptr<Handler>> handlers_;
    bool forwardsIgnorableWhitespace_ = false;
};

} // namespace xmlu
