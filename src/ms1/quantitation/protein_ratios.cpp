// Protein ratios of a precursor quantitation, and the average protocol's intensities.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "ms1/quantitation/ratio_names.hpp"
#include "ms1/quantitation/reference_database.hpp"
#include "platform/numbers.hpp"
#include "quantitation/ratio_access.hpp"

#include <algorithm>
#include <sstream>

namespace kestrix_internal {

// Gives the number, counted from 1, of the first database whose name equals the given one, or -1
// when none does. The comparison is exact, including case, and callers can test for a negative
// result.
int databaseNumberNamed(const zentavo::zv_searchparams& params, const std::string& name) {
    for (int i = 1; i <= params.getNumberOfDatabases(); ++i) {
        if (params.getDB(i) == name)
            return i;
    }
    return -1;
}

} // namespace kestrix_internal

namespace zentavo {

namespace {

/// The peptides of the average protocol that count as one, with their summed intensity.
struct IntensityGroup {
    std::string text;
    // The keys are kept beside the sum so that, once the groups are ranked, a whole group moves to
    // the included or the excluded list together.
    std::vector<zv_peptide_quant_key> keys;
    double sum = 0;
};

// Null stands for two cases, a method without a protocol and a protocol without average settings,
// so callers need a single test.
const zv_quant_average* averageOf(const zv_quant_method& method) {
    const zv_quant_protocol* protocol = method.getProtocol();
    return protocol != nullptr ? protocol->getAverage() : nullptr;
}

/// What makes two peptides one group under a selection rule.
std::string groupTextOf(const zv_peptide& peptide, const std::string& selection) {
    const std::string sequence = peptide.getPeptideStr(true, zv_peptide::PSM_COMPLETE);
    if (selection == "unique_sequence")
        return sequence;
    // As an output stream writes a double by default: six significant digits.
    std::ostringstream mass;
    // The classic locale fixes the decimal point and leaves out digit grouping whatever the global
    // locale is, so equal masses give equal texts.
    mass.imbue(std::locale::classic());
    // The rounding merges close masses: 1234.567 and 1234.5684 both become 1234.57, and two
    // peptides with those masses share a group if their sequences agree.
    mass << peptide.getMrCalc(zv_peptide::PSM_COMPLETE);
    if (selection == "unique_mr")
        return sequence + ":" + mass.str();
    // The charge is added to the mass, not put in its place. A sequence text ABC with mass
    // 1234.567 and charge 2 gives ABC:1234.57:2, while charge 3 makes a group of its own.
    if (selection == "unique_mz")
        return sequence + ":" + mass.str() + ":" + std::to_string(peptide.getCharge());
    // For a selection other than these three the text is empty for each peptide, so they would all
    // fall into one group.
    return {};
}

} // namespace

// Chooses between two calculations. With average settings the ratio name is ignored and the
// protein is compared with the reference protein; otherwise the stored matches of the protein's
// hit are split by their exclusion marks, and the base class computes the ratio from the two key
// lists.
zv_protein_quant_ratio zv_ms1quantitation::getProteinRatio(const std::string& accession, int db,
                                                           const std::string& ratioName) const {
    if (isAverageProtocol())
        return getProteinAverageIntensityRatio(accession, db);
    zv_peptide_quant_key_vector included;
    zv_peptide_quant_key_vector excluded;
    // The marks are stored per hit and member, so the accession must first be resolved to those
    // numbers. For a protein that the summary lacks, both lists go to the base class empty.
    if (const zv_protein* protein = summary_->getProtein(accession.c_str(), db)) {
        getProteinRatioOverrideKeys(included, excluded, ratioName, protein->getHitNumber(),
                                    protein->getMemberNumber());
    }
    return zv_customquantitation::getProteinRatio(accession, db, ratioName, included, excluded);
}

// Passes the caller's lists on as they are. Neither the average protocol nor the exclusion marks
// of the matches are consulted on this path.
zv_protein_quant_ratio zv_ms1quantitation::getProteinRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const zv_peptide_quant_key_vector& include, const zv_peptide_quant_key_vector& exclude) const {
    return zv_customquantitation::getProteinRatio(accession, db, ratioName, include, exclude);
}

// Does the work of getProteinRatio for a caller that already holds the protein and its matches,
// which saves looking both up again. The matches must be those of this protein's hit; that is not
// checked here.
zv_protein_quant_ratio
zv_ms1quantitation::proteinRatioOfHit(const zv_protein& protein, const std::string& ratioName,
                                      const std::vector<zv_ms1quant_match>& hitMatches) const {
    if (isAverageProtocol())
        return getProteinAverageIntensityRatio(protein.getAccession(), protein.getDB());
    zv_peptide_quant_key_vector included;
    zv_peptide_quant_key_vector excluded;
    for (const zv_ms1quant_match& match : hitMatches) {
        // The mark belongs to a ratio name, hit and member together, so the same match can be
        // excluded for one protein and included for another.
        if (match.isHitRatioExcluded(ratioName, protein.getHitNumber(), protein.getMemberNumber()))
            excluded.push(match.getKey());
        else
            included.push(match.getKey());
    }
    return zv_customquantitation::getProteinRatio(protein.getAccession(), protein.getDB(),
                                                  ratioName, included, excluded);
}

// Splits the stored matches of a hit into two lists, each match going to exactly one of them. What
// the lists held before is dropped.
void zv_ms1quantitation::getProteinRatioOverrideKeys(zv_peptide_quant_key_vector& included,
                                                     zv_peptide_quant_key_vector& excluded,
                                                     const std::string& ratioName, int hit,
                                                     int member) const {
    included.clear();
    excluded.clear();
    for (const zv_ms1quant_match& match : getMatchesForHit(hit, member)) {
        if (match.isHitRatioExcluded(ratioName, hit, member))
            excluded.push(match.getKey());
        else
            included.push(match.getKey());
    }
}

// Returns copies in the order of the protein's key set. A key without a stored match is skipped,
// so the result can be shorter than the count from getNumMatchesForHit.
std::vector<zv_ms1quant_match> zv_ms1quantitation::getMatchesForHit(int hit, int member) const {
    std::vector<zv_ms1quant_match> found;
    if (const auto* keys = hitKeys(hit, member)) {
        for (const zv_peptide_quant_key& key : *keys) {
            if (const zv_ms1quant_match* match = findStoredMatch(key))
                found.push_back(*match);
        }
    }
    return found;
}

// Averages the summed intensities of the strongest peptide groups of a protein. A false result
// leaves the average unwritten, so callers must test the result before they read it. The key lists
// are rewritten only once the settings and the protein have been found.
bool zv_ms1quantitation::getAveragePeptideIntensity(const std::string& accession, int db,
                                                    double* average, int* groupCount,
                                                    zv_peptide_quant_key_vector* included,
                                                    zv_peptide_quant_key_vector* excluded) const {
    if (average == nullptr || groupCount == nullptr || included == nullptr || excluded == nullptr)
        return false;
    *groupCount = 0;
    const zv_quant_average* settings = averageOf(getQuantitationMethod());
    if (settings == nullptr)
        return false;
    const zv_protein* protein = summary_->getProtein(accession.c_str(), db);
    if (protein == nullptr)
        return false;
    // The matches marked as excluded are already in the excluded list from here on; the steps
    // below only add to it.
    getProteinRatioOverrideKeys(*included, *excluded, "", protein->getHitNumber(),
                                protein->getMemberNumber());

    std::map<std::string, IntensityGroup> byText;
    for (const zv_peptide_quant_key& key : included->toVector()) {
        const zv_ms1quant_match* match = findStoredMatch(key);
        // A match that fails this or one of the next two checks joins no group. If the average
        // succeeds, its key ends up in neither list, because the included list is rebuilt from the
        // groups alone.
        if (match == nullptr || !match->hasPeptideRatio("") || !match->hasComponent(""))
            continue;
        const double intensity = match->getPeptideRatio("").getValue();
        const zv_ms1quant_match_component component = match->getComponent("");
        int query = 0;
        int rank = 0;
        if (component.getNumPeptides(-1) < 1 || !component.getPeptideKey(-1, 1, query, rank))
            continue;
        // The single peptide behind this query and rank decides the group of the whole match.
        zv_peptide* peptide = nullptr;
        if (!summary_->getPeptide(query, rank, peptide) || peptide == nullptr)
            continue;
        const std::string text = groupTextOf(*peptide, settings->getSelection());
        // The first match with a given text creates the group; later ones add their intensity to
        // it, so repeated measurements of one peptide count as one peptide with a larger sum.
        IntensityGroup& group = byText[text];
        group.text = text;
        group.sum += intensity;
        group.keys.push_back(key);
    }

    const int needed = settings->getNumPeptides();
    const int groupsFound = static_cast<int>(byText.size());
    // Needing less than one group counts as a failure too, which keeps zero out of the divisor
    // below. On this path the included keys all move to the excluded list, and the group count
    // still tells how many groups were found.
    if (groupsFound < needed || needed < 1) {
        for (const zv_peptide_quant_key& key : included->toVector())
            excluded->push(key);
        included->clear();
        *groupCount = groupsFound;
        return false;
    }
    // The groups enter the sort in the order of their texts, and equal sums keep that order.
    std::vector<IntensityGroup> ordered;
    for (auto& [text, group] : byText)
        ordered.push_back(std::move(group));
    // Largest sum first. With three groups needed and sums of 50, 40, 30 and 10, the average is
    // (50 + 40 + 30) / 3 = 40, the keys of the fourth group are excluded, and the reported count
    // is 4.
    std::ranges::stable_sort(ordered, std::ranges::greater{}, &IntensityGroup::sum);
    // The keys were read from this list while grouping, so it can be emptied only now, before the
    // chosen groups refill it.
    included->clear();
    double total = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        auto& target = static_cast<int>(i) < needed ? *included : *excluded;
        if (static_cast<int>(i) < needed)
            total += ordered[i].sum;
        for (const zv_peptide_quant_key& key : ordered[i].keys)
            target.push(key);
    }
    *average = total / needed;
    *groupCount = groupsFound;
    return true;
}

// Divides the protein's average intensity by that of the reference protein and scales the quotient
// by the reference amount. If either average can't be formed, the result carries just the
// accession and database.
zv_protein_quant_ratio
zv_ms1quantitation::getProteinAverageIntensityRatio(const std::string& accession, int db) const {
    const zv_quant_average* settings = averageOf(getQuantitationMethod());
    if (settings == nullptr)
        return {accession, db, ""};
    double amount = kestrix_internal::toDouble(settings->getReferenceAmount());
    // Written as a negated test so that a value that is not a number also falls back to 1, as zero
    // and negative amounts do.
    if (!(amount > 0))
        amount = 1.0;
    const std::string reference = settings->getReferenceAccession();
    int referenceDb = -1;
    // A named database is binding: if it is unknown, the number stays -1 and no other database is
    // tried. Without a name, the first database in which the summary finds the accession is taken.
    if (settings->haveReferenceDatabase()) {
        referenceDb = kestrix_internal::databaseNumberNamed(summary_->getResfile().params(),
                                                            settings->getReferenceDatabase());
    } else {
        std::vector<std::string> accessions;
        std::vector<int> databases;
        summary_->findProteinsByAccession(0, reference, -1, zv_vorlexresults::FC_COMPLETESTR,
                                          accessions, databases);
        if (!databases.empty())
            referenceDb = databases.front();
    }

    double referenceAverage = 0;
    double proteinAverage = 0;
    int groups = 0;
    zv_peptide_quant_key_vector referenceIncluded;
    zv_peptide_quant_key_vector referenceExcluded;
    zv_peptide_quant_key_vector included;
    zv_peptide_quant_key_vector excluded;
    // Both calls write the same group count, which is not used afterwards. The reference's key
    // lists serve the call alone; the result reports the protein's own keys.
    const bool haveReference = getAveragePeptideIntensity(
        reference, referenceDb, &referenceAverage, &groups, &referenceIncluded, &referenceExcluded);
    const bool haveProtein =
        getAveragePeptideIntensity(accession, db, &proteinAverage, &groups, &included, &excluded);
    if (!haveReference || !haveProtein)
        return {accession, db, ""};
    // With a protein average of 40, a reference average of 80 and an amount of 50 the value is 40
    // / 80 * 50 = 25. When the reference average is not positive, there is no division and the
    // amount is not applied: the protein's own average is the value.
    const double value =
        referenceAverage > 0 ? proteinAverage / referenceAverage * amount : proteinAverage;
    constexpr int kSkipped = 1;
    std::map<zv_peptide_quant_key, int> reasons;
    for (const zv_peptide_quant_key& key : excluded.toVector())
        reasons[key] = kSkipped;
    return kestrix_internal::QuantRatioAccess::make(accession, db, "", value, -1, -1, -1, -1,
                                                    included.toVector(), std::move(reasons));
}

// Gives one value for each key of the protein, in key order. The flags, values and sequences
// getters below walk the same key set, so position i means the same peptide match in all of them
// as long as the keys don't change between the calls.
std::vector<double> zv_ms1quantitation::getAllProteinRatios(const std::string& accession, int db,
                                                            const std::string& ratioName) const {
    std::vector<double> values;
    if (!isValid() || accession.empty() || ratioName.empty())
        return values;
    const auto keys = proteinKeys().find({accession, db});
    if (keys == proteinKeys().end())
        return values;
    for (const zv_peptide_quant_key& key : keys->second)
        values.push_back(getPeptideRatio(key, ratioName).getValue());
    return values;
}

// Returns four parallel rows: excluded, infinite, missing and outlier. Invalid arguments give no
// rows at all, whereas a protein without keys gives four empty ones.
std::vector<std::vector<bool>>
zv_ms1quantitation::getAllProteinRatioFlags(const std::string& accession, int db,
                                            const std::string& ratioName) const {
    if (!isValid() || accession.empty() || ratioName.empty())
        return {};
    std::vector<std::vector<bool>> flags(4);
    const auto keys = proteinKeys().find({accession, db});
    if (keys == proteinKeys().end())
        return flags;
    // A protein that the summary lacks has no hit in which a ratio could be marked.
    const zv_protein* protein = summary_->getProtein(accession.c_str(), db);
    // The zeros are placeholders; the null tests in the loop stop before they could be used.
    const int hit = protein != nullptr ? protein->getHitNumber() : 0;
    const int member = protein != nullptr ? protein->getMemberNumber() : 0;
    for (const zv_peptide_quant_key& key : keys->second) {
        // A key without a stored match yields a default match and still adds an entry to each row,
        // which keeps the rows equally long.
        const zv_ms1quant_match match = getMatch(key);
        const zv_peptide_quant_ratio ratio = getPeptideRatio(key, ratioName);
        flags[0].push_back(protein != nullptr && match.isHitRatioExcluded(ratioName, hit, member));
        flags[1].push_back(ratio.isInfinite());
        flags[2].push_back(ratio.isMissing());
        flags[3].push_back(protein != nullptr && match.isHitRatioOutlier(ratioName, hit, member));
    }
    return flags;
}

std::vector<std::vector<double>>
zv_ms1quantitation::getAllProteinRatioValues(const std::string& accession, int db,
                                             const std::string& ratioName) const {
    if (!isValid() || accession.empty() || ratioName.empty())
        return {};
    // The rows are, in order, ratio quality, matched fraction, matched rho, total intensity and
    // charge. The charge is widened to double to fit the common type.
    std::vector<std::vector<double>> values(5);
    const auto keys = proteinKeys().find({accession, db});
    if (keys == proteinKeys().end())
        return values;
    for (const zv_peptide_quant_key& key : keys->second) {
        const zv_ms1quant_match match = getMatch(key);
        const zv_ms1quant_charge_state chargeState = match.getChargeStateData();
        values[0].push_back(match.getPeptideRatio(ratioName).getQuality());
        values[1].push_back(chargeState.getMatchedFraction());
        values[2].push_back(chargeState.getMatchedRho());
        values[3].push_back(chargeState.getTotalIntensity());
        values[4].push_back(static_cast<double>(match.getChargeState()));
    }
    return values;
}

std::vector<std::string>
zv_ms1quantitation::getAllProteinRatioPepSeqs(const std::string& accession, int db,
                                              const std::string& ratioName) const {
    std::vector<std::string> sequences;
    if (!isValid() || accession.empty() || ratioName.empty())
        return sequences;
    const auto keys = proteinKeys().find({accession, db});
    if (keys == proteinKeys().end())
        return sequences;
    for (const zv_peptide_quant_key& key : keys->second)
        sequences.push_back(getMatch(key).getPeptideString());
    return sequences;
}

// Rebuilds what is derived from the stored matches: the keys of each protein and the peptide
// ratios held by the base class. It must run after the matches are in place, since it reads
// nothing else for them.
void zv_ms1quantitation::initialiseAfterLoad() {
    proteinKeys().clear();
    proteinsOfKey_.clear();
    // The flag has to fall with its map; left true, it would mark the emptied map as built.
    proteinsOfKeyBuilt_ = false;
    const std::vector<std::string> names = kestrix_internal::reportRatioNames(*this);
    int position = 0;
    for (const auto& [storedKey, match] : matches) {
        // Counts from 1 and includes empty matches, so an error for the third stored match reports
        // 3. Loading goes on with the next one.
        ++position;
        if (match.isEmpty()) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_FAIL_LOAD_MATCH, position);
            continue;
        }
        const zv_peptide_quant_key key = match.getKey();
        for (int h = 1; h <= match.getNumHits(); ++h) {
            // Hit numbers start at 1, and a hit that resolves to no protein is passed over.
            if (const zv_protein* protein = match.getHit(h))
                addKeyToProtein(protein->getAccession(), protein->getDB(), key);
        }
        for (const std::string& name : names) {
            const zv_ms1quant_match_ratio ratio = match.getPeptideRatio(name);
            if (ratio.isSet()) {
                // The base class takes an exclusion flag where the match stores an inclusion flag,
                // hence the negation. A ratio that is not set is still recorded, with its validity
                // instead of a value.
                addPeptideRatio(
                    zv_peptide_quant_ratio(key, name, ratio.getValue(), !ratio.isIncluded(), 1.0));
            } else {
                addPeptideRatio(zv_peptide_quant_ratio(key, name, ratio.isValid()));
            }
        }
    }
}

} // namespace zentavo
