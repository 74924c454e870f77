#pragma once

#include "platform/string_utilities.hpp"
#include "results/text/offset_index.hpp"
#include "results/text/part_store.hpp"
#include "results/text/source_file.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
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

/// Numbers that start as zero, and take no memory until they are written: of a search reopened
/// from its caches, most queries are never asked about.
class ZeroedNumbers {
public:
    double& operator[](std::size_t at) { return values_.get()[at]; }
    std::size_t size() const { return size_; }
    /// Keeps the numbers that there are; the new ones are zero. Not while others are read.
    void resize(std::size_t size) {
        // Fresh memory of this size is zero from the system, and calloc() knows not to clear it.
        std::unique_ptr<double[], Free> resized(
            static_cast<double*>(std::calloc(std::max<std::size_t>(size, 1), sizeof(double))));
        if (resized == nullptr)
            throw std::bad_alloc();
        std::copy_n(values_.get(), std::min(size, size_), resized.get());
        values_ = std::move(resized);
        size_ = size;
    }

private:
    struct Free {
        void operator()(double* values) const { std::free(values); }
    };
    std::unique_ptr<double[], Free> values_;
    std::size_t size_ = 0;
};

/// The precursors of the queries, as far as they have been read: for each query from 0, 0 until
/// known and kUnreadableCharge until known. Accessed through `std::atomic_ref`.
struct Precursors {
    ZeroedNumbers masses;
    ZeroedNumbers mzs;
    std::vector<int> charges;

    void resize(std::size_t size) {
        masses.resize(size);
        mzs.resize(size);
        charges.resize(size, kUnreadableCharge);
    }
    std::size_t size() const { return charges.size(); }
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
    Precursors precursors;
    /// The observed precursors read query by query, until all are read in one pass.
    std::atomic<int> precursorsReadAlone = 0;
    std::once_flag precursorPass;
};

} // namespace kestrix_internal
