#include "kestrix/summary/peptide_summary.hpp"

#include <cmath>

#include "kestrix/summary/results_params.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/score_scales.hpp"

namespace zentavo {
namespace {

constexpr double kHighestLibraryScore = 1000;
constexpr double kAlmostImpossible = 1e-9;
constexpr double kAlmostCertain = 0.999999999;

} // namespace

zv_peptidesummary::zv_peptidesummary(const zv_vorlexresfilebase& resfile,
                                     const zv_vorlexresults_params& params) {
    resfile.buildPeptideSummaryImpl(*this, params, engine_, summary_);
}

zv_peptidesummary::zv_peptidesummary(const zv_vorlexresfilebase& resfile, unsigned int flags,
                                     double minProbability, int maxHitsToReport,
                                     const char* unigeneIndexFile, double ignoreIonsScoreBelow,
                                     int minPepLenInPepSummary, const char* singleHit,
                                     unsigned int flags2)
    : zv_peptidesummary(resfile,
                        zv_vorlexresults_params(flags, minProbability, maxHitsToReport,
                                                unigeneIndexFile, ignoreIonsScoreBelow,
                                                minPepLenInPepSummary, singleHit, flags2)) {}

zv_peptidesummary::~zv_peptidesummary() = default;

bool zv_peptidesummary::createSummary() {
    return summary_->createSummary();
}

bool zv_peptidesummary::anyEmPAI() const {
    return summary_->anyEmPAI();
}

bool zv_peptidesummary::loadPepMatchesForProteinFromCache(zv_protein* protein, bool wholeFamily) {
    return summary_->loadPepMatchesForProteinFromCache(protein, wholeFamily);
}

int zv_peptidesummary::getSrcRank(int query, int rank) const {
    return summary_->getSrcRank(query, rank);
}

zv_vorlexresfile_dat::section zv_peptidesummary::getSrcSection(int query, int rank) const {
    return summary_->getSrcSection(query, rank);
}

void zv_peptidesummary::getLibraryEntryId(int query, int rank, std::vector<int>& dbIdx,
                                          std::vector<int>& offset,
                                          std::vector<std::string>& checksum,
                                          std::vector<std::string>& mods) const {
    summary_->getLibraryEntryId(query, rank, dbIdx, offset, checksum, mods);
}

std::vector<int> zv_peptidesummary::getPeptideAmbiguityRanks(int query, int rank) const {
    return summary_->getPeptideAmbiguityRanks(query, rank);
}

bool zv_peptidesummary::getHitAndFamilyMember(const zv_protein* protein,
                                              std::set<std::pair<int, int>>& hitAndMember,
                                              UNIQUE_PEP_RULES rules) const {
    return summary_->getHitAndFamilyMember(protein, hitAndMember, rules);
}

std::vector<int> zv_peptidesummary::getNumberOfAccessionDBTypes(int query, int rank) const {
    return summary_->getNumberOfAccessionDBTypes(query, rank);
}

std::vector<int> zv_peptidesummary::getNumberOfFamilyAccessionDBTypes(int hit, int query, int rank,
                                                                      bool includeSameSets) const {
    return summary_->getNumberOfFamilyAccessionDBTypes(hit, query, rank, includeSameSets);
}

std::string zv_peptidesummary::getQueryList(QL_FLAG flag, bool outputList) const {
    return summary_->getQueryList(flag, outputList);
}

bool zv_peptidesummary::hasQuantMethod() const {
    return summary_->hasQuantMethod();
}

const zv_quant_method* zv_peptidesummary::getQuantMethod() const {
    return summary_->getQuantMethod();
}

bool zv_peptidesummary::hasCrosslinkingMethod() const {
    return summary_->hasCrosslinkingMethod();
}

const zv_crosslinking_method* zv_peptidesummary::getCrosslinkingMethod() const {
    return summary_->getCrosslinkingMethod();
}

bool zv_peptidesummary::isPeptideModificationMatch(const zv_quant_modgroup& group,
                                                   const zv_peptide& peptide) const {
    return summary_->isPeptideModificationMatch(group, peptide);
}

bool zv_peptidesummary::isPeptideComponentMatch(const zv_quant_component& component,
                                                const zv_peptide& peptide) const {
    return summary_->isPeptideComponentMatch(component, peptide);
}

std::string zv_peptidesummary::getCacheFileName() const {
    return summary_->getCacheFileName();
}

bool zv_peptidesummary::isDataCached(BUGFIX_NUM fix) const {
    return summary_->isDataCached(fix);
}

bool zv_peptidesummary::dumpCDB(std::string dumpFileName) const {
    return summary_->dumpCDB(dumpFileName);
}

std::string zv_peptidesummary::getCacheFilename(const zv_vorlexresfilebase& resfile,
                                                const zv_vorlexresults_params& params) {
    return resfile.getPepSumCacheFilename(params);
}

std::string zv_peptidesummary::getCacheFilename(const zv_vorlexresfilebase& resfile,
                                                unsigned int flags, double minProbability,
                                                int maxHitsToReport, const char* unigeneIndexFile,
                                                double ignoreIonsScoreBelow,
                                                int minPepLenInPepSummary, const char* singleHit,
                                                unsigned int flags2) {
    return resfile.getPepSumCacheFilename(flags, minProbability, maxHitsToReport, unigeneIndexFile,
                                          ignoreIonsScoreBelow, minPepLenInPepSummary, singleHit,
                                          flags2);
}

bool zv_peptidesummary::willCreateCache(const zv_vorlexresfilebase& resfile,
                                        const zv_vorlexresults_params& params) {
    return resfile.willCreatePepSumCache(params);
}

bool zv_peptidesummary::willCreateCache(const zv_vorlexresfilebase& resfile, unsigned int flags,
                                        double minProbability, int maxHitsToReport,
                                        const char* unigeneIndexFile, double ignoreIonsScoreBelow,
                                        int minPepLenInPepSummary, const char* singleHit,
                                        unsigned int flags2) {
    return resfile.willCreatePepSumCache(flags, minProbability, maxHitsToReport, unigeneIndexFile,
                                         ignoreIonsScoreBelow, minPepLenInPepSummary, singleHit,
                                         flags2);
}

bool zv_peptidesummary::willCreateCache(const zv_vorlexresfilebase& resfile,
                                        const zv_vorlexresults_params& params,
                                        const zv_vorlexoptions& options, std::string& cacheFileName,
                                        unsigned int& cacheStatus) {
    return resfile.willCreatePepSumCache(params, options, cacheFileName, cacheStatus);
}

double zv_peptidesummary::getMinProbabilityForSLScore(double score) {
    if (score < 0 || score > kHighestLibraryScore)
        return kestrix_internal::kLibraryReferenceProbability;
    const double probability = kestrix_internal::probabilityOfLibraryScore(score);
    return probability < 1 ? probability : kAlmostCertain;
}

double zv_peptidesummary::getSLThresholdFromMinProbability(double minProbability) {
    using namespace kestrix_internal;
    if (minProbability <= 0)
        minProbability = kAlmostImpossible;
    else if (minProbability >= 1)
        minProbability = kAlmostCertain;
    const double decades = std::log10(minProbability / kLibraryReferenceProbability);
    return std::trunc(kLibraryReferenceScore - kLibraryScorePerDecade * decades);
}

bool zv_peptidesummary::rerankingCouldHappen() const {
    return summary_->rerankingCouldHappen();
}

} // namespace zentavo
