#include "results/text/index_builder.hpp"

#include "platform/string_utilities.hpp"
#include "results/text/part_scanner.hpp"
#include "results/text/part_store.hpp"
#include "results/text/query_runs.hpp"

#include <cstdio>
#include <limits>
#include <map>
#include <optional>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;

/// Finds the kinds of query in a file while its lines go by.
class QueryKindSurvey {
public:
    void addLine(PartId part, KeyLine line) {
        if (part.isQuery() && decidesKind(line.key))
            decidingLines_ += concat(line.key, '=', line.value, '\n');
        if (part.section == TextFile::SEC_HEADER && !statedQueries_ &&
            equalsIgnoringCase(line.key, "queries"))
            statedQueries_ = line.value.empty() ? 0 : strToInt(line.value);
    }

    void endQuery(int query) {
        lines_.clear();
        forEachKeyLine(decidingLines_, Body::Keys, [&](KeyLine line) { lines_.add(line); });
        for (const auto& record : zv_cdb::kKindRecords) {
            if (isOfKind(lines_, record.kind))
                firstOfKind_.try_emplace(record.kind, query);
        }
        decidingLines_.clear();
    }

    /// Queries beyond the number in the header, which may come after them, do not count. A
    /// negative number, which readers replace by the queries present, leaves all of them in.
    bool found(QueryKind kind) const {
        const auto first = firstOfKind_.find(kind);
        const int stated = statedQueries_.value_or(0);
        return first != firstOfKind_.end() && (stated < 0 || first->second <= stated);
    }

private:
    /// Of the current query; copied, because a query may span two blocks of the file.
    std::string decidingLines_;
    KeyLines lines_;
    std::map<QueryKind, int> firstOfKind_;
    std::optional<int> statedQueries_;
};

class IndexBuilder final : public PartVisitor {
public:
    IndexBuilder(zv_cdb& index, std::int64_t fileSize, PercentReporter& progress)
        : index_(index), fileSize_(fileSize), progress_(progress) {}

    /// False also if a query is repeated or out of order. The index cannot say which of them a
    /// reader has to pass over.
    bool indexedEverything() const { return !failed_; }

    void saveQueryKinds() {
        for (const auto& [kind, key] : zv_cdb::kKindRecords)
            failed_ = failed_ || !index_.saveIntForKey(key, kinds_.found(kind));
    }

private:
    void partBegins(PartId part, std::string_view, std::int64_t offset) override {
        if (part.isQuery() && part.query != ++queries_)
            failed_ = true;
        part_ = part;
        bodyBegin_ = offset;
        add(zv_cdb::kPartBegin, offset);
    }

    void bodyLine(std::string_view text, std::int64_t offset) override {
        const Body body = bodyOf(part_.section);
        // Lines of other bodies belong to no query, and would add no run.
        if (body == Body::Matches)
            runs_.addLine(matchPrefixOf(text).query, text, offset - bodyBegin_);
        else if (body == Body::Precursors)
            runs_.addLine(text, body, offset - bodyBegin_);
        const KeyLine line = splitKeyLine(text, body);
        if (line.key.empty())
            return;
        add(line.key, offset);
        kinds_.addLine(part_, line);
    }

    void partEnds(std::int64_t offset) override {
        add(zv_cdb::kPartEnd, offset);
        if (part_.isQuery())
            kinds_.endQuery(part_.query);
        if (!runs_.all().empty())
            saveRuns();
        runs_ = {};
    }

    bool blockDone(std::string_view, std::int64_t offset) override {
        progress_.report(100 * offset / fileSize_);
        return !failed_;
    }

    void add(std::string_view key, std::int64_t offset) {
        failed_ = failed_ || !index_.addOffset(part_.section, part_.query, key, offset);
    }

    void saveRuns() {
        runs_.finish();
        failed_ =
            failed_ || !index_.saveValueForKey(zv_cdb::runsKey(part_.section), runs_.serialise());
    }

    zv_cdb& index_;
    std::int64_t fileSize_;
    PercentReporter& progress_;
    PartId part_;
    std::int64_t bodyBegin_ = 0;
    QueryRuns runs_;
    int queries_ = 0;
    QueryKindSurvey kinds_;
    bool failed_ = false;
};

/// Removes the file while it is still locked, so that it cannot be another builder's by then.
void discard(zv_cdb& index) {
    std::remove(index.getIndexFileName().c_str());
    index.closeIndexFile();
}

} // namespace

bool createCDBFile(const SourceFile& source, zv_cdb& index, const TextFile& owner) {
    if (source.size() == 0) {
        owner.setError(zv_errs::ERR_INVALID_RESFILE);
        return false;
    }
    // Without a name the cache directory could not be filled in, which is listed already.
    if (index.getIndexFileName().empty())
        return true;
    if (!index.prepareToCreate()) {
        index.passOnErrors();
        return true;
    }

    PercentReporter progress(owner, TextFile::KA_CREATEINDEX_CI);
    IndexBuilder builder(index, source.size(), progress);
    const ScanResult scan = scanParts(source, std::numeric_limits<std::int64_t>::max(), builder);
    builder.saveQueryKinds();
    index.forgetAddedKeys();

    // An index would hide that a file is cut short; reading it into memory says what is missing.
    if (scan.envelope && !scan.cutShort && builder.indexedEverything()) {
        index.finishCreate();
        if (!index.isOpenForReading() && index.getLastError() != zv_errs::ERR_CDB_BEING_CREATED)
            discard(index);
    } else {
        discard(index);
    }
    index.passOnErrors();
    progress.report(100);

    if (!scan.envelope && !scan.readFailed)
        owner.setError(zv_errs::ERR_INVALID_RESFILE);
    return scan.envelope.has_value();
}

} // namespace kestrix_internal
