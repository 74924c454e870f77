// Reading a text results file into a MemoryStore.

#include "platform/string_utilities.hpp"
#include "results/text/memory_store.hpp"
#include "results/text/part_scanner.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;

constexpr std::int64_t kSignatureLimit = 1'000'000;
constexpr std::string_view kPeakListStart = "Ions1=";
/// More lines than this are found through a hash table.
constexpr std::size_t kMaxSearchedLines = 256;

/// Shares of the progress, in per cent.
constexpr int kReadingShare = 80;
constexpr int kSectionsShare = 15;
constexpr int kQueriesShare = 5;

/// Uninitialised, so that only the pages that are filled cost anything. Null if there is no room.
std::unique_ptr<char[]> allocateText(std::size_t size) {
    std::unique_ptr<char[]> memory(new (std::nothrow) char[size]);
    // Page faults would otherwise be the larger part of the time it takes to read a big file.
    constexpr std::size_t kHugePageSize = 2 << 20;
    void* start = memory.get();
    if (memory && std::align(kHugePageSize, kHugePageSize, start, size))
        madvise(start, size - size % kHugePageSize, MADV_HUGEPAGE);
    return memory;
}

} // namespace

class MemoryStore::Loader final : PartVisitor {
public:
    Loader(MemoryStore& store, const TextFile& owner)
        : store_(store), errors_(store.source_.errors()),
          progress_(owner, TextFile::KA_READFILE_RF) {}

    bool load() {
        const std::int64_t size = store_.source_.size();
        store_.memory_ = allocateText(size);
        if (!store_.memory_) {
            errors_.setError(zv_errs::ERR_NOMEM, size);
            return false;
        }
        const ScanResult scan = scanParts(store_.source_, kSignatureLimit, *this);
        if (scan.readFailed)
            return false;
        if (!scan.envelope) {
            errors_.setError(zv_errs::ERR_INVALID_RESFILE);
            return false;
        }
        store_.text_ = std::string_view(store_.memory_.get(), copied_);
        for (int section = 0; isSection(section); ++section) {
            progress_.report(kReadingShare + kSectionsShare * section / TextFile::SEC_NUMSECTIONS);
            checkSection(static_cast<Section>(section), scan);
        }
        checkQueries(*scan.envelope);
        progress_.report(100);
        return true;
    }

private:
    void partBegins(PartId id, std::string_view title, std::int64_t offset) override {
        id_ = id;
        lines_ = 0;
        part_ = nullptr;
        if (!id.isQuery()) {
            part_ = &store_.sections_[id.section].part.emplace(MemoryStore::Part{});
            titles_[id.section] = title;
        } else if (id.query == std::ssize(store_.queries_) + 1) {
            part_ = &store_.queries_.emplace_back();
        }
        if (part_ != nullptr)
            part_->extent.begin = offset - leftOut_;
    }

    void bodyLine(std::string_view line, std::int64_t offset) override {
        if (part_ == nullptr)
            return;
        ++lines_;
        if (bodyOf(id_.section) == Body::Matches)
            store_.sections_[id_.section].runs.addLine(line, Body::Matches,
                                                       offset - leftOut_ - part_->extent.begin);
        else if (id_.isQuery() && part_->peaksAt < 0 && line.starts_with(kPeakListStart))
            leaveOutPeaks({offset + std::ssize(kPeakListStart), offset + std::ssize(line)});
    }

    void leaveOutPeaks(Extent inFile) {
        part_->peaksAt = inFile.begin - leftOut_;
        part_->peaksInFile = inFile;
        leftOut_ += inFile.size();
        gapsInBlock_.push_back(inFile);
    }

    void partEnds(std::int64_t offset) override {
        if (part_ == nullptr)
            return;
        part_->extent.end = offset - leftOut_;
        if (id_.isQuery())
            queryLines_.push_back(lines_);
        else
            sectionLines_[id_.section] = lines_;
    }

    bool blockDone(std::string_view block, std::int64_t offset) override {
        std::int64_t from = 0;
        for (const Extent& gap : gapsInBlock_) {
            copy(Extent{from, gap.begin - offset}.in(block));
            from = gap.end - offset;
        }
        copy(block.substr(from));
        gapsInBlock_.clear();
        progress_.report(kReadingShare * offset / store_.source_.size());
        return true;
    }

    void copy(std::string_view text) {
        std::memcpy(store_.memory_.get() + copied_, text.data(), text.size());
        copied_ += text.size();
    }

    void checkSection(Section section, const ScanResult& scan) {
        const std::string title = titleOf(sectionPart(section), *scan.envelope);
        if (scan.partWithoutEnd && scan.partWithoutEnd->section == section &&
            section != TextFile::SEC_QUERY1)
            errors_.setError(zv_errs::ERR_MISSINGSECTIONEND, title);
        else if (kSections[section].required && !store_.has({section}))
            errors_.setError(zv_errs::ERR_MISSINGSECTION, title);

        if (store_.sections_[section].part && bodyOf(section) != Body::Text) {
            enterKeys(section);
            reportRepeats(section, titles_[section]);
        }
    }

    void enterKeys(Section section) {
        SectionPart& entry = store_.sections_[section];
        const Body body = bodyOf(section);
        const std::string_view text = entry.part->extent.in(store_.text_);
        entry.runs.finish();
        if (body != Body::Matches || !entry.runs.isGrouped() ||
            entry.runs.longestRun() > kMaxSearchedLines) {
            entry.keys.build(text, body, sectionLines_[section], repeats_);
            return;
        }
        for (const QueryRuns::Run& run : entry.runs.all())
            scratch_.build(run.extent.in(text), body, entry.runs.longestRun(), repeats_);
    }

    void checkQueries(Envelope envelope) {
        std::string unused;
        const std::string_view text = store_.value({TextFile::SEC_HEADER}, "queries", unused);
        const int stated = strToInt(text);
        const int found = static_cast<int>(store_.queries_.size());
        // A count that is negative or too large is cut to what the file holds. A missing one
        // reads as -1, and leaves the file without queries.
        const bool isImpossible = !text.empty() && (stated < 0 || stated > found);
        const int count = isImpossible ? found : std::min(stated, found);
        for (int query = 1; query <= count; ++query) {
            progress_.report(100 - kQueriesShare + std::int64_t{kQueriesShare} * query / count);
            const std::size_t lines = queryLines_[query - 1];
            KeyTable& table = lines > kMaxSearchedLines ? store_.queryKeys_[query] : scratch_;
            table.build(store_.body(queryPart(query), unused), Body::Keys, lines, repeats_);
            if (!repeats_.empty())
                reportRepeats(TextFile::SEC_QUERY1, titleOf(queryPart(query), envelope));
        }
        if (isImpossible)
            errors_.setError(zv_errs::ERR_INVALID_NUMQUERIES, stated, found);
        store_.numQueries_ = count;
    }

    void reportRepeats(Section section, std::string_view title) {
        for (const std::string_view key : repeats_) {
            if (section == TextFile::SEC_PROTEINS)
                errors_.setError(zv_errs::ERR_DUPE_ACCESSION, key);
            else
                errors_.setError(zv_errs::ERR_DUPLICATE_KEY, key, title);
        }
        repeats_.clear();
    }

    MemoryStore& store_;
    zv_errs& errors_;
    PercentReporter progress_;

    PartId id_;
    /// The part being read; null for a query that is out of order.
    Part* part_ = nullptr;
    std::size_t lines_ = 0;
    std::size_t copied_ = 0;
    /// The bytes of all peak lists so far: an offset in the file less this is one in memory.
    std::int64_t leftOut_ = 0;
    std::vector<Extent> gapsInBlock_;

    std::array<std::string, TextFile::SEC_NUMSECTIONS> titles_;
    std::array<std::size_t, TextFile::SEC_NUMSECTIONS> sectionLines_{};
    std::vector<std::size_t> queryLines_;
    /// Serves only to find the repeated keys of lines that need no table.
    KeyTable scratch_;
    std::vector<std::string_view> repeats_;
};

std::unique_ptr<MemoryStore> MemoryStore::load(const SourceFile& source, const TextFile& owner) {
    std::unique_ptr<MemoryStore> store(new MemoryStore(source));
    if (!Loader(*store, owner).load())
        return nullptr;
    return store;
}

} // namespace kestrix_internal
