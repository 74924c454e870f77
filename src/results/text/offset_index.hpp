#pragma once

#include "kestrix/results/text_results_file.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "results/text/query_kind.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrix_internal {

/// The index of a text results file: the offset of every line, by section, query and key.
///
/// It lies in the results file's cache directory. Existing indexes are shared with other programs,
/// so the coding of the keys is fixed.
class zv_cdb : public zentavo::zv_tinycdb {
public:
    using Section = zentavo::zv_vorlexresfile_dat::section;

    /// In place of a key, these stand for the first line of a part and the line that ends it.
    static constexpr std::string_view kPartBegin = "=1";
    static constexpr std::string_view kPartEnd = "=2";

    /// Records that say whether some query is of a kind.
    struct KindRecord {
        QueryKind kind;
        const char* key;
    };
    static constexpr KindRecord kKindRecords[] = {
        {QueryKind::Tag, "==TAG"}, {QueryKind::Sequence, "==SQ"}, {QueryKind::Msms, "==MSMS"}};

    /// The record that holds the `QueryRuns` of a section. It only saves time, and an
    /// index made by another program has none.
    static std::string runsKey(Section section);

    /// Works out the index's name; opens and creates nothing. `flags` are the `RESFILE_*` flags.
    /// Errors that matter to a reader go to `resultsFile`, or stay here if that is null.
    zv_cdb(unsigned int flags, const std::string& cacheDirectoryPattern,
           const std::string& resultsFileName, const zentavo::zv_vorlexresfile_dat* resultsFile);

    /// Both do nothing without `RESFILE_USE_CACHE`, or if the results file is already invalid.
    void createDirectoryAndOpenIndexFile();
    void openIndexFileForVerification();

    /// False if the record could not be written. An accession that was added before is also
    /// recorded as repeated.
    bool addOffset(Section section, int query, std::string_view key, std::int64_t offset);
    /// Frees what addOffset() keeps to tell repeated accessions, once all have been added.
    void forgetAddedKeys();

    /// 0 when there is none. Different keys can have one coded form, so the caller must check the
    /// line it finds, and try getAllOffsets() if that has another key.
    std::int64_t getOffset(Section section, int query, std::string_view key) const;
    /// Of every line whose key has the same coded form, in file order.
    std::vector<std::int64_t> getAllOffsets(Section section, int query, std::string_view key) const;

    std::string makeIndexKey(Section section, int query, std::string_view key) const;

    /// Empty if the results file could not be examined.
    std::string getCacheDirectory() const { return cacheDirectory_; }

    /// Moves the errors of the index to the results file, if there is one.
    void passOnErrors();

private:
    /// The coded key, written in `room`, which grows as needed and is kept from one key to the
    /// next: an index holds millions of them.
    std::string_view codeIndexKey(std::string& room, Section section, int query,
                                  std::string_view key) const;
    bool mayOpen() const;
    void openForReading();
    std::int64_t decodeOffset(std::string bytes) const;
    void reportCorruption(const std::string& detail) const;
    /// Reports the index as damaged if a read of it has come up short, as where it has been cut
    /// short under its reader: its lookups then find nothing, though the key may have offsets.
    void noteIfCutShort(std::string_view key) const;

    unsigned int flags_;
    std::string cacheDirectory_;
    /// Room for the coded form of the key being added.
    std::string codedKey_;
    /// The index keys of the accessions added so far.
    std::unordered_set<std::string> addedAccessions_;
    const zentavo::zv_vorlexresfile_dat* resultsFile_;
};

} // namespace kestrix_internal
