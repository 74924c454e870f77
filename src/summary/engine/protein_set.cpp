#include "summary/engine/protein_set.hpp"

#include <algorithm>

namespace kestrix_internal {

using zentavo::zv_protein;

zv_protein* ProteinSet::find(int database, std::string_view accession) const {
    zv_protein* lowest = nullptr;
    for (auto [at, end] = proteins_.equal_range({database, accession}); at != end; ++at) {
        if (!lowest || *at->second < *lowest)
            lowest = at->second.get();
    }
    return lowest;
}

zv_protein* ProteinSet::findEquivalent(const zv_protein& protein) const {
    const Key key{protein.getDB(), protein.getAccession()};
    for (auto [at, end] = proteins_.equal_range(key); at != end; ++at) {
        if (!(protein < *at->second) && !(*at->second < protein))
            return at->second.get();
    }
    return nullptr;
}

zv_protein* ProteinSet::insert(zv_protein protein) {
    if (zv_protein* present = findEquivalent(protein))
        return present;
    auto owned = std::make_unique<zv_protein>(std::move(protein));
    zv_protein* stored = owned.get();
    proteins_.emplace(Key{stored->getDB(), stored->getAccession()}, std::move(owned));
    notFiledByHit_.push_back(stored);
    return stored;
}

void ProteinSet::eraseHit(int hit) {
    for (const zv_protein* protein : notFiledByHit_)
        byHit_[protein->getHitNumber()].push_back(protein);
    notFiledByHit_.clear();

    if (const auto filed = byHit_.extract(hit)) {
        for (const zv_protein* protein : filed.mapped())
            erase(protein);
    }
}

void ProteinSet::erase(const zv_protein* protein) {
    const auto [first, last] = proteins_.equal_range({protein->getDB(), protein->getAccession()});
    proteins_.erase(std::find_if(first, last,
                                 [&](const auto& entry) { return entry.second.get() == protein; }));
}

std::vector<zv_protein*> ProteinSet::inOrder() const {
    std::vector<zv_protein*> ordered;
    ordered.reserve(proteins_.size());
    for (const auto& [key, protein] : proteins_)
        ordered.push_back(protein.get());
    std::ranges::stable_sort(ordered,
                             [](const zv_protein* a, const zv_protein* b) { return *a < *b; });
    return ordered;
}

} // namespace kestrix_internal
