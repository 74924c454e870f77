// Finding the parts and keys of a mapped text results file.

#include "platform/string_utilities.hpp"
#include "results/text/memory_store.hpp"
#include "results/text/part_scanner.hpp"

#include <algorithm>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;

constexpr std::int64_t kSignatureLimit = 1'000'000;
/// More lines than this are found through a hash table.
constexpr std::size_t kMaxSearchedLines = 256;

/// Shares of the progress, in per cent.
constexpr int kReadingShare = 80;
// The three shares must add up to 100, as checkQueries() counts its own back from there.
constexpr int kSectionsShare = 15;
constexpr int kQueriesShare = 5;

} // namespace

// Fills a store in two stages. scanParts() calls back with the parts and their lines, from which
// bounds, line counts, runs and some repeated keys are noted; then the sections and queries are
// gone through over the mapping, to build the tables that are needed and report errors.
class MemoryStore::Loader final : PartVisitor {
public:
    Loader(MemoryStore& store, const TextFile& owner)
        : store_(store), source_(store.source_), errors_(store.source_.errors()),
          progress_(owner, TextFile::KA_READFILE_RF) {}

    bool load() {
        const ScanResult scan = scanParts(source_, kSignatureLimit, *this);
        if (scan.readFailed)
            return false;
        if (!scan.envelope) {
            errors_.setError(zv_errs::ERR_INVALID_RESFILE);
            return false;
        }
        // The scan read the file; the tables read the mapping, which must not have been cut.
        if (!source_.isUnchanged(/*now=*/true))
            return false;
        // Set before any section is checked, since the tables cut their part out of this text.
        store_.text_ = source_.mapping();
        for (int section = 0; isSection(section); ++section) {
            progress_.report(kReadingShare + kSectionsShare * section / TextFile::SEC_NUMSECTIONS);
            checkSection(static_cast<Section>(section), scan);
        }
        // Comes after the sections, as it asks the store for a value of the header.
        checkQueries(*scan.envelope);
        source_.releasePages();
        progress_.report(100);
        return true;
    }

private:
    struct QueryRepeat {
        int query;
        std::string key;
    };

    void partBegins(PartId id, std::string_view title, std::int64_t offset) override {
        id_ = id;
        lines_ = 0;
        part_ = nullptr;
        runQuery_ = 0;
        if (!id.isQuery()) {
            part_ = &store_.sections_[id.section].part.emplace(MemoryStore::Part{});
            titles_[id.section] = title;
            sectionRepeats_[id.section].clear();
        } else if (id.query == std::ssize(store_.queries_) + 1) {
            // Only the next number in turn is accepted: after queries 1 and 2, a query 4 leaves
            // part_ null and its lines are passed over, so that query n stays at index n - 1.
            part_ = &store_.queries_.emplace_back();
        }
        if (part_ != nullptr)
            part_->begin = offset;
        seen_.clear(bodyOf(id.section));
    }

    void bodyLine(std::string_view line, std::int64_t offset) override {
        if (part_ == nullptr)
            return;
        // Lines without a key count too, so the number is an upper bound on the keys, as
        // KeyTable::build() needs.
        ++lines_;
        const Body body = bodyOf(id_.section);
        if (body == Body::Matches) {
            const int query = queryOfKey(line, body);
            store_.sections_[id_.section].runs.addLine(query, line, offset - part_->begin);
            noteMatchLine(query, line);
        } else if (id_.isQuery()) {
            const std::string_view key = splitKeyLine(line).key;
            if (!key.empty() && !seen_.insert(key))
                queryRepeats_.push_back({id_.query, std::string(key)});
        }
    }

    /// Finds the keys repeated within each run of a query's lines, which are all that a section
    /// without a table needs to be checked for.
    void noteMatchLine(int query, std::string_view line) {
        if (query == 0)
            return;
        // A key is compared only within its run. With lines of query 1, then 2, then 1 again, a
        // repeat across the two runs of query 1 goes unnoticed here; enterKeys() builds a table
        // for a section that is not grouped.
        if (query != runQuery_) {
            runQuery_ = query;
            seen_.clear(Body::Matches);
        }
        const std::string_view key = splitKeyLine(line, Body::Matches).key;
        if (!key.empty() && !seen_.insert(key))
            sectionRepeats_[id_.section].emplace_back(key);
    }

    void partEnds(std::int64_t offset) override {
        if (part_ == nullptr)
            return;
        part_->end = offset;
        // One count is pushed for each accepted query that ends, so entry n - 1 belongs to query
        // n, as in queries_.
        if (id_.isQuery())
            queryLines_.push_back(lines_);
        else
            sectionLines_[id_.section] = lines_;
    }

    bool blockDone(std::string_view, std::int64_t offset) override {
        progress_.report(kReadingShare * offset / store_.source_.size());
        return true;
    }

    void checkSection(Section section, const ScanResult& scan) {
        const std::string title = titleOf(sectionPart(section), *scan.envelope);
        // A section whose end is missing is reported as that alone, not also as a missing section.
        // Queries are left out here.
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
        entry.runs.finish();
        // With short grouped runs, the repeats noted during the scan are enough. Otherwise they
        // give way to those that the table finds across the whole section. A longest run of 256
        // lines needs no table, one of 257 does.
        if (body == Body::Matches && entry.runs.isGrouped() &&
            entry.runs.longestRun() <= kMaxSearchedLines) {
            repeats_ = sectionRepeats_[section];
            return;
        }
        entry.keys.build(entry.part->in(store_.text_), body, sectionLines_[section], keyViews_);
        repeats_.assign(keyViews_.begin(), keyViews_.end());
        keyViews_.clear();
        source_.releasePages(*entry.part);
    }

    void checkQueries(Envelope envelope) {
        std::string unused;
        const std::string_view text = store_.value({TextFile::SEC_HEADER}, "queries", unused);
        const int stated = strToInt(text);
        const int found = static_cast<int>(store_.queries_.size());
        // A count that is negative or too large is cut to what the file holds. A missing one
        // reads as -1, and leaves the file without queries.
        const bool isImpossible = !text.empty() && (stated < 0 || stated > found);
        // With 5 queries found, a stated 3 gives 3 and leaves two out, while a stated 7 gives 5
        // and an error.
        const int count = isImpossible ? found : std::min(stated, found);
        auto repeat = queryRepeats_.begin();
        for (int query = 1; query <= count; ++query) {
            // Query 3 of 5 gives 98. The product is 64-bit, since five times a large query number
            // could overflow an int.
            progress_.report(100 - kQueriesShare + std::int64_t{kQueriesShare} * query / count);
            const std::size_t lines = queryLines_[query - 1];
            if (lines > kMaxSearchedLines)
                enterQueryKeys(query, lines);
            // Repeats were noted in query order, so one pass over them keeps step with the loop.
            // Those of queries past the count are not reported.
            for (; repeat != queryRepeats_.end() && repeat->query == query; ++repeat)
                repeats_.push_back(std::move(repeat->key));
            if (!repeats_.empty())
                reportRepeats(TextFile::SEC_QUERY1, titleOf(queryPart(query), envelope));
        }
        if (isImpossible)
            errors_.setError(zv_errs::ERR_INVALID_NUMQUERIES, stated, found);
        store_.numQueries_ = count;
    }

    /// Its repeated keys were found as it was read.
    void enterQueryKeys(int query, std::size_t lines) {
        const std::string_view text = store_.queries_[query - 1].in(store_.text_);
        // queryKeys_ goes by the query number, from 1, while queries_ starts at 0. The repeats
        // found here are thrown away, or they would be reported twice.
        store_.queryKeys_[query].build(text, Body::Keys, lines, keyViews_);
        keyViews_.clear();
        source_.releasePages(store_.queries_[query - 1]);
    }

    void reportRepeats(Section section, std::string_view title) {
        // A key that occurs three times is reported twice, once for each line after the first.
        for (const std::string& key : repeats_) {
            if (section == TextFile::SEC_PROTEINS)
                errors_.setError(zv_errs::ERR_DUPE_ACCESSION, key);
            else
                errors_.setError(zv_errs::ERR_DUPLICATE_KEY, key, title);
        }
        // checkQueries() appends to this list, so leftovers would be reported again under a later
        // query.
        repeats_.clear();
    }

    MemoryStore& store_;
    const SourceFile& source_;
    zv_errs& errors_;
    PercentReporter progress_;

    PartId id_;
    /// The part being read; null for a query that is out of order.
    Part* part_ = nullptr;
    std::size_t lines_ = 0;
    /// The keys of the current query, or of the current run of a query's matches.
    KeySet seen_;
    int runQuery_ = 0;

    std::array<std::string, TextFile::SEC_NUMSECTIONS> titles_;
    std::array<std::size_t, TextFile::SEC_NUMSECTIONS> sectionLines_{};
    std::array<std::vector<std::string>, TextFile::SEC_NUMSECTIONS> sectionRepeats_;
    std::vector<std::size_t> queryLines_;
    /// In the order of the queries.
    std::vector<QueryRepeat> queryRepeats_;
    std::vector<std::string> repeats_;
    std::vector<std::string_view> keyViews_;
};

// Gives null if mapping or loading fails, and a half-filled store is then destroyed. The store
// reads the mapping of the source, which must therefore outlive it.
std::unique_ptr<MemoryStore> MemoryStore::load(SourceFile& source, const TextFile& owner) {
    if (!source.map()) {
        source.errors().setError(zv_errs::ERR_NOMEM, source.size());
        return nullptr;
    }
    std::unique_ptr<MemoryStore> store(new MemoryStore(source));
    if (!Loader(*store, owner).load())
        return nullptr;
    return store;
}

} // namespace kestrix_internal
