/*
 * Supplies defaults for formats that lack a feature, and the caches behind the local modification
 * texts. A text is parsed with the names offered to its query, and those names come from lists
 * that are split once and shared between queries.
 */
#include "summary/engine/format_access.hpp"

#include "kestrix/results/input_query.hpp"
#include "platform/string_utilities.hpp"

namespace kestrix_internal {

// The static string outlives every access object, so a reference to it never dangles.
const std::string& zv_vorlexresults_implbase::emptyText() {
    static const std::string empty;
    return empty;
}

const std::string& zv_vorlexresults_implbase::unigeneIndexFile() const {
    return emptyText();
}

// The lists of a protein's matches are only ever in a summary cache, which is the engine's.

QueryRankList zv_vorlexresults_implbase::getQPlistForAccession(int, const std::string&, bool,
                                                               std::int64_t) const {
    return {};
}

bool zv_vorlexresults_implbase::loadPepMatchesForProteinFromCache(zv_protein*, bool) {
    return false;
}

std::string zv_vorlexresults_implbase::parseLocalModsStr(std::string_view localMods,
                                                         const std::vector<std::string>& names) {
    std::vector<std::string> items;
    for (std::size_t position = 0; position < localMods.size(); ++position) {
        const auto number = static_cast<std::size_t>(varModCharToNumber(localMods[position]));
        // A negative number turns huge in the cast and fails the upper bound, so it is skipped
        // like 0. With the single name Oxidation, "0101" gives "1-Oxidation,3-Oxidation".
        if (number >= 1 && number <= names.size())
            items.push_back(concat(std::to_string(position), '-', names[number - 1]));
    }
    return join(items, ",");
}

const std::string&
zv_vorlexresults_implbase::rememberParsedLocalMods(int query, std::string_view localMods) const {
    if (localMods.empty())
        return emptyText();
    // The query is part of the key because the same text can mean other names for another query.
    // Map entries do not move when more are added, which keeps returned references valid.
    const auto [entry, isNew] = parsedLocalMods_.try_emplace({query, std::string(localMods)});
    if (isNew)
        entry->second = parseLocalModsStr(localMods, lookupParsedIT_MODS(query));
    return entry->second;
}

const std::vector<std::string>& zv_vorlexresults_implbase::rememberLocalModNames(
    int query, const std::function<std::string()>& readList) const {
    // This reference to the pointer stays good even if the table grows, and assigning through it
    // below fills the cache.
    const std::vector<std::string>*& names = namesOfQuery_[query];
    if (!names) {
        const auto [entry, isNew] = namesOfList_.try_emplace(readList());
        if (isNew)
            entry->second = zentavo::zv_inputquery::splitIT_MODS(entry->first);
        names = &entry->second;
    }
    return *names;
}

} // namespace kestrix_internal
