#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/string_hash.hpp"
#include "summary/engine/vocabulary.hpp"

namespace kestrix_internal {

class zv_peptidesumcache;
class zv_vorlexresultsbase;

enum class Relation { Family, SameSet, Subset, AllSubset };

/// Which proteins are grouped under which. Proteins are held by name, because a summary that reads
/// from a cache frees and reloads them.
class ProteinRelations {
public:
    using Key = std::pair<int, std::string>; ///< Database and accession.

    /// `cache`, which may be null, supplies what is not known while it is open for reading.
    ProteinRelations(const zv_vorlexresultsbase& engine, const zv_peptidesumcache* cache)
        : engine_(engine), cache_(cache) {}

    /// Appends `relative` to one of the lists of `protein`, unless it is there.
    void addRelation(Relation type, const zv_protein& protein, const zv_protein& relative);
    int numFamilyRelations() const { return numFamilyRelations_; }

    /// By `Relation`; null when none is known. Does not ask the cache.
    const std::array<ProteinKeyList, 4>* listsOf(std::string_view accession, int database) const;
    /// 0 for a protein that is in no relation.
    std::int64_t proteinIdOf(const Key& key) const;

    /// Relative `n` (from 1), or null. Of subsets, only those count that score at least
    /// (1 - `fraction`) of the protein's score.
    zv_protein* getRelatedProtein(Relation type, std::string_view accession, int database, int n,
                                  double fraction = 1.0);
    /// The first `n` at which the protein's family list has `memberAccession`; 0 for none.
    int findFamilyMember(std::string_view accession, int database,
                         std::string_view memberAccession);

private:
    /// A key as a view, by which the tables are searched without copying an accession.
    using KeyView = std::pair<int, std::string_view>;

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& key) const {
            return StringHash()(key.second) + static_cast<std::size_t>(key.first);
        }
        std::size_t operator()(const Key& key) const { return (*this)(KeyView(key)); }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const KeyView& a, const KeyView& b) const { return a == b; }
    };
    /// A pair of proteins in one relation, by the addresses of their entries in `proteinIds_`.
    using Recorded = std::tuple<Relation, const void*, const void*>;
    struct RecordedHash {
        std::size_t operator()(const Recorded& recorded) const {
            const auto [type, protein, relative] = recorded;
            std::size_t hash = static_cast<std::size_t>(type);
            for (const void* member : {protein, relative})
                hash = (hash ^ reinterpret_cast<std::uintptr_t>(member)) * 0x9E3779B97F4A7C15ull;
            return hash ^ hash >> 29;
        }
    };

    struct Relatives {
        std::array<ProteinKeyList, 4> lists;
        StringMap<int> familyNumbers; ///< Made on the first search.
    };

    /// The subsets that passed the last score filter; callers walk them one by one.
    struct FilteredSubsets {
        const ProteinKeyList* list = nullptr;
        double fraction = 1.0;
        std::vector<std::size_t> positions;
    };

    Relatives* findOrLoad(const KeyView& name);
    using RelativesTable = std::unordered_map<Key, Relatives, KeyHash, KeyEqual>;
    Relatives* remember(RelativesTable::iterator found);
    zv_protein* proteinOf(const Key& key) const;
    const std::vector<std::size_t>& filter(const Key& parent, const ProteinKeyList& subsets,
                                           double fraction);

    const zv_vorlexresultsbase& engine_;
    const zv_peptidesumcache* cache_;
    RelativesTable relations_;
    std::unordered_map<Key, std::int64_t, KeyHash, KeyEqual> proteinIds_;
    /// The pairs that are in the lists.
    std::unordered_set<Recorded, RecordedHash> recorded_;
    int numFamilyRelations_ = 0;
    FilteredSubsets filtered_;
    /// The protein found last, with its name as the table keeps it: callers that walk the
    /// relatives of a protein ask for it once for each, and the table is far too large for the
    /// processor's caches. Entries stay where they are until the table goes.
    struct LastFound {
        KeyView name;
        Relatives* relatives = nullptr;
    };
    LastFound last_;
    /// Guards the look-ups in the table and the protein found last: threads that ask one summary
    /// at once whether matches are unique and which family members hold them walk the families
    /// of its hits.
    std::mutex findLock_;
};

} // namespace kestrix_internal
