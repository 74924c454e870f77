#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "summary/engine/vocabulary.hpp"

namespace kestrix_internal {

class linearPeptideData_t;
struct peptide_impl_args;
class zv_peptide_implbase;
class zv_vorlexresultsbase;

/// Everything that an engine reads from its results file in a way that depends on the file's
/// format. There is one implementation for each format.
///
/// *qmatch* is the number of candidate peptides of a query, and *qplughole* the score from which
/// its homology threshold is derived. Failures go to the results file's error list and give a
/// neutral value. References that are handed out stay valid as long as the object.
class zv_vorlexresults_implbase {
public:
    zv_vorlexresults_implbase(const zv_vorlexresfilebase& resfile,
                              const zv_vorlexresults_params& params)
        : resfile_(resfile), params_(params) {}
    virtual ~zv_vorlexresults_implbase() = default;

    /// The engine that owns this object; not available before the engine's constructor has run.
    const zv_vorlexresultsbase& resultsBase() const { return *engine_; }
    const zv_vorlexresfilebase& resfile() const { return resfile_; }
    const zv_vorlexresults_params& params() const { return params_; }

    /// Runs once, after the engine is constructed and before anything is read.
    virtual void initialise() = 0;
    virtual const zv_vorlexresfilebase& getResfile() const = 0;
    virtual const std::string& unigeneIndexFile() const;

    // Proteins

    virtual std::string getUnigeneDesc(const char* accession) const = 0;
    virtual bool getProteinDescriptionAndMass(const char* accession, int db, double& mass,
                                              std::string& description) const = 0;
    virtual double getProteinMass(const char* accession, int db) const = 0;
    virtual void getProteinTaxonomyIDs(const char* accession, int db, std::vector<int>& taxonomyIds,
                                       std::vector<std::string>& accessions) const = 0;
    virtual QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                                std::int64_t proteinId) const;
    virtual bool loadPepMatchesForProteinFromCache(zv_protein* protein, bool wholeFamily);

    // Queries

    virtual int getQmatch(int query, PSM_TYPE type) const = 0;
    virtual int getQmatch(int query, zv_vorlexresfile_dat::section section) const = 0;
    /// For the kind of match that the summary shows.
    virtual int getQmatch(int query) const = 0;
    virtual double getQplughole(int query, PSM_TYPE type) const = 0;
    virtual double getQplughole(int query, zv_vorlexresfile_dat::section section) const = 0;
    /// Supplies a value, so that it need not be read; false if it was not stored.
    virtual bool setQmatch(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section, int value) const = 0;
    virtual bool setPlughole(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                             double value) const = 0;

    // Matches; zv_vorlexresults describes these.

    virtual std::string getErrTolModName(int query, int rank, std::string* modString) const = 0;
    virtual double getErrTolModDelta(int query, int rank, std::string* modString,
                                     std::string* deltaText) const = 0;
    virtual double getErrTolModNeutralLoss(int query, int rank) const = 0;
    virtual std::vector<double> getErrTolModMasterNeutralLoss(int query, int rank) const = 0;
    virtual std::vector<double> getErrTolModSlaveNeutralLoss(int query, int rank) const = 0;
    virtual std::vector<double> getErrTolModPepNeutralLoss(int query, int rank) const = 0;
    virtual std::vector<double> getErrTolModReqPepNeutralLoss(int query, int rank) const = 0;
    virtual int getTagStart(int query, int rank, int tagNumber) const = 0;
    virtual int getTagEnd(int query, int rank, int tagNumber) const = 0;
    virtual int getTagSeries(int query, int rank, int tagNumber) const = 0;

    /// The number of the library modification at each position (0 for none), from the N-terminus
    /// over the residues to the C-terminus. Meaningless unless `anyMods` comes back true.
    virtual std::vector<int> getSlModifiedPositions(const zv_peptide& match, int query, int rank,
                                                    bool& anyMods) const = 0;

    /// parseLocalModsStr() of a match's local modifications, or of a text for a query.
    virtual const std::string& lookupParsedLocalModsStr(const zv_peptide* match) const = 0;
    virtual const std::string& lookupParsedLocalModsStr(int query,
                                                        std::string_view localMods) const = 0;
    /// The names of the modifications that were offered to this query alone.
    virtual const std::vector<std::string>& lookupParsedIT_MODS(int query) const = 0;

    /// A place for a format to check the consistency of its matches; none has a need to.
    virtual void debugCheckReloadablePeps() const {}

    /// A linear match of this format. With `keep` its reloadable part stays in memory.
    virtual std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args& args, const zentavo::zv_linker_site_vector& loopLinks,
                     bool keep) const = 0;
    /// A crosslinked one.
    virtual std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args& args, const linearPeptideData_t& complete,
                     const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                     const zentavo::zv_linker_site& link, bool keep) const = 0;

protected:
    /// Turns one character a position, as in "0100", into "position-name" items: "1-Oxidation".
    static std::string parseLocalModsStr(std::string_view localMods,
                                         const std::vector<std::string>& names);

    /// lookupParsedLocalModsStr() for a format that has nothing better than parsing.
    const std::string& rememberParsedLocalMods(int query, std::string_view localMods) const;

    /// lookupParsedIT_MODS(), given a way to read the query's list. Equal lists are split once.
    const std::vector<std::string>&
    rememberLocalModNames(int query, const std::function<std::string()>& readList) const;

    static const std::string& emptyText();

private:
    friend class zv_vorlexresultsbase;

    const zv_vorlexresultsbase* engine_ = nullptr;
    const zv_vorlexresfilebase& resfile_;
    zv_vorlexresults_params params_;

    mutable std::map<std::string, std::vector<std::string>> namesOfList_;
    mutable std::unordered_map<int, const std::vector<std::string>*> namesOfQuery_;
    mutable std::map<std::pair<int, std::string>, std::string> parsedLocalMods_;
};

} // namespace kestrix_internal
