/*
 * Declares the reader that stands between a summary engine and a text results file. The engine
 * constructs it, calls initialise() once to choose the sections, and then asks for values query by
 * query or protein by protein. Most getters are const yet keep what they read in mutable tables,
 * so a first call can cost file reads that later ones do not. Those tables are filled from the
 * summary cache, through the setters, or from the file.
 */
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "summary/engine/format_access.hpp"

namespace zentavo {
// A declaration is enough here, as long as the constructor and destructor stay in the source file,
// where the type is complete.
class zv_unigene_dat;
}

namespace kestrix_internal {

/// What an engine reads from a text results file.
class zv_vorlexresults_dat final : public zv_vorlexresults_implbase {
public:
    using Section = zv_vorlexresfile_dat::section;

    zv_vorlexresults_dat(const zv_vorlexresfile_dat& resfile,
                         const zv_vorlexresults_params& params);
    ~zv_vorlexresults_dat() override;

    // The sections that the summary shows; initialise() chooses them.
    Section summarySection() const { return summarySection_; }
    // Like the proteins section, this switches to its decoy counterpart when the engine asks for
    // decoys.
    Section mixtureSection() const { return mixtureSection_; }
    Section peptideSection() const { return peptideSection_; }
    Section proteinsSection() const { return proteinsSection_; }

    /// Null unless the summary gathers proteins into UniGene clusters.
    zentavo::zv_unigene_dat* unigene() const { return unigene_.get(); }

    void initialise() override;
    const zv_vorlexresfile_dat& getResfile() const override { return file_; }
    const std::string& unigeneIndexFile() const override { return unigeneIndexFile_; }

    std::string getUnigeneDesc(const char* accession) const override;
    // Returns whether a description was found, which is not the same as whether a mass was.
    bool getProteinDescriptionAndMass(const char* accession, int db, double& mass,
                                      std::string& description) const override;
    double getProteinMass(const char* accession, int db) const override;
    // Fills two lists of equal length, one taxonomy id for each accession; both are empty if
    // nothing is known.
    void getProteinTaxonomyIDs(const char* accession, int db, std::vector<int>& taxonomyIds,
                               std::vector<std::string>& accessions) const override;

    // The two overloads with a type or a section share one store; the one with only a query asks
    // the file each time.
    int getQmatch(int query, PSM_TYPE type) const override;
    int getQmatch(int query, Section section) const override;
    int getQmatch(int query) const override;
    double getQplughole(int query, PSM_TYPE type) const override;
    double getQplughole(int query, Section section) const override;
    // The setters return false, and store nothing, for a query or section out of range. They are
    // const because they fill only the mutable tables.
    bool setQmatch(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section, int value) const override;
    bool setPlughole(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                     double value) const override;

    // `modString` may be null. Otherwise it is both input and output: see errTolText().
    std::string getErrTolModName(int query, int rank, std::string* modString) const override;
    double getErrTolModDelta(int query, int rank, std::string* modString,
                             std::string* deltaText) const override;
    double getErrTolModNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModMasterNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModSlaveNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModPepNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModReqPepNeutralLoss(int query, int rank) const override;
    // The three tag getters return -1 if the query's match has no such tag.
    int getTagStart(int query, int rank, int tagNumber) const override;
    int getTagEnd(int query, int rank, int tagNumber) const override;
    int getTagSeries(int query, int rank, int tagNumber) const override;
    std::vector<int> getSlModifiedPositions(const zv_peptide& match, int query, int rank,
                                            bool& anyMods) const override;
    // Returns a reference to remembered text, so the caller does not own it.
    const std::string& lookupParsedLocalModsStr(const zv_peptide* match) const override;
    const std::string& lookupParsedLocalModsStr(int query,
                                                std::string_view localMods) const override;
    const std::vector<std::string>& lookupParsedIT_MODS(int query) const override;

    std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args& args, const zentavo::zv_linker_site_vector& loopLinks,
                     bool keep) const override;
    std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args& args, const linearPeptideData_t& complete,
                     const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                     const zentavo::zv_linker_site& link, bool keep) const override;

private:
    /// One value for each query of one summary section; -1 until it has been read.
    template <typename Value>
    struct QueryValues {
        // Empty until the first call of of(), then one slot for each query, with query 1 in slot
        // 0.
        std::vector<Value> values;
        // Whether the summary cache has been asked for this section, whatever it answered: it is
        // asked once and not again.
        bool askedCache = false;

        Value& of(int query, int numQueries);
    };
    // Sizes the arrays below, which are indexed by QMATCH_PLUGHOLE_INDEX_SECTIONS;
    // isIndexSection() checks against the same limit.
    static constexpr int kNumIndexSections = zv_vorlexresults::QMATCH_PLUGHOLE_SEC_LAST;

    bool isQuery(int query) const;
    /// The number of the protein-summary hit with this accession.
    std::optional<int> findHit(const char* accession, int db) const;
    std::string hitValue(int hit, const char* suffix) const;
    std::string errTolText(int query, int rank, std::string* modString, int numFields) const;
    std::vector<double> parseNeutralLosses(std::string_view list) const;
    // `field` is a position within the tag, where 0 is the tag's number.
    int tagField(int query, int rank, int tagNumber, int field) const;

    // Not owned. Being a reference, it cannot be pointed at another file later.
    const zv_vorlexresfile_dat& file_;
    std::string unigeneIndexFile_;
    std::unique_ptr<zentavo::zv_unigene_dat> unigene_;
    // These four defaults hold only until initialise() replaces them.
    Section summarySection_ = zv_vorlexresfile_dat::SEC_SUMMARY;
    Section mixtureSection_ = zv_vorlexresfile_dat::SEC_MIXTURE;
    Section peptideSection_ = zv_vorlexresfile_dat::SEC_PEPTIDES;
    Section proteinsSection_ = zv_vorlexresfile_dat::SEC_PROTEINS;

    std::array<bool, kNumIndexSections> sectionExists_{};
    // An int and a double table for each section, each with its own `askedCache`, so asking for
    // counts does not load the plugholes.
    mutable std::array<QueryValues<int>, kNumIndexSections> qmatch_;
    mutable std::array<QueryValues<double>, kNumIndexSections> qplughole_;
    // From database and accession to hit number. No value means not built yet; an empty map means
    // built, with no hits found.
    mutable std::optional<std::map<std::pair<int, std::string>, int>> hitOfAccession_;
};

} // namespace kestrix_internal
