/*
 * Keeps four lists of relatives for a protein under its database and accession, and answers
 * questions by position in a list. addRelation fills the lists as relations are found. The
 * numbered look-ups go through findOrLoad, which takes an entry from the table or, if a cache is
 * open for reading, loads it from there once. The lists hold names, so each answer fetches its
 * protein from the engine anew. Adding a relation discards what was derived from the lists: the
 * family numbering of that protein and the last subset filter.
 */
#include "summary/inference/protein_relations.hpp"

#include "summary/cache/summary_cache.hpp"
#include "summary/engine/results_engine.hpp"

namespace kestrix_internal {

namespace {

constexpr std::size_t indexOf(Relation type) {
    return static_cast<std::size_t>(type);
}

} // namespace

void ProteinRelations::addRelation(Relation type, const zv_protein& protein,
                                   const zv_protein& relative) {
    // The latest id of a protein is the one kept.
    const auto note = [&](const zv_protein& noted) -> const Key& {
        const KeyView name(noted.getDB(), noted.getAccession());
        auto found = proteinIds_.find(name);
        if (found == proteinIds_.end())
            found = proteinIds_.emplace(Key(name), noted.getProteinId()).first;
        else
            found->second = noted.getProteinId();
        return found->first;
    };
    // The addresses of these keys stand for the names in recorded_. An unordered_map does not move
    // its elements when it grows, and nothing here erases them, so a name keeps one address.
    const Key& key = note(protein);
    const Key& relativeKey = note(relative);
    // A pair already recorded under this type leaves the lists alone, though both ids have been
    // refreshed by now. The same pair may still be added under another type.
    if (!recorded_.emplace(type, &key, &relativeKey).second)
        return;

    Relatives& relatives = relations_[key];
    relatives.lists[indexOf(type)].push_back(relativeKey);
    relatives.familyNumbers.clear();
    // The filter knows its list by address, which stays the same when the list grows. Without this
    // reset a later look-up would get positions worked out for the shorter list.
    filtered_ = {};
    numFamilyRelations_ += type == Relation::Family;
}

const std::array<ProteinKeyList, 4>* ProteinRelations::listsOf(std::string_view accession,
                                                               int database) const {
    const auto found = relations_.find(KeyView(database, accession));
    return found == relations_.end() ? nullptr : &found->second.lists;
}

std::int64_t ProteinRelations::proteinIdOf(const Key& key) const {
    const auto found = proteinIds_.find(key);
    return found == proteinIds_.end() ? 0 : found->second;
}

zv_protein* ProteinRelations::getRelatedProtein(Relation type, std::string_view accession,
                                                int database, int n, double fraction) {
    const KeyView key(database, accession);
    const Relatives* relatives = findOrLoad(key);
    if (!relatives)
        return nullptr;
    const ProteinKeyList& list = relatives->lists[indexOf(type)];
    if (n < 1 || n > std::ssize(list))
        return nullptr;
    // A fraction of 1 asks for no filtering, so the list is used as it stands and no scores are
    // read.
    if (fraction == 1.0 || type == Relation::Family || type == Relation::SameSet)
        return proteinOf(list[n - 1]);

    // From here n counts the subsets that passed, not the places in the full list: with positions
    // 0 and 3, n = 2 gives list[3].
    const std::vector<std::size_t>& positions = filter(Key(key), list, fraction);
    return n <= std::ssize(positions) ? proteinOf(list[positions[n - 1]]) : nullptr;
}

int ProteinRelations::findFamilyMember(std::string_view accession, int database,
                                       std::string_view memberAccession) {
    Relatives* relatives = findOrLoad(KeyView(database, accession));
    if (!relatives)
        return 0;
    StringMap<int>& numbers = relatives->familyNumbers;
    // emplace keeps an existing entry, so an accession that is in the family under two databases
    // keeps its lower number.
    if (numbers.empty()) {
        for (int n = 0; const Key& member : relatives->lists[indexOf(Relation::Family)])
            numbers.emplace(member.second, ++n);
    }
    const auto found = numbers.find(memberAccession);
    return found == numbers.end() ? 0 : found->second;
}

ProteinRelations::Relatives* ProteinRelations::findOrLoad(const KeyView& name) {
    // An entry stays where it is, so what is found may be read once the lock is let go.
    const std::lock_guard lock(findLock_);
    if (last_.relatives && last_.name == name)
        return last_.relatives;
    if (const auto found = relations_.find(name); found != relations_.end())
        return remember(found);
    if (!cache_ || !cache_->isOpenForReading())
        return nullptr;
    // The entry is made before the cache is asked. A protein for which the cache supplies nothing
    // therefore stays in the table with empty lists and is not asked for again.
    const auto added = relations_.try_emplace(Key(name)).first;
    // The names must follow the order of the Relation enumerators, because the lists are indexed
    // by them elsewhere.
    auto& [family, sameSet, subset, allSubset] = added->second.lists;
    cache_->getInferenceGroups(added->first.second, added->first.first, family, sameSet, subset,
                               allSubset);
    return remember(added);
}

ProteinRelations::Relatives* ProteinRelations::remember(RelativesTable::iterator found) {
    last_ = {KeyView(found->first.first, found->first.second), &found->second};
    return &found->second;
}

zv_protein* ProteinRelations::proteinOf(const Key& key) const {
    // The engine's proteins are not const; only its public look-up says so.
    return const_cast<zv_protein*>(engine_.getProtein(key.second.c_str(), key.first));
}

const std::vector<std::size_t>&
ProteinRelations::filter(const Key& parent, const ProteinKeyList& subsets, double fraction) {
    if (filtered_.list == &subsets && filtered_.fraction == fraction)
        return filtered_.positions;

    filtered_ = {&subsets, fraction, {}};
    // If the engine does not find the parent there is no score to compare with, and no subset
    // passes.
    if (const zv_protein* protein = proteinOf(parent)) {
        // With a parent score of 200 and a fraction of 0.25 the limit is 0.75 * 200 = 150, so a
        // subset scoring 150 passes and one scoring 149 does not.
        const double limit = (1.0 - fraction) * protein->getScore();
        for (std::size_t i = 0; i < subsets.size(); ++i) {
            if (const zv_protein* subset = proteinOf(subsets[i]);
                subset && subset->getScore() >= limit)
                filtered_.positions.push_back(i);
        }
    }
    return filtered_.positions;
}

} // namespace kestrix_internal
