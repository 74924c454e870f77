#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/server_config/database_type.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/pointer_set.hpp"
#include "summary/inference/protein_order.hpp"

namespace kestrix_internal {

class ProteinRelations;
class zv_peptidesumcache;
class zv_vorlexresultsbase;

/// The relatives of one protein, each as (database, accession), in the order they were found.
struct InferenceLists {
    using List = std::vector<std::pair<int, std::string>>;
    List family;
    List sameset;
    List subset;
    List allsubset; ///< For the lead of a hit: the subsets of every member of its family.
};

/// The same with (database, protein id).
struct InferenceIdLists {
    using List = std::vector<std::pair<int, std::int64_t>>;
    List family;
    List sameset;
    List subset;
    List allsubset;
};

struct InferenceSettings {
    int maxHitsToReport = 0;
    bool proteinSummary = false;
    int minPepLenInPepSummary = 0;
    int minNumSigUniqueSeqs = 1;
    bool pmfOnly = false; ///< Proteins are compared by their queries, not their sequences.
    ProteinSortMode sortMode = ProteinSortMode::PeptideSummary;
    unsigned flags2 = 0;
};

/// Everything that belongs to one hit.
struct HitContents {
    /// (query, rank) pairs in ascending order, each once.
    std::vector<std::pair<int, int>> matches;
    std::vector<std::pair<int, int>> ignored;
    /// Bold, then check box, as 0 or 1, for each match of the protein and of its components.
    std::vector<int> boldAndCheckbox;
    /// Each protein once, in the order visited.
    std::vector<const zentavo::zv_protein*> proteins;
    /// `database:"accession",` for each of them.
    std::string accessionText;
};

/// Turns the proteins of a summary into numbered hits.
///
/// A peptide may occur in many proteins, so the matches alone do not say which proteins were in the
/// sample. A hit is a lead protein together with those that the same evidence could also point to:
/// same-set proteins (the same peptides), subset proteins (some of them) and, with clustering,
/// family members (shared peptides, but also some of their own). Hits and ids count from 1.
class zv_proteininference {
public:
    /// Works on the engine's protein set and fills `topScores` with the best protein scores. With a
    /// `cache` that is open for reading the hits come from there, one by one as they are asked for.
    /// Sets the engine's `CT_INFERENCING` when it has run to the end. `cache` may be null.
    zv_proteininference(zv_vorlexresultsbase& engine, const InferenceSettings& settings,
                        std::span<double> topScores, std::shared_ptr<zv_peptidesumcache> cache);
    ~zv_proteininference();

    int getNumberOfHits() const { return static_cast<int>(hits_.size()); }
    /// The hits and their family members.
    int getNumberOfFamilyMembers() const;

    /// Null for a hit that is out of range, not loaded yet or forgotten.
    zentavo::zv_protein* getHit(int hit) const;
    /// Keeps `protein` as the lead of the hit; without one, runs the inference to find it.
    zentavo::zv_protein* getOrCreateHit(int hit, zentavo::zv_protein* protein);
    void forgetHit(int hit);

    zentavo::zv_protein* getNextFamilyProtein(int hit, int id) const;
    zentavo::zv_protein* getNextSimilarProtein(int hit, int id) const;
    zentavo::zv_protein* getNextSimilarProteinOf(std::string_view accession, int database,
                                                 int id) const;
    /// Only subsets that score at least (1 - `fraction`) of their parent's score count.
    zentavo::zv_protein* getNextSubsetProtein(int hit, int id, bool wholeFamily,
                                              double fraction) const;
    zentavo::zv_protein* getNextSubsetProteinOf(std::string_view accession, int database, int id,
                                                double fraction) const;

    /// The id of the first family member of the hit with this accession; 0 for none.
    int findFamilyMember(int hit, std::string_view accession) const;
    /// Those of the hit's lead and family members that list or ignore the match, in order. Only for
    /// a summary that was not read from a cache.
    std::vector<const zentavo::zv_protein*> membersWithMatch(int hit, int query, int rank) const;

    /// False, leaving `lists` alone, for a protein without relatives.
    bool getInferenceLists(std::string_view accession, int database, InferenceLists& lists) const;
    /// Appends to `lists`.
    bool getInferenceListsForCache(std::string_view accession, int database,
                                   InferenceIdLists& lists) const;

    /// Collects `protein`, its components and the family, same-set and subset proteins of `hit`.
    HitContents findMatchesForThisProteinAndChildren(bool withBold, int hit,
                                                     const zentavo::zv_protein& protein) const;

private:
    struct MemberMatch {
        std::pair<int, int> queryAndRank;
        const zentavo::zv_protein* member;
    };

    bool readsFromCache() const;
    /// Makes every hit, or with `hitToAdd` other than -1 only that one; false when cancelled.
    bool sortByScore(std::span<double> topScores, int hitToAdd);

    zv_vorlexresultsbase& engine_;
    InferenceSettings settings_;
    std::shared_ptr<zv_peptidesumcache> cache_;
    /// By database number; empty unless a spectral library takes part.
    std::vector<zentavo::DATABASE_TYPE> dbTypes_;
    std::vector<zentavo::zv_protein*> hits_;
    /// The proteins that earlier runs did not reject. Only compared: some may be freed by now.
    PointerSet<zentavo::zv_protein> survivors_;
    std::unique_ptr<ProteinRelations> relations_;
    int cachedFamilyMembers_ = 0;
    /// By hit, made on the first question about the hit.
    const std::vector<MemberMatch>& memberMatchesOf(int hit) const;
    mutable std::unordered_map<int, std::vector<MemberMatch>> memberMatchesOfHit_;
    mutable std::mutex memberMatchesLock_;
};

} // namespace kestrix_internal
