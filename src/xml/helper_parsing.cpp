/*
 * Turns XML from a file, a buffer or a stream into the DOM tree kept in `state_`, within fixed
 * limits and with optional schema validation. The public parse methods describe their input in a
 * ParseSettings and run State::parseInput inside `guard`, so an exception becomes a recorded
 * problem and the answer comes from `isValid()`. State::parse builds a new GuardedParser for the
 * call, and Xerces calls its overrides while it scans. validateDocument goes straight to
 * State::parse, because its input is the holder's own text.
 */
#include "kestrix/platform/input_string_stream.hpp"
#include "xml/helper_state.hpp"
#include "xml/input_sources.hpp"
#include "xml/parser_limits.hpp"
#include "xml/root_filter.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/SecurityManager.hpp>

namespace kestrix_internal {

namespace {

using xercesc::XercesDOMParser;

/// A parser that no document can make reach outside itself or exhaust the process.
class GuardedParser : public XercesDOMParser {
public:
    // Xerces stores plain pointers to the resolver and the limits, so both are members and last as
    // long as the parser that uses them.
    GuardedParser(std::unique_ptr<SchemaResolver> resolver, xercesc::XMLGrammarPool* grammars)
        : XercesDOMParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, grammars),
          resolver_(std::move(resolver)) {
        // Entities that refer to each other multiply: ten levels of ten references each would
        // expand to 10 to the 10th copies from a few lines of text.
        limits_.setEntityExpansionLimit(kMaxEntityExpansions);
        setSecurityManager(&limits_);
        setXMLEntityResolver(resolver_.get());
        // Without this, Xerces opens the system id by itself whenever the resolver returns null.
        setDisableDefaultEntityResolution(true);
        setLoadExternalDTD(false);
        // The text of an entity must land directly among the children of its element. The text
        // readers pass over entity reference nodes and would lose it.
        setCreateEntityReferenceNodes(false);
        useCachedGrammarInParse(grammars != nullptr);
    }

    // Xerces makes no separate call for the end of an empty element. The base method calls the
    // virtual `endElement` itself, so the depth falls again in that case too.
    void startElement(const xercesc::XMLElementDecl& declaration, unsigned uriId,
                      const XMLCh* prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                      XMLSize_t attributeCount, bool isEmpty, bool isRoot) override {
        // The root has depth 1. An element at exactly kMaxElementDepth is accepted and the next
        // level ends the parse. The count need not be restored after the throw, since the next
        // parse has a new parser.
        if (++depth_ > kMaxElementDepth) {
            throw xercesc::SAXException(kNestedTooDeeply);
        }
        // The namespace of the root is known only here, and the held complaints cannot be judged
        // without it.
        if (isRoot) {
            settleRootComplaints(uriId);
        }
        XercesDOMParser::startElement(declaration, uriId, prefix, attributes, attributeCount,
                                      isEmpty, isRoot);
    }

    void endElement(const xercesc::XMLElementDecl& declaration, unsigned uriId, bool isRoot,
                    const XMLCh* prefix) override {
        --depth_;
        XercesDOMParser::endElement(declaration, uriId, isRoot, prefix);
    }

    void error(unsigned code, const XMLCh* domain, ErrTypes type, const XMLCh* text,
               const XMLCh* systemId, const XMLCh* publicId, XMLFileLoc line,
               XMLFileLoc column) override {
        // A complaint held back does not reach the error handler, and so does not count against
        // `isValid`, unless `settle` passes it on later.
        if (!rootFilter_.holdBack(code, domain, type, text, systemId, publicId, line, column)) {
            XercesDOMParser::error(code, domain, type, text, systemId, publicId, line, column);
        }
    }

    // A document type may define general entities and nothing else. The limit above does not count
    // parameter entities or those in attribute defaults, and a content model can take Xerces
    // exponential time or overflow its stack.

    void entityDecl(const xercesc::DTDEntityDecl& declaration, bool isParameterEntity,
                    bool isIgnored) override {
        if (isParameterEntity) {
            refuseDeclaration();
        }
        XercesDOMParser::entityDecl(declaration, isParameterEntity, isIgnored);
    }
    void elementDecl(const xercesc::DTDElementDecl&, bool) override { refuseDeclaration(); }
    void startAttList(const xercesc::DTDElementDecl&) override { refuseDeclaration(); }

private:
    // The exception leaves the parse and is caught in State::attempt, so the document fails as a
    // whole.
    [[noreturn]] static void refuseDeclaration() {
        throw xercesc::SAXException(u"a DOCTYPE may declare only general entities");
    }

    // Passes released complaints to the base method and not to `error`, which could hold them back
    // again. Without namespaces both the URI and the grammar are null.
    void settleRootComplaints(unsigned uriId) {
        const XMLCh* uri = getDoNamespaces() ? getScanner()->getURIText(uriId) : nullptr;
        rootFilter_.settle(uri, uri ? getGrammar(uri) : nullptr,
                           [this](auto... complaint) { XercesDOMParser::error(complaint...); });
    }

    std::unique_ptr<SchemaResolver> resolver_;
    xercesc::SecurityManager limits_;
    int depth_ = 0;
    RootComplaintFilter rootFilter_;
};

// The bytes are not copied and must stay alive until the parse ends, whereas the name is copied. A
// null buffer counts as empty whatever `length` says. The braces construct the result in place, as
// an input source cannot be copied.
xercesc::MemBufInputSource memoryInput(const std::string& name, const char* buffer,
                                       std::size_t length) {
    return {reinterpret_cast<const XMLByte*>(buffer), buffer ? length : 0,
            transcodeToXml(name).c_str()};
}

} // namespace

zv_XMLHelper::zv_XMLHelper(zentavo::zv_errs* errors, bool validate, bool createSchemaInfo)
    : state_(std::make_unique<State>(errors, validate, createSchemaInfo)) {}

// An output file still open was not finished; the stream drops it.
zv_XMLHelper::~zv_XMLHelper() = default;

bool zv_XMLHelper::isValid() const {
    // The reporter keeps its own memory of errors, so a failed parse shows even when there is no
    // error list.
    return state_->platform.isRunning() && !state_->reporter.sawErrors() &&
           (!state_->errors || state_->errors->isValid());
}

std::string zv_XMLHelper::getEncoding() const {
    return state_->encoding;
}

void zv_XMLHelper::setEncoding(std::string encoding) {
    state_->encoding = std::move(encoding);
}

void zv_XMLHelper::State::parse(const xercesc::InputSource& input, const ParseSettings& settings) {
    // The old parser goes first because it may still use the pool that `grammars` is about to let
    // go. Its document goes with it, so elements obtained from that document must not be used any
    // more.
    parser.reset();
    const bool usesSchemas = settings.schemaLocation.has_value();
    auto resolver = std::make_unique<SchemaResolver>(settings.documentName, settings.isLocalFile,
                                                     settings.schemaLocation.value_or(""));
    const std::u16string schemaLocation = transcodeToXml(resolver->schemaLocation());
    // Xerces crashes when it looks up the types to keep in a grammar that it did not load itself.
    grammars = usesSchemas && !settings.keepsTypes
                   ? zv_XMLPlatform::instance().grammars().poolFor(resolver->named())
                   : nullptr;

    // The resolver is moved away here, so its schema location and its names have to be read above.
    parser = std::make_unique<GuardedParser>(std::move(resolver), grammars.get());
    parser->setErrorHandler(&reporter);
    parser->setValidationScheme(settings.validation);
    parser->setCreateSchemaInfo(settings.keepsTypes);
    parser->setDoNamespaces(usesSchemas);
    parser->setDoSchema(usesSchemas);
    parser->setValidationSchemaFullChecking(usesSchemas);
    if (usesSchemas) {
        parser->setExternalSchemaLocation(schemaLocation.c_str());
    }
    parser->parse(input);
}

void zv_XMLHelper::State::parseInput(const xercesc::InputSource& input,
                                     const ParseSettings& settings) {
    parse(input, settings);
    // Reached only if the parse did not throw; otherwise the earlier encoding stays.
    if (const xercesc::DOMDocument* parsed = parsedDocument()) {
        encoding = transcodeToLocal(parsed->getInputEncoding());
    }
}

bool zv_XMLHelper::parseFile(const std::string& path, const std::string& schemaLocation) {
    ParseSettings settings{.documentName = path,
                           .validation = XercesDOMParser::Val_Never,
                           .isLocalFile = true,
                           .keepsTypes = state_->createSchemaInfo};
    // With validation off, `schemaLocation` is ignored and the document is parsed without
    // namespaces.
    if (state_->validate) {
        settings.schemaLocation = schemaLocation;
        settings.validation = XercesDOMParser::Val_Always;
    }
    state_->guard([&] { state_->parseInput(FileInputSource(path), settings); });
    return isValid();
}

bool zv_XMLHelper::parseFileNoSchema(const std::string& path) {
    state_->guard([&] { state_->parseInput(FileInputSource(path), {path}); });
    return isValid();
}

bool zv_XMLHelper::parseBuffer(const std::string& name, const std::string& schemaLocation,
                               const char* buffer, std::size_t length) {
    state_->guard([&] {
        state_->parseInput(memoryInput(name, buffer, length),
                           {name, schemaLocation, XercesDOMParser::Val_Always});
    });
    return isValid();
}

bool zv_XMLHelper::parseBufferNoSchema(const std::string& name, const char* buffer,
                                       std::size_t length) {
    state_->guard([&] { state_->parseInput(memoryInput(name, buffer, length), {name}); });
    return isValid();
}

bool zv_XMLHelper::parseStream(zentavo::zv_input_string_stream* stream,
                               const std::string& schemaLocation) {
    // A null stream is read as an empty document. That is not well-formed XML, so it fails like
    // any other bad input.
    zentavo::zv_input_string_stream emptyDocument;
    zentavo::zv_input_string_stream& source = stream ? *stream : emptyDocument;
    state_->guard([&] {
        source.beginRead();
        state_->parseInput(xmlu::XCS_InputSource(&source),
                           {"", schemaLocation, XercesDOMParser::Val_Always});
        source.endRead();
    });
    return isValid();
}

// An empty result does not mean that the document is valid: schema complaints go to the reporter,
// and a failed `serialise` has recorded its own problem. Callers need `isValid()` as well.
std::string zv_XMLHelper::validateDocument(const std::string& name,
                                           const std::string& schemaLocation, bool schemaRequired) {
    const auto scheme = schemaRequired ? XercesDOMParser::Val_Always : XercesDOMParser::Val_Auto;
    const auto failure = state_->attempt([&] {
        // The text must be complete before `parse` starts, since that destroys the parsed document
        // from which it may come. It also has to outlive the parse, which reads it in place.
        if (const auto text = state_->serialise()) {
            // `parseInput` would replace the encoding chosen for saving with that of this
            // temporary text.
            state_->parse(memoryInput(name, text->data(), text->size()),
                          {name, schemaLocation, scheme});
        }
    });
    return failure ? failure->text : "";
}

} // namespace kestrix_internal
