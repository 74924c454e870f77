#pragma once

#include "kestrix/results/results_file.hpp"

namespace kestrix_internal {

/// Stands in for a file that could not be recognised, so that callers never hold a null pointer.
/// It carries `ERR_INVALID_RESFILE` and gives a harmless answer to everything.
class zv_vorlexresfile_nil final : public zentavo::zv_vorlexresfilebase {
public:
    zv_vorlexresfile_nil(const char* fileName, int keepAliveInterval, const char* keepAliveText,
                         unsigned int flags, const char* cacheDirectory,
                         const char* XMLschemaFilePath, zentavo::zv_progress_info* progress);

    std::string getCacheDirectory(bool) const override { return {}; }
    std::string getCacheFileName() const override { return {}; }
    int appendResfile(const char*, int, const char*) override { return -1; }
    const zv_vorlexresfilebase* getResfile(int) const override { return this; }
    int getNumberOfResfiles() const override { return 1; }
    std::string getFileName(int) const override { return {}; }
    int getJobNumber(int) const override { return -1; }
    bool getSrcQueryAndFileIdForMultiFile(int, int&, int&) const override { return false; }
    int getMultiFileQueryNumber(int, int) const override { return -1; }
    int getNumQueries(int) const override { return -1; }
    int getExecTime() const override { return -1; }
    int getDate() const override { return -1; }
    std::string getVorlexVer() const override { return {}; }
    std::string getUniqueTaskID() const override { return {}; }
    bool isPMF() const override { return false; }
    bool isMSMS() const override { return false; }
    bool isSQ() const override { return false; }
    bool isErrorTolerant() const override { return false; }
    double getFirstPassThreshold() const override { return -1.0; }
    bool anyPMF() const override { return false; }
    bool anyMSMS() const override { return false; }
    bool anySQ() const override { return false; }
    bool anyTag() const override { return false; }
    bool anyFastaMatches(bool) const override { return false; }
    bool anySpectralLibraryMatches(bool) const override { return false; }
    bool anyErrorTolerantMatches(bool) const override { return false; }
    bool anyCrosslinkedMatches(bool) const override { return false; }
    std::string getHeaderValue(const std::string&) const override { return {}; }
    std::string getSearchParameter(const std::string&) const override { return {}; }
    double getMassValue(const std::string&) const override { return -1.0; }
    void getHeaderKeyValues(std::vector<std::string>&, std::vector<std::string>&) const override {}
    void getSearchParametersKeyValues(std::vector<std::string>&,
                                      std::vector<std::string>&) const override {}
    void getMassesKeyValues(std::vector<std::string>&, std::vector<double>&) const override {}
    int getNumSeqs(int) const override { return -1; }
    int getNumSeqsAfterTax(int) const override { return -1; }
    int getNumEtSeqsSearched(int) const override { return -1; }
    int getNumLibraryEntries(int) const override { return -1; }
    double getNumResidues(int) const override { return -1.0; }
    std::string getFastaVer(int) const override { return {}; }
    std::string getFastaPath(int) const override { return {}; }
    zentavo::zv_vorlexoptions::DECOY_ALGORITHM getDecoyTypeForDB(int) const override {
        return zentavo::zv_vorlexoptions::DECOY_ALGORITHM_NONE;
    }
    bool isDatabaseTypeAvailable() const override { return false; }
    zentavo::DATABASE_TYPE getDatabaseType(int) const override { return zentavo::AA; }
    int getReferenceDatabaseNumberOfSL(int) const override { return -1; }
    std::vector<int> getSLDatabaseNumbersOfReference(int) const override { return {}; }
    double getSLFragmentTolerance(int) const override { return -1.0; }
    std::string getSLFragmentToleranceUnit(int) const override { return {}; }
    std::string getSLExecCommand(int) const override { return {}; }
    int getLibraryMods(std::vector<std::string>&, std::vector<double>&) const override {
        return -1;
    }
    zentavo::zv_inputquery getInputQuery(int) const override;
    double getObservedMass(int) const override { return -1.0; }
    int getObservedCharge(int, bool) const override { return -1; }
    double getObservedMrValue(int, bool) const override { return -1.0; }
    double getObservedIntensity(int) const override { return -1.0; }
    std::int64_t getQmatch(int, zentavo::zv_psm_types::PSM_TYPE) const override { return -1; }
    double getQplughole(int, zentavo::zv_psm_types::PSM_TYPE) const override { return -1.0; }
    bool hasRT() const override { return false; }
    std::string getRepeatSearchString(int, bool) const override { return {}; }
    bool hasEnzyme() const override { return false; }
    bool hasQuantitation() const override { return false; }
    bool getEnzyme(zentavo::zv_enzymefile*, const char*) const override { return false; }
    bool getTaxonomy(zentavo::zv_taxonomyfile*) const override { return false; }
    bool getQuantitation(zentavo::zv_quant_configfile*) const override { return false; }
    bool getUnimod(zentavo::zv_umod_configfile*, bool) const override { return false; }
    bool getUnimodXL(zentavo::zv_umod_configfile*, bool) const override { return false; }

private:
    void validateResfileVersion() override {}
    bool getCrosslinking(zentavo::zv_crosslinking_configfile*) const override { return false; }
    void propagateKeepAlive(int, const char*, bool, bool) override {}
    int getNumHitsInProteinSummary(zentavo::zv_psm_types::PSM_TYPE) const override { return -1; }
    std::string getPepSumCacheFilename(const zentavo::zv_vorlexresults_params&) const override {
        return {};
    }
    std::string getPepSumCacheFilename(unsigned int, double, int, const char*, double, int,
                                       const char*, unsigned int) const override {
        return {};
    }
    bool willCreatePepSumCache(const zentavo::zv_vorlexresults_params&,
                               const zentavo::zv_vorlexoptions&, std::string&,
                               unsigned int&) const override {
        return false;
    }
    bool willCreatePepSumCache(const zentavo::zv_vorlexresults_params&) const override {
        return false;
    }
    bool willCreatePepSumCache(unsigned int, double, int, const char*, double, int, const char*,
                               unsigned int) const override {
        return false;
    }
    void buildPeptideSummaryImpl(zentavo::zv_peptidesummary&,
                                 const zentavo::zv_vorlexresults_params&,
                                 std::shared_ptr<zv_vorlexresultsbase>&,
                                 std::shared_ptr<zv_peptidesummarybase>&) const override;
    void buildProteinSummaryImpl(zentavo::zv_proteinsummary&,
                                 const zentavo::zv_vorlexresults_params&,
                                 std::shared_ptr<zv_vorlexresultsbase>&,
                                 std::shared_ptr<zv_proteinsummarybase>&) const override {}
    std::shared_ptr<zv_inputquerybase> buildInputQueryImpl(int) const override;
    std::shared_ptr<zv_searchparamsbase> buildSearchParamsImpl() const override;

    /// The summary built last.
    mutable std::shared_ptr<zv_peptidesummarybase> summary_;
};

} // namespace kestrix_internal
