// The XML results of a precursor quantitation.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/hit_records.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "ms1/match/matrix_xml.hpp"
#include "ms1/quantitation/ratio_names.hpp"
#include "platform/string_utilities.hpp"
#include "xml/helper.hpp"
#include "xml/namespaces.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace zentavo {

namespace {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

constexpr const char* kResultSchema = "plintor_quantitation_2";
constexpr const char* kResultRoot = "quantitationResults";
constexpr const char* kTimeAlignSchema = "plintor_time_align_1";
constexpr const char* kTimeAlignPrefix = "ta";
constexpr const char* kTimeAlignElement = "ta:timeAlignment";
constexpr const char* kFixesField = "BUGS_FIXED";
constexpr int kXmlPrecision = 6;

void writeHitRatio(zv_XMLHelper& xml, const zv_XMLElement& element,
                   const zv_ms1quant_hit_ratio_body& ratio) {
    xml.setValue(element, "ratioName", ratio.ratioName, true);
    xml.setValueDoubleExact(element, "ratio", ratio.value, true, kXmlPrecision);
    if (ratio.standardDeviation > 0 && ratio.sampleSize >= 2)
        xml.setValueDoubleExact(element, "stdDev", ratio.standardDeviation, true, kXmlPrecision);
    xml.setValueBool(element, "valid", ratio.valid, true);
    if (!ratio.logNormal)
        xml.setValueBool(element, "normal", false, true);
    xml.setValueBool(element, "bold", ratio.logNormal && ratio.significant, true);
}

/// The value of the header's field of that name, or none.
std::optional<std::string> headerField(zv_XMLHelper& xml, const zv_XMLElement& root,
                                       const std::string& name) {
    const zv_XMLElement header = xml.findChildElement(root, "header");
    for (const zv_XMLElement& info : xml.getChildElements(header, "info")) {
        if (xml.getAttributeString(info, "name") == name)
            return kestrix_internal::unescapeString(xml.getAttributeString(info, "val"));
    }
    return std::nullopt;
}

/// Whether the document element is that of quantitation results, whatever its prefix.
bool isResultsRoot(const zv_XMLHelper& xml, const zv_XMLElement& root) {
    const std::string name = xml.getNodeName(root);
    const std::size_t colon = name.find(':');
    return xml.getElementNamespaceURI(root) == kestrix_internal::schemaNamespace(kResultSchema) &&
           std::string_view(name).substr(colon == std::string::npos ? 0 : colon + 1) == kResultRoot;
}

/// The memory that the matrices of a results file may take besides eight bytes for each byte of
/// the file: that of one matrix of the most elements a matrix may claim.
constexpr std::uint64_t kMatrixAllowanceBytes =
    kestrix_internal::kMaxXmlMatrixElements * sizeof(double);

/// Whether the matrices that the matches claim can be built in memory of a small multiple of the
/// file's size. A matrix written with its elements takes more bytes of text than it has elements,
/// but one written without them is empty, and the writer leaves out the zeros of a sparse one, so
/// many matches that each claim a large matrix of zeros would otherwise build gigabytes from a
/// small file. The allowance keeps a sparse matrix of the largest size that one matrix may have
/// readable from any file. Sizes that no matrix can have are recorded here too.
bool matricesFitFile(zv_XMLHelper& xml, const zv_XMLElement& root, const std::string& xmlFile,
                     zv_errs& errors) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(xmlFile, error);
    const std::uint64_t fileBytes = error ? 0 : static_cast<std::uint64_t>(size);
    const std::uint64_t room = fileBytes * sizeof(double) + kMatrixAllowanceBytes;
    std::uint64_t claimed = 0;
    for (const zv_XMLElement& match : xml.getChildElements(root, "peptideMatch")) {
        for (const char* name : kestrix_internal::kMatchMatrixElements) {
            const zv_XMLElement matrix = xml.findChildElement(match, name);
            if (matrix.isNull())
                continue;
            const auto shape = kestrix_internal::readMatrixShape(xml, matrix, errors);
            if (!shape)
                return false;
            claimed += shape->bytes();
            if (claimed > room) {
                errors.setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, "col_size",
                                "matrices of " + std::to_string(claimed) +
                                    " bytes or more, where a file of " + std::to_string(fileBytes) +
                                    " bytes allows " + std::to_string(room) + ", at peptideMatch " +
                                    xml.getAttributeString(match, "id"));
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool zv_ms1quantitation::saveXmlFile(const std::string& fileName, bool includeTimeAlignment,
                                     bool multiFile, bool fullDetail) {
    if (!isValid())
        return false;
    zv_XMLHelper xml(getErrorHandler(), true, false);
    if (!xml.openOutputFile(fileName))
        return false;
    addHeaderField(kFixesField, fixesApplied);
    const zv_XMLElement root = createXmlRoot(xml);
    createRawFilesElement(xml, root);
    createHeaderElement(xml, root);
    bool ok = addQuantitationMethodXml(xml, root);

    const zv_XMLElement grouping = xml.createChildElement(root, "peptideGrouping");
    // The statuses stand under one hit, as they belong to the search rather than to a protein.
    const zv_XMLElement statusHit = xml.createChildElement(grouping, "hit");
    xml.setValueInt(statusHit, "h", 0, true);
    peptideStatuses.visit(sortedStatuses(), [&](const zv_ms1quant_peptide_status_body& status) {
        status.saveToXml(xml, xml.createChildElement(statusHit, "peptide"));
    });

    // Values are written as stored; a reader normalises them again.
    const std::map<std::string, double> noDivisors;
    for (const auto& [key, match] : matches) {
        if (!ok || match.isEmpty())
            continue;
        match.getBody()->saveToXml(xml, xml.createChildElement(root, "peptideMatch"), multiFile,
                                   fullDetail, noDivisors);
        ok = xml.isValid();
    }

    const std::vector<std::string> names = kestrix_internal::reportRatioNames(*this);
    for (const auto& [hitNumber, member] : hits) {
        if (!ok)
            break;
        const zv_protein* protein = summary_->getHit(hitNumber, member);
        const zv_XMLElement element = xml.createChildElement(root, "proteinHit");
        ok = populateProteinHitXml(xml, element, protein, *summary_, hitNumber, member);
        // Each reference is the "id" of its "peptideMatch" element: the match's key.
        const std::vector<zv_ms1quant_match> owned = getMatchesForHit(hitNumber, member);
        for (const zv_ms1quant_match& match : owned)
            xml.addText(xml.createChildElement(element, "reftoPeptideMatch"),
                        std::to_string(match.getBody()->keyId).c_str());
        for (const std::string& name : names) {
            if (protein == nullptr)
                break;
            writeHitRatio(xml, xml.createChildElement(element, "proteinRatio"),
                          zv_ms1quant_hit_ratio_body(proteinRatioOfHit(*protein, name, owned)));
        }
    }
    if (ok && haveAverageResults) {
        ok =
            averageResults.getBody().saveToXml(xml, xml.createChildElement(root, "averageResults"));
    }
    if (ok && includeTimeAlignment) {
        xml.getNamespace().set(kTimeAlignPrefix,
                               kestrix_internal::schemaNamespace(kTimeAlignSchema).c_str());
        const zv_XMLElement alignment = xml.createChildElement(root, "timeAlignment");
        xml.setValue(alignment, "majorVersion", "1", true);
        xml.setValue(alignment, "minorVersion", "1", true);
        timeAlignment.body().saveToXml(xml, alignment);
        xml.getNamespace().clear();
    }
    if (!ok) {
        xml.abandonOutputFile();
        return false;
    }
    xml.closeOutputFile();
    return xml.isValid();
}

bool zv_ms1quantitation::loadXmlFile(const std::string& xmlFile, const std::string& schemaFile) {
    zv_XMLHelper xml(getErrorHandler(), true, false);
    const bool loaded = guardedLoad([&] { return readXmlResults(xml, xmlFile, schemaFile); });
    rebuildGroups();
    if (!loaded)
        getErrorHandler()->setError(zv_errs::ERR_KTX_XML_FAILEDLOAD, xmlFile,
                                    getErrorHandler()->getErrorText());
    return loaded;
}

bool zv_ms1quantitation::readXmlResults(zv_XMLHelper& xml, const std::string& xmlFile,
                                        const std::string& schemaFile) {
    // Without a schema of the caller's, the server's default place, and else the compiled-in one.
    const std::string schema =
        schemaFile.empty() ? kestrix_internal::defaultSchemaPath(kResultSchema) : schemaFile;
    const std::string location = kestrix_internal::schemaNamespace(kResultSchema) + " " +
                                 kestrix_internal::escapeSpaces(schema) + " " +
                                 kestrix_internal::schemaNamespace(kTimeAlignSchema) + " " +
                                 kestrix_internal::defaultSchemaPath(kTimeAlignSchema);
    if (!xml.parseFile(xmlFile, location))
        return false;
    const zv_XMLElement root = xml.getRootElement();
    if (root.isNull())
        return false;
    // The time-alignment schema is in the location for the element embedded here, so a whole
    // time-alignment document passes validation too: it holds no results.
    if (!isResultsRoot(xml, root)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND, kResultRoot);
        return false;
    }
    if (!matricesFitFile(xml, root, xmlFile, *getErrorHandler()))
        return false;
    if (const auto fixes = headerField(xml, root, kFixesField))
        fixesApplied = *fixes;

    HitRefMap changed;
    for (const zv_XMLElement& element : xml.getChildElements(root, "proteinHit")) {
        zv_ms1quant_hit_body hit(*this);
        hit.hitNumber = xml.getAttributeInt(element, "hit", true, 0);
        hit.memberNumber = xml.getAttributeInt(element, "memberNumber", false, 0);
        hit.accession =
            kestrix_internal::unescapeString(xml.getAttributeString(element, "accession", true));
        hit.db = xml.getAttributeInt(element, "databaseIndex", false, -1);
        if (!xml.isValid())
            return false;
        hit.resolveHitReference(changed, *getErrorHandler());
        if (hit.protein != nullptr)
            addHit(*hit.protein);
    }
    for (const zv_XMLElement& element : xml.getChildElements(root, "peptideMatch")) {
        auto* body = new zv_ms1quant_match_body(*this);
        const zv_ms1quant_match match(body);
        if (!body->loadFromXml(xml, element, changed))
            return false;
        // Keys are unique in a file that this library wrote; of two, the later is kept.
        if (matches.contains(match.getKey()))
            getErrorHandler()->setError(zv_errs::ERR_DUPLICATE_KEY, std::to_string(body->keyId),
                                        "peptideMatch of " + xmlFile);
        storeLoadedMatch(match);
        nextMatchId = std::max(nextMatchId, body->keyId + 1);
    }
    const zv_XMLElement grouping = xml.findChildElement(root, "peptideGrouping");
    for (const zv_XMLElement& hit : xml.getChildElements(grouping, "hit")) {
        for (const zv_XMLElement& element : xml.getChildElements(hit, "peptide")) {
            zv_ms1quant_peptide_status_body status;
            if (!status.loadFromXml(xml, element))
                return false;
            peptideStatuses.assign(status.query, status.rank, status.component, status.status);
        }
    }
    statusOrderStale_ = true;
    if (const zv_XMLElement average = xml.findChildElement(root, "averageResults");
        !average.isNull()) {
        zv_ms1quant_average_results_body body;
        if (!body.loadFromXml(xml, average))
            return false;
        averageResults = zv_ms1quant_average_results(body);
        haveAverageResults = true;
    }
    if (const zv_XMLElement alignment = xml.findChildElement(root, kTimeAlignElement);
        !alignment.isNull()) {
        // What the alignment makes of its element is its own affair: it records its problems.
        timeAlignment.body().loadFromXml(xml, alignment, std::string(kTimeAlignPrefix) + ":");
    }
    return xml.isValid();
}

std::unique_ptr<zv_ms1quantitation> zv_ms1quantitation::openQuantitationXmlResults(
    const zv_peptidesummary& summary, const zv_quant_method& method, const std::string& xmlFile,
    const std::string& schemaFile, const zv_quant_method* resultsMethod) {
    return openResults(summary, method, resultsMethod, [&](zv_ms1quantitation& quantitation) {
        quantitation.loadXmlFile(xmlFile, schemaFile);
    });
}

} // namespace zentavo
