#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentavo {

class zv_errs;
class zv_tinycdb;
class zv_unigene;
class zv_vorlexresfile_dat;
class zv_vorlexresfilebase;

/// One cluster of a UniGene file: the nucleic-acid sequences that are held to come from one gene.
class zv_unigene_entry {
public:
    /// Reads the record at the file's position, and tells `owner` its accessions. The owner keeps
    /// the address of this entry if there are any.
    zv_unigene_entry(std::FILE* file, zv_unigene& owner);

    zv_unigene_entry(std::string id, std::string title, std::string gene, std::string cytoBand,
                     std::string locusLink, std::string express, long chromosome, int numAccessions,
                     std::int64_t fileOffset);

    /// The name of the cluster, such as "Hs.2".
    std::string getID() const { return id_; }
    std::string getTitle() const { return title_; }
    std::string getGene() const { return gene_; }

    /// Where on its chromosome the gene lies.
    std::string getCytoBand() const { return cytoBand_; }

    /// The gene's identifier in the LocusLink database.
    std::string getLocusLink() const { return locusLink_; }

    /// The tissues in which the gene is active.
    std::string getExpress() const { return express_; }

    /// 0 for a chromosome that has no number, such as X.
    long getChromosome() const { return chromosome_; }

    /// The number of sequences that have both an accession and a GI number.
    int getNumAccessions() const { return numAccessions_; }

    /// Where the record starts in the UniGene file, in bytes.
    std::int64_t getFileOffset() const { return fileOffset_; }

private:
    void readField(std::string_view line, zv_unigene& owner);

    std::string id_;
    std::string title_;
    std::string gene_;
    std::string cytoBand_;
    std::string locusLink_;
    std::string express_;
    std::int32_t chromosome_ = 0;
    int numAccessions_ = 0;
    std::int64_t fileOffset_ = 0;
};

/// Leads from the accession (the identifier) of a sequence to the gene clusters that hold it, so
/// that a report can show one gene in place of its many fragments. For one thread at a time.
class zv_unigene {
public:
    /// Errors go to the results file, which must outlive this object.
    zv_unigene(const zv_vorlexresfilebase& resultsFile, const char* fileName);
    virtual ~zv_unigene();

    zv_unigene(const zv_unigene&) = delete;
    zv_unigene& operator=(const zv_unigene&) = delete;

    /// The cluster with this ID, or null. It stays this object's own and lives as long.
    virtual const zv_unigene_entry* findEntry(const char* id) = 0;

    /// The ID of a cluster that holds the accession, or an empty text. `index` counts such clusters
    /// from 1 in the order of the file; a lower one also means the first. The accession is either
    /// GenBank's without its version ("BC000001") or a GI number ("gi|12345").
    virtual std::string getUnigeneForAccession(std::string accession, int index) = 0;

protected:
    friend class zv_unigene_entry;

    void addAccessionUnigenePair(const zv_unigene_entry* entry, std::string accession);

    const zv_vorlexresfilebase* resultsFile_;
    std::string fileName_;
    std::unordered_map<std::string, std::vector<const zv_unigene_entry*>> clustersByAccession_;
};

/// A UniGene file, for use with a text results file.
///
/// The first use writes an index into the results file's cache folder, and the UniGene file is not
/// read again until it changes. Without a cache folder, or if the index cannot be written, the
/// whole file is held in memory. If the file cannot be read, lookups find nothing. An index found
/// damaged is removed, to be written again, and the file is then held in memory.
class zv_unigene_dat : public zv_unigene {
public:
    zv_unigene_dat(const zv_vorlexresfile_dat& resultsFile, const char* fileName);
    ~zv_unigene_dat() override;

    const zv_unigene_entry* findEntry(const char* id) override;
    std::string getUnigeneForAccession(std::string accession, int index) override;

private:
    void open(const std::string& cacheDirectoryPattern, zv_errs& errors);
    bool buildIndex(std::FILE* file, zv_errs& errors);
    bool writeRecords(std::FILE* file);
    void readIntoMemory(std::FILE* file, zv_errs& errors);
    bool fitsTheFile(const zv_unigene_entry& entry) const;
    /// Gives up an index that holds an impossible value under `key`, for the file in memory.
    void replaceDamagedIndex(const std::string& key);
    const zv_unigene_entry* hold(std::unique_ptr<zv_unigene_entry> entry);

    /// Null unless it is open for reading.
    std::unique_ptr<zv_tinycdb> index_;
    /// Every cluster if there is no index; otherwise those that were looked up.
    std::vector<std::unique_ptr<zv_unigene_entry>> entries_;
    std::unordered_map<std::string, const zv_unigene_entry*> entriesById_;
    zv_errs* errors_; ///< the results file's
};

} // namespace zentavo
