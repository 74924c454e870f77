/*
 * Turns SAX events into calls on the filler, one element at a time, and parser reports into
 * entries of an error list. startElement uses the stack of open elements to choose who handles a
 * new one, and startChildOfDocument asks enter whether that kind may come now before any value
 * reaches the filler. A refused element starts a count in skipped_, and nothing below it is looked
 * at until endElement has brought the count back to zero. The fractions must be set up after the
 * raw files and before limits, evaluations or shifts, which setUpFractionsOnce sees to.
 */
#include "ms1/time_align/sax_document.hpp"

#include "kestrix/logging/error_list.hpp"
#include "kestrix/platform/exceptions.hpp"
#include "ms1/time_align/tables.hpp"
#include "platform/base64.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"
#include "xml/namespaces.hpp"
#include "xml/transcoding.hpp"
#include "xml/writer.hpp"

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <optional>

namespace kestrix_internal {

using zentavo::zv_errs;
using Body = zentavo::zv_ms1quant_time_align_body;

std::string timeAlignNamespace() {
    return schemaNamespace(kTimeAlignSchemaName);
}

namespace {

constexpr const char* kDocumentElement = "timeAlignment";
constexpr const char* kShiftsElement = "shifts";

/// The attributes of one start tag, as the parser hands them over.
class EventAttributes : public TimeAlignAttributes {
public:
    EventAttributes(const xmlu::XCS_Attributes& attributes, zv_errs& errors)
        : attributes_(attributes), errors_(errors) {}

    // A missing and a malformed attribute both give 0, under different error codes, so the filler
    // still gets a value and reading goes on.
    std::int32_t getInt(const char* name) override {
        const auto text = required(name);
        if (!text)
            return 0;
        if (const auto number = parseInteger<std::int32_t>(*text))
            return *number;
        errors_.setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, name, *text);
        return 0;
    }

    double getDouble(const char* name) override {
        // The exact form is the Base64 of the double's own bytes, so it comes back without
        // rounding. It stands in a second attribute, named by this name plus kExactSuffix; when
        // that is absent or does not decode, the decimal attribute is read instead.
        if (const auto exact = value(concat(viewOf(name), kExactSuffix))) {
            double number = 0;
            try {
                base64Decode(*exact, sizeof number, &number);
                return number;
            } catch (const NARROW_CHAR_PAL::StrDecodeError&) {
                // The decimal text serves.
            }
        }
        const auto text = required(name);
        // Empty text passes as 0.0 with no error, while a missing attribute has already been
        // recorded by required.
        if (!text || text->empty())
            return 0.0;
        if (const auto number = readDouble(*text))
            return number.value;
        errors_.setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, name, *text);
        return 0.0;
    }

    bool getOptionalBool(const char* name) override {
        const auto text = value(name);
        return text && isTrueText(*text);
    }

    std::string getText(const char* name) override { return required(name).value_or(""); }

private:
    // An absent attribute gives nullopt and a present but empty one gives an empty string, which
    // is how required tells them apart.
    std::optional<std::string> value(const std::string& name) const {
        const std::u16string wide = transcodeToXml(name);
        const XMLCh* text = attributes_.list->getValue(wide.c_str());
        if (!text)
            return std::nullopt;
        return transcodeToLocal(text);
    }

    std::optional<std::string> required(const char* name) {
        auto text = value(name);
        if (!text)
            errors_.setError(zv_errs::ERR_KTX_XML_FIELD_NOTFOUND, name);
        return text;
    }

    // SAX attributes are valid only during the startElement call, so an object of this class must
    // not be kept beyond it.
    const xmlu::XCS_Attributes& attributes_;
    zv_errs& errors_;
};

std::string nameOf(const xmlu::XCS_String& text) {
    return transcodeToLocal(text.xmlText());
}

// The names are indexed by the numeric value of Stage, so both lists must change together: 2 is
// Stage::rawfiles and gives "rawfile".
const char* stageName(int stage) {
    static constexpr const char* kNames[] = {"timeAlignment", "parameters", "rawfile",
                                             "limits",        "evaluation", "shifts"};
    return kNames[stage];
}

} // namespace

timeAlignSaxDoc::timeAlignSaxDoc(Body& body, zv_errs& errors)
    : body_(body), errors_(errors), filler_(body) {}

// The count starts at 1 for the element itself. With two children inside it runs 1, 2, 1, 2, 1 and
// reaches 0 at the element's own end tag.
void timeAlignSaxDoc::skip(const std::string& name, const std::string& parent) {
    errors_.setError(zv_errs::ERR_KTX_MS1QUANT_XML_SAX_ELEMENT, name, parent);
    skipped_ = 1;
}

bool timeAlignSaxDoc::enter(Stage stage, const std::string& name) {
    const bool repeatsParameters = stage == Stage::parameters && sawParameters_;
    // An equal stage passes, so every kind but "parameters" may repeat. After a "limits" (3), a
    // "rawfile" (2) is refused with 3 as the expected stage. A refusal leaves stage_ alone, so
    // "parameters" is still accepted after a "rawfile" that came too early.
    if (stage < stage_ || repeatsParameters || (stage > Stage::parameters && !sawParameters_)) {
        const int expected = static_cast<int>(sawParameters_ ? std::max(stage_, Stage::rawfiles)
                                                             : Stage::parameters);
        errors_.setError(zv_errs::ERR_KTX_MS1QUANT_XML_SAX_STATE, expected,
                         stageName(static_cast<int>(stage_)), "startElement", name);
        skipped_ = 1;
        return false;
    }
    stage_ = stage;
    return true;
}

// Called wherever the raw files may have ended: at the declared count, at a later kind of element
// and at the end of the document. The filler's own flag makes the repeated calls do nothing.
void timeAlignSaxDoc::setUpFractionsOnce() {
    if (sawParameters_ && !filler_.fractionsSetUp())
        filler_.setUpFractions();
}

void timeAlignSaxDoc::startElement(const xmlu::XCS_String& /*uri*/,
                                   const xmlu::XCS_String& localName,
                                   const xmlu::XCS_String& /*qualifiedName*/,
                                   const xmlu::XCS_Attributes& attributes) {
    if (skipped_ > 0) {
        ++skipped_;
        return;
    }
    const std::string name = nameOf(localName);
    if (open_.empty()) {
        if (name != kDocumentElement) {
            skip(name, "");
            return;
        }
    } else if (open_.size() == 1) {
        startChildOfDocument(name, attributes);
    } else if (open_.back() == kShiftsElement && open_.size() == 2) {
        startChildOfShifts(name, attributes);
    } else {
        skip(name, open_.back());
    }
    // A refused element stays off the stack because its end tag lowers skipped_ instead of
    // popping. Pushing it would leave the stack one level too deep for the rest of the document.
    if (skipped_ == 0)
        open_.push_back(name);
}

void timeAlignSaxDoc::startChildOfDocument(const std::string& name,
                                           const xmlu::XCS_Attributes& attributes) {
    EventAttributes values(attributes, errors_);
    if (name == "parameters") {
        if (enter(Stage::parameters, name)) {
            filler_.parameters(values);
            sawParameters_ = true;
        }
    } else if (name == "rawfile") {
        // Only raw files that the filler accepts are counted. With three declared, the third
        // accepted one sets up the fractions; with fewer, the next later element or endDocument
        // does it.
        if (enter(Stage::rawfiles, name) && filler_.rawfile(values) &&
            ++validRawfiles_ == filler_.numRawFiles())
            setUpFractionsOnce();
    } else if (name == "limits") {
        if (enter(Stage::limits, name)) {
            setUpFractionsOnce();
            filler_.limits(values);
        }
    } else if (name == "evaluation") {
        if (enter(Stage::evaluations, name)) {
            setUpFractionsOnce();
            filler_.evaluation(values);
        }
    } else if (name == kShiftsElement) {
        if (enter(Stage::shifts, name)) {
            setUpFractionsOnce();
            // The tables take their shape from the limits, and the stage order lets no "limits"
            // follow the first "shifts", so one allocation here is enough.
            if (!filler_.allocated())
                filler_.allocateArrays();
            filler_.beginShifts(values);
        }
    } else {
        skip(name, kDocumentElement);
    }
}

void timeAlignSaxDoc::startChildOfShifts(const std::string& name,
                                         const xmlu::XCS_Attributes& attributes) {
    EventAttributes values(attributes, errors_);
    if (name == "shift") {
        filler_.shift(values, false);
    } else if (name == "shiftFrom") {
        // Without the flag a "shiftFrom" is passed over and no error is recorded, but it still
        // goes on the stack of open elements.
        if (body_.flags & Body::FLAG_FROM_CONSENSUS_SHIFTS)
            filler_.shift(values, true);
    } else if (name == "featureWidth") {
        filler_.featureWidth(values);
    } else {
        skip(name, kShiftsElement);
    }
}

void timeAlignSaxDoc::endElement(const xmlu::XCS_String& /*uri*/,
                                 const xmlu::XCS_String& /*localName*/,
                                 const xmlu::XCS_String& /*qualifiedName*/) {
    if (skipped_ > 0) {
        --skipped_;
        return;
    }
    if (!open_.empty())
        open_.pop_back();
}

void timeAlignSaxDoc::endDocument() {
    // Only now is a lack of parameters final, so refused() tests for it only once this is set.
    endedDocument_ = true;
    setUpFractionsOnce();
    if (!sawParameters_)
        errors_.setError(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND, "parameters");
}

void timeAlignSaxDoc::startDTD(const xmlu::XCS_String& /*name*/,
                               const xmlu::XCS_String& /*publicId*/,
                               const xmlu::XCS_String& /*systemId*/) {
    // The exception ends the parse at the declaration, and loadXmlFile records it as a failure
    // without a line number.
    throw xercesc::SAXException(u"a document type declaration is not allowed here");
}

timeAlignErrorHandler::timeAlignErrorHandler(zv_errs& errors, std::string fileName)
    : errors_(errors), fileName_(std::move(fileName)) {}

void timeAlignErrorHandler::record(const xercesc::SAXParseException& exception) {
    std::string message;
    try {
        message = transcodeToLocal(exception.getMessage());
    } catch (...) {
        // A message that cannot be transcoded is left out.
    }
    errors_.setError(zv_errs::ERR_KTX_MS1QUANT_XML_PARSE, toInt32(exception.getLineNumber()),
                     fileName_, message);
}

void timeAlignErrorHandler::warning(const xercesc::SAXParseException& exception) {
    record(exception);
}
void timeAlignErrorHandler::error(const xercesc::SAXParseException& exception) {
    record(exception);
}
void timeAlignErrorHandler::fatalError(const xercesc::SAXParseException& exception) {
    record(exception);
}

} // namespace kestrix_internal
