#include "results/text/index_builder.hpp"

#include "platform/numbers.hpp"
#include "results/text/part_scanner.hpp"
#include "results/text/part_store.hpp"
#include "results/text/query_runs.hpp"

#include <cstdio>
#include <limits>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;

class IndexBuilder final : public PartVisitor {
public:
    IndexBuilder(zv_cdb& index, std::int64_t fileSize, PercentReporter& progress)
        : index_(index), fileSize_(fileSize), progress_(progress) {}

    bool wroteEverything() const { return !failed_; }

    void saveQueryKinds() {
        failed_ = failed_ || !index_.saveIntForKey(zv_cdb::kAnyTag, anyTag_) ||
                  !index_.saveIntForKey(zv_cdb::kAnySequenceQuery, anySequenceQuery_) ||
                  !index_.saveIntForKey(zv_cdb::kAnyMsms, anyMsms_);
    }

private:
    void partBegins(PartId part, std::string_view, std::int64_t offset) override {
        part_ = part;
        bodyBegin_ = offset;
        add(zv_cdb::kPartBegin, offset);
    }

    void bodyLine(std::string_view text, std::int64_t offset) override {
        const Body body = bodyOf(part_.section);
        if (body == Body::Matches)
            runs_.addLine(text, offset - bodyBegin_);
        const KeyLine line = splitKeyLine(text, body);
        if (line.key.empty())
            return;
        add(line.key, offset);
        if (part_.isQuery())
            noteQueryKind(line);
    }

    void partEnds(std::int64_t offset) override {
        add(zv_cdb::kPartEnd, offset);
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

    /// Unlike a lookup this minds letter case, as the answers in existing indexes do.
    void noteQueryKind(KeyLine line) {
        anyTag_ = anyTag_ || line.key == "Tag1" || line.key == "Etag1";
        anySequenceQuery_ = anySequenceQuery_ || line.key == "Seq1" || line.key == "Comp1";
        anyMsms_ = anyMsms_ || (line.key == "num_vals" && toInt(line.value) > 0);
    }

    zv_cdb& index_;
    std::int64_t fileSize_;
    PercentReporter& progress_;
    PartId part_;
    std::int64_t bodyBegin_ = 0;
    QueryRuns runs_;
    bool failed_ = false;
    bool anyTag_ = false;
    bool anySequenceQuery_ = false;
    bool anyMsms_ = false;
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
    if (!index.prepareToCreate()) {
        index.passOnErrors();
        return true;
    }

    PercentReporter progress(owner, TextFile::KA_CREATEINDEX_CI);
    IndexBuilder builder(index, source.size(), progress);
    const ScanResult scan = scanParts(source, std::numeric_limits<std::int64_t>::max(), builder);
    builder.saveQueryKinds();

    // An index would hide that a file is cut short; reading it into memory says what is missing.
    if (scan.envelope && !scan.cutShort && builder.wroteEverything()) {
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
