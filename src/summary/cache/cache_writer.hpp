#pragma once

#include "kestrix/storage/tiny_cdb.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix_internal {

class zv_peptidesummary_dat;
struct zv_mod_instances_count;

/// Takes the records of a summary cache that is being created, and remembers if one was lost.
class CacheRecords {
public:
    explicit CacheRecords(zentavo::zv_tinycdb& file) : file_(file) {}

    void save(std::string_view key, std::string_view value) {
        complete_ = complete_ && file_.saveValueForKey(key, value);
        ++saved_;
    }

    void saveInt(std::string_view key, int value) {
        complete_ = complete_ && file_.saveIntForKey(key, value);
        ++saved_;
    }

    void saveUnlessEmpty(std::string_view key, std::string_view value) {
        if (!value.empty())
            save(key, value);
    }

    /// How many have been saved so far; no guide once the file is incomplete.
    std::uint64_t numSaved() const { return saved_; }

    /// Once false, further records are dropped and the file must not be finished.
    bool isComplete() const { return complete_; }
    void giveUp() { complete_ = false; }

private:
    zentavo::zv_tinycdb& file_;
    bool complete_ = true;
    std::uint64_t saved_ = 0;
};

/// Everything that is read from the summary. Gives up if the summary is cancelled meanwhile.
void writeSummaryRecords(zv_peptidesummary_dat& summary, const std::string& unassignedText,
                         CacheRecords& records);

// The larger parts of that. The first two report progress: 0 to 50 and 50 to 100 percent.

void writeHitRecords(zv_peptidesummary_dat& summary, CacheRecords& records);
void writeMatchRecords(zv_peptidesummary_dat& summary, CacheRecords& records);

/// Has the summary work out whether each match is unique, under the rules that the records ask
/// for, query by query: the proteins of a query's matches lie together then, where the hits'
/// records ask protein by protein, all over memory. The summary keeps the answers. Nothing is
/// worked out ahead where the questions may be logged: the log then shows those that the records
/// ask, as they ask them.
void workOutUniqueness(const zv_peptidesummary_dat& summary);
void writeModificationCounts(const zv_mod_instances_count& counts, CacheRecords& records);

} // namespace kestrix_internal
