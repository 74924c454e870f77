/*
 * Works out protein ratios from the peptide ratios of a protein's keys, under a ratio type of
 * median, average or weighted. A call to getProteinRatio first builds the protein's peptide
 * mapping, then draws a sample of values with their active keys and key states, and hands these to
 * the calculation that proteinRatioType_ selects. The weighted type is computed here by summing
 * component intensities and applying the ratio's definition to the sums. Include and exclude lists
 * stored per accession, database and ratio name feed the overload that takes no lists. The
 * getAllProteinRatios methods bypass the sample and report each key's own peptide ratio.
 */
#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "quantitation/ms2/keys.hpp"
#include "quantitation/ratio_access.hpp"
#include "quantitation/ratio_calculator.hpp"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <unordered_set>

namespace zentavo {

namespace {

// State codes stored in KeyStates for keys that add nothing to a ratio: 1 when no usable value
// could be had, 4 when a list ruled the key out. A key passed over because its query already gave
// a value gets no state from the sampling loop.
constexpr int kSkipped = 1;
constexpr int kExcluded = 4;
constexpr int kSummedIntensitiesReason = 2;

// Rejects zero, negatives, subnormal numbers and DBL_MIN itself. NaN fails too, since any
// comparison with it is false. Positive infinity passes, so callers that must refuse it test a
// separate infinite flag.
bool isUsable(double value) {
    return value > DBL_MIN;
}

/// Keeps a caller's list of keys for one protein ratio; an empty list forgets it.
template <typename Lists, typename Id>
void keepKeyList(Lists& lists, const Id& id, const zv_peptide_quant_key_vector& keys) {
    // Erasing is equivalent to storing an empty list, because getProteinRatio substitutes an empty
    // vector when it finds no entry. The new list replaces the old one and is not merged with it.
    if (keys.empty())
        lists.erase(id);
    else
        lists[id] = keys;
}

} // namespace

// Falls back to median for a null, unknown or disallowed type. The last two also set an error,
// while null is accepted silently. Weighted needs a protocol of type "reporter"; with no protocol
// the type is the empty string, so weighted is refused.
void zv_ms2quantitation::setProteinRatioType(const char* type) {
    if (!isValid())
        return;
    proteinRatioType_ = kMedian;
    std::string accepted = "median";
    if (type) {
        const std::string_view text(type);
        const zv_quant_protocol* protocol = getQuantitationMethod().getProtocol();
        const std::string protocolType = protocol ? protocol->getType() : "";
        // The empty branch matters: median is already in place, and without it this valid name
        // would reach the error at the end of the chain.
        if (text == "median") {
        } else if (text == "average") {
            proteinRatioType_ = kAverage;
            accepted = "average";
        } else if (text == "weighted" && protocolType == "reporter") {
            proteinRatioType_ = kWeighted;
            accepted = "weighted";
        } else if (text == "weighted") {
            getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_PROTWEIGH, protocolType);
        } else {
            getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_PROTR_UNIM, type);
        }
    }
    // The method receives the accepted name, not the requested one, so it agrees with
    // proteinRatioType_ after a fallback as well.
    quantitationMethod().setProteinRatioType(accepted.c_str());
}

// Picks at most one value per query, normalises the picks and returns them in ascending order,
// with weights and activeKeys parallel to values. Each weight is 1. For example, 2.0 from query 7
// and 1.0 from query 9 with a base of 2 come out as 0.5 for query 9, then 1.0 for query 7.
void zv_ms2quantitation::getSortedFinitePeptideRatioValues(
    const std::string& ratioName, const KeySet& proteinKeys, const KeySet& include,
    const KeySet& exclude, std::vector<double>& values, std::vector<double>& weights,
    std::vector<zv_peptide_quant_key>& activeKeys, KeyStates& keyStates) const {
    values.clear();
    weights.clear();
    activeKeys.clear();
    keyStates.clear();
    // The ratio's definition in each results file, looked up once for all keys.
    struct FileRatio {
        // A null coefficients pointer is itself a valid answer, meaning the file does not define
        // the ratio, so a separate flag is needed to tell it from an entry not looked up yet.
        bool resolved = false;
        const Calculator::Coefficients* coefficients = nullptr;
        const KeySet* excluded = nullptr;
    };
    std::vector<FileRatio> files(calculators_.size());
    const auto ratioInFile = [&](int file) -> const FileRatio& {
        FileRatio& entry = files[static_cast<std::size_t>(file)];
        if (!entry.resolved) {
            entry.resolved = true;
            if (definesRatio(file, ratioName))
                entry.coefficients =
                    calculators_[static_cast<std::size_t>(file)].findRatio(ratioName);
            entry.excluded = excludedSet(file, ratioName);
        }
        return entry;
    };
    struct Taken {
        int query;
        int rank;
        double value;
    };
    // The first usable key of each query counts. Keys by query and rank come in query order, so
    // only keys with a charge, which follow them, need the set.
    std::vector<Taken> taken;
    int lastTaken = std::numeric_limits<int>::min();
    std::unordered_set<int> takenQueries;
    const auto isTaken = [&](int query) {
        // A query above the highest one taken cannot have been taken, which settles the common
        // case without the set. With queries 3 and 5 taken, a later key for query 3 fails this
        // test, causes the set {3, 5} to be built, and is found there.
        if (query > lastTaken)
            return false;
        if (takenQueries.empty()) {
            for (const Taken& entry : taken)
                takenQueries.insert(entry.query);
        }
        return takenQueries.contains(query);
    };
    std::vector<double> normalised;
    for (const zv_peptide_quant_key& key : proteinKeys) {
        int query = 0;
        int rank = 0;
        if (!key.getQueryAndRank(query, rank) || isTaken(query))
            continue;
        // The caller's exclusion is tested before anything else, so it wins over an inclusion of
        // the same key. An excluded or skipped key does not claim its query, which leaves a later
        // key of that query free to supply the value.
        if (exclude.contains(key)) {
            keyStates[key] = kExcluded;
            continue;
        }
        const int file = fileOfQuery(query);
        const FileRatio& definition = ratioInFile(file);
        bool infinite = false;
        double value = 0;
        if (definition.coefficients == nullptr || !isEligible(query, rank) ||
            !evaluateRatio(query, rank, file, *definition.coefficients, normalised, infinite,
                           value)) {
            keyStates[key] = kSkipped;
            continue;
        }
        // An inclusion by the caller overrides the exclusion set held for the file, and nothing
        // more: the key must still have passed the eligibility test above and must pass the finite
        // value test below.
        if (definition.excluded && definition.excluded->contains({query, rank}) &&
            !include.contains(key)) {
            keyStates[key] = kExcluded;
            continue;
        }
        if (infinite || !isUsable(value)) {
            keyStates[key] = kSkipped;
            continue;
        }
        // The maximum is needed because a key with a charge can bring in a lower query after
        // higher ones. Once the set exists it must be kept up to date here, as isTaken fills it
        // from the list just once.
        lastTaken = std::max(lastTaken, query);
        if (!takenQueries.empty())
            takenQueries.insert(query);
        taken.push_back({query, rank, value});
    }
    // Keys with a charge may have been appended out of query order. Sorting first makes the index
    // i follow the query, so the later sort of (value, i) pairs breaks ties by query.
    std::ranges::sort(taken, {}, &Taken::query);
    const double base = getPeptideRatioNormalisationBase(ratioName);
    // By value, equal values in the order of their queries.
    std::vector<std::pair<double, std::size_t>> sample;
    sample.reserve(taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const double value = taken[i].value / base;
        // Tested again because the division can push a small value below the usable limit.
        if (!isUsable(value))
            keyStates[zv_peptide_quant_key(taken[i].query, taken[i].rank)] = kSkipped;
        else
            sample.emplace_back(value, i);
    }
    std::ranges::sort(sample);
    values.reserve(sample.size());
    weights.assign(sample.size(), 1.0);
    activeKeys.reserve(sample.size());
    for (const auto& [value, i] : sample) {
        values.push_back(value);
        activeKeys.emplace_back(taken[i].query, taken[i].rank);
    }
}

// Counts different sequence ids, and counts each key without a known sequence as a peptide of its
// own. Ids 4, 4 and 9 plus one key without a sequence give 3.
int zv_ms2quantitation::countDistinctPeptides(const std::vector<zv_peptide_quant_key>& keys) const {
    std::vector<std::uint32_t> sequences;
    sequences.reserve(keys.size());
    int withoutSequence = 0;
    for (const zv_peptide_quant_key& key : keys) {
        int query = 0;
        int rank = 0;
        // Sequences are known for keys by query and rank only, not for those with a charge.
        const auto found =
            key.getQueryAndRank(query, rank) && key == zv_peptide_quant_key(query, rank)
                ? peptideSequences_.find(kestrix_internal::packQueryRank(query, rank))
                : peptideSequences_.end();
        if (found == peptideSequences_.end())
            ++withoutSequence;
        else
            sequences.push_back(found->second);
    }
    std::ranges::sort(sequences);
    // Despite its name, this range is the leftover tail after the unique ids, so its size is the
    // number of duplicates to subtract. The sort above is required, since unique merges just
    // neighbouring equals.
    const auto distinct = std::ranges::unique(sequences);
    return static_cast<int>(sequences.size() - distinct.size()) + withoutSequence;
}

// Uses the lists given by the caller and ignores the stored ones. Invalid state or an empty
// accession or ratio name yields a ratio built from its identity alone, as does an unrecognised
// ratio type.
zv_protein_quant_ratio zv_ms2quantitation::getProteinRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const zv_peptide_quant_key_vector& include, const zv_peptide_quant_key_vector& exclude) const {
    const zv_protein_quant_ratio missing(accession, db, ratioName);
    if (!isValid() || accession.empty() || ratioName.empty())
        return missing;
    initialiseProteinPeptideMapping(accession, db);
    std::vector<double> values;
    std::vector<double> logValues;
    std::vector<double> weights;
    std::vector<zv_peptide_quant_key> activeKeys;
    KeyStates keyStates;
    double normalityPvalue = -1;
    getProteinRatioSample(accession, db, ratioName, include.toVector(), exclude.toVector(), values,
                          logValues, weights, activeKeys, keyStates, normalityPvalue);
    switch (proteinRatioType_) {
    case kMedian:
        return calculateMedianRatio(accession, db, ratioName, values, logValues, activeKeys,
                                    keyStates, normalityPvalue);
    case kAverage:
        return calculateGeometricMeanRatio(accession, db, ratioName, values, logValues, activeKeys,
                                           keyStates, normalityPvalue);
    case kWeighted:
        return summedIntensityRatio(accession, db, ratioName, values, std::move(activeKeys),
                                    std::move(keyStates), normalityPvalue);
    default:
        return missing;
    }
}

// Adds the intensities of the active keys per component and takes the ratio of the sums, so strong
// spectra count for more. For second component over first, rows {100, 200} and {900, 900} sum to
// {1000, 1100} and give 1.1, where the mean of the two ratios would be 1.5. The result is missing
// if there are too few distinct peptides or no usable value.
zv_protein_quant_ratio zv_ms2quantitation::summedIntensityRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const std::vector<double>& values, std::vector<zv_peptide_quant_key> activeKeys,
    KeyStates keyStates, double normalityPvalue) const {
    using kestrix_internal::QuantRatioAccess;
    const zv_protein_quant_ratio missing(accession, db, ratioName);
    if (countDistinctPeptides(activeKeys) < getMinNumPeptides())
        return missing;
    // A single value is already normalised, so it is returned as it stands. This is the one path
    // that passes on normalityPvalue.
    if (values.size() == 1)
        return QuantRatioAccess::make(accession, db, ratioName, values.front(), 1.0, 1.0, 0.0,
                                      normalityPvalue, std::move(activeKeys), std::move(keyStates));
    std::vector<double> sums(componentNames_.size(), 0.0);
    double total = 0;
    double squares = 0;
    std::set<int> taken;
    std::vector<zv_peptide_quant_key> kept;
    for (const zv_peptide_quant_key& key : activeKeys) {
        int query = 0;
        int rank = 0;
        key.getQueryAndRank(query, rank);
        // Guards the sums against counting one query's intensities twice.
        if (!taken.insert(query).second)
            continue;
        const std::vector<double>& intensities = loadIntensities(query, rank);
        if (intensities.empty()) {
            keyStates[key] = kSkipped;
            continue;
        }
        kept.push_back(key);
        double row = 0;
        for (std::size_t c = 0; c < sums.size(); ++c) {
            // Each component is scaled by its own base before it is added, so the sums are
            // comparable across components. The bases are read just when intensity normalisation
            // is on.
            const double factor = intensityNormalisation_ ? intensityBases_[c] : 1.0;
            const double t = intensities[c] / factor;
            sums[c] += t;
            row += t;
        }
        total += row;
        squares += row * row;
    }
    // Also catches the case where no row was added, as both totals are then 0. The squares can
    // fail alone: one row of 1e-160 has a usable total, but its square of 1e-320 lies below
    // DBL_MIN.
    if (!isUsable(total) || !isUsable(squares))
        return missing;
    // The sums may span several results files, yet one definition has to be applied to them, so
    // the lowest file that defines the ratio supplies it. File number 0 means that none does.
    const int file = lowestFileDefining(ratioName);
    if (file == 0)
        return missing;
    bool infinite = false;
    double value = 0;
    if (!calculators_[file].calculateRatio(ratioName, sums, &infinite, &value) || infinite ||
        !isUsable(value))
        return missing;
    value /= getPeptideRatioNormalisationBase(ratioName);
    // The four statistics are passed as -1, and the reason code set next marks them as belonging
    // to a summed ratio. The kept list names just the keys whose intensities entered the sums.
    zv_protein_quant_ratio ratio = QuantRatioAccess::make(
        accession, db, ratioName, value, -1, -1, -1, -1, std::move(kept), std::move(keyStates));
    QuantRatioAccess::setReasons(ratio, kSummedIntensitiesReason, kSummedIntensitiesReason,
                                 kSummedIntensitiesReason);
    return ratio;
}

// Looks up the stored lists under accession, database and ratio name together, so a list kept for
// one ratio has no effect on another ratio of the same protein.
zv_protein_quant_ratio zv_ms2quantitation::getProteinRatio(const std::string& accession, int db,
                                                           const std::string& ratioName) const {
    if (!isValid() || accession.empty() || ratioName.empty())
        return {accession, db, ratioName};
    const ProteinRatioKey id{{accession, db}, ratioName};
    const auto included = userIncluded_.find(id);
    const auto excluded = userExcluded_.find(id);
    return getProteinRatio(
        accession, db, ratioName,
        included == userIncluded_.end() ? zv_peptide_quant_key_vector() : included->second,
        excluded == userExcluded_.end() ? zv_peptide_quant_key_vector() : excluded->second);
}

// Fills values, keys and the three flag rows in parallel, one entry per key, without the
// one-per-query rule of the sample. The flag rows are excluded, infinite and missing, in that
// order. On a false return the output arguments are left untouched.
bool zv_ms2quantitation::getAllProteinRatios(const std::string& accession, int db,
                                             const std::string& ratioName,
                                             std::vector<double>& values,
                                             std::vector<std::vector<bool>>& flags,
                                             zv_peptide_quant_key_vector& keys) const {
    if (!isValid() || accession.empty() || ratioName.empty())
        return false;
    initialiseProteinPeptideMapping(accession, db);
    keys = getPeptideQuantKeys(accession, db);
    values.clear();
    flags.assign(3, {});
    for (const zv_peptide_quant_key& key : keys.toVector()) {
        const zv_peptide_quant_ratio ratio = getPeptideRatio(key, ratioName);
        // The 0 stands in for a missing or infinite ratio, so the flags are needed to interpret
        // it. An excluded ratio that is neither keeps its real value.
        values.push_back(ratio.isMissing() || ratio.isInfinite() ? 0 : ratio.getValue());
        flags[0].push_back(ratio.isExcluded());
        flags[1].push_back(ratio.isInfinite());
        flags[2].push_back(ratio.isMissing());
    }
    return true;
}

std::vector<double> zv_ms2quantitation::getAllProteinRatios(const std::string& accession, int db,
                                                            const std::string& ratioName) const {
    std::vector<double> values;
    std::vector<std::vector<bool>> flags;
    zv_peptide_quant_key_vector keys;
    getAllProteinRatios(accession, db, ratioName, values, flags, keys);
    return values;
}

// An invalid request gives an empty result, whereas a protein without keys gives three empty rows.
std::vector<std::vector<bool>>
zv_ms2quantitation::getAllProteinRatioFlags(const std::string& accession, int db,
                                            const std::string& ratioName) const {
    std::vector<double> values;
    std::vector<std::vector<bool>> flags;
    zv_peptide_quant_key_vector keys;
    getAllProteinRatios(accession, db, ratioName, values, flags, keys);
    return flags;
}

// Replaces the stored inclusions for this protein and ratio; an empty list removes them. They take
// effect through the getProteinRatio overload that takes no lists.
void zv_ms2quantitation::includeProteinPeptideRatioKeys(const std::string& accession, int db,
                                                        const std::string& ratioName,
                                                        const zv_peptide_quant_key_vector& keys) {
    keepKeyList(userIncluded_, ProteinRatioKey{{accession, db}, ratioName}, keys);
}

void zv_ms2quantitation::excludeProteinPeptideRatioKeys(const std::string& accession, int db,
                                                        const std::string& ratioName,
                                                        const zv_peptide_quant_key_vector& keys) {
    keepKeyList(userExcluded_, ProteinRatioKey{{accession, db}, ratioName}, keys);
}

} // namespace zentavo
