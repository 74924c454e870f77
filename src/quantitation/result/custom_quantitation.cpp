/*
 * Keeps peptide ratios supplied by the caller, or copied from an MS2 quantitation, and derives
 * protein ratios from them. Two structures work together: ratios_ maps a ratio name to records by
 * peptide key, and proteinKeys() maps a protein to its peptide keys. They are filled and cleared
 * independently, so a key may have no record and a record may belong to no protein. Records hold
 * unnormalised values; the normalisation base is applied on reading. Protein ratios pass through a
 * sorted sample of usable values before the median or a mean is taken.
 */
#include "kestrix/quantitation/custom_quantitation.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/logging/log_numbers.hpp"
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/quant_config/outliers.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/statistics/quant_stats.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "logging/log_macros.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>

namespace zentavo {

namespace {

// Stands in when there is nothing to average; dividing by it leaves a ratio unchanged.
constexpr double kNeutralAverage = 1.0;
// State of a key that has no record, an infinite ratio or an unusable value, as opposed to one
// left out by exclusion.
constexpr int kSkipped = 1;
constexpr int kExcluded = 4;

// Zero, negative values, subnormals and NaN all fail this test, so the logarithm of a value that
// passes is defined. Positive infinity passes, which is why addPeptideRatio turns it into a flag
// beforehand.
bool isUsable(double value) {
    return value > DBL_MIN;
}

/// The key's number for the log, -1 for a key of another form.
int idOf(const zv_peptide_quant_key& key) {
    int id = -1;
    key.getID(id);
    return id;
}

// The absence of a normalisation is copied as well: without the drop, one already set in the
// target would remain.
void copyNormalisation(const zv_quant_method& from, zv_quant_method& to) {
    if (const auto* normalisation = from.getNormalisation())
        to.setNormalisation(normalisation);
    else
        to.dropNormalisation();
}

} // namespace

// Fills neither the protein mapping nor the ratios; for an object built this way both come from
// the add methods.
zv_customquantitation::zv_customquantitation(const zv_quant_method& method) {
    initialiseBaseSettings(method, method);
    copyNormalisation(method, quantitationMethod());
}

// The delegated constructor runs to its end first, so the settings are in place when the proteins
// are mapped. Only keys are taken from the summary; the ratios are still to be added.
zv_customquantitation::zv_customquantitation(const zv_peptidesummary& summary,
                                             const zv_quant_method& method)
    : zv_customquantitation(method) {
    initialiseProteinMappingFromResultsFile(summary);
}

zv_customquantitation::zv_customquantitation(const zv_peptidesummary& summary) {
    const zv_vorlexresfilebase& file = summary.getResfile();
    const std::string name = kestrix_internal::toLower(file.params().getQUANTITATION());
    // The comparison runs on the lower-case name, so "None" and "NONE" count as no method too.
    // Both failure paths record an error and return before any settings or keys are initialised.
    if (name.empty() || name == "none") {
        getErrorHandler()->setError(zv_errs::ERR_KTX_CUSTQUANT_FAILEDINIT,
                                    "results file has no quantitation method");
        return;
    }
    zv_quant_method method;
    if (!file.getQuantitationMethod(&method)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_CUSTQUANT_FAILEDINIT,
                                    file.getLastErrorString());
        return;
    }
    initialiseBaseSettings(method, method);
    copyNormalisation(method, quantitationMethod());
    initialiseProteinMappingFromResultsFile(summary);
}

// Takes over the settings, normalisation bases, protein mapping and peptide ratios of the source.
// The ratios are evaluated here and stored, so later reads need no intensities. An invalid source
// leaves the constructor at once, with nothing copied.
zv_customquantitation::zv_customquantitation(const zv_ms2quantitation& source) {
    if (!source.isValid())
        return;
    const zv_quant_method& method = source.getQuantitationMethod();
    initialiseBaseSettings(method, method);
    // The source's weighted type is its sum of intensities, which there is none of here.
    if (proteinRatioType_ == kWeighted)
        setProteinRatioType(nullptr);
    copyNormalisation(method, quantitationMethod());
    const std::vector<std::string> names = source.getCombinedReportRatioNames();
    for (const std::string& name : names) {
        // Creates the table even if no peptide ends up with this ratio, so that the name is known
        // to later lookups.
        ratios_[name];
        // The base is carried over separately because the records below hold unnormalised values.
        // If they held normalised ones, getPeptideRatio would divide twice: 3 with base 1.5 would
        // come out as 1.33 instead of 2.
        setPeptideRatioNormalisationBase(name, source.getPeptideRatioNormalisationBase(name));
    }
    const zv_peptidesummary& summary = source.getPeptideSummary();
    // Asks the source to map each hit and its family members. This has to precede the assignment
    // from source.proteinKeys() below, which takes only what the source holds at that moment.
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        if (const zv_protein* protein = summary.getHit(hit))
            source.initialiseProteinPeptideMapping(protein->getAccession(), protein->getDB());
        // Family members are numbered from 1 and the first null ends the family, so no count is
        // needed.
        for (int member = 1;; ++member) {
            const zv_protein* protein = summary.getNextFamilyProtein(hit, member);
            if (!protein)
                break;
            source.initialiseProteinPeptideMapping(protein->getAccession(), protein->getDB());
        }
    }
    proteinKeys() = source.proteinKeys();
    for (const auto& [protein, keys] : proteinKeys()) {
        for (const zv_peptide_quant_key& key : keys) {
            for (const std::string& name : names) {
                RatioTable& table = ratios_[name];
                // Proteins can share a peptide. Its ratio is computed for the first of them and
                // reused for the others.
                if (table.contains(key))
                    continue;
                zv_ms2quantitation::UnnormalisedRatio ratio;
                // A ratio that cannot be computed leaves no record. The key stays in the protein
                // mapping and is later reported as missing.
                if (!source.calculateUnnormalisedPeptideRatio(key, name, ratio))
                    continue;
                // An infinite ratio has no value to keep.
                table[key] = {ratio.infinite, source.isPeptideRatioExcluded(key, name),
                              ratio.infinite ? 0 : ratio.value, 1.0};
            }
        }
    }
}

zv_customquantitation::~zv_customquantitation() = default;

// Null means either an unknown ratio name or a key without a record; callers treat the two alike.
// The pointer leads into the map and holds until that record is erased or the tables are cleared.
const zv_customquantitation::Record*
zv_customquantitation::findRecord(const zv_peptide_quant_key& key,
                                  const std::string& ratioName) const {
    const auto table = ratios_.find(ratioName);
    if (table == ratios_.end())
        return nullptr;
    const auto record = table->second.find(key);
    return record == table->second.end() ? nullptr : &record->second;
}

zv_customquantitation::Record* zv_customquantitation::findRecord(const zv_peptide_quant_key& key,
                                                                 const std::string& ratioName) {
    // Reuses the const search. Casting const away is valid because this overload only runs on an
    // object that is not const.
    return const_cast<Record*>(std::as_const(*this).findRecord(key, ratioName));
}

// Stores the ratio in place of any earlier one for the same key and name, and returns true only if
// a record was stored. The value should be unnormalised, since getPeptideRatio divides by the
// base: 3 added under base 1.5 reads back as 2. The protein mapping is not touched, so the key
// must also be added to a protein to count there.
bool zv_customquantitation::addPeptideRatio(const zv_peptide_quant_ratio& ratio) {
    if (!isValid())
        return false;
    const std::string name = ratio.getRatioName();
    // Adding a missing ratio amounts to a removal: an older record would otherwise go on being
    // used.
    if (ratio.isMissing()) {
        removePeptideRatio(ratio.getKey(), name);
        return false;
    }
    // A value that is not finite would pass as usable in protein statistics and spoil them: it
    // counts as the infinite ratio that it stands for, which has no value to keep.
    const bool infinite = ratio.isInfinite() || !std::isfinite(ratio.getValue());
    ratios_[name][ratio.getKey()] = {infinite, ratio.isExcluded(), infinite ? 0 : ratio.getValue(),
                                     ratio.getWeight()};
    return true;
}

// Only the record goes. The key remains with its proteins, where the sample then marks it as
// skipped.
void zv_customquantitation::removePeptideRatio(const zv_peptide_quant_key& key,
                                               const std::string& ratioName) {
    if (!isValid())
        return;
    if (const auto table = ratios_.find(ratioName); table != ratios_.end())
        table->second.erase(key);
}

void zv_customquantitation::clearPeptideRatios() {
    if (isValid())
        ratios_.clear();
}

// A key that the protein already has changes nothing, as the keys form a set. The first key for an
// unknown protein creates its entry.
void zv_customquantitation::addPeptideQuantKey(const std::string& accession, int db,
                                               const zv_peptide_quant_key& key) {
    if (!isValid())
        return;
    KESTRIX_LOG(this, zv_log::LOGMSG_CUSTQUANT_ADD_QUANT_KEY, idOf(key), accession);
    if (!accession.empty())
        proteinKeys()[{accession, db}].insert(key);
}

void zv_customquantitation::addPeptideQuantKeys(const std::string& accession, int db,
                                                const std::vector<zv_peptide_quant_key>& keys) {
    if (!isValid() || accession.empty())
        return;
    proteinKeys()[{accession, db}].insert(keys.begin(), keys.end());
}

void zv_customquantitation::addPeptideQuantKeys(const std::string& accession, int db,
                                                const zv_peptide_quant_key_vector& keys) {
    addPeptideQuantKeys(accession, db, keys.toVector());
}

void zv_customquantitation::removePeptideQuantKey(const std::string& accession, int db,
                                                  const zv_peptide_quant_key& key) {
    if (!isValid() || accession.empty())
        return;
    // Looks the protein up with find, because the index operator would create an empty entry for
    // an unknown one.
    if (const auto protein = proteinKeys().find({accession, db}); protein != proteinKeys().end())
        protein->second.erase(key);
}

void zv_customquantitation::clearPeptideQuantKeys(const std::string& accession, int db) {
    if (!isValid() || accession.empty())
        return;
    // Empties the set but keeps the protein's entry, so the protein is still known, with no
    // peptides.
    if (const auto protein = proteinKeys().find({accession, db}); protein != proteinKeys().end())
        protein->second.clear();
}

// The sibling joins each protein that already has the key; if none has it, nothing happens. Only
// the key sets grow during the loop, not the map being walked.
void zv_customquantitation::addPeptideQuantKeySibling(const zv_peptide_quant_key& key,
                                                      const zv_peptide_quant_key& sibling) {
    if (!isValid())
        return;
    for (auto& [protein, keys] : proteinKeys()) {
        if (keys.contains(key))
            keys.insert(sibling);
    }
}

// Takes the key out of each protein that holds it and logs those proteins one by one. Ratio
// records for the key remain in their tables.
void zv_customquantitation::removePeptideQuantKeySibling(const zv_peptide_quant_key& key) {
    if (!isValid())
        return;
    const int id = idOf(key);
    KESTRIX_LOG(this, zv_log::LOGMSG_CUSTQUANT_REMOVE_ALL_KEY, id);
    for (auto& [protein, keys] : proteinKeys()) {
        if (keys.erase(key) > 0)
            KESTRIX_LOG(this, zv_log::LOGMSG_CUSTQUANT_REMOVE_KEY, id, protein.first);
    }
}

bool zv_customquantitation::hasPeptideRatio(const zv_peptide_quant_key& key,
                                            const std::string& ratioName) const {
    return isValid() && findRecord(key, ratioName) != nullptr;
}

// Gives one of three forms: missing without a record, infinite without a value, or the stored
// value divided by the ratio's base. The infinite form carries neither the record's weight nor its
// flag, and its constructor marks it as excluded.
zv_peptide_quant_ratio zv_customquantitation::getPeptideRatio(const zv_peptide_quant_key& key,
                                                              const std::string& ratioName) const {
    const Record* record = isValid() ? findRecord(key, ratioName) : nullptr;
    if (!record)
        return {key, ratioName, false};
    if (record->infinite)
        return {key, ratioName, true};
    return {key, ratioName, record->value / getPeptideRatioNormalisationBase(ratioName),
            record->excluded, record->weight};
}

// Acts only on an existing record. Including an infinite or unusable ratio does not bring it into
// the protein sample, which tests the value separately.
void zv_customquantitation::setPeptideRatioIncluded(const zv_peptide_quant_key& key,
                                                    const std::string& ratioName) {
    if (Record* record = isValid() ? findRecord(key, ratioName) : nullptr)
        record->excluded = false;
}

void zv_customquantitation::setPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                                    const std::string& ratioName) {
    if (Record* record = isValid() ? findRecord(key, ratioName) : nullptr)
        record->excluded = true;
}

bool zv_customquantitation::isPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                                   const std::string& ratioName) const {
    const Record* record = isValid() ? findRecord(key, ratioName) : nullptr;
    // No record counts as excluded, so false means that a record exists and is included. An
    // invalid object answers true as well.
    return !record || record->excluded;
}

void zv_customquantitation::setQuantOutliers(const zv_quant_outliers* outliers) {
    if (!isValid())
        return;
    if (outliers)
        quantitationMethod().setOutliers(outliers);
    else
        quantitationMethod().dropOutliers();
}

// Matches the name exactly, so "Median" is as unknown as "sum": both record an error and select
// the median. A null type selects the median without an error.
void zv_customquantitation::setProteinRatioType(const char* type) {
    if (!isValid())
        return;
    static constexpr std::pair<std::string_view, ProteinRatioType> kTypes[] = {
        {"median", kMedian}, {"average", kAverage}, {"weighted", kWeighted}};
    proteinRatioType_ = kMedian;
    std::string_view accepted = "median";
    if (type) {
        const auto known = std::ranges::find(kTypes, std::string_view(type),
                                             &std::pair<std::string_view, ProteinRatioType>::first);
        if (known != std::end(kTypes)) {
            proteinRatioType_ = known->second;
            accepted = known->first;
        } else {
            getErrorHandler()->setError(zv_errs::ERR_KTX_CUSTQUANT_PROTR_UNIM, type);
        }
    }
    // The method receives the accepted name, not the one passed in, so that it agrees with
    // proteinRatioType_ after a fallback too.
    quantitationMethod().setProteinRatioType(std::string(accepted).c_str());
}

// Sorts a protein's peptide keys into a usable sample and a map of states for the rest. On return,
// values, weights and activeKeys run in parallel, in ascending order of value, while keyStates
// names only keys left out of the sample. The outputs are cleared first, so an unknown ratio name
// yields four empty containers. Inside this method the parameter proteinKeys hides the member
// function of that name.
void zv_customquantitation::getSortedFinitePeptideRatioValues(
    const std::string& ratioName, const KeySet& proteinKeys, const KeySet& include,
    const KeySet& exclude, std::vector<double>& values, std::vector<double>& weights,
    std::vector<zv_peptide_quant_key>& activeKeys, KeyStates& keyStates) const {
    values.clear();
    weights.clear();
    activeKeys.clear();
    keyStates.clear();
    const auto table = ratios_.find(ratioName);
    if (table == ratios_.end())
        return;
    // Points at the key in the caller's set and the record in the table, neither of which changes
    // during the call, so sorting copies no keys.
    struct Candidate {
        const zv_peptide_quant_key* key;
        const Record* record;
    };
    std::vector<Candidate> candidates;
    for (const auto& key : proteinKeys) {
        const auto found = table->second.find(key);
        if (found == table->second.end()) {
            keyStates[key] = kSkipped;
            continue;
        }
        const Record& record = found->second;
        // The exclude list wins over the include list, and the include list overrides only the
        // record's own flag. A key in both lists is left out with state 4; a flagged key found
        // only in include goes on to the value test.
        if (exclude.contains(key) || (record.excluded && !include.contains(key)))
            keyStates[key] = kExcluded;
        else if (record.infinite || !isUsable(record.value))
            keyStates[key] = kSkipped;
        else
            candidates.push_back({&key, &record});
    }
    const double base = getPeptideRatioNormalisationBase(ratioName);
    // Ties go by key, so that the order never depends on where records live.
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        // Sorting on stored values is enough, since division by a positive base keeps their order.
        // NaN was filtered out above; it would break the strict ordering that the sort requires.
        return std::tie(a.record->value, *a.key) < std::tie(b.record->value, *b.key);
    });
    for (const auto& [key, record] : candidates) {
        const double value = record->value / base;
        // Tested again because the division can push a value below the limit: 1e-300 over a base
        // of 1e10 gives 1e-310, which is under DBL_MIN, and the key becomes skipped.
        if (!isUsable(value)) {
            keyStates[*key] = kSkipped;
            continue;
        }
        values.push_back(value);
        weights.push_back(record->weight);
        activeKeys.push_back(*key);
    }
}

// Draws the sample first and then lets the protein ratio type pick the calculation. The weights
// are passed on only for the weighted mean. The include and exclude lists affect this one call and
// leave the records' flags as they are.
zv_protein_quant_ratio zv_customquantitation::getProteinRatio(
    const std::string& accession, int db, const std::string& ratioName,
    const zv_peptide_quant_key_vector& include, const zv_peptide_quant_key_vector& exclude) const {
    if (!isValid())
        return {accession, db, ratioName};
    std::vector<double> values;
    std::vector<double> logValues;
    std::vector<double> weights;
    std::vector<zv_peptide_quant_key> activeKeys;
    KeyStates keyStates;
    // Negative means that no normality p-value is available, which is how the resulting ratio
    // reads it too.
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
        return calculateWeightedGeometricMeanRatio(accession, db, ratioName, values, logValues,
                                                   weights, activeKeys, keyStates, normalityPvalue);
    // A type with no calculation here gives a missing ratio instead of a number.
    default:
        return {accession, db, ratioName};
    }
}

zv_protein_quant_ratio zv_customquantitation::getProteinRatio(const std::string& accession, int db,
                                                              const std::string& ratioName) const {
    if (!isValid())
        return {accession, db, ratioName};
    return getProteinRatio(accession, db, ratioName, {}, {});
}

// Adds one entry per peptide key, also for missing and infinite ratios, so positions match the
// columns of getAllProteinRatioFlags for the same arguments. Those flags tell which entries are
// real values.
std::vector<double> zv_customquantitation::getAllProteinRatios(const std::string& accession, int db,
                                                               const std::string& ratioName) const {
    if (!isValid() || accession.empty() || ratioName.empty())
        return {};
    const zv_peptide_quant_key_vector keys = getPeptideQuantKeys(accession, db);
    std::vector<double> values;
    for (const auto& key : keys.toVector())
        values.push_back(getPeptideRatio(key, ratioName).getValue());
    return values;
}

std::vector<std::vector<bool>>
zv_customquantitation::getAllProteinRatioFlags(const std::string& accession, int db,
                                               const std::string& ratioName) const {
    if (!isValid() || accession.empty() || ratioName.empty())
        return {};
    const zv_peptide_quant_key_vector keys = getPeptideQuantKeys(accession, db);
    // Three rows in the order excluded, infinite, missing, with one column per key. Ratios without
    // a value are excluded as well, so a missing one reads 1, 0, 1 and an infinite one 1, 1, 0.
    std::vector<std::vector<bool>> flags(3);
    for (const auto& key : keys.toVector()) {
        const zv_peptide_quant_ratio ratio = getPeptideRatio(key, ratioName);
        flags[0].push_back(ratio.isExcluded());
        flags[1].push_back(ratio.isInfinite());
        flags[2].push_back(ratio.isMissing());
    }
    return flags;
}

// Here "average" is the geometric mean, which suits ratios: {0.5, 2} gives 1, where the arithmetic
// mean would give 1.25. A method name other than the two below leaves the neutral 1.
double zv_customquantitation::calculateAverageRatio(const std::vector<double>& values,
                                                    const std::string& method) {
    if (values.empty())
        return kNeutralAverage;
    double average = kNeutralAverage;
    if (method == "average")
        average = zv_quant_stats::geometricMean(values);
    else if (method == "median")
        average = zv_quant_stats::unsortedMedian(values);
    // An average that came out as zero, negative or NaN would be useless as a divisor, so the
    // neutral value replaces it.
    return isUsable(average) ? average : kNeutralAverage;
}

// Pools the records stored under the ratio name, whether or not a protein refers to them. The
// excluded flag is not consulted; only infinite and unusable values are passed over.
double zv_customquantitation::getUnnormalisedAveragePeptideRatio(const std::string& ratioName,
                                                                 const std::string& method) const {
    const auto table = ratios_.find(ratioName);
    if (!isValid() || table == ratios_.end())
        return kNeutralAverage;
    std::vector<double> values;
    for (const auto& [key, record] : table->second) {
        if (!record.infinite && isUsable(record.value))
            values.push_back(record.value);
    }
    return calculateAverageRatio(values, method);
}

double zv_customquantitation::getUnnormalisedAveragePeptideRatio(
    const std::string& ratioName, const std::string& method,
    const zv_peptide_quant_key_vector& keys) const {
    if (!isValid() || !ratios_.contains(ratioName))
        return kNeutralAverage;
    std::vector<double> values;
    for (const auto& key : keys.toVector()) {
        const Record* record = findRecord(key, ratioName);
        // A listed key without a record adds nothing, so if none of the keys has a usable value
        // the result is the neutral 1.
        if (record && !record->infinite && isUsable(record->value))
            values.push_back(record->value);
    }
    return calculateAverageRatio(values, method);
}

double zv_customquantitation::getUnnormalisedAveragePeptideRatio(const std::string& ratioName,
                                                                 const std::string& method,
                                                                 const std::string& accession,
                                                                 int db) const {
    // An unknown protein is answered here, before its keys are asked for.
    if (!isValid() || accession.empty() || !proteinKeys().contains({accession, db}))
        return kNeutralAverage;
    return getUnnormalisedAveragePeptideRatio(ratioName, method,
                                              getPeptideQuantKeys(accession, db));
}

void zv_customquantitation::initialiseProteinMappingFromResultsFile(
    const zv_peptidesummary& summary) {
    // Hits are numbered from 1. A null hit is passed over, but its family members are still
    // walked.
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        if (const zv_protein* protein = summary.getHit(hit))
            initialisePeptideQuantKeys(summary, *protein);
        for (int member = 1;; ++member) {
            const zv_protein* protein = summary.getNextFamilyProtein(hit, member);
            if (!protein)
                break;
            initialisePeptideQuantKeys(summary, *protein);
        }
    }
}

void zv_customquantitation::initialisePeptideQuantKeys(const zv_peptidesummary& summary,
                                                       const zv_protein& protein) {
    // The entry is created before any peptide is looked at, so a protein without usable peptides
    // is still known.
    KeySet& keys = proteinKeys()[{protein.getAccession(), protein.getDB()}];
    for (int i = 1; i <= protein.getNumPeptides(); ++i) {
        // A further match of the same query to this protein is not counted as another peptide.
        if (protein.getPeptideDuplicate(i, true) == zv_protein::DUPE_DuplicateSameQuery)
            continue;
        const int query = protein.getPeptideQuery(i);
        const int rank = protein.getPeptideP(i);
        zv_peptide* peptide = nullptr;
        // The peptide is fetched only to confirm that it exists. The key is the pair of query and
        // rank, so the same match reached twice is stored once.
        if (summary.getPeptide(query, rank, peptide) && peptide)
            keys.insert(zv_peptide_quant_key(query, rank));
    }
}

} // namespace zentavo
