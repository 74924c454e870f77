/*
 * Answers every question about a search result as if it held no queries and no hits. One class
 * stands in for the results engine and another for the summary engine, and the second creates the
 * first and hands it to its base. Their overrides look at no data: they return zero, false, null,
 * an empty text or list, or a "nothing found" number. A result file reaches them through
 * `buildPeptideSummaryImpl`, which has `makeNullSummary` construct the summary and then initialise
 * it, in that order. The file keeps a share of the finished object and gives it to its caller
 * under both engine interfaces.
 */
#include "summary/null/null_summary.hpp"

#include "results/null_results_file.hpp"
#include "summary/null/null_cache.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {
namespace {

// What the finds of a summary answer when no hit holds what was asked for. Not 0, which names
// the list of unassigned matches: a caller that pages through the hits stops only at this.
constexpr int kNothingFound = -1;

// The results half. Its setters store nothing and its getters ignore their arguments, so no
// sequence of calls can change a later answer.
class zv_vorlexresults_nil final : public zv_vorlexresults_implbase {
public:
    using zv_vorlexresults_implbase::zv_vorlexresults_implbase;

    void initialise() override {}
    const zv_vorlexresfilebase& getResfile() const override { return resfile(); }
    std::string getUnigeneDesc(const char*) const override { return {}; }
    // False is the whole answer: the mass and the description are left as the caller passed them
    // in, so they mean something only after a true result.
    bool getProteinDescriptionAndMass(const char*, int, double&, std::string&) const override {
        return false;
    }
    double getProteinMass(const char*, int) const override { return 0; }
    void getProteinTaxonomyIDs(const char*, int, std::vector<int>&,
                               std::vector<std::string>&) const override {}
    int getQmatch(int, PSM_TYPE) const override { return 0; }
    int getQmatch(int, zv_vorlexresfile_dat::section) const override { return 0; }
    int getQmatch(int) const override { return 0; }
    double getQplughole(int, PSM_TYPE) const override { return 0; }
    double getQplughole(int, zv_vorlexresfile_dat::section) const override { return 0; }
    // Returns false because nothing is stored: a `getQmatch` that follows still gives 0, whatever
    // value was offered here.
    bool setQmatch(int, QMATCH_PLUGHOLE_INDEX_SECTIONS, int) const override { return false; }
    bool setPlughole(int, QMATCH_PLUGHOLE_INDEX_SECTIONS, double) const override { return false; }
    std::string getErrTolModName(int, int, std::string*) const override { return {}; }
    double getErrTolModDelta(int, int, std::string*, std::string*) const override { return 0; }
    double getErrTolModNeutralLoss(int, int) const override { return 0; }
    std::vector<double> getErrTolModMasterNeutralLoss(int, int) const override { return {}; }
    std::vector<double> getErrTolModSlaveNeutralLoss(int, int) const override { return {}; }
    std::vector<double> getErrTolModPepNeutralLoss(int, int) const override { return {}; }
    std::vector<double> getErrTolModReqPepNeutralLoss(int, int) const override { return {}; }
    int getTagStart(int, int, int) const override { return 0; }
    int getTagEnd(int, int, int) const override { return 0; }
    int getTagSeries(int, int, int) const override { return 0; }
    std::vector<int> getSlModifiedPositions(const zv_peptide&, int, int, bool&) const override {
        return {};
    }
    // The result is a reference, so it has to name a text that outlives the call; an empty string
    // made here would be gone before the caller could read it.
    const std::string& lookupParsedLocalModsStr(const zv_peptide*) const override {
        return emptyText();
    }
    const std::string& lookupParsedLocalModsStr(int, std::string_view) const override {
        return emptyText();
    }
    // Refers to a member for the same reason. The reference holds only as long as this object
    // does.
    const std::vector<std::string>& lookupParsedIT_MODS(int) const override { return noNames_; }
    // Both overloads give null in place of an object with empty fields, so whoever asks for a
    // match's data has to test the pointer before using it.
    std::unique_ptr<zv_peptide_implbase> buildPeptideImpl(const peptide_impl_args&,
                                                          const zentavo::zv_linker_site_vector&,
                                                          bool) const override {
        return nullptr;
    }
    std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args&, const linearPeptideData_t&,
                     const linearPeptideData_t&, const linearPeptideData_t&,
                     const zentavo::zv_linker_site&, bool) const override {
        return nullptr;
    }

private:
    // Stays empty throughout: it exists just so that `lookupParsedIT_MODS` has a list to refer to.
    std::vector<std::string> noNames_;
};

/// The ordinary engine, run on a search without queries.
class zv_peptidesummary_nil final : public zv_peptidesummarybase {
public:
    // Makes its own results half from the same file and parameters, which that class takes in the
    // opposite order. The base receives it as a shared pointer, so no one else has to keep it
    // alive.
    zv_peptidesummary_nil(const zv_vorlexresults_params& params,
                          const zv_vorlexresfilebase& resfile, zv_vorlexresults& results)
        : zv_peptidesummarybase(std::make_shared<zv_vorlexresults_nil>(resfile, params), results) {}
    // The call belongs in this destructor and not in a base's: the body runs before any member or
    // base is destroyed, while the object is still complete.
    ~zv_peptidesummary_nil() override {
        // A copy of a match may be read on another thread: it finds this engine whole or not at
        // all.
        closeToMatchCopies();
    }

    const zv_protein* getProtein(const char*, int) const override { return nullptr; }
    const zv_protein* getComponentProtein(const char*, int) const override { return nullptr; }
    // The one override that passes an argument back: with no other ranking to map to, rank 3 gives
    // 3. The number is not checked against any range.
    int getSrcRank(int, int rank) const override { return rank; }
    double getIonsScore(int, int, bool) const override { return 0; }
    std::string getProteinsWithThisPepMatch(int, int, bool) const override { return {}; }
    // In both overloads the returned list is empty and the output vectors are not touched, not
    // even cleared. A caller that reuses its vectors still finds the earlier contents in them.
    std::vector<std::string>
    getAllProteinsWithThisPepMatch(int, int, std::vector<int>&, std::vector<int>&,
                                   std::vector<std::string>&, std::vector<std::string>&,
                                   std::vector<int>&, std::vector<int>&, std::vector<int>&,
                                   std::vector<int>&, std::vector<std::int64_t>&) const override {
        return {};
    }
    std::vector<std::string>
    getAllProteinsWithThisPepMatch(int, int, std::vector<int>&, std::vector<int>&,
                                   std::vector<std::string>&, std::vector<std::string>&,
                                   std::vector<int>&, std::vector<int>&, std::vector<int>&,
                                   std::vector<std::int64_t>&) const override {
        return {};
    }
    std::string getLibraryModString(int, int) const override { return {}; }
    std::string getErrTolModMasterString(int, int) const override { return {}; }
    std::string getErrTolModSlaveString(int, int) const override { return {}; }
    std::string getErrTolModPepString(int, int) const override { return {}; }
    std::string getErrTolModReqPepString(int, int) const override { return {}; }
    std::string getErrTolOriginalNaSeq(int, int) const override { return {}; }
    std::string getErrTolModifiedNaSeq(int, int) const override { return {}; }
    std::string getTagString(int, int) const override { return {}; }
    int getTagDeltaRangeStart(int, int) const override { return 0; }
    int getTagDeltaRangeEnd(int, int) const override { return 0; }
    std::string getComponentString(int, int, zv_peptide::PSM) const override { return {}; }
    std::string getTerminalResiduesString(int, int, zv_peptide::PSM) const override { return {}; }
    // The arguments are not examined, so the very first call already gives -1 and a loop over the
    // hits ends without a pass. The output vectors keep what they held. The other finds below
    // behave alike.
    int findProteins(int, const std::string&, int, FIND_FLAGS, FIND_COMPARE_FLAGS,
                     std::vector<std::string>&, std::vector<int>&) const override {
        return kNothingFound;
    }
    int findProteinsByAccession(int, const std::string&, int, FIND_COMPARE_FLAGS,
                                std::vector<std::string>&, std::vector<int>&) const override {
        return kNothingFound;
    }
    int findProteinsByDescription(int, const std::string&, FIND_COMPARE_FLAGS,
                                  std::vector<std::string>&, std::vector<int>&) const override {
        return kNothingFound;
    }
    int findPeptides(int, const std::string&, FIND_FLAGS, FIND_COMPARE_FLAGS, std::vector<int>&,
                     std::vector<int>&) const override {
        return kNothingFound;
    }
    void getLibraryEntryId(int, int, std::vector<int>&, std::vector<int>&,
                           std::vector<std::string>&, std::vector<std::string>&) const override {}
    std::vector<int> getNumberOfAccessionDBTypes(int, int) const override { return {}; }
    // The return type is an enumeration, so some section has to be named. The same one comes back
    // for any query and rank and says nothing about where a match came from.
    zv_vorlexresfile_dat::section getSrcSection(int, int) const override {
        return zv_vorlexresfile_dat::SEC_PARAMETERS;
    }
    // Stays false even after `openPepSumCache` has set `cache_`, so that object is not reported as
    // holding data.
    bool isDataCached(BUGFIX_NUM) const override { return false; }
    bool isPeptideModificationMatch(const zentavo::zv_quant_modgroup&,
                                    const zv_peptide&) const override {
        return false;
    }
    bool isPeptideComponentMatch(const zentavo::zv_quant_component&,
                                 const zv_peptide&) const override {
        return false;
    }
    std::string getCacheFileName() const override { return {}; }
    bool dumpCDB(const std::string&) const override { return false; }
    std::string getPeptideSequenceStr(int, int) const override { return {}; }
    std::string getPeptideStrForQP(int, int, bool) const override { return {}; }
    std::string getErrTolModsStr(int, int, PSM_TYPE) const override { return {}; }
    // Ignores the parameters and the probability and installs a null cache object, so `cache_` is
    // not a null pointer afterwards. `finishPepSumCache` has nothing to complete, as nothing is
    // written in between.
    void openPepSumCache(const zv_vorlexresults_params&, double) override {
        cache_ = std::make_shared<zv_peptidesumnil>();
    }
    void finishPepSumCache(bool) override {}
    // The flag passed by reference is left as it was, here and in the crosslinked counterpart;
    // null alone tells that there is no match.
    std::unique_ptr<zv_peptide_implbase> loadLinearPeptide(const MatchRequest&,
                                                           bool&) const override {
        return nullptr;
    }
    std::unique_ptr<zv_peptide_implbase> loadCrosslinkedPeptide(const MatchRequest&,
                                                                bool&) const override {
        return nullptr;
    }
    void loadPeptideProteins(PSM_TYPE, int, int, int, double, const AccessionSet*, bool,
                             int) override {}
};

} // namespace

// Initialising is a separate step after `make_shared` because a virtual call made during a base's
// constructor would not reach the overrides of `zv_peptidesummary_nil`. The parameters are default
// ones, and the probability passed along is taken from them too.
std::shared_ptr<zv_peptidesummarybase> makeNullSummary(const zv_vorlexresfilebase& resfile,
                                                       zv_vorlexresults& results) {
    const zv_vorlexresults_params params;
    auto summary = std::make_shared<zv_peptidesummary_nil>(params, resfile, results);
    summary->initialiseSummary(params, params.getMinProbability());
    return summary;
}

// The caller's parameters are not used, so two calls with different settings give equally empty
// summaries. Both output pointers share one object, seen through two interfaces. A further call
// replaces the file's own share, while the earlier summary lives on for as long as someone else
// holds it.
void zv_vorlexresfile_nil::buildPeptideSummaryImpl(
    zv_peptidesummary& results, const zv_vorlexresults_params&,
    std::shared_ptr<zv_vorlexresultsbase>& resultsEngine,
    std::shared_ptr<zv_peptidesummarybase>& summaryEngine) const {
    summary_ = makeNullSummary(*this, results);
    summaryEngine = summary_;
    resultsEngine = summary_;
}

} // namespace kestrix_internal
