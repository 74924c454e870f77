#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrix/summary/protein.hpp"

namespace kestrix_internal {

/// Owns the proteins of a summary: one for each database and accession, or, in a protein summary,
/// one for each reading frame of these. A protein keeps its address until it is erased.
class ProteinSet {
public:
    /// Null if absent. Of several frames, the lowest.
    zentavo::zv_protein* find(int database, std::string_view accession) const;

    /// The protein that is neither before nor after `protein` by `operator<`, or null.
    zentavo::zv_protein* findEquivalent(const zentavo::zv_protein& protein) const;

    /// Takes `protein` in, unless the set has an equivalent one; returns the set's own.
    zentavo::zv_protein* insert(zentavo::zv_protein protein);

    /// Destroys the proteins of one hit. Hit numbers must not change after the first call.
    void eraseHit(int hit);

    /// All proteins by database, accession and frame. Sorts on every call.
    std::vector<zentavo::zv_protein*> inOrder() const;

    std::size_t size() const { return proteins_.size(); }
    bool empty() const { return proteins_.empty(); }

private:
    /// The accession is a view of the protein's own.
    struct Key {
        int database;
        std::string_view accession;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::string_view>()(key.accession) +
                   static_cast<std::size_t>(key.database);
        }
    };

    void erase(const zentavo::zv_protein* protein);

    std::unordered_multimap<Key, std::unique_ptr<zentavo::zv_protein>, KeyHash> proteins_;

    // Proteins get their hit number after they are inserted, so they are filed by it on demand.
    std::vector<const zentavo::zv_protein*> notFiledByHit_;
    std::unordered_map<int, std::vector<const zentavo::zv_protein*>> byHit_;
};

} // namespace kestrix_internal
