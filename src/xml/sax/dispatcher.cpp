/*
 * Passes SAX2 events from a Xerces parser to the handler on top of a stack, turning raw character
 * pointers into XCS_String values on the way. The event methods go through `forward`, which picks
 * the top handler, calls it, and wraps a foreign exception together with the locator's position.
 * Pushing and popping maintain two links in each handler: one to the dispatcher, which also marks
 * it as in use, and one to the handler below. A handler may push or pop during its own event, and
 * the next event then goes to the new top.
 */
#include "xml/sax/dispatcher.hpp"

#include "xml/assertion.hpp"

#include <xercesc/sax/Locator.hpp>

#include <stdexcept>
#include <typeinfo>

namespace xmlu {

using namespace NARROW_CHAR_PAL;

namespace {

/// Throws the exception being handled in a wrapper if it is a `T`, and otherwise returns.
template <class T>
void wrapIf(const xercesc::Locator* locator) {
    try {
        // Rethrows the exception now being handled, so this may run only inside a catch block;
        // with none in flight, a bare throw ends the program.
        throw;
    } catch (const T& exception) {
        // A throw from one catch clause is not seen by the clause next to it, so the wrapper
        // leaves the function. An exception of a class derived from T matches as well and is
        // stored as a plain T.
        throw XCS_SAXExceptionWrapper<T>(exception, locator);
    } catch (...) {
        // Left for the next type.
    }
}

// The fold tries the types from left to right, and the first match ends it by throwing. The line
// after it is reached only if no type matched.
template <class... Types>
[[noreturn]] void wrapAsFirstOf(const xercesc::Locator* locator) {
    (wrapIf<Types>(locator), ...);
    // A std::runtime_error from a handler, for example, is not in the list and arrives as an
    // AssertFailure with this fixed text.
    throw XCS_SAXExceptionWrapper<AssertFailure>({"Unwrapped exception caught", __LINE__, __FILE__},
                                                 locator);
}

// Where one class in the list derives from another, the derived one must stand first, or its base
// would take the exception. A type that callers need back as itself has to be listed here.
[[noreturn]] void wrapCurrentException(const xercesc::Locator* locator) {
    wrapAsFirstOf<WindowsError, AppError, AssertFailure, SystemError, StrCvtError, StrDecodeError,
                  StrCodeCvtError, std::bad_alloc, std::bad_cast, std::bad_typeid,
                  std::bad_exception, std::domain_error, std::invalid_argument, std::length_error,
                  std::out_of_range, std::range_error, std::overflow_error, std::underflow_error>(
        locator);
}

} // namespace

// The position is read now, because the locator moves on with the parse. The message stays empty,
// as the derived template keeps the handler's own exception.
XCS_SAXExceptionWrapperBase::XCS_SAXExceptionWrapperBase(const xercesc::Locator* locator)
    : SAXParseException(locator ? SAXParseException(u"", *locator)
                                : SAXParseException(u"", u"", u"", 0, 0)) {}

XCS_SAXEventDispatcher::~XCS_SAXEventDispatcher() {
    // A handler may outlive the dispatcher, and must not point to it then.
    while (!handlers_.empty()) {
        popHandler();
    }
}

void XCS_SAXEventDispatcher::pushHandler(std::shared_ptr<Handler> handler) {
    require(handler != nullptr, "Handler ptr is NULL");
    // A handler has room for one dispatcher and one parent, so it can be on one stack and only
    // once. Popping clears both links, after which it can be pushed again.
    require(!handler->dispatcher_, "Dispatcher already registered");
    handler->dispatcher_ = this;
    // Read before the handler is added, while back() is still the old top.
    handler->parent_ = handlers_.empty() ? nullptr : handlers_.back();
    handlers_.push_back(std::move(handler));
}

void XCS_SAXEventDispatcher::popHandler() {
    require(!handlers_.empty(), "No handlers present");
    // The links are cleared before pop_back, which may destroy the handler if the stack held the
    // last reference to it.
    handlers_.back()->dispatcher_ = nullptr;
    handlers_.back()->parent_.reset();
    handlers_.pop_back();
}

// Calls one handler method, given as a member pointer; the call is virtual, so an override is
// reached. The arguments are passed on by reference, which avoids the copying of text that an
// XCS_String copy brings.
template <class Result, class... Parameters, class... Arguments>
Result XCS_SAXEventDispatcher::forward(Result (Handler::*event)(Parameters...),
                                       const Arguments&... arguments) {
    if (handlers_.empty()) {
        // For the void events this is a plain return; for `resolveEntity` it gives null, which
        // leaves the entity to the parser.
        return Result();
    }
    // A copy, because the handler may pop itself.
    const std::shared_ptr<Handler> top = handlers_.back();
    try {
        return (*top.*event)(arguments...);
    } catch (const xercesc::SAXException&) {
        // These pass with their type unchanged, among them the parse error that the default
        // `fatalError` throws and any wrapper made already.
        throw;
    } catch (...) {
        wrapCurrentException(locator_);
    }
}

void XCS_SAXEventDispatcher::startDocument() {
    forward(&Handler::startDocument);
}

void XCS_SAXEventDispatcher::endDocument() {
    forward(&Handler::endDocument);
}

void XCS_SAXEventDispatcher::startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) {
    // The strings made here live until `forward` returns and only borrow the parser's characters,
    // so a handler that needs a text later must copy it.
    forward(&Handler::startPrefixMapping, XCS_String(prefix), XCS_String(uri));
}

void XCS_SAXEventDispatcher::endPrefixMapping(const XMLCh* prefix) {
    forward(&Handler::endPrefixMapping, XCS_String(prefix));
}

void XCS_SAXEventDispatcher::startElement(const XMLCh* uri, const XMLCh* localName,
                                          const XMLCh* qualifiedName,
                                          const xercesc::Attributes& attributes) {
    forward(&Handler::startElement, XCS_String(uri), XCS_String(localName),
            XCS_String(qualifiedName), XCS_Attributes{&attributes});
}

void XCS_SAXEventDispatcher::endElement(const XMLCh* uri, const XMLCh* localName,
                                        const XMLCh* qualifiedName) {
    forward(&Handler::endElement, XCS_String(uri), XCS_String(localName),
            XCS_String(qualifiedName));
}

void XCS_SAXEventDispatcher::characters(const XMLCh* text, XMLSize_t length) {
    forward(&Handler::characters, XCS_String(text), static_cast<unsigned>(length));
}

void XCS_SAXEventDispatcher::ignorableWhitespace(const XMLCh* text, XMLSize_t length) {
    // When this is off the whitespace is dropped, and it does not reach `characters` either.
    if (forwardsIgnorableWhitespace_) {
        forward(&Handler::ignorableWhitespace, XCS_String(text), static_cast<unsigned>(length));
    }
}

void XCS_SAXEventDispatcher::processingInstruction(const XMLCh* target, const XMLCh* data) {
    forward(&Handler::processingInstruction, XCS_String(target), XCS_String(data));
}

void XCS_SAXEventDispatcher::skippedEntity(const XMLCh* name) {
    forward(&Handler::skippedEntity, XCS_String(name));
}

xercesc::InputSource* XCS_SAXEventDispatcher::resolveEntity(const XMLCh* publicId,
                                                            const XMLCh* systemId) {
    // Xerces takes over a source returned here and deletes it, so a handler must hand out one made
    // with new and not keep ownership.
    return forward(&Handler::resolveEntity, XCS_String(publicId), XCS_String(systemId));
}

void XCS_SAXEventDispatcher::error(const xercesc::SAXParseException& exception) {
    // An empty stack and the default handler both ignore these, so a handler that must stop on
    // them has to override `error`.
    forward(&Handler::error, exception);
}

void XCS_SAXEventDispatcher::fatalError(const xercesc::SAXParseException& exception) {
    // On an empty stack `forward` would drop the event, and the failed parse would go unnoticed.
    if (handlers_.empty()) {
        throw exception;
    }
    forward(&Handler::fatalError, exception);
}

void XCS_SAXEventDispatcher::warning(const xercesc::SAXParseException& exception) {
    forward(&Handler::warning, exception);
}

void XCS_SAXEventDispatcher::notationDecl(const XMLCh* name, const XMLCh* publicId,
                                          const XMLCh* systemId) {
    forward(&Handler::notationDecl, XCS_String(name), XCS_String(publicId), XCS_String(systemId));
}

void XCS_SAXEventDispatcher::unparsedEntityDecl(const XMLCh* name, const XMLCh* publicId,
                                                const XMLCh* systemId, const XMLCh* notationName) {
    forward(&Handler::unparsedEntityDecl, XCS_String(name), XCS_String(publicId),
            XCS_String(systemId), XCS_String(notationName));
}

void XCS_SAXEventDispatcher::startDTD(const XMLCh* name, const XMLCh* publicId,
                                      const XMLCh* systemId) {
    forward(&Handler::startDTD, XCS_String(name), XCS_String(publicId), XCS_String(systemId));
}

void XCS_SAXEventDispatcher::endDTD() {
    forward(&Handler::endDTD);
}

void XCS_SAXEventDispatcher::startEntity(const XMLCh* name) {
    forward(&Handler::startEntity, XCS_String(name));
}

void XCS_SAXEventDispatcher::endEntity(const XMLCh* name) {
    forward(&Handler::endEntity, XCS_String(name));
}

void XCS_SAXEventDispatcher::startCDATA() {
    forward(&Handler::startCDATA);
}

void XCS_SAXEventDispatcher::endCDATA() {
    forward(&Handler::endCDATA);
}

void XCS_SAXEventDispatcher::comment(const XMLCh* text, XMLSize_t length) {
    forward(&Handler::comment, XCS_String(text), static_cast<unsigned>(length));
}

void XCS_SAXEventDispatcher::elementDecl(const XMLCh* name, const XMLCh* model) {
    forward(&Handler::elementDecl, XCS_String(name), XCS_String(model));
}

void XCS_SAXEventDispatcher::attributeDecl(const XMLCh* elementName, const XMLCh* attributeName,
                                           const XMLCh* type, const XMLCh* mode,
                                           const XMLCh* value) {
    forward(&Handler::attributeDecl, XCS_String(elementName), XCS_String(attributeName),
            XCS_String(type), XCS_String(mode), XCS_String(value));
}

void XCS_SAXEventDispatcher::internalEntityDecl(const XMLCh* name, const XMLCh* value) {
    forward(&Handler::internalEntityDecl, XCS_String(name), XCS_String(value));
}

void XCS_SAXEventDispatcher::externalEntityDecl(const XMLCh* name, const XMLCh* publicId,
                                                const XMLCh* systemId) {
    forward(&Handler::externalEntityDecl, XCS_String(name), XCS_String(publicId),
            XCS_String(systemId));
}

} // namespace xmlu
