/*
 * Builds XML by one of two routes. While the output stream in the shared state is open, the
 * building methods hand their arguments to it; otherwise they grow a Xerces DOM document, which
 * serialise turns into text for saveToString and saveToFile. On the DOM route a root has to be
 * created first, because children and text are made by the owner document of the element they are
 * added to. A handle around a null node is passed along quietly: a child of it is null too, and
 * setValue and addText do nothing with it.
 */
#include "platform/file_replacement.hpp"
#include "platform/system_messages.hpp"
#include "platform/text.hpp"
#include "xml/helper_state.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace kestrix_internal {

using xercesc::DOMElement;
using xercesc::XMLUni;
using zentavo::zv_errs;

namespace {

/// An argument for Xerces, valid until the end of the full expression. Null counts as empty.
class XmlText {
public:
    explicit XmlText(const char* text) : text_(transcodeToXml(viewOf(text))) {}
    explicit XmlText(const std::string& text) : text_(transcodeToXml(text)) {}
    operator const XMLCh*() const { return text_.c_str(); }

private:
    std::u16string text_;
};

// Xerces owns the implementation object, so it is used by reference and not released here. Xerces
// must be running.
xercesc::DOMImplementation& domImplementation() {
    return *xercesc::DOMImplementation::getImplementation();
}

void declareSchemaInstanceNamespace(DOMElement& root) {
    // DOM demands this namespace for a name that begins with "xmlns:", and raises a namespace
    // error for another.
    root.setAttributeNS(XMLUni::fgXMLNSURIName, u"xmlns:xsi", XmlText(kSchemaInstanceNamespace));
}

void appendText(DOMElement& element, const char* text) {
    // The text node has to come from the element's own document, or appendChild raises a
    // wrong-document error.
    element.appendChild(element.getOwnerDocument()->createTextNode(XmlText(text)));
}

/// The argument of ERR_KTX_XML_FAILEDSAVE.
std::string describeFailedCall(const char* call, const std::string& path, int errorNumber) {
    // For a failed rename of "a.xml" with errno 13 this starts "a.xml (rename a.xml failed, return
    // value: -1, errno: 13 [" and ends with the system's text and "])".
    return concat(path, " (", call, ' ', path,
                  " failed, return value: -1, errno: ", std::to_string(errorNumber), " [",
                  systemErrorText(errorNumber), "])");
}

} // namespace

zv_XMLElement zv_XMLHelper::createRootElement(const char* name, const char* schemaLocation) {
    if (state_->stream.isOpen()) {
        return state_->stream.createRootElement(name, schemaLocation);
    }
    DOMElement* root = nullptr;
    state_->guard([&] {
        // Given a name, createDocument also makes the root element. The reset lets go of the
        // document of an earlier call, so elements obtained from that one must not be used
        // afterwards.
        state_->created.reset(domImplementation().createDocument(nullptr, XmlText(name), nullptr));
        root = state_->created->getDocumentElement();
        // A null or empty location leaves the root without any xsi attribute, which suits scratch
        // documents.
        if (root && !viewOf(schemaLocation).empty()) {
            declareSchemaInstanceNamespace(*root);
            root->setAttribute(u"xsi:noNamespaceSchemaLocation", XmlText(schemaLocation));
        }
    });
    return zv_XMLElement(root);
}

zv_XMLElement zv_XMLHelper::createRootElementNS(const char* name, const char* uri,
                                                const char* prefix, const char* schemaLocation,
                                                const char* majorVersion,
                                                const char* minorVersion) {
    if (state_->stream.isOpen()) {
        return state_->stream.createRootElementNS(name, uri, prefix, schemaLocation, majorVersion,
                                                  minorVersion);
    }
    const bool hasPrefix = !viewOf(prefix).empty();
    DOMElement* root = nullptr;
    state_->guard([&] {
        // Without arguments the document starts out empty, so the root has to be created and
        // appended by hand below.
        state_->created.reset(domImplementation().createDocument());
        xercesc::DOMDocument& document = *state_->created;
        // Prefix "q" and name "root" give the element "q:root" in the namespace uri. Without a
        // prefix the node itself has no namespace, and the uri appears only as the xmlns attribute
        // set further down.
        root = hasPrefix
                   ? document.createElementNS(XmlText(uri), XmlText(concat(prefix, ':', name)))
                   : document.createElement(XmlText(name));
        document.appendChild(root);
        declareSchemaInstanceNamespace(*root);
        // Unlike in createRootElement, the attribute is written even for a null location, and is
        // then empty.
        root->setAttribute(u"xsi:schemaLocation", XmlText(schemaLocation));
        if (hasPrefix) {
            root->setAttributeNS(XMLUni::fgXMLNSURIName, XmlText(concat("xmlns:", prefix)),
                                 XmlText(uri));
        } else {
            // As a plain attribute, or the serialiser would give each child an xmlns="".
            root->setAttribute(u"xmlns", XmlText(uri));
        }
        root->setAttribute(u"majorVersion", XmlText(majorVersion));
        root->setAttribute(u"minorVersion", XmlText(minorVersion));
    });
    return zv_XMLElement(root);
}

zv_XMLElement zv_XMLHelper::createChildElement(const zv_XMLElement& parent, const char* name) {
    // Without a prefix the stream can take the name as it is, which saves building a qualified
    // string for each element.
    if (state_->stream.isOpen() && getNamespace().getPrefix().empty()) {
        return state_->stream.createChildElement(parent, name);
    }
    const std::string qualifiedName = getNamespace().qualify(name);
    if (state_->stream.isOpen()) {
        return state_->stream.createChildElement(parent, qualifiedName.c_str());
    }
    // Stays null when the parent has no node, so the caller gets a null handle rather than a
    // crash.
    DOMElement* child = nullptr;
    if (parent.node()) {
        state_->guard([&] {
            xercesc::DOMDocument& document = *parent.node()->getOwnerDocument();
            const std::string& uri = getNamespace().getURI();
            child = uri.empty() ? document.createElement(XmlText(qualifiedName))
                                : document.createElementNS(XmlText(uri), XmlText(qualifiedName));
            parent.node()->appendChild(child);
        });
    }
    return zv_XMLElement(child);
}

void zv_XMLHelper::setValue(const zv_XMLElement& element, const char* name, const char* value,
                            bool asAttribute) {
    if (state_->stream.isOpen()) {
        state_->stream.setValue(element, name, value, asAttribute);
    } else if (DOMElement* node = element.node(); node && asAttribute) {
        // Setting the same attribute again replaces its value, whereas the branch below appends
        // one more child element on each call.
        state_->guard([&] { node->setAttribute(XmlText(name), XmlText(value)); });
    } else if (node) {
        state_->guard([&] {
            DOMElement* child = node->getOwnerDocument()->createElement(XmlText(name));
            node->appendChild(child);
            // A null value counts as empty, so the child element is there all the same.
            appendText(*child, value);
        });
    }
}

void zv_XMLHelper::setPlainValue(const zv_XMLElement& element, const char* name,
                                 std::string_view value, bool asAttribute) {
    if (state_->stream.isOpen()) {
        state_->stream.setPlainValue(element, name, value, asAttribute);
    } else {
        // The qualified name picks the writer's general version; an unqualified call would come
        // straight back here.
        zv_XmlWriter::setPlainValue(element, name, value, asAttribute);
    }
}

void zv_XMLHelper::addText(const zv_XMLElement& element, const char* text) {
    if (state_->stream.isOpen()) {
        state_->stream.addText(element, text);
    } else if (element.node()) {
        state_->guard([&] { appendText(*element.node(), text); });
    }
}

bool zv_XMLHelper::openOutputFile(const std::string& path) {
    // The old file is closed before streamPath changes, because a failure to close it is reported
    // with that path.
    closeOutputFile();
    state_->streamPath = path;
    return state_->stream.open(path);
}

void zv_XMLHelper::closeOutputFile() {
    if (!state_->stream.close()) {
        state_->reporter.report({zv_errs::ERR_KTX_XML_FAILEDSAVE, state_->streamPath});
    }
}

void zv_XMLHelper::abandonOutputFile() {
    state_->stream.abandon();
}

zv_SaxWriter& zv_XMLHelper::getSaxWriter() {
    return state_->stream;
}

std::optional<std::string> zv_XMLHelper::State::serialise() {
    if (!document()) {
        record(zv_errs::ERR_KTX_XML_NO_ROOT_ELEMENT);
        return std::nullopt;
    }
    const DomPointer<xercesc::DOMLSSerializer> serialiser(domImplementation().createLSSerializer());
    serialiser->setNewLine(u"\r\n");
    xercesc::DOMConfiguration& configuration = *serialiser->getDomConfig();
    // Xerces takes the handler as an untyped pointer and casts it back to DOMErrorHandler. The
    // conversion has to happen here, since that base may lie at another address than the reporter
    // itself.
    configuration.setParameter(XMLUni::fgDOMErrorHandler,
                               static_cast<xercesc::DOMErrorHandler*>(&reporter));
    configuration.setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);

    // The output object only points to this buffer, so the buffer must live until write has
    // returned.
    xercesc::MemBufFormatTarget buffer;
    const DomPointer<xercesc::DOMLSOutput> output(domImplementation().createLSOutput());
    output->setEncoding(XmlText(encoding.empty() ? "UTF-8" : encoding));
    output->setByteStream(&buffer);

    // Counted afresh, because a document that has failed validation is written all the same.
    const int reportsBefore = reporter.count();
    const bool written = serialiser->write(document(), output.get());
    // A write that fails without a word gets a general report, so that no failure goes
    // unmentioned.
    if (!written && reporter.count() == reportsBefore) {
        reporter.report({zv_errs::ERR_KTX_XML_SYSTEM_FAILED, "unknown error"});
    }
    // A report made during the write discards the text, even if write returned true.
    if (reporter.count() != reportsBefore) {
        return std::nullopt;
    }
    // The length is passed explicitly because an encoding such as UTF-16 puts zero bytes into the
    // text.
    return std::string(reinterpret_cast<const char*>(buffer.getRawBuffer()), buffer.getLen());
}

std::string zv_XMLHelper::saveToString(const std::string& /*name*/, std::string& text) {
    // Cleared first, so that the caller finds no old text if an exception cuts serialise short.
    text.clear();
    const auto failure = state_->attempt([&] { text = state_->serialise().value_or(""); });
    return failure ? failure->text : "";
}

bool zv_XMLHelper::saveToFile(const std::string& path) {
    std::optional<std::string> text;
    // The whole text is made before the file is touched, so a document that cannot be serialised
    // leaves an existing file as it was.
    state_->guard([&] { text = state_->serialise(); });
    if (!text) {
        return false;
    }
    const SaveResult saved = saveWholeFile(path, *text);
    if (saved.failedToOpen) {
        state_->reporter.report(
            {zv_errs::ERR_KTX_XML_SYSTEM_FAILED,
             concat("unable to open file '", path, "': ", systemErrorText(saved.errorNumber))});
    } else if (!saved) {
        state_->reporter.report({zv_errs::ERR_KTX_XML_FAILEDSAVE,
                                 describeFailedCall(saved.failedToRename ? "rename" : "write", path,
                                                    saved.errorNumber)});
    }
    // The answer is that of isValid, not just the outcome of this write.
    return isValid();
}

} // namespace kestrix_internal
