/*
 * Builds the stream names and schema locations that the project readers share, and runs one parse
 * with a holder of its own. A load chooses one of three parse closures and hands it to the parsing
 * function, which marks the error list first, runs the closure on a new holder and judges the
 * answer against that mark. The closures refer to the caller's text, file name or stream without
 * copying it, so they must run while those still exist.
 */
#include "ms1/plintor/documents.hpp"

#include "kestrix/logging/error_list.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "xml/namespaces.hpp"

#include <algorithm>
#include <cstdint>

namespace kestrix_internal::plintor {

using zentavo::zv_errs;

std::string streamName(std::string_view prefix, int number) {
    return concat(prefix, formatHex(static_cast<std::uint32_t>(number)));
}

int streamNumberPlus(int number, int offset) {
    // Unsigned addition keeps overflow defined, where a signed sum would not be: 2147483647 plus 1
    // becomes -2147483648.
    return static_cast<int>(static_cast<std::uint32_t>(number) +
                            static_cast<std::uint32_t>(offset));
}

std::string schemaLocationPair(std::string_view schemaName, std::string_view directory) {
    return concat(schemaNamespace(schemaName), ' ', escapeSpaces(directory), schemaName, ".xsd");
}

std::string directoryText(const char* schemaDirectory) {
    return std::string(viewOf(schemaDirectory));
}

// The repeats are read with `count_`, which works because the class declares `count_` before
// `lastRepeats_`.
FatalErrorMark::FatalErrorMark(const zv_errs& errors)
    : wasValid_(errors.isValid()), count_(errors.getNumberOfErrors()),
      lastRepeats_(errors.getErrorRepeats(count_)) {}

bool FatalErrorMark::succeeded(bool answer, const zv_errs& errors) const {
    return answer || (!wasValid_ && !fatalSince(errors));
}

bool FatalErrorMark::fatalSince(const zv_errs& errors) const {
    // A repeat of the last entry only raises its count.
    const int count = errors.getNumberOfErrors();
    // The scan starts at the last old entry: with 3 entries at the mark and 4 now, entry 3 counts
    // only if its repeats changed, while entry 4 is new. A list that was empty is scanned from 1.
    for (int index = std::max(count_, 1); index <= count; ++index) {
        const bool isNew = index > count_ || errors.getErrorRepeats(index) != lastRepeats_;
        if (isNew && errors.getErrorSeverity(index) == zv_errs::sev_fatal) {
            return true;
        }
    }
    return false;
}

ParsedDocument parseDocument(zv_errs& errors, std::string_view documentName,
                             const std::string& schemaLocation, const Parse& parse) {
    const FatalErrorMark mark(errors);
    ParsedDocument document{std::make_unique<zv_XMLHelper>(&errors)};
    document.parsed = mark.succeeded(parse(*document.xml, schemaLocation), errors);
    if (!document.parsed) {
        // The last error's text is fetched before this entry is added, so it gives the cause.
        errors.setError(zv_errs::ERR_KTX_XML_FAILEDLOAD, documentName, errors.getLastErrorString());
    }
    return document;
}

Parse parseText(const std::string& text, std::string_view documentName) {
    return {[&text, name = std::string(documentName)](zv_XMLHelper& xml,
                                                      const std::string& schemaLocation) {
        return xml.parseBuffer(name, schemaLocation, text.data(), text.size());
    }};
}

Parse parseFile(const std::string& fileName) {
    return {[&fileName](zv_XMLHelper& xml, const std::string& schemaLocation) {
        return xml.parseFile(fileName, schemaLocation);
    }};
}

Parse parseStream(zentavo::zv_input_string_stream* stream) {
    return {[stream](zv_XMLHelper& xml, const std::string& schemaLocation) {
        return xml.parseStream(stream, schemaLocation);
    }};
}

std::string getEscapedString(zv_XMLHelper& xml, const zv_XMLElement& element, const char* name,
                             bool required) {
    return unescapeString(xml.getAttributeString(element, name, required));
}

} // namespace kestrix_internal::plintor
