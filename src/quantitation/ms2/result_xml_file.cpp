/*
 * Exports the quantitation results as one XML file. After the raw file, header and method
 * elements, saveXmlFile writes the peptide grouping, the peptide matches, the protein hits and the
 * peptides, in that order. The matches pass gives each key a number, and the protein pass turns
 * those numbers into references, so the two cannot be swapped. The save methods return false to
 * end the export, and a failed or stopped export abandons the output file. Hits are counted from
 * 1, and within a family the member numbers written to the file also start at 1.
 */
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/system/progress_info.hpp"
#include "xml/helper.hpp"

#include <algorithm>
#include <map>

namespace zentavo {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

namespace {

constexpr const char* kExportDescription = "Exporting Quantitation XML";
constexpr const char* kGroupingDescription = "Exporting peptide grouping";
constexpr const char* kMatchesDescription = "Exporting peptide matches";
constexpr const char* kProteinsDescription = "Exporting protein hits";
constexpr const char* kPeptidesDescription = "Exporting peptide statuses";
constexpr const char* kStatusOk = "ok";

constexpr int kValueDecimals = 6;
constexpr int kMzDecimals = 7;
constexpr int kReadableModDecimals = 2;

// A reporter match is written in the layout of a precursor match, whose chromatograms, fits and
// matrices it lacks: those parts carry fixed neutral values, with the codes that precursor results
// use for an original charge state and for the ways a ratio can fail.
constexpr const char* kChargeOriginal = "matchChargeOriginal";
constexpr const char* kPeakStateUnknown = "unknown";
constexpr const char* kInfiniteRatio = "InfiniteRatio";
constexpr const char* kRatioUndefined = "RatioUndefined";
constexpr const char* kZeroRatio = "ZeroRatio";
constexpr const char* kNegativeRatio = "NegativeRatio";

constexpr const char* kEmptyMatrices[] = {"correctionMatrixJI", "predictionMatrix",
                                          "perfectObservedSpectrum", "calcMoverZ"};
constexpr const char* kChargeStateFields[] = {
    "correctedMinSPPwidth", "correctedMaxSPPwidth", "correctedSPPwidth", "bucketWidth",
    "maxAlignment",         "matchedRho",           "matchedFraction",   "totalIntensity"};

struct IntField {
    const char* name;
    int value;
};
constexpr IntField kXicFields[] = {{"XICPeakStart", 0}, {"XICPeakEnd", 0}, {"XICRegionStart", 0},
                                   {"XICRegionEnd", 0}, {"XICStart", 1},   {"XICEnd", 0}};

// Compares identity by database and accession, not by pointer, so two objects describing one
// protein match. The same accession in two databases counts as different, and a null on either
// side never matches.
bool sameProtein(const zv_protein* a, const zv_protein* b) {
    return a && b && a->getDB() == b->getDB() && a->getAccession() == b->getAccession();
}

/// The proteins in the order the file lists them: each hit, then, when families are clustered,
/// its further members.
class ProteinWalk {
public:
    // Starts at hit 1, member 0, the hit's own protein. The summary is held by reference and must
    // outlive the walk.
    ProteinWalk(const zv_peptidesummary& summary, bool families)
        : summary_(summary), families_(families), protein_(summary.getHit(1, 0)) {}

    const zv_protein* protein() const { return protein_; }
    int hit() const { return hit_; }
    int member() const { return member_; }

    // Tries the next family member first and moves to the next hit when there is none. A first hit
    // with two further members is visited as (1,0), (1,1), (1,2) and then (2,0). A null protein
    // marks the end, and callers must test for it before using the current position.
    void next() {
        if (families_) {
            if (const zv_protein* further = summary_.getNextFamilyProtein(hit_, member_ + 1)) {
                protein_ = further;
                ++member_;
                return;
            }
        }
        ++hit_;
        member_ = 0;
        protein_ = summary_.getHit(hit_, 0);
    }

private:
    const zv_peptidesummary& summary_;
    bool families_;
    const zv_protein* protein_;
    int hit_ = 1;
    int member_ = 0;
};

} // namespace

bool zv_ms2quantitation::clustersFamilies() const {
    return summary_->getFlags() & zv_vorlexresults::ZVRES_CLUSTER_PROTEINS;
}

// Converts the walk's member index, which is 0 for the hit's own protein, into the number written
// to the file. Index 1 becomes 2, and index 0 becomes 1 if the family has a further member. A
// result of 0 means that no memberNumber is to be written, as for a protein alone in its hit or
// when families are not clustered.
int zv_ms2quantitation::familyMemberNumber(int hit, int member) const {
    if (!clustersFamilies())
        return 0;
    if (member > 0)
        return member + 1;
    return summary_->getNextFamilyProtein(hit, 1) ? 1 : 0;
}

// An empty first answer may just mean that the protein's mapping has not been built, so it is
// built and the keys are asked for again. The result can still be empty, and callers have to allow
// for that.
zv_peptide_quant_key_vector zv_ms2quantitation::keysForExport(const zv_protein& protein) const {
    const std::string& accession = protein.getAccession();
    zv_peptide_quant_key_vector keys = getPeptideQuantKeys(accession, protein.getDB());
    if (keys.empty()) {
        initialiseProteinPeptideMapping(accession, protein.getDB());
        keys = getPeptideQuantKeys(accession, protein.getDB());
    }
    return keys;
}

// Writes the whole file and returns true just when each section succeeded and the file closed
// without error. The ok flag carries a failure forward: later sections are skipped and control
// falls through to the abandon step at the end.
bool zv_ms2quantitation::saveXmlFile(const std::string& fileName, bool withPeptideGrouping) {
    // An invalid result may lack its helper, and must not wipe a file it cannot write.
    if (!isValid())
        return false;
    zv_XMLHelper xml(getErrorHandler(), true, false);

    auto& progress = const_cast<zv_progress_info&>(getProgressInfo());
    progress.clear(kExportDescription, 1);
    // The clamp comes before the cast because a negative count would turn into a huge unsigned
    // total.
    const auto hits = static_cast<std::uint64_t>(std::max(summary_->getNumberOfHits(), 0));
    zv_progress_info* const sections[] = {progress.addSubtask(kGroupingDescription, hits),
                                          progress.addSubtask(kMatchesDescription, hits),
                                          progress.addSubtask(kProteinsDescription, hits),
                                          progress.addSubtask(kPeptidesDescription, hits)};
    // The names bind to the array by position, so they must stay in the order in which the
    // subtasks are added.
    auto& [grouping, matches, proteins, peptides] = sections;

    if (!xml.openOutputFile(fileName))
        return false;
    const zv_XMLElement root = createXmlRoot(xml);
    if (!xml.isValid()) {
        xml.abandonOutputFile();
        return false;
    }
    progress.updateProgress(0, 1);
    // What a stop leaves unfinished is dropped, and the old file stays.
    const auto stop = [&](zv_progress_info* section) {
        // A true result means the file has already been abandoned and the progress marked as
        // broken off, so the caller has nothing left to do but return false.
        if (!progress.isBreaking())
            return false;
        xml.abandonOutputFile();
        section->updateBreak();
        progress.updateBreak();
        return true;
    };

    createRawFilesElement(xml, root);
    createHeaderElement(xml, root);
    bool ok = addQuantitationMethodXml(xml, root);
    // Created even when grouping is not requested, so the element is present but empty in that
    // case.
    const zv_XMLElement groupingElement = xml.createChildElement(root, "peptideGrouping");
    const bool families = clustersFamilies();
    const int hitCount = summary_->getNumberOfHits();

    if (withPeptideGrouping) {
        grouping->updateProgress(0, hits);
        for (int hit = 1; ok && hit <= hitCount; ++hit) {
            ok = savePeptideGroupingToXml(xml, groupingElement, summary_->getHit(hit, 0), hit,
                                          familyMemberNumber(hit, 0));
            // The member count is not known in advance, so the loop runs until the summary returns
            // null. The k-th further member is written as number k + 1, because the hit's own
            // protein is number 1.
            for (int member = 1; ok && families; ++member) {
                const zv_protein* further = summary_->getNextFamilyProtein(hit, member);
                if (!further)
                    break;
                ok = savePeptideGroupingToXml(xml, groupingElement, further, hit, member + 1);
            }
            grouping->updateProgress(static_cast<std::uint64_t>(hit), hits);
            if (stop(grouping))
                return false;
        }
        grouping->updateComplete();
    }

    // The map gives each key its match number, and the vector lists the keys in the order they
    // were first met. The map is filled in the matches pass and read in the protein pass.
    std::map<zv_peptide_quant_key, int> numbers;
    std::vector<zv_peptide_quant_key> numbered;
    if (ok) {
        matches->updateProgress(0, hits);
        for (ProteinWalk walk(*summary_, families); ok && walk.protein();) {
            const zv_peptide_quant_key_vector keys = keysForExport(*walk.protein());
            for (const zv_peptide_quant_key& key : keys.toVector()) {
                if (!ok)
                    break;
                // Numbers start at 1 and a repeated key keeps its first one. If one protein has
                // keys a and b and the next has b and c, then a and b get 1 and 2, b is passed
                // over, and c gets 3. The match of a shared peptide is thus written once.
                const auto [entry, added] =
                    numbers.emplace(key, static_cast<int>(numbered.size()) + 1);
                if (!added)
                    continue;
                numbered.push_back(key);
                ok = savePeptideMatchXml(xml, root, key, entry->second);
            }
            walk.next();
            matches->updateProgress(static_cast<std::uint64_t>(walk.hit()), hits);
            if (stop(matches))
                return false;
        }
        matches->updateComplete();
    }

    if (ok) {
        proteins->updateProgress(0, hits);
        for (ProteinWalk walk(*summary_, families); ok && walk.protein();) {
            const zv_peptide_quant_key_vector keys = keysForExport(*walk.protein());
            // A protein without keys gets no proteinHit element at all.
            if (!keys.empty()) {
                const zv_XMLElement element = xml.createChildElement(root, "proteinHit");
                ok = populateProteinHitXml(xml, element, walk.protein(), *summary_, walk.hit(),
                                           familyMemberNumber(walk.hit(), walk.member()));
                for (const zv_peptide_quant_key& key : keys.toVector()) {
                    if (!ok)
                        break;
                    // A key that has no number has no peptideMatch element to refer to, so no
                    // reference is written for it.
                    if (const auto number = numbers.find(key); number != numbers.end())
                        xml.addText(xml.createChildElement(element, "reftoPeptideMatch"),
                                    number->second);
                }
            }
            walk.next();
            proteins->updateProgress(static_cast<std::uint64_t>(walk.hit()), hits);
            if (stop(proteins))
                return false;
        }
        proteins->updateComplete();
    }

    if (ok) {
        // The references have been written by now, so the list can be reordered. The peptide
        // elements follow key order, and from here on a position in the list no longer corresponds
        // to a match number.
        std::ranges::sort(numbered);
        const auto count = static_cast<std::uint64_t>(numbered.size());
        peptides->updateProgress(0, count);
        std::uint64_t done = 0;
        for (const zv_peptide_quant_key& key : numbered) {
            if (!ok)
                break;
            int query = 0;
            int rank = 0;
            zv_peptide* peptide = nullptr;
            if (key.getQueryAndRank(query, rank)) {
                // Both the return value and the pointer are checked before the peptide is
                // dereferenced.
                ok = summary_->getPeptide(query, rank, peptide) && peptide &&
                     addPeptideElement(xml, root, *peptide, "");
            }
            peptides->updateProgress(++done, count);
            if (stop(peptides))
                return false;
        }
        peptides->updateComplete();
    }

    if (ok) {
        xml.closeOutputFile();
        // Read after closing, so that an error raised by the close itself still turns the export
        // into a failure.
        ok = xml.isValid();
    } else {
        xml.abandonOutputFile();
    }
    if (ok)
        progress.updateComplete();
    else
        progress.updateFail();
    return ok;
}

// Writes one hit element with the status of each peptide of the protein. A null protein gives an
// element without peptides and still counts as success. The memberNumber attribute is left out
// when the number is 0.
bool zv_ms2quantitation::savePeptideGroupingToXml(zv_XMLHelper& xml, const zv_XMLElement& parent,
                                                  const zv_protein* protein, int hitNumber,
                                                  int memberNumber) const {
    const zv_XMLElement hit = xml.createChildElement(parent, "hit");
    xml.setValueInt(hit, "h", hitNumber, true);
    if (memberNumber > 0)
        xml.setValueInt(hit, "memberNumber", memberNumber, true);
    if (!xml.isValid())
        return false;
    bool ok = true;
    const int count = protein ? protein->getNumPeptides() : 0;
    // Peptides of a protein are numbered from 1, hence the inclusive upper bound.
    for (int i = 1; ok && i <= count; ++i) {
        const int query = protein->getPeptideQuery(i);
        const int rank = protein->getPeptideP(i);
        std::string reason;
        std::string status = kStatusOk;
        // Zero means passed in both checks. Quality is tested first, and a failure there skips the
        // second check, so the status carries the quality reason and cannot be overwritten by the
        // other one.
        if (helper_->isPeptideQualityOK(query, rank, reason) != 0 ||
            helper_->isPeptideQuantifiable(query, rank, protein, i, reason) != 0)
            status = reason;
        ok = createPeptideGroupStatusElement(xml, hit, *summary_, query, rank, status, "",
                                             protein->getPeptideResidueBefore(i),
                                             protein->getPeptideResidueAfter(i));
    }
    return ok;
}

// Writes one peptide match: its attributes, a partner per component, the placeholder parts, the
// ratios without protein context, and then the ratios for each protein that contains the peptide.
// The id must be the number that the protein hits will refer to. A key that yields no query and
// rank returns false, which ends the export.
bool zv_ms2quantitation::savePeptideMatchXml(zv_XMLHelper& xml, const zv_XMLElement& parent,
                                             const zv_peptide_quant_key& key, int id) const {
    int query = 0;
    int rank = 0;
    if (!key.getQueryAndRank(query, rank))
        return false;
    const zv_peptide peptide = summary_->getPeptide(query, rank);
    const std::string peptideString = peptide.getPeptideStr(true, zv_peptide::PSM_COMPLETE);
    const std::string varMods = peptide.getVarModsStr(zv_peptide::PSM_COMPLETE);

    const zv_XMLElement match = xml.createChildElement(parent, "peptideMatch");
    xml.setValueInt(match, "id", id, true);
    xml.setValueInt(match, "firstXICscanID", 0, true);
    xml.setValueInt(match, "lastXICscanID", 0, true);
    xml.setValueInt(match, "chargeState", peptide.getCharge(), true);
    xml.setValueDoubleExact(match, "displayIntensity", 0, true, kValueDecimals);
    xml.setValue(match, "chargeType", kChargeOriginal, true);
    xml.setValue(match, "readableVarmodStr",
                 encodeForXml(summary_->getReadableVarMods(query, rank, kReadableModDecimals)),
                 true);
    xml.setValue(match, "pepStr", peptideString, true);
    xml.setValue(match, "varMods", varMods, true);
    const zv_vorlexresfilebase& file = summary_->getResfile();
    int sourceQuery = 0;
    int fileNumber = 0;
    // The data source is written just when several results files are combined and the query can be
    // traced to one of them. The source query is filled in by the call but not used.
    if (file.getNumberOfResfiles() > 1 &&
        file.getSrcQueryAndFileIdForMultiFile(query, sourceQuery, fileNumber))
        xml.setValueInt(match, "DatasourceID", fileNumber, true);

    // Intensities and ratios are looked up by query and rank alone, so any charge in the original
    // key plays no part from here on.
    const zv_peptide_quant_key queryRank(query, rank);
    const std::vector<double> intensities = getComponentIntensities(queryRank, false);
    // With fewer intensities than components the row cannot be assigned to them, so no partner
    // counts as identified. Testing this first also keeps the index below within the row.
    const bool complete = intensities.size() >= componentNames_.size();
    for (std::size_t i = 0; i < componentNames_.size(); ++i) {
        const bool identified = complete && !(intensities[i] <= 0);
        const zv_XMLElement partner = xml.createChildElement(match, "partner");
        xml.setValue(partner, "component", componentNames_[i], true);
        xml.setValueBool(partner, "partnerIdentified", identified, true);
        xml.setValue(partner, "peptideString", peptideString, true);
        xml.setValue(partner, "labelFreeVariableModifications", varMods, true);
        xml.setValueDouble(partner, "mOverZ", peptide.getObserved(), true, kMzDecimals);

        const zv_XMLElement xic = xml.createChildElement(partner, "xic");
        xml.setValue(xic, "peakState", kPeakStateUnknown, true);
        for (const IntField& field : kXicFields)
            xml.setValueInt(xic, field.name, field.value, true);
        const zv_XMLElement absolute = xml.createChildElement(partner, "absoluteValue");
        xml.setValue(absolute, "ratio", "true", true);
        // These flags are fixed at true even for a partner without a signal. Such a partner is
        // recognised by partnerIdentified being false and by its value of 0.
        xml.setValueBool(absolute, "valid", true, true);
        xml.setValueBool(absolute, "set", true, true);
        xml.setValueBool(absolute, "inc", true, true);
        xml.setValueDoubleExact(absolute, "quality", 0, true, kValueDecimals);
        xml.setValueDoubleExact(absolute, "value", identified ? intensities[i] : 0, true,
                                kValueDecimals);
        xml.setValueBool(absolute, "bold", false, true);
        const zv_XMLElement matches = xml.createChildElement(partner, "matches");
        xml.setValueInt(matches, "query", query, true);
        xml.setValueInt(matches, "rank", rank, true);
    }

    bool ok = true;
    for (const char* name : kEmptyMatrices)
        ok = saveEmptyMatrixXml(xml, match, name) && ok;
    const zv_XMLElement chargeState = xml.createChildElement(match, "chargeStateData");
    for (const char* name : kChargeStateFields)
        xml.setValueDoubleExact(chargeState, name, 0, true, kValueDecimals);

    const zv_quant_method& method = getQuantitationMethod();
    const int ratios = method.getNumberOfReportRatios();
    for (int r = 0; ok && r < ratios; ++r) {
        const std::string name = method.getReportRatioByNumber(r)->getName();
        // The null protein means that no user choice applies, so the ratio's inc attribute simply
        // repeats its validity.
        ok = savePeptideRatioToXml(xml, xml.createChildElement(match, "originalRatio"),
                                   getPeptideRatio(queryRank, name), nullptr);
    }

    std::vector<int> start, end, frame, multiplicity, databases;
    std::vector<std::string> before, after;
    // The returned lists run in parallel. Just the accessions and databases are used here; the
    // others are there because the call requires them.
    const std::vector<std::string> accessions = summary_->getAllProteinsWithThisPepMatch(
        query, rank, start, end, before, after, frame, multiplicity, databases);
    for (std::size_t i = 0; ok && i < accessions.size() && i < databases.size(); ++i) {
        // A peptide that occurs several times in one protein can list that protein repeatedly.
        // Neighbouring repeats are merged, so A, A, B in one database gives one hitRatios element
        // for A and one for B.
        if (i > 0 && accessions[i] == accessions[i - 1] && databases[i] == databases[i - 1])
            continue;
        const zv_protein* protein = summary_->getProtein(accessions[i].c_str(), databases[i]);
        // A protein that the summary does not return is passed over without failing the match.
        if (protein)
            ok = saveProteinHitRatiosToXml(xml, match, protein, query, rank);
    }
    return ok;
}

// Writes a ratio's value with its validity and whether it is included. A ratio is valid when it is
// not infinite, excluded or missing. The value is written in either case, so readers need the
// valid attribute to judge it.
bool zv_ms2quantitation::savePeptideRatioToXml(zv_XMLHelper& xml, const zv_XMLElement& element,
                                               zv_peptide_quant_ratio ratio,
                                               const zv_protein* protein) const {
    const bool valid = !ratio.isInfinite() && !ratio.isExcluded() && !ratio.isMissing();
    const std::string name = ratio.getRatioName();
    bool included = valid;
    // The user's choice is consulted just where it can change the default. A valid ratio is
    // included unless the user excluded it, and an invalid one is left out unless the user
    // included it.
    if (protein) {
        included = valid ? !isPeptideRatioUserExcluded(protein, name, ratio.getKey())
                         : isPeptideRatioUserIncluded(protein, name, ratio.getKey());
    }
    xml.setValue(element, "ratio", name, true);
    xml.setValueBool(element, "valid", valid, true);
    xml.setValueBool(element, "set", true, true);
    xml.setValueBool(element, "inc", included, true);
    xml.setValueDouble(element, "quality", 0, true, kValueDecimals);
    xml.setValueDoubleExact(element, "value", ratio.getValue(), true, kValueDecimals);
    // One ratio can get several status elements, since infinite and missing are tested
    // independently of the sign of the value. A ratio that is invalid just because it is excluded
    // and has a positive value gets none.
    if (!valid) {
        const auto status = [&](const char* code) {
            xml.setValue(xml.createChildElement(element, "ratioStatus"), "state", code, true);
        };
        if (ratio.isInfinite())
            status(kInfiniteRatio);
        if (ratio.isMissing())
            status(kRatioUndefined);
        if (ratio.getValue() == 0)
            status(kZeroRatio);
        else if (ratio.getValue() < 0)
            status(kNegativeRatio);
    }
    return xml.isValid();
}

// Writes the report ratios of one peptide as seen by one protein, so that the user's inclusions
// and exclusions for that protein are applied. The protein's position in its family is worked out
// again here, because it is reached by accession and not by walking the hits.
bool zv_ms2quantitation::saveProteinHitRatiosToXml(zv_XMLHelper& xml, const zv_XMLElement& parent,
                                                   const zv_protein* protein, int query,
                                                   int rank) const {
    if (!protein)
        return false;
    const int hit = protein->getHitNumber();
    const zv_XMLElement element = xml.createChildElement(parent, "hitRatios");
    xml.setValueInt(element, "hitNumber", hit, true);
    if (clustersFamilies()) {
        // The numbering must agree with familyMemberNumber: the hit's own protein is 1 if it has
        // company and otherwise gets no number.
        if (sameProtein(protein, summary_->getHit(hit, 0))) {
            if (summary_->getNextFamilyProtein(hit, 1))
                xml.setValueInt(element, "memberNumber", 1, true);
        } else {
            // Searches the further members until one matches or the family ends. A match at k = 2
            // is written as member 3, and if none matches the attribute is left out.
            for (int k = 1;; ++k) {
                const zv_protein* member = summary_->getNextFamilyProtein(hit, k);
                if (!member)
                    break;
                if (sameProtein(protein, member)) {
                    xml.setValueInt(element, "memberNumber", k + 1, true);
                    break;
                }
            }
        }
    }
    const zv_peptide_quant_key queryRank(query, rank);
    const zv_quant_method& method = getQuantitationMethod();
    bool ok = true;
    for (int r = 0; ok && r < method.getNumberOfReportRatios(); ++r) {
        const std::string name = method.getReportRatioByNumber(r)->getName();
        ok = savePeptideRatioToXml(xml, xml.createChildElement(element, "ratio"),
                                   getPeptideRatio(queryRank, name), protein);
    }
    // The ok flag serves just to stop the loop. The ratio writer takes its result from the same
    // helper state, so a failure there shows up here too.
    return xml.isValid();
}

// Writes a matrix of size 0 by 0, which keeps the expected element in place without any cells.
bool zv_ms2quantitation::saveEmptyMatrixXml(zv_XMLHelper& xml, const zv_XMLElement& parent,
                                            const std::string& name) const {
    const zv_XMLElement matrix = xml.createChildElement(parent, name.c_str());
    xml.setValueInt(matrix, "col_size", 0, true);
    xml.setValueInt(matrix, "row_size", 0, true);
    return xml.isValid();
}

} // namespace zentavo
