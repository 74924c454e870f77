#include "kestrix/summary/vorlex_results.hpp"

#include <cstdint>

#include "kestrix/summary/results_params.hpp"
#include "summary/engine/results_engine.hpp"

namespace zentavo {

zv_vorlexresults::~zv_vorlexresults() = default;

bool zv_vorlexresults::createSummary() {
    return false;
}

void zv_vorlexresults::cancelCreateSummary(bool newValue) {
    engine_->cancelCreateSummary(newValue);
}

bool zv_vorlexresults::getCreateSummaryProgress(int* totalPercentComplete,
                                                unsigned int* currentTask, int* taskPercentComplete,
                                                std::string* accession, int* hit, int* query,
                                                std::string* keepAliveText) const {
    return engine_->getCreateSummaryProgress(totalPercentComplete, currentTask, taskPercentComplete,
                                             accession, hit, query, keepAliveText);
}

bool zv_vorlexresults::getCreateSummaryProgress(int* totalPercentComplete,
                                                unsigned int* currentTask, int* taskPercentComplete,
                                                std::string& accession, int* hit, int* query,
                                                std::string& keepAliveText) const {
    return getCreateSummaryProgress(totalPercentComplete, currentTask, taskPercentComplete,
                                    &accession, hit, query, &keepAliveText);
}

const zv_vorlexresfilebase& zv_vorlexresults::getResfile() const {
    return engine_->getResfile();
}

zv_vorlexresults_params zv_vorlexresults::getResultsParameters() const {
    return engine_->getResultsParameters();
}

unsigned int zv_vorlexresults::getFlags() const {
    return engine_->getFlags();
}

unsigned int zv_vorlexresults::getFlags2() const {
    return engine_->getFlags2();
}

double zv_vorlexresults::getProbabilityThreshold() const {
    return engine_->getProbabilityThreshold();
}

double zv_vorlexresults::getErrTolProbabilityThreshold() const {
    return engine_->getErrTolProbabilityThreshold();
}

int zv_vorlexresults::getMinPepLenInPepSummary() const {
    return engine_->getMinPepLenInPepSummary();
}

int zv_vorlexresults::getMaxRankValue() const {
    return engine_->getMaxRankValue();
}

bool zv_vorlexresults::isNA() const {
    return engine_->isNA();
}

double zv_vorlexresults::getToleranceInDalton(bool& needMass, const double* mass) const {
    return engine_->getToleranceInDalton(needMass, mass);
}

bool zv_vorlexresults::queryRemoveThisPeptide(unsigned short relation) const {
    return engine_->queryRemoveThisPeptide(relation);
}

bool zv_vorlexresults::queryScoreThisPeptide(unsigned short relation) const {
    return engine_->queryScoreThisPeptide(relation);
}

int zv_vorlexresults::getNumberOfHits() const {
    return engine_->getNumberOfHits();
}

int zv_vorlexresults::getNumberOfFamilyMembers() const {
    return engine_->getNumberOfFamilyMembers();
}

zv_protein* zv_vorlexresults::getHit(int hit, int member) const {
    return engine_->getHit(hit, member);
}

void zv_vorlexresults::freeHit(int hit) {
    engine_->freeHit(hit);
}

const zv_protein* zv_vorlexresults::getProtein(const char* accession, int dbIdx) const {
    return engine_->getProtein(accession, dbIdx);
}

const zv_protein* zv_vorlexresults::getComponentProtein(const char* accession, int dbIdx) const {
    return engine_->getComponentProtein(accession, dbIdx);
}

zv_protein* zv_vorlexresults::getNextSimilarProtein(int hit, int id) const {
    return engine_->getNextSimilarProtein(hit, id);
}

zv_protein* zv_vorlexresults::getNextSimilarProteinOf(const char* accession, int dbIdx,
                                                      int id) const {
    return engine_->getNextSimilarProteinOf(accession, dbIdx, id);
}

zv_protein* zv_vorlexresults::getNextFamilyProtein(int hit, int id) const {
    return engine_->getNextFamilyProtein(hit, id);
}

zv_protein* zv_vorlexresults::getNextSubsetProtein(int hit, int id, bool searchWholeFamily) const {
    return engine_->getNextSubsetProtein(hit, id, searchWholeFamily);
}

zv_protein* zv_vorlexresults::getNextSubsetProteinOf(const char* accession, int dbIdx,
                                                     int id) const {
    return engine_->getNextSubsetProteinOf(accession, dbIdx, id);
}

void zv_vorlexresults::setSubsetsThreshold(double scoreFraction) {
    engine_->setSubsetsThreshold(scoreFraction);
}

std::string zv_vorlexresults::getProteinDescription(const char* accession, int dbIdx) const {
    return engine_->getProteinDescription(accession, dbIdx);
}

double zv_vorlexresults::getProteinMass(const char* accession, int dbIdx) const {
    return engine_->getProteinMass(accession, dbIdx);
}

void zv_vorlexresults::getProteinTaxonomyIDs(const char* accession, int dbIdx,
                                             std::vector<int>& taxonomyIds,
                                             std::vector<std::string>& accessions) const {
    engine_->getProteinTaxonomyIDs(accession, dbIdx, taxonomyIds, accessions);
}

double zv_vorlexresults::getSequenceMass(const char* sequence) const {
    return engine_->getSequenceMass(sequence);
}

bool zv_vorlexresults::getTreeClusterNodes(int hit, std::vector<int>& left, std::vector<int>& right,
                                           std::vector<double>& distance,
                                           TREE_CLUSTER_METHOD method, double*** distanceMatrix,
                                           unsigned int* matrixSize) const {
    return engine_->getTreeClusterNodes(hit, left, right, distance, method, distanceMatrix,
                                        matrixSize);
}

bool zv_vorlexresults::loadPepMatchesForProteinFromCache(zv_protein*, bool) {
    return false;
}

bool zv_vorlexresults::isEmPAIallowed() const {
    return engine_->isEmPAIallowed();
}

bool zv_vorlexresults::anyEmPAI() const {
    return false;
}

double zv_vorlexresults::getProteinEmPAI(const char* accession, int dbIdx, int length) const {
    return engine_->getProteinEmPAI(accession, dbIdx, length);
}

zv_vorlexresults::QUANT_COMPONENT_STATUS zv_vorlexresults::getQuantitationComponentForPeptide(
    const zv_peptide& peptide, zv_quant_component& component, const zv_quant_method* method) const {
    return engine_->getQuantitationComponentForPeptide(peptide, component, method);
}

bool zv_vorlexresults::getComponentIntensity(int query, int rank, const std::string& componentName,
                                             double& value, double& rawValue) const {
    return engine_->getComponentIntensity(query, rank, componentName, value, rawValue);
}

bool zv_vorlexresults::isValidQandP(int query, int rank) const {
    return engine_->isValidQandP(query, rank);
}

bool zv_vorlexresults::getPeptide(int query, int rank, zv_peptide*& peptide) const {
    return engine_->getPeptide(query, rank, peptide);
}

zv_peptide zv_vorlexresults::getPeptide(int query, int rank) const {
    return engine_->getPeptide(query, rank);
}

double zv_vorlexresults::getIonsScore(int query, int rank, bool decoy) const {
    return engine_->getIonsScore(query, rank, decoy);
}

std::vector<int> zv_vorlexresults::getPepsWithSameScore(int query, int rank) const {
    return engine_->getPepsWithSameScore(query, rank);
}

bool zv_vorlexresults::isPeptideUnique(int query, int rank, UNIQUE_PEP_RULES rules) const {
    return engine_->isPeptideUnique(query, rank, rules);
}

std::string zv_vorlexresults::getProteinsWithThisPepMatch(int query, int rank, bool quotes) const {
    return engine_->getProteinsWithThisPepMatch(query, rank, quotes);
}

std::vector<std::string> zv_vorlexresults::getAllProteinsWithThisPepMatch(
    int query, int rank, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent) const {
    std::vector<std::int64_t> proteinIds;
    return engine_->getAllProteinsWithThisPepMatch(query, rank, start, end, pre, post, frame,
                                                   multiplicity, db, psmComponent, proteinIds);
}

std::vector<std::string> zv_vorlexresults::getAllProteinsWithThisPepMatch(
    int query, int rank, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db) const {
    std::vector<std::int64_t> proteinIds;
    return engine_->getAllProteinsWithThisPepMatch(query, rank, start, end, pre, post, frame,
                                                   multiplicity, db, proteinIds);
}

int zv_vorlexresults::getAllFamilyMembersWithThisPepMatch(int hit, int query, int rank,
                                                          std::vector<int>& db,
                                                          std::vector<std::string>& accessions,
                                                          std::vector<int>& dupeStatus) const {
    return engine_->getAllFamilyMembersWithThisPepMatch(hit, query, rank, db, accessions,
                                                        dupeStatus);
}

std::string zv_vorlexresults::getTerminalResiduesString(int query, int rank,
                                                        zv_peptide::PSM part) const {
    return engine_->getTerminalResiduesString(query, rank, part);
}

std::string zv_vorlexresults::getComponentString(int query, int rank, zv_peptide::PSM part) const {
    return engine_->getComponentString(query, rank, part);
}

bool zv_vorlexresults::createUnassignedList(sortBy order) {
    return engine_->createUnassignedList(order);
}

int zv_vorlexresults::getNumberOfUnassigned() const {
    return engine_->getNumberOfUnassigned();
}

zv_peptide zv_vorlexresults::getUnassigned(int number) const {
    return engine_->getUnassigned(number);
}

bool zv_vorlexresults::getUnassignedIsBold(int number) const {
    return engine_->getUnassignedIsBold(number);
}

bool zv_vorlexresults::getUnassignedShowCheckbox(int number) const {
    return engine_->getUnassignedShowCheckbox(number);
}

int zv_vorlexresults::getQmatch(int query) const {
    return engine_->getQmatch(query);
}

int zv_vorlexresults::getQmatch(int query, zv_vorlexresfile_dat::section summarySection) const {
    return engine_->getQmatch(query, summarySection);
}

int zv_vorlexresults::getPeptideIdentityThreshold(int query, double oneInX,
                                                  DB_MATCH_TYPE matchType) const {
    return engine_->getPeptideIdentityThreshold(query, oneInX, matchType);
}

int zv_vorlexresults::getAvePeptideIdentityThreshold(double oneInX, DB_MATCH_TYPE matchType) const {
    return engine_->getAvePeptideIdentityThreshold(oneInX, matchType);
}

int zv_vorlexresults::getMaxPeptideIdentityThreshold(double oneInX, DB_MATCH_TYPE matchType) const {
    return engine_->getMaxPeptideIdentityThreshold(oneInX, matchType);
}

int zv_vorlexresults::getHomologyThreshold(int query, double oneInX, int rank) const {
    return engine_->getHomologyThreshold(query, oneInX, rank);
}

double zv_vorlexresults::getPeptideThreshold(int query, double oneInX, int rank,
                                             THRESHOLD_TYPE thresholdType) const {
    return engine_->getPeptideThreshold(query, oneInX, rank, thresholdType);
}

double zv_vorlexresults::getPeptideExpectationValue(double score, int query, int rank) const {
    return engine_->getPeptideExpectationValue(score, query, rank);
}

double zv_vorlexresults::getProbOfPepBeingRandomMatch(double score, int query) const {
    return engine_->getProbOfPepBeingRandomMatch(score, query);
}

int zv_vorlexresults::getProbFromScore(double score) const {
    return engine_->getProbFromScore(score);
}

int zv_vorlexresults::getProteinThreshold(double oneInX) const {
    return engine_->getProteinThreshold(oneInX);
}

int zv_vorlexresults::getProteinScoreCutoff(double oneInX) const {
    return engine_->getProteinScoreCutoff(oneInX);
}

double zv_vorlexresults::getProteinExpectationValue(double score) const {
    return engine_->getProteinExpectationValue(score);
}

double zv_vorlexresults::getProbOfProteinBeingRandomMatch(double score) const {
    return engine_->getProbOfProteinBeingRandomMatch(score);
}

std::vector<int> zv_vorlexresults::getIonsScoreHistogram(IONS_HISTOGRAM which,
                                                         DB_MATCH_TYPE matchType) const {
    return engine_->getIonsScoreHistogram(which, matchType);
}

int zv_vorlexresults::getHomologyThresholdForHistogram(double oneInX,
                                                       DB_MATCH_TYPE matchType) const {
    return engine_->getHomologyThresholdForHistogram(oneInX, matchType);
}

double zv_vorlexresults::getProteinScoreForHistogram(int number) const {
    return engine_->getProteinScoreForHistogram(number);
}

long zv_vorlexresults::getNumHitsAboveIdentity(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                               DB_MATCH_TYPE matchType) const {
    return engine_->getNumHitsAboveIdentity(oneInX, countType, matchType);
}

long zv_vorlexresults::getNumDecoyHitsAboveIdentity(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                                    DB_MATCH_TYPE matchType) const {
    return engine_->getNumDecoyHitsAboveIdentity(oneInX, countType, matchType);
}

long zv_vorlexresults::getNumHitsAboveHomology(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                               DB_MATCH_TYPE matchType) const {
    return engine_->getNumHitsAboveHomology(oneInX, countType, matchType);
}

long zv_vorlexresults::getNumDecoyHitsAboveHomology(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                                    DB_MATCH_TYPE matchType) const {
    return engine_->getNumDecoyHitsAboveHomology(oneInX, countType, matchType);
}

bool zv_vorlexresults::getThresholdForFDRAboveIdentity(
    double targetFDR, DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType, double* closestFDR,
    double* minProbability, int* numTargetMatches, int* numDecoyMatches) const {
    return engine_->getThresholdForFDRAboveIdentity(targetFDR, countType, matchType, closestFDR,
                                                    minProbability, numTargetMatches,
                                                    numDecoyMatches);
}

bool zv_vorlexresults::getThresholdForFDRAboveHomology(
    double targetFDR, DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType, double* closestFDR,
    double* minProbability, int* numTargetMatches, int* numDecoyMatches) const {
    return engine_->getThresholdForFDRAboveHomology(targetFDR, countType, matchType, closestFDR,
                                                    minProbability, numTargetMatches,
                                                    numDecoyMatches);
}

bool zv_vorlexresults::getThresholdForFDRAboveIdentity(double targetFDR, double* closestFDR,
                                                       double* minProbability,
                                                       int* numTargetMatches,
                                                       int* numDecoyMatches) const {
    return engine_->getThresholdForFDRAboveIdentity(targetFDR, closestFDR, minProbability,
                                                    numTargetMatches, numDecoyMatches);
}

bool zv_vorlexresults::getThresholdForFDRAboveHomology(double targetFDR, double* closestFDR,
                                                       double* minProbability,
                                                       int* numTargetMatches,
                                                       int* numDecoyMatches) const {
    return engine_->getThresholdForFDRAboveHomology(targetFDR, closestFDR, minProbability,
                                                    numTargetMatches, numDecoyMatches);
}

std::string zv_vorlexresults::getReadableVarMods(int query, int rank, int numDecimalPlaces,
                                                 zv_peptide::PSM part) const {
    return engine_->getReadableVarMods(query, rank, numDecimalPlaces, part);
}

std::string zv_vorlexresults::getVarModsForQP(int query, int rank, const zv_peptide& peptide,
                                              zv_peptide::PSM part, int* numErrTolMods,
                                              int* numLibraryMods,
                                              std::set<std::string>* names) const {
    return engine_->getVarModsForQP(query, rank, peptide, part, numErrTolMods, numLibraryMods,
                                    names);
}

std::string zv_vorlexresults::getLocalModsForQP(int query, int rank, const zv_peptide& peptide,
                                                zv_peptide::PSM part,
                                                std::set<std::string>* names) const {
    return engine_->getLocalModsForQP(query, rank, peptide, part, names);
}

std::string zv_vorlexresults::getLibraryModsForQP(int query, int rank, const zv_peptide& peptide,
                                                  std::set<std::string>* names) const {
    return engine_->getLibraryModsForQP(query, rank, peptide, names);
}

std::string zv_vorlexresults::lookupParsedLocalModsStr(const zv_peptide* peptide) const {
    return peptide ? engine_->lookupParsedLocalModsStr(peptide) : std::string();
}

std::string zv_vorlexresults::getLibraryModString(int query, int rank) const {
    return engine_->getLibraryModString(query, rank);
}

std::string zv_vorlexresults::getErrTolModString(int query, int rank) const {
    return engine_->getErrTolModString(query, rank);
}

std::string zv_vorlexresults::getErrTolModMasterString(int query, int rank) const {
    return engine_->getErrTolModMasterString(query, rank);
}

std::string zv_vorlexresults::getErrTolModSlaveString(int query, int rank) const {
    return engine_->getErrTolModSlaveString(query, rank);
}

std::string zv_vorlexresults::getErrTolModPepString(int query, int rank) const {
    return engine_->getErrTolModPepString(query, rank);
}

std::string zv_vorlexresults::getErrTolModReqPepString(int query, int rank) const {
    return engine_->getErrTolModReqPepString(query, rank);
}

std::string zv_vorlexresults::getErrTolModName(int query, int rank, std::string* modString) const {
    return engine_->getErrTolModName(query, rank, modString);
}

double zv_vorlexresults::getErrTolModDelta(int query, int rank, std::string* modString,
                                           std::string* deltaAsString) const {
    return engine_->getErrTolModDelta(query, rank, modString, deltaAsString);
}

double zv_vorlexresults::getErrTolModNeutralLoss(int query, int rank) const {
    return engine_->getErrTolModNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresults::getErrTolModMasterNeutralLoss(int query, int rank) const {
    return engine_->getErrTolModMasterNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresults::getErrTolModSlaveNeutralLoss(int query, int rank) const {
    return engine_->getErrTolModSlaveNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresults::getErrTolModPepNeutralLoss(int query, int rank) const {
    return engine_->getErrTolModPepNeutralLoss(query, rank);
}

std::vector<double> zv_vorlexresults::getErrTolModReqPepNeutralLoss(int query, int rank) const {
    return engine_->getErrTolModReqPepNeutralLoss(query, rank);
}

std::string zv_vorlexresults::getErrTolOriginalNaSeq(int query, int rank) const {
    return engine_->getErrTolOriginalNaSeq(query, rank);
}

std::string zv_vorlexresults::getErrTolModifiedNaSeq(int query, int rank) const {
    return engine_->getErrTolModifiedNaSeq(query, rank);
}

bool zv_vorlexresults::anyNumDiscoveredMods() const {
    return engine_->anyNumDiscoveredMods();
}

std::vector<int>
zv_vorlexresults::getNumDiscoveredFixedMods(int modNum, std::vector<std::string>& positions,
                                            std::vector<std::string>& sites) const {
    return engine_->getNumDiscoveredFixedMods(modNum, positions, sites);
}

std::vector<int>
zv_vorlexresults::getNumDiscoveredVariableMods(int modNum, std::vector<std::string>& positions,
                                               std::vector<std::string>& sites) const {
    return engine_->getNumDiscoveredVariableMods(modNum, positions, sites);
}

std::vector<int> zv_vorlexresults::getNumDiscoveredVariableMods(
    int modNum, std::vector<std::string>& positions, std::vector<std::string>& sites,
    std::vector<double>& deltas, std::vector<std::string>& names) const {
    return engine_->getNumDiscoveredVariableMods(modNum, positions, sites, deltas, names);
}

std::vector<int>
zv_vorlexresults::getNumDiscoveredLibraryMods(int modNum, std::vector<std::string>& positions,
                                              std::vector<std::string>& sites) const {
    return engine_->getNumDiscoveredLibraryMods(modNum, positions, sites);
}

std::vector<std::string> zv_vorlexresults::getDiscoveredLocalModNames() const {
    return engine_->getDiscoveredLocalModNames();
}

std::vector<double>
zv_vorlexresults::getDiscoveredLocalModDeltas(std::vector<std::string>* deltaTexts) const {
    return engine_->getDiscoveredLocalModDeltas(deltaTexts);
}

std::vector<int>
zv_vorlexresults::getNumDiscoveredLocalMods(std::string modName,
                                            std::vector<std::string>& positions,
                                            std::vector<std::string>& sites) const {
    return engine_->getNumDiscoveredLocalMods(modName, positions, sites);
}

std::vector<std::string> zv_vorlexresults::getDiscoveredErrTolModNames() const {
    return engine_->getDiscoveredErrTolModNames();
}

std::vector<double>
zv_vorlexresults::getDiscoveredErrTolModDeltas(std::vector<std::string>* deltaTexts) const {
    return engine_->getDiscoveredErrTolModDeltas(deltaTexts);
}

std::vector<int>
zv_vorlexresults::getNumDiscoveredErrTolMods(std::string modName,
                                             std::vector<std::string>& positions,
                                             std::vector<std::string>& sites) const {
    return engine_->getNumDiscoveredErrTolMods(modName, positions, sites);
}

std::vector<int> zv_vorlexresults::getNumDiscoveredIntactLinks(std::vector<int>& modNumsA,
                                                               std::vector<std::string>& positionsA,
                                                               std::vector<std::string>& sitesA,
                                                               std::vector<int>& modNumsB,
                                                               std::vector<std::string>& positionsB,
                                                               std::vector<std::string>& sitesB,
                                                               std::vector<int>& linkKinds) const {
    return engine_->getNumDiscoveredIntactLinks(modNumsA, positionsA, sitesA, modNumsB, positionsB,
                                                sitesB, linkKinds);
}

int zv_vorlexresults::getNumDiscoveredNonSpecCleavage() const {
    return engine_->getNumDiscoveredNonSpecCleavage();
}

std::string zv_vorlexresults::getTagString(int query, int rank) const {
    return engine_->getTagString(query, rank);
}

int zv_vorlexresults::getTagStart(int query, int rank, int tagNumber) const {
    return engine_->getTagStart(query, rank, tagNumber);
}

int zv_vorlexresults::getTagEnd(int query, int rank, int tagNumber) const {
    return engine_->getTagEnd(query, rank, tagNumber);
}

int zv_vorlexresults::getTagSeries(int query, int rank, int tagNumber) const {
    return engine_->getTagSeries(query, rank, tagNumber);
}

int zv_vorlexresults::getTagDeltaRangeStart(int query, int rank) const {
    return engine_->getTagDeltaRangeStart(query, rank);
}

int zv_vorlexresults::getTagDeltaRangeEnd(int query, int rank) const {
    return engine_->getTagDeltaRangeEnd(query, rank);
}

int zv_vorlexresults::findProteins(int startHit, const std::string& text, int dbIdx,
                                   FIND_FLAGS item, FIND_COMPARE_FLAGS compareFlags,
                                   std::vector<std::string>& accessions,
                                   std::vector<int>& dbIndexes) const {
    return engine_->findProteins(startHit, text, dbIdx, item, compareFlags, accessions, dbIndexes);
}

int zv_vorlexresults::findProteinsByAccession(int startHit, const std::string& text, int dbIdx,
                                              FIND_COMPARE_FLAGS compareFlags,
                                              std::vector<std::string>& accessions,
                                              std::vector<int>& dbIndexes) const {
    return engine_->findProteinsByAccession(startHit, text, dbIdx, compareFlags, accessions,
                                            dbIndexes);
}

int zv_vorlexresults::findProteinsByDescription(int startHit, const std::string& text,
                                                FIND_COMPARE_FLAGS compareFlags,
                                                std::vector<std::string>& accessions,
                                                std::vector<int>& dbIndexes) const {
    return engine_->findProteinsByDescription(startHit, text, compareFlags, accessions, dbIndexes);
}

int zv_vorlexresults::findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                                   FIND_COMPARE_FLAGS compareFlags, std::vector<int>& queries,
                                   std::vector<int>& ranks) const {
    return engine_->findPeptides(startHit, text, item, compareFlags, queries, ranks);
}

double zv_vorlexresults::getQplughole(int query,
                                      zv_vorlexresfile_dat::section summarySection) const {
    return engine_->getQplughole(query, summarySection);
}

double zv_vorlexresults::getIonsScoreCorrected(double ionsScore, long multiplicity) const {
    return engine_->getIonsScoreCorrected(ionsScore, multiplicity);
}

} // namespace zentavo
