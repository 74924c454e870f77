// The stored forms of a label partner: its "partner" element and its cache-stream record.

#include "kestrix/ms1/match_component.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "ms1/match/mz_conversion.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"

#include <optional>
#include <string_view>

namespace zentavo {

namespace {

using Body = zv_ms1quant_match_component_body;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

// saveToStream puts this number first in a record and loadStream uses it to read older layouts, so
// a field added at the end needs a higher number here and a version test of its own there.
constexpr int kStreamVersion = 6;
constexpr int kXmlPrecision = 6;
// The bytes of one stored range, two times and two scans: 2 * 8 + 2 * 4 = 24 with 8-byte doubles.
// It must follow the fields that saveToStream writes for a range, since loadStream weighs its
// count against it.
constexpr std::size_t kRangeBytes = 2 * sizeof(double) + 2 * sizeof(std::int32_t);
constexpr std::size_t kPeptideKeyBytes = 2 * sizeof(std::int32_t);

/// Hands out the pieces of a text as `strtok` does: runs of separators count as one, and each
/// call may name other separators.
class Tokens {
public:
    explicit Tokens(std::string_view text) : rest_(text) {}

    // Skips leading separators, cuts the token at the next one and drops that one too. With "-"
    // the text "100--200" gives "100", then "200", then nullopt; a text of separators alone gives
    // nullopt at once.
    std::optional<std::string_view> next(std::string_view separators) {
        const auto start = rest_.find_first_not_of(separators);
        if (start == std::string_view::npos) {
            rest_ = {};
            return std::nullopt;
        }
        rest_.remove_prefix(start);
        // With no further separator find_first_of returns npos, which the clamp turns into the
        // length of the rest, so that the last token runs to the end.
        const auto end = std::min(rest_.find_first_of(separators), rest_.size());
        const std::string_view token = rest_.substr(0, end);
        // Clamped because the last token has no separator behind it, and removing more than the
        // view holds is undefined.
        rest_.remove_prefix(std::min(end + 1, rest_.size()));
        return token;
    }

private:
    // A view and not a copy: the text given to the constructor must outlive this object and the
    // tokens it hands out.
    std::string_view rest_;
};

/// The smallest and largest of a list of numbers, as a range is stored: a smaller number moves
/// both ends.
template <typename Number>
struct Bounds {
    // The first number sets both ends whatever the zero defaults say, as `seen` is still false;
    // 12.5 followed by 14 then gives 12.5 to 14.
    void add(Number value) {
        if (!seen || value < low)
            low = high = value;
        if (!seen || value > high)
            high = value;
        seen = true;
    }
    Number low = 0;
    Number high = 0;
    bool seen = false;
};

/// The numbers of an "rt" or "scan" text: the first ends at a "-", the later ones at any of
/// `laterSeparators`.
template <typename Number, typename Convert>
Bounds<Number> readBounds(std::string_view text, std::string_view laterSeparators,
                          Convert convert) {
    Bounds<Number> bounds;
    Tokens tokens(text);
    for (auto token = tokens.next("-"); token; token = tokens.next(laterSeparators))
        bounds.add(convert(*token));
    return bounds;
}

// Times and scans are read apart, so their counts need not agree. The times "12.5-14,15.25" give
// 12.5 to 15.25. A text of one number, as a single scan is stored, gives that number for both
// ends, and an empty text gives 0 for both.
zv_ms1quant_match_range readRange(const std::string& rt, const std::string& scan) {
    const auto times = readBounds<double>(
        rt, ",-", [](std::string_view token) { return kestrix_internal::toDouble(token); });
    const auto scans = readBounds<int>(
        scan, "-", [](std::string_view token) { return kestrix_internal::toInt(token); });
    zv_ms1quant_match_range_body range;
    range.startRt = times.low;
    range.endRt = times.high;
    range.startScan = scans.low;
    range.endScan = scans.high;
    return zv_ms1quant_match_range(range);
}

// A number may stand under its plain name or under that name with "_b" added, such as matchedRho
// or matchedRho_b, and either counts as present. The value alone cannot tell, because a missing
// attribute reads as 0 just as a stored 0 does.
bool hasExactValue(const zv_XMLHelper& xml, const zv_XMLElement& element, const char* name) {
    return xml.hasAttribute(element, name) ||
           xml.hasAttribute(element, (std::string(name) + "_b").c_str());
}

bool isReplicateProtocol(const zv_quant_method& method) {
    const zv_quant_protocol* protocol = method.getProtocol();
    return protocol != nullptr && protocol->getType() == "replicate";
}

/// Whether a peptide match belongs in the record of a file: in the replicate protocol each
/// sample is its own data file, and a match that the results file places elsewhere is left out.
bool belongsToFile(const zv_vorlexresfilebase& resfile, const zv_peptide_quant_key& key,
                   int fileIndex) {
    int query = 0;
    int rank = 0;
    key.getQueryAndRank(query, rank);
    int sourceQuery = 0;
    int fileId = 0;
    // When the lookup yields no file, the match is kept. Otherwise the two files must agree: a
    // match from file 2 is left out of the record of file 1.
    return !resfile.getSrcQueryAndFileIdForMultiFile(query, sourceQuery, fileId) ||
           fileId == fileIndex;
}

} // namespace

// Fills the first record of the body, which must exist already, from one partner element. Ranges
// and peptides are added to those present, so the body should be a fresh one. On false it may be
// half filled and is to be dropped, as the loader of the match does.
bool Body::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element, int charge) {
    FileRecord& first = records.front();
    name = xml.getAttributeString(element, "component", true);
    // The text is read but not kept: varMods is not set from XML.
    xml.getAttributeString(element, "labelFreeVariableModifications", true);
    first.identification =
        xml.getAttributeBool(element, "partnerIdentified", true, false) ? kIdentified : kCreated;
    first.fileIndex = xml.getAttributeInt(element, "file_index", false, -1);
    first.matchedRho = xml.getAttributeDoubleExact(element, "matchedRho", false, 0);
    first.hasMatchedRho = hasExactValue(xml, element, "matchedRho");
    first.matchedFraction = xml.getAttributeDoubleExact(element, "matchedFraction", false, 0);
    first.hasMatchedFraction = hasExactValue(xml, element, "matchedFraction");
    mz = xml.getAttributeDouble(element, "mOverZ", false, 0);
    if (!xml.isValid())
        return false;
    // The element holds only the m/z, so the mass is worked out with the charge that the caller
    // has read from the match. loadStream goes the other way, from mass to m/z.
    relativeMass = kestrix_internal::calcRelMassFromMz(mz, charge);

    const zv_XMLElement absolute = xml.findChildElement(element, "absoluteValue");
    first.hasAbsoluteValue = !absolute.isNull();
    if (first.hasAbsoluteValue)
        first.absoluteValue = xml.getAttributeDoubleExact(absolute, "value", true, 0);

    for (const zv_XMLElement& range : xml.getChildElements(element, "range")) {
        const std::string rt = xml.getAttributeString(range, "rt", true);
        const std::string scan = xml.getAttributeString(range, "scan", true);
        // Tested before the texts are parsed, so that a damaged element adds no range.
        if (!xml.isValid())
            return false;
        first.ranges.push_back(readRange(rt, scan));
    }
    for (const zv_XMLElement& match : xml.getChildElements(element, "matches")) {
        const int query = xml.getAttributeInt(match, "query", true, 0);
        const int rank = xml.getAttributeInt(match, "rank", true, 0);
        first.peptides.insert(zv_peptide_quant_key(query, rank));
        if (!xml.isValid())
            return false;
    }

    // This reader is given the partner element, whereas saveToXml hands the xic writer the child
    // itself.
    zv_xic_body xic;
    if (!xic.loadFromXmlParent(xml, element))
        return false;
    first.xic = zv_xic(xic);
    return true;
}

// Writes one record as one partner element, so a component of three records takes three calls. The
// peptide and its modifications come from the match, not from this body. A nameOverride that is
// not empty replaces the component's name, and a position past the last record makes at() throw.
bool Body::saveToXml(zv_XMLHelper& xml, const zv_XMLElement& element, const std::string& peptide,
                     const std::string& labelFreeVarMods, std::uint64_t position,
                     bool withXicIndexes, bool withXicPoints, const std::string& nameOverride,
                     const zv_ms1quantitation& quantitation) const {
    const FileRecord& record = records.at(position);
    xml.setValue(element, "component", nameOverride.empty() ? name : nameOverride, true);
    xml.setValueBool(element, "partnerIdentified", record.identification == kIdentified, true);
    xml.setValue(element, "peptideString", peptide, true);
    xml.setValue(element, "labelFreeVariableModifications", labelFreeVarMods, true);
    xml.setValueDouble(element, "mOverZ", mz, true, kXmlPrecision);
    // -1 stands for no file. Leaving the attribute out brings -1 back on reading, as that is the
    // default there.
    if (record.fileIndex != -1)
        xml.setValueInt(element, "file_index", record.fileIndex, true);
    // Written only when set, since loadFromXml takes the flag from the presence of the attribute.
    if (record.hasMatchedRho)
        xml.setValueDoubleExact(element, "matchedRho", record.matchedRho, true, kXmlPrecision);
    if (record.hasMatchedFraction) {
        xml.setValueDoubleExact(element, "matchedFraction", record.matchedFraction, true,
                                kXmlPrecision);
    }

    const zv_XMLElement xic = xml.createChildElement(element, "xic");
    record.xic.body()->saveToXml(xml, xic, withXicIndexes, withXicPoints);
    for (const zv_ms1quant_match_range& range : record.ranges)
        range.saveToXml(xml, xml.createChildElement(element, "range"));

    // The partner's own value, in the form of a ratio so that readers of ratios take it too.
    const zv_XMLElement absolute = xml.createChildElement(element, "absoluteValue");
    for (const char* flag : {"ratio", "valid", "set", "inc"})
        xml.setValueBool(absolute, flag, true, true);
    xml.setValueDoubleExact(absolute, "quality", 0.0, true, kXmlPrecision);
    xml.setValueDoubleExact(absolute, "value", record.absoluteValue, true, kXmlPrecision);
    xml.setValueBool(absolute, "bold", false, true);

    // The peptides of a partner that was not identified stay out of the XML, though saveToStream
    // does store them.
    if (record.identification != kIdentified)
        return true;
    const bool replicate = isReplicateProtocol(quantitation.getQuantitationMethod());
    const zv_vorlexresfilebase& resfile = quantitation.getPeptideSummary().getResfile();
    for (const zv_peptide_quant_key& key : record.peptides) {
        if (replicate && !belongsToFile(resfile, key, record.fileIndex))
            continue;
        int query = 0;
        int rank = 0;
        key.getQueryAndRank(query, rank);
        const zv_XMLElement match = xml.createChildElement(element, "matches");
        xml.setValueInt(match, "query", query, true);
        xml.setValueInt(match, "rank", rank, true);
    }
    return true;
}

// The order of the fields is the format: loadStream reads the same sequence, and nothing in the
// record names a field. mz is left out because it follows from relativeMass and the charge. The
// name and modifications belong to the whole component but are repeated in each of its records.
bool Body::saveToStream(zv_cache_stream& stream, std::uint64_t position) const {
    const FileRecord& record = records.at(position);
    stream.add(kStreamVersion);
    record.xic.body()->saveToStream(stream);
    // 0 stands for identified and 1 for created, the reverse of the XML flag partnerIdentified.
    stream.add(record.identification == kIdentified ? 0 : 1);
    stream.add(relativeMass);
    stream.add(static_cast<int>(record.ranges.size()));
    for (const zv_ms1quant_match_range& range : record.ranges) {
        const auto& fields = range.getBody();
        stream.add(fields.startRt);
        stream.add(fields.endRt);
        stream.add(fields.startScan);
        stream.add(fields.endScan);
    }
    stream.add(static_cast<int>(record.peptides.size()));
    for (const zv_peptide_quant_key& key : record.peptides) {
        int query = 0;
        int rank = 0;
        key.getQueryAndRank(query, rank);
        stream.add(query);
        stream.add(rank);
    }
    stream.add(record.hasAbsoluteValue);
    stream.add(record.absoluteValue);
    stream.add(varMods);
    stream.add(summedMods);
    stream.add(name);
    stream.add(record.fileIndex);
    stream.add(record.hasMatchedRho);
    stream.add(record.matchedRho);
    stream.add(record.hasMatchedFraction);
    stream.add(record.matchedFraction);
    return true;
}

// Reads a record into the given position, growing the list if needed. relativeMass, mz, the name
// and the modifications belong to the body, so after several records the values read last remain.
// Ranges and peptides are added to those present, so the position should be a fresh one.
bool Body::loadStream(zv_cache_stream& stream, const std::shared_ptr<zv_cache_file>& cacheFile,
                      int charge, std::uint64_t position) {
    const int version = stream.getInt32();
    if (version < 1)
        return false;
    if (position >= records.size())
        records.resize(position + 1);
    // Taken only after the resize, which may move the records and leave an earlier reference
    // dangling.
    FileRecord& record = records[position];

    zv_xic_body xic;
    // loadCache runs only once the stream part has been read.
    const bool xicRead = xic.loadStream(stream) && xic.loadCache(cacheFile);
    record.xic = zv_xic(xic);
    if (!xicRead)
        return false;

    record.identification = stream.getInt32() != 0 ? kCreated : kIdentified;
    relativeMass = stream.getDouble();
    mz = kestrix_internal::calcMzFromRelMass(relativeMass, charge);

    // A count is believed only as far as the stream can hold what it counts.
    const int rangeCount = stream.getInt32();
    // The sign is tested first, because a negative count cast to size_t would become huge. Ten
    // ranges need 240 bytes still unread, and a larger claim is refused before the loop adds
    // anything.
    if (rangeCount < 0 ||
        static_cast<std::size_t>(rangeCount) * kRangeBytes > stream.getBytesAvailable())
        return false;
    for (int i = 0; i < rangeCount; ++i) {
        zv_ms1quant_match_range_body range;
        range.startRt = stream.getDouble();
        range.endRt = stream.getDouble();
        range.startScan = stream.getInt32();
        range.endScan = stream.getInt32();
        record.ranges.emplace_back(range);
    }
    const int keyCount = stream.getInt32();
    if (keyCount < 0 ||
        static_cast<std::size_t>(keyCount) * kPeptideKeyBytes > stream.getBytesAvailable())
        return false;
    for (int i = 0; i < keyCount; ++i) {
        const int query = stream.getInt32();
        const int rank = stream.getInt32();
        record.peptides.insert(zv_peptide_quant_key(query, rank));
    }

    // A version 1 record ends with the peptides, so nothing more may be read for it.
    if (version == 1) {
        record.hasAbsoluteValue = false;
        record.absoluteValue = 0;
    } else {
        record.hasAbsoluteValue = stream.getBool();
        record.absoluteValue = stream.getDouble();
    }
    if (version <= 2) {
        varMods.clear();
        summedMods.clear();
        return !stream.isOverExhausted();
    }
    varMods = stream.getString();
    summedMods = stream.getString();
    // Names are stored from version 4 and file indexes from version 5. For older records the
    // values set by the caller beforehand stay; loadComponentBlocks relies on this when it fills
    // them in from the method.
    if (version >= 4)
        name = stream.getString();
    if (version >= 5)
        record.fileIndex = stream.getInt32();
    if (version >= 6) {
        record.hasMatchedRho = stream.getBool();
        record.matchedRho = stream.getDouble();
        record.hasMatchedFraction = stream.getBool();
        record.matchedFraction = stream.getDouble();
    }
    // The reads above are not tested one by one. The stream remembers a read past its end, so this
    // single test fails a record that was cut short.
    return !stream.isOverExhausted();
}

// The points of the xic go to the cache file, apart from the stream record, and loadStream gets
// them back through loadCache.
bool Body::saveToCache(const std::shared_ptr<zv_cache_file>& cacheFile,
                       std::uint64_t position) const {
    return records.at(position).xic.body()->saveToCache(cacheFile);
}

} // namespace zentavo
