#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/results/results_database.hpp"
#include "summary/engine/format_access.hpp"
#include "summary/engine/summary_data.hpp"

namespace kestrix_internal {

/// What an engine reads from a results database, which may be several appended files.
///
/// Error-tolerant and tag records are asked of the engine a query at a time and kept in two small
/// rings, so that the ranks of nearby queries are answered without a statement each. Several
/// threads may read one object.
class zv_vorlexresults_vxq final : public zv_vorlexresults_implbase {
public:
    /// The number of queries whose records each ring keeps.
    static constexpr int CACHE_SIZE = 5;

    zv_vorlexresults_vxq(const zentavo::zv_vorlexresfile_vxq& resfile,
                         const zv_vorlexresults_params& params);
    ~zv_vorlexresults_vxq() override;

    void initialise() override;
    const zentavo::zv_vorlexresfile_vxq& getResfile() const override { return file_; }

    std::string getUnigeneDesc(const char* accession) const override;
    bool getProteinDescriptionAndMass(const char* accession, int db, double& mass,
                                      std::string& description) const override;
    double getProteinMass(const char* accession, int db) const override;
    void getProteinTaxonomyIDs(const char* accession, int db, std::vector<int>& taxonomyIds,
                               std::vector<std::string>& accessions) const override;

    int getQmatch(int query, PSM_TYPE type) const override;
    /// 0: a results database has no sections.
    int getQmatch(int query, zv_vorlexresfile_dat::section section) const override;
    int getQmatch(int query) const override;
    double getQplughole(int query, PSM_TYPE type) const override;
    double getQplughole(int query, zv_vorlexresfile_dat::section section) const override;
    bool setQmatch(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section, int value) const override;
    bool setPlughole(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section,
                     double value) const override;

    std::string getErrTolModName(int query, int rank, std::string* modString) const override;
    double getErrTolModDelta(int query, int rank, std::string* modString,
                             std::string* deltaText) const override;
    double getErrTolModNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModMasterNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModSlaveNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModPepNeutralLoss(int query, int rank) const override;
    std::vector<double> getErrTolModReqPepNeutralLoss(int query, int rank) const override;
    int getTagStart(int query, int rank, int tagNumber) const override;
    int getTagEnd(int query, int rank, int tagNumber) const override;
    int getTagSeries(int query, int rank, int tagNumber) const override;
    std::vector<int> getSlModifiedPositions(const zv_peptide& match, int query, int rank,
                                            bool& anyMods) const override;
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

    /// The reference database of a spectral library, or the database itself.
    int referenceDatabaseOf(int db) const;

private:
    /// What protein__data says of one protein; -1 in the numbers when it was not found.
    struct ProteinRecord {
        int file = -1;
        int sequenceId = -1;
        int taxonomyId = -1;
        std::int64_t proteinId = -1;
        std::string title;
        double mass = 0;
    };
    /// The records of one kind of match of one query: a query may have matches of several kinds.
    template <typename Records>
    struct RingEntry {
        int query = 0;
        PSM_TYPE type = N_PSM_TYPES;
        Records records;
    };
    using EtModsRecords = std::map<int, vxq_cached_data::EtModsData>;
    using TagRecords = std::map<std::pair<int, int>, vxq_cached_data::TagData>;

    bool decoyProteins() const;
    /// Reads qmatch and qplughole of every query and kind of match, once.
    void readQueryNumbers() const;
    /// Takes those of one file from the table of its query values that the results file holds,
    /// if it holds it whole; false if they are to be read.
    bool takeQueryNumbersOfFile(int file) const;
    /// Keeps the values of a row of `query__summary`, for a query of the summary; a row of another
    /// query or kind is left out.
    void storeQueryNumbers(int query, std::int64_t type, std::int64_t qmatch,
                           double plughole) const;
    /// Whether a value is to be taken from the tables below, read whole on the first such
    /// question; else it is read with its query. A summary restored from its cache asks for the
    /// few queries of the hits that a caller walks, and the tables cost as much as the whole
    /// search: they are read only once the engine has asked for more values than there are
    /// queries.
    bool useQueryNumbers() const;
    /// The index of a query's values in the tables of its kind below; none for a query out of
    /// range.
    std::optional<std::size_t> queryNumbersIndex(int query, PSM_TYPE type) const;
    /// Runs the lookup on first use; the record stays, found or not.
    const ProteinRecord& proteinRecord(const char* accession, int db) const;
    /// The first row with a title, or else the last row, of any of the files.
    void readProteinRecord(int db, const std::string& accession, ProteinRecord& record) const;
    /// A copy, since another thread may replace the ring entry.
    vxq_cached_data::EtModsData errTolRecord(int query, int rank) const;
    int tagField(int query, int rank, int tagNumber, int vxq_cached_data::TagData::*field) const;

    const zentavo::zv_vorlexresfile_vxq& file_;
    // Parsing local modifications reads the IT_MODS of their query under the same lock.
    mutable std::recursive_mutex lock_;
    mutable std::map<std::pair<int, std::string>, ProteinRecord> proteins_;
    mutable std::array<RingEntry<EtModsRecords>, CACHE_SIZE> errTolRing_;
    mutable std::array<RingEntry<TagRecords>, CACHE_SIZE> tagRing_;
    std::map<int, int> referenceDatabases_;
    /// By kind of match, then by query from 1: the engine asks for them all over the file, and
    /// mostly of one kind. A kind that the file lacks has none. A qmatch is kept as it is given,
    /// as an int.
    mutable std::once_flag queryNumbersRead_;
    /// Set once they have been read: the engine asks for them several times per match, and
    /// testing it costs less than passing the once flag.
    mutable std::atomic<bool> queryNumbersReady_ = false;
    mutable std::atomic<std::int64_t> queryNumbersAsked_ = 0;
    mutable std::array<std::vector<int>, N_PSM_TYPES> qmatch_;
    mutable std::array<std::vector<double>, N_PSM_TYPES> qplughole_;
    mutable std::map<int, std::string> itModsTexts_;
};

} // namespace kestrix_internal
