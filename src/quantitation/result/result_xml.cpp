/*
 * Writes the parts of a quantitation result as XML: the root, raw files, header, method, protein
 * hits and peptides. Each method adds to an element that the caller supplies and leaves the order
 * of the parts to the caller. Free text such as descriptions and field values goes through one
 * shared encoding. The method section switches the writer to its own namespace prefix and then
 * restores it, and that prefix is declared on the root element.
 */
#include "kestrix/quantitation/quantitation.hpp"

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/string_utilities.hpp"
#include "xml/helper.hpp"
#include "xml/namespaces.hpp"
#include "xml/sax_writer.hpp"

#include <cmath>

namespace zentavo {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

namespace {

constexpr const char* kResultSchema = "plintor_quantitation_2";
constexpr const char* kMethodSchema = "quantitation_2";
constexpr const char* kTimeAlignSchema = "plintor_time_align_1";
constexpr const char* kResultMajorVersion = "2";
constexpr const char* kResultMinorVersion = "7";
constexpr const char* kMethodMajorVersion = "2";
constexpr const char* kMethodMinorVersion = "4";
// Must equal the prefix in the "xmlns:vqm" attribute that createXmlRoot writes, or the method's
// elements would use an undeclared prefix.
constexpr const char* kMethodPrefix = "vqm";
constexpr int kMassDecimals = 6;
/// A score this close to a half rounds up, whatever its binary form does.
constexpr double kHalfTolerance = 0.0001;

// Characters that texts keep as they are in the result file.
constexpr std::string_view kPlainCharacters = " []-()+,./:=?!*_";

std::string encode(const std::string& text) {
    return kestrix_internal::escapeString2(text, kPlainCharacters);
}

// Only the values are encoded; names are written as they are. Being a map, the fields come out in
// order of name, not in the order they were added.
void writeFields(zv_XMLHelper& xml, const zv_XMLElement& parent,
                 const std::map<std::string, std::string>& fields) {
    for (const auto& [name, value] : fields) {
        const zv_XMLElement info = xml.createChildElement(parent, "info");
        xml.setValue(info, "name", name, true);
        xml.setValue(info, "val", encode(value), true);
    }
}

void writeScore(zv_XMLHelper& xml, const zv_XMLElement& element, double score) {
    // NaN and infinities must not reach the integer conversion below, where the cast would be
    // undefined. Zero and negative scores take this way out as well.
    if (!std::isfinite(score) || score <= 0) {
        xml.setValueDouble(element, "score", score, true, 0);
        return;
    }
    const double fraction = score - std::floor(score);
    // For 41.49995 the fraction is within 0.0001 of a half, so the sum is 41.49995 + 0.0001 + 0.5
    // = 42.00005 and the score is 42; without the nudge it would be 41. For 41.3 there is no
    // nudge, and 41.8 is cut to 41.
    const double nudge = std::abs(fraction - 0.5) <= kHalfTolerance ? kHalfTolerance : 0;
    xml.setValueInt(element, "score", static_cast<int>(std::floor(score + nudge + 0.5)), true);
}

} // namespace

// Gives code outside these helpers the same encoding that the fields and descriptions get.
std::string zv_quantitation::encodeForXml(const std::string& text) {
    return encode(text);
}

zv_XMLElement zv_quantitation::createXmlRoot(zv_XMLHelper& xml) const {
    const std::string uri = kestrix_internal::schemaNamespace(kResultSchema);
    // A schema location is a pair, the namespace and then the file that describes it, separated by
    // a space.
    const std::string location = uri + " " + kResultSchema + ".xsd";
    const zv_XMLElement root =
        xml.createRootElementNS("quantitationResults", uri.c_str(), "", location.c_str(),
                                kResultMajorVersion, kResultMinorVersion);
    // Both prefixes are declared once on the root, so that elements further down can use them.
    xml.setValue(root, "xmlns:vqm", kestrix_internal::schemaNamespace(kMethodSchema), true);
    xml.setValue(root, "xmlns:ta", kestrix_internal::schemaNamespace(kTimeAlignSchema), true);
    return root;
}

zv_XMLElement zv_quantitation::createRawFilesElement(zv_XMLHelper& xml,
                                                     const zv_XMLElement& parent) const {
    const zv_XMLElement rawFiles = xml.createChildElement(parent, "rawfiles");
    // Counts the entries up to the highest file number described, including files in between that
    // have no fields.
    xml.setValueInt(rawFiles, "number", static_cast<int>(rawFileFields_.size()), true);
    for (std::size_t i = 0; i < rawFileFields_.size(); ++i) {
        const zv_XMLElement rawFile = xml.createChildElement(rawFiles, "rawfile");
        // Indexes count from 1, which undoes the shift made in addRawFileField: entry 0 is written
        // as file 1.
        xml.setValueInt(rawFile, "index", static_cast<int>(i + 1), true);
        writeFields(xml, rawFile, rawFileFields_[i]);
    }
    return rawFiles;
}

zv_XMLElement zv_quantitation::createHeaderElement(zv_XMLHelper& xml,
                                                   const zv_XMLElement& parent) const {
    const zv_XMLElement header = xml.createChildElement(parent, "header");
    writeFields(xml, header, headerFields_);
    return header;
}

// Namespace and attribute sorting are settings of the shared writer, so they are changed only for
// this section. The prefix must be set before the first element is created, as it applies to what
// is created afterwards.
bool zv_quantitation::addQuantitationMethodXml(zv_XMLHelper& xml,
                                               const zv_XMLElement& parent) const {
    xml.getNamespace().set(kMethodPrefix, kestrix_internal::schemaNamespace(kMethodSchema).c_str());
    const bool sorted = xml.getSaxWriter().setSortAttributes(true);
    const zv_XMLElement quantitation = xml.createChildElement(parent, "quantitation");
    xml.setValue(quantitation, "majorVersion", kMethodMajorVersion, true);
    xml.setValue(quantitation, "minorVersion", kMethodMinorVersion, true);
    const zv_XMLElement method = xml.createChildElement(quantitation, "method");
    // The outcome is kept rather than returned at once, so that the namespace and the sorting are
    // put back even when saving fails.
    const bool saved = method_.saveToXml(xml, method);
    xml.getNamespace().clear();
    xml.getSaxWriter().setSortAttributes(sorted);
    return saved && xml.isValid();
}

bool zv_quantitation::populateProteinHitXml(zv_XMLHelper& xml, const zv_XMLElement& element,
                                            const zv_protein* protein,
                                            const zv_peptidesummary& summary, int hit,
                                            int member) const {
    xml.setValueInt(element, "hit", hit, true);
    // Member 0 writes no attribute, so its absence from the file stands for 0.
    if (member != 0)
        xml.setValueInt(element, "memberNumber", member, true);
    // Without a protein the element still gets its hit and member numbers, and the result depends
    // only on the state of the writer.
    if (protein) {
        const std::string& accession = protein->getAccession();
        const int db = protein->getDB();
        xml.setValue(element, "accession", kestrix_internal::escapeString(accession), true);
        xml.setValueDouble(element, "score", protein->getScore(), true, 0);
        const double mass = summary.getProteinMass(accession.c_str(), db);
        // Adding 0.5 before the cast rounds to the nearest whole number for masses that are not
        // negative: 1234.5 becomes 1235 and 1234.4 becomes 1234.
        xml.setValueInt(element, "mass", static_cast<int>(mass + 0.5), true);
        xml.setValue(element, "descr", encode(summary.getProteinDescription(accession.c_str(), db)),
                     true);
        xml.setValueInt(element, "databaseIndex", db, true);
        xml.setValueInt(element, "sigPSMCount", protein->getNumDisplayPeptides(true), true);
        xml.setValueInt(element, "sigSeqCount", protein->getNumDistinctPeptides(true), true);
    }
    return xml.isValid();
}

bool zv_quantitation::addPeptideElement(zv_XMLHelper& xml, const zv_XMLElement& parent,
                                        const zv_peptide& peptide,
                                        const std::string& component) const {
    // Checked before the element is created, so a peptide without a match leaves nothing behind in
    // the parent.
    if (!peptide.getAnyMatch())
        return false;
    const zv_XMLElement element = xml.createChildElement(parent, "peptide");
    xml.setValueDouble(element, "mrCalc", peptide.getMrCalc(), true, kMassDecimals);
    xml.setValueDouble(element, "obs", peptide.getObserved(), true, kMassDecimals);
    xml.setValueDouble(element, "delta", peptide.getDelta(), true, kMassDecimals);
    // The score is written as a whole number when positive, unlike the masses above, which keep
    // six decimals.
    writeScore(xml, element, peptide.getIonsScore());
    xml.setValue(element, "component", component, true);
    xml.setValue(element, "peptideStr", peptide.getPeptideStr(true, zv_peptide::PSM_COMPLETE),
                 true);
    xml.setValue(element, "varModsStr", peptide.getVarModsStr(zv_peptide::PSM_COMPLETE), true);
    // Query and rank together identify the match; they go into a child element, whereas
    // createPeptideGroupStatusElement writes them as attributes q and r.
    const zv_XMLElement queryRank = xml.createChildElement(element, "queryRank");
    xml.setValueInt(queryRank, "query", peptide.getQuery(), true);
    xml.setValueInt(queryRank, "rank", peptide.getRank(), true);
    return true;
}

bool zv_quantitation::createPeptideGroupStatusElement(zv_XMLHelper& xml,
                                                      const zv_XMLElement& parent,
                                                      const zv_peptidesummary& summary, int query,
                                                      int rank, const std::string& status,
                                                      const std::string& component,
                                                      char residueBefore, char residueAfter) const {
    zv_peptide* peptide = nullptr;
    // The lookup has to succeed and set the pointer before the match can be asked for, so the
    // order of these tests matters. When one fails, no element is created.
    if (!summary.getPeptide(query, rank, peptide) || !peptide || !peptide->getAnyMatch())
        return false;
    const zv_XMLElement element = xml.createChildElement(parent, "peptide");
    xml.setValueInt(element, "q", query, true);
    xml.setValueInt(element, "r", rank, true);
    xml.setValue(element, "pepStr", peptide->getPeptideStr(true, zv_peptide::PSM_COMPLETE), true);
    xml.setValue(element, "varMods", peptide->getVarModsStr(zv_peptide::PSM_COMPLETE), true);
    xml.setValue(element, "comp", component, true);
    xml.setValue(element, "status", status, true);
    // Each residue is a single character, turned into a string of length one for the attribute.
    xml.setValue(element, "residueBefore", std::string(1, residueBefore), true);
    xml.setValue(element, "residueAfter", std::string(1, residueAfter), true);
    // Here false can also mean that the writer is in error after the element was created, not just
    // that there was no match.
    return xml.isValid();
}

} // namespace zentavo
