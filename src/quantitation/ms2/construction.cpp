/*
 * Builds an MS2 quantitation object over a peptide summary and decides which peptide matches may
 * be quantified. Construction runs in a fixed order: protocol, base settings, normalisation,
 * component names, report ratios of the results files, then the Unimod-based helper. A step that
 * fails records an error and ends the sequence. Later const calls fill caches on demand: quality
 * verdicts and intensities sit in flat tables indexed by query and rank, with maps for pairs
 * outside them. The protein mapping builds on those verdicts and keeps one rank per query.
 */
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/text.hpp"
#include "quantitation/ms2/keys.hpp"
#include "quantitation/ratio_calculator.hpp"

#include <chrono>

namespace zentavo {

using kestrix_internal::packQueryRank;

zv_ms2quantitation::zv_ms2quantitation(const zv_peptidesummary& summary) : summary_(&summary) {
    construct(nullptr);
}

zv_ms2quantitation::zv_ms2quantitation(const zv_peptidesummary& summary,
                                       const zv_quant_method& method)
    : summary_(&summary) {
    construct(&method);
}

zv_ms2quantitation::~zv_ms2quantitation() = default;

void zv_ms2quantitation::failInit(const std::string& why) {
    getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_FAILEDINIT, why);
}

// Starts from the method stored in the results file; a caller's method supplies the settings only
// once it proves compatible with that one. Failures are recorded through failInit() rather than
// thrown and the remaining steps are skipped, so members set further down may still be empty.
void zv_ms2quantitation::construct(const zv_quant_method* callerMethod) {
    const zv_vorlexresfilebase& file = summary_->getResfile();
    numberOfFiles_ = file.getNumberOfResfiles();
    const std::string name = kestrix_internal::toLower(file.params().getQUANTITATION());
    if (name.empty() || name == "none")
        return failInit("results file has no quantitation method");
    zv_quant_method fileMethod;
    if (!file.getQuantitationMethod(&fileMethod))
        return failInit(file.getLastErrorString());
    if (!fileMethod.haveProtocol())
        return failInit("results file quantitation method has no protocol");
    const std::string protocol = fileMethod.getProtocol()->getType();
    // The flag later decides how intensities are cached: one entry per query for reporter, one per
    // query and rank for multiplex.
    if (protocol == "reporter")
        reporter_ = true;
    else if (protocol == "multiplex")
        reporter_ = false;
    else
        return failInit("results file quantitation method protocol is neither Reporter nor "
                        "Multiplex");
    if (callerMethod) {
        std::string reason;
        if (fileMethod.isMethodCompatible(*callerMethod, reason) != zv_quant_method::COMPATIBLE)
            return failInit(reason);
    }
    const zv_quant_method& userMethod = callerMethod ? *callerMethod : fileMethod;
    if (!initialiseBaseSettings(fileMethod, userMethod) || !isValid())
        return;
    // Passing the normalisation through the setter, instead of keeping what the base settings
    // hold, rejects unsupported types and keeps intensityNormalisation_ in step with the method.
    if (userMethod.haveNormalisation()) {
        setQuantNormalisationOnly(userMethod.getNormalisation());
    } else {
        quantitationMethod().dropNormalisation();
        intensityNormalisation_ = false;
    }
    // Component names come from the file's method even when the caller supplied another. Their
    // order fixes the layout of the intensity vectors and of intensityBases_, and the calculators
    // are built from them, so this must precede initialiseReportRatios().
    for (int i = 0; i < fileMethod.getNumberOfComponents(); ++i)
        componentNames_.push_back(fileMethod.getComponentByNumber(i)->getName());
    intensityBases_.assign(componentNames_.size(), 1.0);
    if (!initialiseReportRatios() || !initialiseQuantHelper())
        return;
    const zv_quant_quality* quality = getQuantitationMethod().getQuality();
    uniqueSequencesRequired_ = quality && quality->haveUniquePepseq() && quality->isUniquePepseq();
}

// Loads the report ratios file by file, since files searched together may define one name
// differently. ratioSources_ holds the (name, file) pairs, reportRatios_ the definitions and
// calculators_ the form used for evaluation; later edits must change them together.
bool zv_ms2quantitation::initialiseReportRatios() {
    quantitationMethod().clearReportRatios();
    // Slot 0 stays empty so that the 1-based file number is the index: 3 files give 4 slots. The
    // max() keeps a negative count from turning into a huge size.
    const std::size_t slots = static_cast<std::size_t>(std::max(numberOfFiles_, 0)) + 1;
    calculators_.assign(slots, Calculator(componentNames_));
    reportRatios_.assign(slots, {});
    excludedRatios_.assign(slots, {});
    for (int i = 1; i <= numberOfFiles_; ++i) {
        const zv_vorlexresfilebase* part = summary_->getResfile().getResfile(i);
        zv_quant_method method;
        if (!part || !part->getQuantitationMethod(&method)) {
            failInit(part ? part->getLastErrorString()
                          : "results file " + std::to_string(i) + " cannot be opened");
            return false;
        }
        for (int r = 0; r < method.getNumberOfReportRatios(); ++r) {
            const zv_quant_ratio& ratio = *method.getReportRatioByNumber(r);
            const std::string ratioName = ratio.getName();
            if (ratioName.empty())
                continue;
            ratioSources_.insert({ratioName, static_cast<unsigned int>(i)});
            calculators_[i].setRatio(ratioName, ratio);
            reportRatios_[i].push_back(ratio);
        }
    }
    // Waits until the files are read, because the combined method takes each name from its lowest
    // defining file.
    rebuildMethodReportRatios();
    return true;
}

bool zv_ms2quantitation::initialiseQuantHelper() {
    unimod_ = std::make_unique<zv_umod_configfile>();
    if (!summary_->getResfile().getUnimod(unimod_.get(), true)) {
        failInit("results file does not contain a Unimod section");
        return false;
    }
    if (!unimod_->isValid()) {
        failInit("Unimod file is not valid: " + unimod_->getLastErrorString());
        return false;
    }
    if (const std::string problems = unimod_->validateDocument(); !problems.empty()) {
        failInit("Unimod does not validate: " + problems);
        return false;
    }
    helper_ = std::make_unique<zv_quant_helper>(*summary_, getQuantitationMethod(), *unimod_, -1);
    if (!helper_->isValid()) {
        failInit(helper_->getLastErrorString());
        // Without a helper, testPeptideQuality() answers false at once instead of asking one that
        // failed to start.
        helper_.reset();
        return false;
    }
    return true;
}

// Returns the 1-based number of the results file a query came from, or 0 if the lookup fails or
// the number is out of range. Callers treat 0 as no file.
int zv_ms2quantitation::fileOfQuery(int query) const {
    int sourceQuery = 0;
    int file = 0;
    if (!summary_->getResfile().getSrcQueryAndFileIdForMultiFile(query, sourceQuery, file))
        return 0;
    return file >= 1 && file <= numberOfFiles_ ? file : 0;
}

// Sizes the tables on first use; a negative slotQueries_ means not yet done. With 1000 queries and
// 10 ranks, qualitySlots_ gets 10000 entries, and intensitySlots_ gets 1000 for reporter or 10000
// for multiplex.
void zv_ms2quantitation::sizeSlotTables() const {
    if (slotQueries_ >= 0)
        return;
    slotQueries_ = std::max(0, summary_->getResfile().getNumQueries(0));
    slotRanks_ = std::max(1, summary_->getMaxRankValue());
    const auto queries = static_cast<std::size_t>(slotQueries_);
    // -1 means untested; isEligible() replaces it with 0 or 1.
    qualitySlots_.assign(queries * static_cast<std::size_t>(slotRanks_), -1);
    const std::size_t intensityRanks = reporter_ ? 1 : static_cast<std::size_t>(slotRanks_);
    intensitySlots_.assign(queries * intensityRanks, {});
    intensitySlotsRead_.assign(queries * intensityRanks, false);
}

// Maps a 1-based pair to a row-major index: with 10 ranks, query 3 rank 2 gives 2 * 10 + 1 = 21. A
// pair outside the table gives kNoSlot, and the caller falls back to a map.
std::size_t zv_ms2quantitation::qualitySlot(int query, int rank) const {
    sizeSlotTables();
    if (query < 1 || query > slotQueries_ || rank < 1 || rank > slotRanks_)
        return kNoSlot;
    return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(slotRanks_) +
           static_cast<std::size_t>(rank - 1);
}

// Expects a rank already passed through rankToCanonicalRank(). For reporter the table has one
// column, so query 3 lands in slot 2.
std::size_t zv_ms2quantitation::intensitySlot(int query, int canonicalRank) const {
    sizeSlotTables();
    const int ranks = reporter_ ? 1 : slotRanks_;
    if (query < 1 || query > slotQueries_ || canonicalRank < 1 || canonicalRank > ranks)
        return kNoSlot;
    return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(ranks) +
           static_cast<std::size_t>(canonicalRank - 1);
}

bool zv_ms2quantitation::isEligible(int query, int rank) const {
    if (const std::size_t slot = qualitySlot(query, rank); slot != kNoSlot) {
        // This reference survives the test below: testPeptideQuality() reaches the tables through
        // loadIntensities(), which finds them already sized and does not reallocate them.
        std::int8_t& verdict = qualitySlots_[slot];
        if (verdict < 0)
            verdict = testPeptideQuality(query, rank) ? 1 : 0;
        return verdict == 1;
    }
    const auto key = packQueryRank(query, rank);
    if (const auto cached = quality_.find(key); cached != quality_.end())
        return cached->second;
    const bool verdict = testPeptideQuality(query, rank);
    quality_.emplace(key, verdict);
    return verdict;
}

// Checks intensities first, then the helper's quality rules, then uniqueness if the method demands
// it. Nothing is cached here, so callers should go through isEligible().
bool zv_ms2quantitation::testPeptideQuality(int query, int rank) const {
    if (!helper_ || componentNames_.empty())
        return false;
    // Intensities read once for the spectrum answer for its first component, as a rule; only
    // a spectrum that lacks some component's intensity is asked again.
    double value = 0;
    double raw = 0;
    if (loadIntensities(query, rank).empty() &&
        !summary_->getComponentIntensity(query, rankToCanonicalRank(rank), componentNames_.front(),
                                         value, raw))
        return false;
    std::string reason;
    if (helper_->isPeptideQualityOK(query, rank, reason) != zv_quant_helper::PEPTIDE_QUALITY_IS_OK)
        return false;
    return !uniqueSequencesRequired_ ||
           summary_->isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT);
}

void zv_ms2quantitation::initialiseProteinPeptideMapping(const std::string& accession,
                                                         int db) const {
    // The protein keys are a cache of what the summary holds.
    auto& mapping = const_cast<zv_ms2quantitation*>(this)->proteinKeys();
    // The entry is made before the protein is looked up, so an unknown protein leaves an empty set
    // and is not searched for again.
    const auto [entry, added] = mapping.try_emplace({accession, db});
    if (!added)
        return;
    const zv_protein* protein = summary_->getProtein(accession.c_str(), db);
    if (!protein)
        return;
    KeySet& keys = entry->second;
    std::map<int, int> bestRank;
    const zv_vorlexresfilebase& file = summary_->getResfile();
    using Clock = std::chrono::steady_clock;
    auto lastReport = Clock::now();
    bool reported = false;
    const int peptides = protein->getNumPeptides();
    int query = 0;
    for (int i = 1; i <= peptides; ++i) {
        query = protein->getPeptideQuery(i);
        const int rank = protein->getPeptideP(i);
        if (i % 100 == 0 && Clock::now() - lastReport >= std::chrono::seconds(1)) {
            file.outputKeepAlive(zv_vorlexresfilebase::KA_QUANTITATION, 100 * i / peptides,
                                 accession.c_str(), protein->getHitNumber(), query);
            lastReport = Clock::now();
            reported = true;
        }
        std::string reason;
        // isEligible() has to come first: it is false when helper_ is null, which keeps the next
        // call from dereferencing it.
        if (!isEligible(query, rank) ||
            helper_->testProteinTerminusExclusion(query, rank, protein, i, reason) != 0)
            continue;
        // A query counts once per protein, with its lowest rank. If query 7 arrives with rank 3
        // and then rank 1, key (7, 3) is erased and (7, 1) replaces it; a later rank 2 is skipped.
        const auto [seen, first] = bestRank.try_emplace(query, rank);
        if (!first) {
            if (rank >= seen->second)
                continue;
            keys.erase(zv_peptide_quant_key(query, seen->second));
            seen->second = rank;
        }
        const zv_peptide_quant_key key(query, rank);
        // Equal peptide strings share one number, counted from 0 in order of first appearance. A
        // match whose peptide cannot be fetched gets no number but still enters the key set.
        if (const auto packed = kestrix_internal::packQueryRank(query, rank);
            !peptideSequences_.contains(packed)) {
            zv_peptide* peptide = nullptr;
            if (summary_->getPeptide(query, rank, peptide) && peptide) {
                const auto [number, added] = sequenceNumbers_.try_emplace(
                    peptide->getPeptideStr(true, zv_peptide::PSM_COMPLETE),
                    static_cast<std::uint32_t>(sequenceNumbers_.size()));
                peptideSequences_.emplace(packed, number->second);
            }
        }
        keys.insert(key);
    }
    // Closes the progress display only if it was opened; a quickly mapped protein reports nothing.
    if (reported)
        file.outputKeepAlive(zv_vorlexresfilebase::KA_QUANTITATION, 100, accession.c_str(),
                             protein->getHitNumber(), query);
}

} // namespace zentavo
