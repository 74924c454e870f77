#pragma once

// What the readers of the sibling program's documents share: stream names, schema locations, and
// loading a document into a holder of its own.

#include "xml/helper.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal::plintor {

/// The numbered streams of a project lie at these distances from the numbers they belong to.
inline constexpr int kResultsStreamOffset = 3000;
inline constexpr int kCacheStreamOffset = 8000;
inline constexpr int kPeptideSummaryCacheStreamOffset = 0xcac0;

inline constexpr std::string_view kProjectStream = "velmo_data";
inline constexpr std::string_view kMasterProjectStream = "velmo_data+2";
inline constexpr std::string_view kSearchStatusStream = "vdro_search_status";

/// What the numbered streams of each family begin with.
inline constexpr std::string_view kProjectStreamPrefix = "velmo_data+";
inline constexpr std::string_view kSearchStatusStreamPrefix = "vdro_search_status+";

/// `prefix` followed by the number in lower-case hexadecimal; a negative number as its 32-bit two's
/// complement.
std::string streamName(std::string_view prefix, int number);

/// The sum, wrapping as 32-bit arithmetic does, since stream numbers come from files.
int streamNumberPlus(int number, int offset);

/// One pair of a schema location: the namespace of the schema `schemaName`, a blank, and the
/// directory followed by "<schemaName>.xsd". A blank in the directory is written "%20", which the
/// resolver reads back, so that the location still splits into its pairs.
std::string schemaLocationPair(std::string_view schemaName, std::string_view directory);

/// Null stands for the empty directory.
std::string directoryText(const char* schemaDirectory);

/// Tells whether an operation of a holder that reports into a list succeeded. The holder answers
/// false while the list holds any fatal entry, so once a list is invalid only the entries recorded
/// since the mark tell.
class FatalErrorMark {
public:
    explicit FatalErrorMark(const zentavo::zv_errs& errors);

    /// The holder's answer, unless the list was invalid before and nothing fatal came since.
    bool succeeded(bool answer, const zentavo::zv_errs& errors) const;

private:
    bool fatalSince(const zentavo::zv_errs& errors) const;

    bool wasValid_;
    int count_;
    int lastRepeats_;
};

/// Runs one parse with a holder.
struct Parse {
    std::function<bool(zv_XMLHelper& xml, const std::string& schemaLocation)> run;

    bool operator()(zv_XMLHelper& xml, const std::string& schemaLocation) const {
        return run(xml, schemaLocation);
    }
};

/// A holder after a parse, and whether the parse succeeded.
struct ParsedDocument {
    std::unique_ptr<zv_XMLHelper> xml;
    bool parsed = false;
};

/// Parses with a new holder that reports into `errors`. A failure is recorded as
/// `ERR_KTX_XML_FAILEDLOAD` naming `documentName`, with the text of the last error as the reason.
/// Entries that were in the list before do not fail the parse.
ParsedDocument parseDocument(zentavo::zv_errs& errors, std::string_view documentName,
                             const std::string& schemaLocation, const Parse& parse);

/// Parses as `parseDocument` does and, when that succeeds, hands the holder to `read`.
template <class Read>
bool loadDocument(zentavo::zv_errs& errors, std::string_view documentName,
                  const std::string& schemaLocation, const Parse& parse, Read read) {
    const ParsedDocument document = parseDocument(errors, documentName, schemaLocation, parse);
    if (document.parsed) {
        read(*document.xml);
    }
    return document.parsed;
}

/// The parse of each of the three loads.
Parse parseText(const std::string& text, std::string_view documentName);
Parse parseFile(const std::string& fileName);
Parse parseStream(zentavo::zv_input_string_stream* stream);

/// Reads an escaped text field (every byte but letters, digits and '_' as '%' and two hexadecimal
/// digits) and decodes it.
std::string getEscapedString(zv_XMLHelper& xml, const zv_XMLElement& element, const char* name,
                             bool required);

/// Fills `records`, resized to the number of `name` children of `parent`, from those children in
/// document order, walking them once. Records already at a position are read over.
template <class Record, class Read>
void readRecords(zv_XMLHelper& xml, const zv_XMLElement& parent, const char* name,
                 std::vector<Record>& records, Read read) {
    const zv_XMLElementList children = xml.getChildElements(parent, name);
    records.resize(children.size());
    std::size_t position = 0;
    for (const zv_XMLElement& child : children) {
        read(records[position++], child);
    }
}

/// The record at `number` (from 1), or the shared empty one.
template <class Record>
const Record* recordAt(const std::vector<Record>& records, int number) {
    static const Record empty;
    return number >= 1 && number <= std::ssize(records) ? &records[number - 1] : &empty;
}

} // namespace kestrix_internal::plintor
