/*
 * Loads an alignment file by streaming it through a validating SAX parser into the alignment's
 * body. loadXmlFile sets up the parser with a schema, a resolver, limits and two handlers:
 * timeAlignSaxDoc stores the values, and timeAlignErrorHandler records what the parser reports. An
 * exception becomes one recorded failure and is not passed on to the caller. Success needs both a
 * parser without errors and a document that was not refused.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "kestrix/platform/exceptions.hpp"
#include "ms1/time_align/sax_document.hpp"
#include "ms1/time_align/tables.hpp"
#include "platform/text.hpp"
#include "xml/input_sources.hpp"
#include "xml/parser_limits.hpp"
#include "xml/platform.hpp"
#include "xml/root_filter.hpp"
#include "xml/schema_sources.hpp"
#include "xml/transcoding.hpp"

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace zentavo {

namespace {

using namespace kestrix_internal;
using xercesc::XMLUni;

constexpr int kUnknownLine = -1;

/// The schema location of an alignment's own file: the namespace and the schema in
/// `schemaDirectory`, written with no separator between them. A blank would end the pair, so it
/// stands as %20, which the schema lookup reads back.
std::string schemaLocationIn(const std::string& schemaDirectory) {
    // The directory must end in its own separator: "/opt/my schemas/" gives
    // "/opt/my%20schemas/plintor_time_align_1.xsd", while "/opt/schemas" would run into the file
    // name.
    return concat(timeAlignNamespace(), ' ', replaceAll(schemaDirectory, " ", "%20"),
                  kTimeAlignSchemaFile);
}

/// What a failed parse is recorded with: the document line, where there is one, and the text.
struct ParseFailure {
    int line = kUnknownLine;
    std::string message = "Unknown exception";
};

} // namespace

bool zv_ms1quant_time_align::loadXmlFile(const std::string& fileName,
                                         const std::string& schemaDirectory) {
    zv_ms1quant_time_align_body& data = body();
    zv_errs& errors = *data.errors;
    // Declared outside the try block so that it outlives every parser object and exception in it;
    // Xerces objects must be gone before the platform is shut down.
    zv_XMLPlatform::Use xerces(&errors);
    bool loaded = false;
    if (xerces.isRunning()) {
        std::optional<ParseFailure> failure;
        try {
            const std::string location = schemaLocationIn(schemaDirectory);
            SchemaResolver resolver(fileName, true, location);
            // Declared before the reader, which gets only the raw pointer, so that the pool is
            // still there when the reader is destroyed.
            const auto grammars = zv_XMLPlatform::instance().grammars().poolFor(resolver.named());
            const auto reader = std::make_unique<AnyRootSaxReader>(grammars.get());
            timeAlignErrorHandler errorHandler(errors, fileName);
            auto document = std::make_shared<timeAlignSaxDoc>(data, errors);
            xmlu::XCS_SAXEventDispatcher content;
            content.pushHandler(document);
            xercesc::SecurityManager limits;
            limits.setEntityExpansionLimit(kMaxEntityExpansions);

            reader->setErrorHandler(&errorHandler);
            reader->setContentHandler(&content);
            // The dispatcher is set as lexical handler too, because startDTD is a lexical event
            // and would otherwise not reach the document handler.
            reader->setLexicalHandler(&content);
            reader->setXMLEntityResolver(&resolver);
            reader->setProperty(XMLUni::fgXercesSecurityManager, &limits);
            reader->setProperty(XMLUni::fgXercesScannerName,
                                const_cast<XMLCh*>(XMLUni::fgSGXMLScanner));
            const std::u16string schemaLocation = transcodeToXml(location);
            reader->setProperty(XMLUni::fgXercesSchemaExternalSchemaLocation,
                                const_cast<char16_t*>(schemaLocation.c_str()));
            // With default resolution off, the parser does not open by itself an entity that the
            // resolver leaves unanswered.
            reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
            reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
            reader->setFeature(XMLUni::fgXercesUseCachedGrammarInParse, grammars != nullptr);
            reader->setFeature(XMLUni::fgSAX2CoreValidation, true);
            // Dynamic validation works only with the validation feature on; a document is then
            // validated when there is a grammar for it.
            reader->setFeature(XMLUni::fgXercesDynamic, true);
            reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
            reader->setFeature(XMLUni::fgXercesSchema, true);
            reader->setFeature(XMLUni::fgXercesSchemaFullChecking, true);

            reader->parse(FileInputSource(fileName));
            // The error handler returns normally, so a validation error does not end the parse; it
            // is this count that makes the load fail afterwards.
            loaded = reader->reportedErrorCount() == 0 && !document->refused();
        } catch (const xercesc::SAXParseException& exception) {
            // SAXParseException derives from SAXException, so it has to be caught first or its
            // line number would be lost.
            failure = ParseFailure{toInt32(exception.getLineNumber()),
                                   transcodeToLocal(exception.getMessage())};
        } catch (const xercesc::SAXException& exception) {
            failure = ParseFailure{kUnknownLine, transcodeToLocal(exception.getMessage())};
        } catch (const xercesc::XMLException& exception) {
            failure = ParseFailure{kUnknownLine, transcodeToLocal(exception.getMessage())};
        } catch (const NARROW_CHAR_PAL::Exception& exception) {
            failure = ParseFailure{kUnknownLine, exception.getDescription()};
        } catch (const std::exception& exception) {
            failure = ParseFailure{kUnknownLine, exception.what()};
        } catch (...) {
            failure = ParseFailure{};
        }
        if (failure)
            errors.setError(zv_errs::ERR_KTX_MS1QUANT_XML_PARSE, failure->line, fileName,
                            failure->message);
    }
    // The body is filled while parsing, so a failed load can leave values in it; the status and
    // the result are what tell a caller not to use them.
    data.status = loaded ? ST_TA_LOADED_FROM_XML : ST_TA_NO_DATA;
    return loaded;
}

} // namespace zentavo
