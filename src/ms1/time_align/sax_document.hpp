#pragma once

#include "kestrix/ms1/time_align.hpp"
#include "ms1/time_align/xml_filler.hpp"
#include "xml/sax/dispatcher.hpp"
#include "xml/sax/handler.hpp"

#include <string>
#include <vector>

namespace kestrix_internal {

/// The schema of an alignment's own file, and the namespace of its elements.
inline constexpr const char* kTimeAlignSchemaName = "plintor_time_align_1";
inline constexpr const char* kTimeAlignSchemaFile = "plintor_time_align_1.xsd";
std::string timeAlignNamespace();

/// Fills an alignment from the events of a "timeAlignment" file, element by element, so that a
/// large file is never held whole.
///
/// The document element is "timeAlignment"; its children come in the order "parameters",
/// "rawfile", "limits", "evaluation", "shifts", and "shifts" holds "shift", "shiftFrom" and
/// "featureWidth". An element out of that order is recorded (`ERR_KTX_MS1QUANT_XML_SAX_STATE`)
/// and one that does not belong where it stands (`ERR_KTX_MS1QUANT_XML_SAX_ELEMENT`); either is
/// skipped with all it holds. Elements are known by their local names. A document type
/// declaration is refused: the format has none.
class timeAlignSaxDoc : public xmlu::XCS_SAXDefaultHandler {
public:
    timeAlignSaxDoc(zentavo::zv_ms1quant_time_align_body& body, zentavo::zv_errs& errors);

    /// Whether the document declared a table that cannot be loaded, or had no parameters.
    bool refused() const { return filler_.refused() || (endedDocument_ && !sawParameters_); }

    void startElement(const xmlu::XCS_String& uri, const xmlu::XCS_String& localName,
                      const xmlu::XCS_String& qualifiedName,
                      const xmlu::XCS_Attributes& attributes) override;
    void endElement(const xmlu::XCS_String& uri, const xmlu::XCS_String& localName,
                    const xmlu::XCS_String& qualifiedName) override;
    void endDocument() override;
    void startDTD(const xmlu::XCS_String& name, const xmlu::XCS_String& publicId,
                  const xmlu::XCS_String& systemId) override;

private:
    /// Where the reader stands among the children of the document element; each may be
    /// followed only by itself or a later one.
    enum class Stage { document, parameters, rawfiles, limits, evaluations, shifts };

    void startChildOfDocument(const std::string& name, const xmlu::XCS_Attributes& attributes);
    void startChildOfShifts(const std::string& name, const xmlu::XCS_Attributes& attributes);
    /// Moves on to `stage`; false, recorded, when the reader is past it.
    bool enter(Stage stage, const std::string& name);
    void setUpFractionsOnce();
    void skip(const std::string& name, const std::string& parent);

    zentavo::zv_ms1quant_time_align_body& body_;
    zentavo::zv_errs& errors_;
    TimeAlignXmlFiller filler_;
    Stage stage_ = Stage::document;
    std::vector<std::string> open_;
    int skipped_ = 0;
    int validRawfiles_ = 0;
    bool sawParameters_ = false;
    bool endedDocument_ = false;
};

/// Records what the parser of an alignment's own file reports: warnings, errors and fatal errors
/// alike become `ERR_KTX_MS1QUANT_XML_PARSE` with the line and the file's name. Errors also count
/// in the parser, which fails the load. It throws nothing.
class timeAlignErrorHandler : public xmlu::XCS_SAXEventDispatcher {
public:
    timeAlignErrorHandler(zentavo::zv_errs& errors, std::string fileName);

    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;

private:
    void record(const xercesc::SAXParseException& exception);

    zentavo::zv_errs& errors_;
    std::string fileName_;
};

} // namespace kestrix_internal
