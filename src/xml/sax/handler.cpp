/*
 * Gives a handler access to the stack it is on, looks up attributes by qualified name, and gathers
 * character data.
 */
#include "xml/sax/handler.hpp"

#include "xml/assertion.hpp"
#include "xml/sax/dispatcher.hpp"

#include <xercesc/sax2/Attributes.hpp>

namespace xmlu {

XCS_String XCS_getAttributeValue(const XCS_Attributes& attributes,
                                 const XCS_String& qualifiedName) {
    return XCS_String(attributes.list->getValue(qualifiedName.xmlText()));
}

XCS_SAXEventDispatcher& XCS_SAXDefaultHandler::dispatcher() const {
    require(dispatcher_, "No dispatcher registered");
    return *dispatcher_;
}

void XCS_SAXDefaultHandler::pushHandler(std::shared_ptr<XCS_SAXDefaultHandler> handler) {
    dispatcher().pushHandler(std::move(handler));
}

void XCS_SAXDefaultHandler::popHandler() {
    dispatcher().popHandler();
}

void XCS_SAXDefaultHandlerExtras::characters(const XCS_String& text, unsigned length) {
    if (const XMLCh* first = collecting_ ? text.xmlText() : nullptr) {
        // Counts by `length`, so no terminator is needed, and appends: the pieces "ab" and "c"
        // give "abc". Nothing here empties the buffer, which is left to the derived class.
        collectedCharacters_.insert(collectedCharacters_.end(), first, first + length);
    }
}

} // namespace xmlu
