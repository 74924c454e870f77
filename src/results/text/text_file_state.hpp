#pragma once

#include "platform/string_utilities.hpp"
#include "results/text/offset_index.hpp"
#include "results/text/part_store.hpp"
#include "results/text/source_file.hpp"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrix_internal {

/// A yes or no that is worked out on first use. Threads that race both work it out.
class LazyAnswer {
public:
    template <typename Work>
    bool get(Work work) {
        if (state_.load(std::memory_order_relaxed) == Unknown)
            state_.store(work() ? Yes : No, std::memory_order_relaxed);
        return state_.load(std::memory_order_relaxed) == Yes;
    }

private:
    enum State : char { Unknown, No, Yes };
    std::atomic<State> state_ = Unknown;
};

/// What the header says of the search as a whole.
struct SearchFacts {
    int numHits = 0;
    int sequences = 0;
    int sequencesAfterTaxonomy = 0;
    double residues = 0;
    int execTime = 0;
    int date = 0;
    int libraryEntries = 0;
    bool errorTolerant = false;
    /// Both by database, and empty if the header gives no types.
    std::vector<zentavo::DATABASE_TYPE> databaseTypes;
    std::vector<int> referenceDatabases;
};

/// The precursor of a query, as far as it has been read. Accessed through `std::atomic_ref`.
struct Precursor {
    double mass = 0;
    double mz = 0;
    int charge = kUnreadableCharge;
};

/// The Unimod documents read so far, by section and by the schema they were validated with.
struct ParsedUnimod {
    std::mutex mutex;
    std::map<std::pair<Section, std::string>, std::shared_ptr<const zentavo::zv_umod_configfile>>
        documents;
};

/// Everything that a `zv_vorlexresfile_dat` holds beyond its base.
struct TextFileState {
    std::unique_ptr<zv_cdb> index;
    std::optional<SourceFile> source;
    /// Null if the file could not be read.
    std::unique_ptr<PartStore> store;
    SearchFacts facts;
    ParsedUnimod unimod;

    /// These speak of this file alone, so appending leaves them true.
    std::array<LazyAnswer, 4> anyQueryOfKind;
    std::array<LazyAnswer, TextFile::SEC_NUMSECTIONS> anyMatchInSection;

    std::vector<std::unique_ptr<TextFile>> appended;
    /// For each file, this one first, the number of queries up to its end.
    std::vector<int> cumulativeQueries = {0};
    /// For the queries of all the files.
    std::vector<Precursor> precursors;
};

} // namespace kestrix_internal
