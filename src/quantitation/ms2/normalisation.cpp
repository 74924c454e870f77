/*
 * Chooses the normalisation and works out the divisors, called bases, that it applies. Average and
 * median give one base per report ratio, while sum gives one per component intensity. Both start
 * from the same selection of peptide matches, drawn from listed proteins, listed peptides or the
 * whole search, with one match per query. Setting a normalisation only stores it and clears old
 * bases; normalisePeptideRatios() or normaliseIntensities() must then be called to compute new
 * ones. A base of 1.0 means no change, and it replaces results that could not serve as a divisor.
 */
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/statistics/quant_stats.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "quantitation/normalisation_accession.hpp"
#include "quantitation/ratio_calculator.hpp"

#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <optional>

namespace zentavo {

namespace {

constexpr int kOpenDatabase = kestrix_internal::kAnyNormalisationDatabase;
using kestrix_internal::splitDatabasePrefix;
constexpr int kQueriesBetweenReports = 100;
constexpr int kQueriesForFinalReport = 1000;

// Rejects zero, negative and subnormal values, and NaN too, since a comparison with NaN is false.
// Bases are divisors, so such values must not get through.
bool isUsable(double value) {
    return value > DBL_MIN;
}

// Keeps one key per query, the one with the lowest rank, whatever order the keys come in. If rank
// 2 is held for query 5, rank 1 replaces it and rank 3 is ignored. Keys that yield no query and
// rank are dropped.
void keepLowestRank(std::map<int, zv_peptide_quant_key>& byQuery, const zv_peptide_quant_key& key) {
    int query = 0;
    int rank = 0;
    if (!key.getQueryAndRank(query, rank))
        return;
    const auto [entry, added] = byQuery.try_emplace(query, key);
    int heldQuery = 0;
    int heldRank = 0;
    entry->second.getQueryAndRank(heldQuery, heldRank);
    if (!added && rank < heldRank)
        entry->second = key;
}

} // namespace

// Changes the stored method and the intensity flag but leaves the bases alone, so construct() can
// call it before the component names exist. A null argument, a missing method name or "none"
// leaves the object without normalisation.
void zv_ms2quantitation::setQuantNormalisationOnly(const zv_quant_normalisation* normalisation) {
    zv_quant_method& method = quantitationMethod();
    // The argument may be the method's own element, which dropping it destroys.
    std::optional<zv_quant_normalisation> copy;
    if (normalisation)
        copy.emplace(*normalisation);
    // Dropping first means that the early returns and the error branches below all end with no
    // normalisation, rather than with the previous one.
    method.dropNormalisation();
    intensityNormalisation_ = false;
    if (!copy || !copy->haveMethod())
        return;
    const std::string type = copy->getMethod();
    if (type == "none")
        return;
    if (type == "sum") {
        const std::string protocol = method.getProtocol() ? method.getProtocol()->getType() : "";
        // Sum is accepted for reporter only: normaliseIntensities() reads a single set of
        // intensities per query, which fits spectra whose ranks share them.
        if (protocol != "reporter") {
            getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_NORM_NO_SUM, protocol);
            return;
        }
        method.setNormalisation(&*copy);
        intensityNormalisation_ = true;
    } else if (type == "average" || type == "median") {
        method.setNormalisation(&*copy);
    } else {
        getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_NORM_UNIMP, type);
    }
}

// Bases computed under the previous setting no longer apply, so both kinds are cleared. New ones
// are not computed here.
void zv_ms2quantitation::setQuantNormalisation(const zv_quant_normalisation* normalisation) {
    if (!isValid())
        return;
    setQuantNormalisationOnly(normalisation);
    removePeptideRatioNormalisationBases();
    removeIntensityNormalisationBases();
}

// Sum is left out on purpose: it acts on intensities before a ratio is formed, not on the ratio.
bool zv_ms2quantitation::hasPeptideRatioNormalisation() const {
    const zv_quant_normalisation* normalisation = getQuantitationMethod().getNormalisation();
    if (!isValid() || !normalisation)
        return false;
    const std::string type = normalisation->getMethod();
    return type == "average" || type == "median";
}

bool zv_ms2quantitation::hasIntensityNormalisation() const {
    return isValid() && intensityNormalisation_;
}

// Returns at most one key per query, in ascending query order. Listed proteins take precedence
// over listed peptides, and the whole search is used only if the normalisation has neither. A list
// that matches nothing gives an empty result, not a fall back to the whole search.
std::vector<zv_peptide_quant_key>
zv_ms2quantitation::selectKeysForNormalisation(const zv_quant_normalisation& normalisation) const {
    std::map<int, zv_peptide_quant_key> byQuery;
    if (normalisation.haveProteins())
        selectProteinKeysForNormalisation(normalisation, byQuery);
    else if (normalisation.havePeptides())
        selectPeptideKeysForNormalisation(normalisation, byQuery);
    else
        selectAllKeysForNormalisation(byQuery);
    std::vector<zv_peptide_quant_key> keys;
    keys.reserve(byQuery.size());
    for (const auto& entry : byQuery)
        keys.push_back(entry.second);
    return keys;
}

// Makes sure the mapping of each listed protein exists, then gathers its keys. An accession may
// carry a database number; without one, it stands for that accession in any database. Peptides
// shared by several listed proteins still count once, through keepLowestRank().
void zv_ms2quantitation::selectProteinKeysForNormalisation(
    const zv_quant_normalisation& normalisation,
    std::map<int, zv_peptide_quant_key>& byQuery) const {
    const zv_quant_normalisation_proteins& proteins = *normalisation.getProteins();
    const int databases = summary_->getResfile().params().getNumberOfDatabases();
    for (int i = 0; i < proteins.getNumberOfProteins(); ++i) {
        const std::string listed = proteins.getProtein(i)->getAccession();
        if (listed.empty())
            continue;
        const auto [accession, db] = splitDatabasePrefix(listed);
        // A number that names no database of the search would select nothing, silently.
        if (db != kOpenDatabase && (db < 1 || db > databases)) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_NORM_NO_DB, listed, db,
                                        databases);
            continue;
        }
        // The mapping of a named database is made here, whatever was asked before, so that the
        // selection never depends on which protein ratios were read first.
        if (db != kOpenDatabase) {
            initialiseProteinPeptideMapping(accession, db);
        } else if (databases > 1) {
            // With several databases and none named, the summary is searched for the accession,
            // and each database it turns up in gets its own mapping.
            std::vector<std::string> accessions;
            std::vector<int> databasesFound;
            const auto flags = static_cast<zv_vorlexresults::FIND_COMPARE_FLAGS>(
                zv_vorlexresults::FC_COMPLETESTR | zv_vorlexresults::FC_CASE_SENSITIVE);
            // Each search resumes one past the previous hit, and -1 ends the loop.
            for (int hit = summary_->findProteins(1, accession, kOpenDatabase,
                                                  zv_vorlexresults::FT_PROTEIN_ACCESSION, flags,
                                                  accessions, databasesFound);
                 hit != -1; hit = summary_->findProteins(hit + 1, accession, kOpenDatabase,
                                                         zv_vorlexresults::FT_PROTEIN_ACCESSION,
                                                         flags, accessions, databasesFound)) {
                for (std::size_t j = 0; j < accessions.size() && j < databasesFound.size(); ++j)
                    initialiseProteinPeptideMapping(accessions[j], databasesFound[j]);
            }
        } else {
            initialiseProteinPeptideMapping(accession, 1);
        }
        // The proteins of one accession stand together in the map, ordered by database.
        const auto& mapping = proteinKeys();
        // INT_MIN sorts before any real database number, so the walk starts at the accession's
        // first entry. With entries (A, 1), (A, 2) and (B, 1), a search for A visits the first two
        // and stops at B.
        for (auto entry = mapping.lower_bound({accession, INT_MIN});
             entry != mapping.end() && entry->first.first == accession; ++entry) {
            // Earlier calls may have mapped the same accession in other databases; those entries
            // must not leak into a selection that names one.
            if (db != kOpenDatabase && entry->first.second != db)
                continue;
            for (const zv_peptide_quant_key& key : entry->second)
                keepLowestRank(byQuery, key);
        }
    }
}

// Finds the matches of each listed sequence and keeps the eligible ones. The unfiltered-by-rank
// result is cached per sequence in normalisationPeptides_, so a repeated normalisation skips the
// search; the lowest rank per query is picked afterwards.
void zv_ms2quantitation::selectPeptideKeysForNormalisation(
    const zv_quant_normalisation& normalisation,
    std::map<int, zv_peptide_quant_key>& byQuery) const {
    const zv_quant_normalisation_peptides& peptides = *normalisation.getPeptides();
    const auto flags = static_cast<zv_vorlexresults::FIND_COMPARE_FLAGS>(
        zv_vorlexresults::FC_COMPLETESTR | zv_vorlexresults::FC_LOOP_FROM_UNASSIGNED |
        zv_vorlexresults::FC_SEARCH_ALL_RANKS);
    for (int i = 0; i < peptides.getNumberOfPeptides(); ++i) {
        const std::string sequence = peptides.getPeptide(i)->getSequence();
        if (sequence.empty())
            continue;
        auto [entry, added] = normalisationPeptides_.try_emplace(sequence);
        if (added) {
            std::vector<int> queries;
            std::vector<int> ranks;
            int start = 0;
            while (true) {
                const int found = summary_->findPeptides(
                    start, sequence, zv_vorlexresults::FT_PEPTIDE_STRING, flags, queries, ranks);
                if (found == -1)
                    break;
                for (std::size_t j = 0; j < queries.size() && j < ranks.size(); ++j)
                    if (isEligible(queries[j], ranks[j]))
                        entry->second.insert({queries[j], ranks[j]});
                // Guarantees that start grows even when the search returns the position it began
                // from: a hit at 5 from start 0 moves start to 5, and a second hit at 5 moves it
                // to 6. Pairs reported twice are harmless, as they go into a key set.
                start = found > start ? found : start + 1;
            }
        }
        for (const zv_peptide_quant_key& key : entry->second)
            keepLowestRank(byQuery, key);
    }
}

// Takes the lowest eligible rank of each query in the search. The first call tests the matches and
// leaves the verdicts in the caches; later calls rebuild the selection from those verdicts alone.
void zv_ms2quantitation::selectAllKeysForNormalisation(
    std::map<int, zv_peptide_quant_key>& byQuery) const {
    if (allKeysScanned_) {
        for (std::size_t slot = 0; slot < qualitySlots_.size(); ++slot) {
            // Only a verdict of 1 counts; 0 is a rejected match and -1 one that was not tested.
            // The index is undone as qualitySlot() made it: with 10 ranks, slot 21 gives query 21
            // / 10 + 1 = 3 and rank 21 % 10 + 1 = 2.
            if (qualitySlots_[slot] == 1) {
                const auto ranks = static_cast<std::size_t>(slotRanks_);
                keepLowestRank(byQuery, {static_cast<int>(slot / ranks) + 1,
                                         static_cast<int>(slot % ranks) + 1});
            }
        }
        // Verdicts for pairs outside the table live in quality_, with the query in the upper 32
        // bits of the key and the rank in the lower.
        for (const auto& [packed, eligible] : quality_)
            if (eligible)
                keepLowestRank(byQuery, {static_cast<int>(packed >> 32),
                                         static_cast<int>(packed & 0xffffffffU)});
        return;
    }
    const zv_vorlexresfilebase& file = summary_->getResfile();
    const int queries = file.getNumQueries(0);
    const int maxRank = summary_->getMaxRankValue();
    using Clock = std::chrono::steady_clock;
    auto lastReport = Clock::now();
    for (int query = 1; query <= queries; ++query) {
        if (query % kQueriesBetweenReports == 0 &&
            Clock::now() - lastReport >= std::chrono::seconds(1)) {
            file.outputKeepAlive(zv_vorlexresfilebase::KA_QUANTITATION, 100 * query / queries, "",
                                 0, query);
            lastReport = Clock::now();
        }
        for (int rank = 1; rank <= maxRank; ++rank) {
            // Ranks are tried in ascending order, so the first eligible one is the lowest. Higher
            // ranks stay untested, which does no harm to later calls since they need the lowest
            // only.
            if (isEligible(query, rank)) {
                byQuery.emplace(query, zv_peptide_quant_key(query, rank));
                break;
            }
        }
    }
    if (queries >= kQueriesForFinalReport)
        file.outputKeepAlive(zv_vorlexresfilebase::KA_QUANTITATION, 100, "", 0, queries);
    // Set only after the full scan; before that, the caches hold just the pairs that other calls
    // happened to ask about.
    allKeysScanned_ = true;
}

// Returns a base for each report ratio name, 1.0 where no usable ratio was found. The ratios come
// from intensities without any intensity base applied. A spectrum lacking a component is skipped
// for all names.
std::map<std::string, double> zv_ms2quantitation::calculatePeptideNormalisationBases() const {
    std::map<std::string, double> bases;
    const zv_quant_normalisation* normalisation = getQuantitationMethod().getNormalisation();
    if (!normalisation)
        return bases;
    const std::vector<zv_peptide_quant_key> keys = selectKeysForNormalisation(*normalisation);
    // Each name with the calculator of its lowest defining file, which the set lists first.
    std::vector<std::pair<std::string, const Calculator*>> names;
    // ratioSources_ is ordered by name and then file, so equal names are neighbours and comparing
    // with the last one kept is enough.
    for (const auto& [name, file] : ratioSources_)
        if (names.empty() || names.back().first != name) {
            names.emplace_back(name, &calculators_[file]);
            bases[name] = 1.0;
        }
    std::vector<std::vector<double>> values(names.size());
    for (const zv_peptide_quant_key& key : keys) {
        int query = 0;
        int rank = 0;
        key.getQueryAndRank(query, rank);
        const std::vector<double>& intensities = loadIntensities(query, rank);
        if (intensities.empty())
            continue;
        for (std::size_t i = 0; i < names.size(); ++i) {
            bool infinite = false;
            double value = 0;
            // Infinite and non-positive ratios are left out, since one of them would spoil a
            // geometric mean.
            if (names[i].second->calculateRatio(names[i].first, intensities, &infinite, &value) &&
                !infinite && isUsable(value))
                values[i].push_back(value);
        }
    }
    const std::string type = normalisation->getMethod();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (values[i].empty() || (type != "average" && type != "median"))
            continue;
        // The average is geometric because ratios are multiplicative: 2 and 8 give 4, and after
        // division they become 0.5 and 2, evenly placed around 1.
        const double base = type == "average" ? zv_quant_stats::geometricMean(values[i])
                                              : zv_quant_stats::unsortedMedian(values[i]);
        bases[names[i].first] = isUsable(base) ? base : 1.0;
    }
    return bases;
}

// Computes and stores the ratio bases from the current settings. It does not run by itself after a
// change of normalisation or of ratios.
void zv_ms2quantitation::normalisePeptideRatios() {
    const zv_quant_normalisation* normalisation = getQuantitationMethod().getNormalisation();
    if (!isValid() || !normalisation)
        return;
    if (hasPeptideRatioNormalisation()) {
        for (const auto& [name, base] : calculatePeptideNormalisationBases())
            setPeptideRatioNormalisationBase(name, base);
    } else {
        // The normalisation works on intensities here, so the ratios themselves get neutral bases.
        for (const std::string& name : getCombinedReportRatioNames())
            setPeptideRatioNormalisationBase(name, 1.0);
    }
}

// Sets each component's base to its summed intensity over the mean of the sums, so that division
// brings the components to equal totals. Does nothing unless sum normalisation is active.
void zv_ms2quantitation::normaliseIntensities() {
    if (!isValid() || !intensityNormalisation_)
        return;
    const zv_quant_normalisation* normalisation = getQuantitationMethod().getNormalisation();
    if (!normalisation)
        return;
    std::vector<double> sums(componentNames_.size(), 0.0);
    std::set<int> counted;
    for (const zv_peptide_quant_key& key : selectKeysForNormalisation(*normalisation)) {
        int query = 0;
        int rank = 0;
        if (!key.getQueryAndRank(query, rank) || !counted.insert(query).second)
            continue;
        for (std::size_t c = 0; c < componentNames_.size(); ++c) {
            double value = 0;
            double raw = 0;
            // Rank 1 serves for any selected rank, because sum is accepted for reporter only and
            // its ranks share one set of intensities. A component without a value adds nothing to
            // its sum.
            if (summary_->getComponentIntensity(query, 1, componentNames_[c], value, raw))
                sums[c] += value;
        }
    }
    // One unusable sum resets the bases of all components, as scaling only some of them would
    // distort the ratios between them. The empty case also keeps the mean below from dividing by
    // zero.
    if (sums.empty() || std::ranges::any_of(sums, [](double sum) { return !isUsable(sum); })) {
        removeIntensityNormalisationBases();
        return;
    }
    double total = 0;
    for (const double sum : sums)
        total += sum;
    const double mean = total / static_cast<double>(sums.size());
    for (std::size_t c = 0; c < sums.size(); ++c) {
        // Sums of 200, 100 and 300 have mean 200 and give bases 1, 0.5 and 1.5; dividing by them
        // turns each total into 200.
        const double base = sums[c] / mean;
        intensityBases_[c] = isUsable(base) ? base : 1.0;
    }
}

// An unknown component gets 1.0, the same as one without normalisation, so the caller cannot tell
// them apart.
double zv_ms2quantitation::getIntensityNormalisationBase(const std::string& name) const {
    if (!isValid())
        return 1.0;
    const auto found = std::ranges::find(componentNames_, name);
    return found == componentNames_.end() ? 1.0 : intensityBases_[found - componentNames_.begin()];
}

// An unusable base is stored as 1.0, because evaluateRatio() divides by it without a check. An
// unknown name is ignored.
void zv_ms2quantitation::setIntensityNormalisationBase(const std::string& name, double base) {
    if (!isValid())
        return;
    const auto found = std::ranges::find(componentNames_, name);
    if (found != componentNames_.end())
        intensityBases_[found - componentNames_.begin()] = isUsable(base) ? base : 1.0;
}

void zv_ms2quantitation::removeIntensityNormalisationBase(const std::string& name) {
    if (!isValid())
        return;
    const auto found = std::ranges::find(componentNames_, name);
    if (found != componentNames_.end())
        intensityBases_[found - componentNames_.begin()] = 1.0;
}

// Also restores the length to match componentNames_, whose positions index this vector.
void zv_ms2quantitation::removeIntensityNormalisationBases() {
    intensityBases_.assign(componentNames_.size(), 1.0);
}

// Null removes the outlier settings instead of being ignored.
void zv_ms2quantitation::setQuantOutliers(const zv_quant_outliers* outliers) {
    if (!isValid())
        return;
    if (outliers)
        quantitationMethod().setOutliers(outliers);
    else
        quantitationMethod().dropOutliers();
}

} // namespace zentavo
