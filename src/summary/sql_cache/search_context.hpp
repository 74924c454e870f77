#pragma once

#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/sql_search.hpp"

#include <mutex>

namespace kestrix_internal {

/// A search of this cache on behalf of `summary`. It is made before the cache's mutex is taken,
/// and asks the summary for nothing that reads the cache while the mutex is held: only for the
/// ranks and kinds that its matches have in their results files, which it keeps in memory.
class zv_peptidesumsql::SearchContext final : public SqlSearchContext {
public:
    SearchContext(const zv_peptidesumsql& cache, const zv_peptidesummarybase& summary);

    /// The mutex, which the searches hold while they use an attached database.
    std::unique_lock<std::mutex>& lock() { return lock_; }

    zv_sqlpp11_connection* connection() override;
    int errorCode() const override;
    int paramsId() const override { return cache_.paramsId_; }
    bool holdsAllHits() const override { return cache_.isOpenForReading(); }
    int numberOfFiles() const override { return numberOfFiles_; }
    std::string attach(int file) override;
    int queryShift(int file) const override;
    int referenceDatabaseOf(int database) const override;
    int numberOfHits() const override { return numberOfHits_; }
    int maxRank() const override { return maxRank_; }
    std::optional<SourceMatch> sourceOf(int query, int rank) const override;
    bool hasAnyMatch(int query, int rank) const override;
    std::string fixedModResidues(int modNumber) const override;
    double protonMass() const override { return protonMass_; }
    double absoluteTolerance() const override;
    double relativeTolerance() const override;

private:
    const zv_peptidesumsql& cache_;
    const zv_peptidesummarybase& summary_;
    const int numberOfFiles_;
    const int numberOfHits_;
    const int maxRank_;
    const double protonMass_;
    mutable std::unique_lock<std::mutex> lock_;
};

} // namespace kestrix_internal
