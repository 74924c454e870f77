#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/pointer_set.hpp"
#include "summary/inference/inference_context.hpp"
#include "summary/inference/subset_index.hpp"

namespace kestrix_internal {

/// The main loop of protein inference: walks the proteins from the best down, rejects those that
/// fall short, and makes a hit of each other one that is not part of a hit yet.
class HitSelection {
public:
    /// `sorted` is in `proteinOrder`. `topScores` receives the best protein scores. `cache` is the
    /// summary's, or null.
    HitSelection(InferenceContext& context, std::vector<zv_protein*> sorted,
                 std::span<double> topScores, const zv_peptidesumcache* cache);

    /// Starts at the first protein that the cache lists for `hit`, and with that number.
    void skipToCachedHit(int hit);
    /// False when cancelled.
    bool run();

    /// The lead of a hit that this run made, or null.
    zv_protein* leadOf(int hit) const;
    const std::vector<zv_protein*>& leads() const { return leads_; }
    /// The proteins that were not rejected.
    PointerSet<zv_protein> survivors() const;

private:
    enum class Verdict {
        Accepted,
        BelowLimits, ///< Too weak or one too many, but its score is still among the top scores.
        Unsuitable,
    };

    int numHits() const { return hitsBefore_ + static_cast<int>(leads_.size()); }

    void setLimits();
    /// Whether the protein started a hit.
    bool examine(zv_protein& protein);
    Verdict judge(zv_protein& protein);
    bool isWithinLimits(const zv_protein& protein);
    bool isSuitable(zv_protein& protein);
    int percentDone(const zv_protein& protein) const;
    void reportProgress(int percent, const char* accession) const;
    void groupFollowers(zv_protein& protein, bool isHit);
    void addHit(const zv_protein& start, zv_protein& lead);
    bool canStartHit(zv_protein& protein) const;
    bool hasSignificantTopMatch(const zv_protein& protein) const;

    InferenceContext& context_;
    zv_vorlexresultsbase& engine_;
    const zv_peptidesumcache* cache_;
    const std::vector<zv_protein*> sorted_;
    std::vector<bool> rejected_;
    std::span<double> topScores_;
    std::size_t numTopScores_ = 0;

    double minProteinScore_ = 0;
    int hitLimit_ = 0;
    bool limitsReached_ = false;

    std::size_t cursor_ = 0;
    int position_ = 1; ///< Counts the proteins examined, for progress reports.
    int hitsBefore_ = 0;
    std::vector<zv_protein*> leads_;
    PointerSet<zv_protein> inFamilies_;
    std::optional<SubsetIndex> subsetIndex_;
};

} // namespace kestrix_internal
