// How a summary cache stores the modification counts, each form with its writer and its reader.

#include "summary/cache/cache_text.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/cache/cdb_cache.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

using Counts = zv_mod_instances_count;
using Cache = zentavo::zv_tinycdb;

// Followed by a modification number, from 1.
constexpr std::string_view kFixedKey = "FixedModCount_";
constexpr std::string_view kVariableKey = "VarModCount_";
constexpr std::string_view kLibraryKey = "LibraryModCount_";
constexpr std::string_view kMonoLinksKey = "MonoLinkCount_";
constexpr std::string_view kSiteTextKey = "VarModCountPosition_";

// These three are whole keys with no number after them: a single record holds everything of its
// kind.
constexpr std::string_view kLoopLinksKey = "LoopLinkCounts";
constexpr std::string_view kIntactLinksKey = "IntactLinkCounts";
constexpr std::string_view kNonSpecificKey = "NonSpecificCleavageCount";

/// Of modifications that have a title but no number.
struct NamedKeys {
    // The key of the list of quoted names, which the reader needs first: it is the one place that
    // tells which count records exist.
    std::string_view names;
    // Followed by a name from that list, without its quotes.
    std::string_view countsPrefix;
    std::string_view deltas;
};
constexpr NamedKeys kLocalKeys{"LocalModCountNames", "LocalModCount_", "LocalModCountDeltas"};
constexpr NamedKeys kErrTolKeys{"ErrTolCountNames", "ErrTolCount_", "ErrTolCountDeltas"};

// The sites of one modification: "C:12,M:3"

std::string residueCountsToText(const Counts::SiteCounts& counts) {
    return join(counts, ",", [](const auto& site) { return textOf(site.first, ':', site.second); });
}

/// For where an empty value would read as the end of a list.
std::string nonEmptyText(const Counts::SiteCounts& counts) {
    // The lone comma reads back as no counts, because readResidueCounts() skips the empty pieces
    // around it. An empty string here would make readNumbered() stop early and lose every later
    // modification.
    return counts.empty() ? "," : residueCountsToText(counts);
}

// An item needs a one-character site, a colon and a number, as in C:12, which gives 12 for site C.
// Other items are skipped without failing the rest.
Counts::SiteCounts readResidueCounts(std::string_view text) {
    Counts::SiteCounts counts;
    for (const std::string_view item : split(text, ',')) {
        if (int count = 0;
            item.size() > 2 && item[1] == ':' && TokenReader(item.substr(2)).read(count))
            counts.emplace(item[0], count);
    }
    return counts;
}

// Numbered modifications: a key each

void saveNumbered(CacheRecords& records, std::string_view prefix,
                  const std::vector<Counts::SiteCounts>& mods) {
    // Place 0 is a filler, since modifications are numbered from 1, and is not written.
    for (std::size_t number = 1; number < mods.size(); ++number)
        records.save(textOf(prefix, number), nonEmptyText(mods[number]));
}

// The size of the list doubles as the next number to look up, thanks to the filler at place 0.
// With numbers 1 and 2 stored, the lookup of 3 comes back empty and three elements are returned,
// so an index into the list is the modification number itself.
std::vector<Counts::SiteCounts> readNumbered(const Cache& cache, std::string_view prefix) {
    std::vector<Counts::SiteCounts> mods(1);
    while (true) {
        const std::string text = cache.getValueFromKey(textOf(prefix, mods.size()));
        if (text.empty())
            return mods;
        mods.push_back(readResidueCounts(text));
    }
}

// The mono-links of one modification: "0=K:4;1=,;"

void saveMonoLinks(CacheRecords& records, const Counts& counts) {
    // The counts are keyed by modification and link together, but a record covers one
    // modification, so the texts are gathered by modification before any is saved.
    std::map<int, std::string> texts;
    for (const auto& [link, sites] : counts.monoLinkCounts)
        append(texts[link.first], link.second, '=', nonEmptyText(sites), ';');
    for (const auto& [mod, text] : texts)
        records.save(textOf(kMonoLinksKey, mod), text);
}

/// Whether any has a count.
bool readMonoLinks(std::string_view text, int mod, Counts& counts) {
    bool found = false;
    // Each round uses up one link: from 0=K:4;1=,; it takes 0, then K:4, and leaves 1=,; for the
    // next. A negative link is dropped, but its counts are still taken off the text so that the
    // next link starts in the right place. A link without counts is kept in the map yet does not
    // make the result true.
    while (contains(text, '=')) {
        const int link = toInt(takeField(text, '='));
        Counts::SiteCounts sites = readResidueCounts(takeField(text, ';'));
        if (link >= 0) {
            found = found || !sites.empty();
            counts.monoLinkCounts[{mod, link}] = std::move(sites);
        }
    }
    return found;
}

// Links: "3:3:K:K:7 ", the two modifications, the two sites and the count

void saveLinks(CacheRecords& records, std::string_view key, const Counts::LinkCounts& links) {
    // No record is written where there are no links; readLinks() then finds no words in the empty
    // value and returns false.
    if (links.empty())
        return;
    std::string text;
    for (const auto& [mods, countsBySites] : links) {
        for (const auto& [sites, count] : countsBySites)
            append(text, mods.first, ':', mods.second, ':', sites.first, ':', sites.second, ':',
                   count, ' ');
    }
    records.save(key, text);
}

/// Whether there were any.
bool readLinks(std::string_view text, Counts::LinkCounts& links) {
    bool found = false;
    for (const std::string_view record : splitWords(text)) {
        // With the colons turned into spaces, 3:3:K:K:7 becomes five separate tokens, two numbers,
        // two characters and a number. A record in which one of them cannot be read is left out.
        const std::string fields = replaceAll(record, ":", " ");
        std::pair<int, int> mods;
        std::pair<char, char> sites;
        if (int count = 0;
            TokenReader(fields).read(mods.first, mods.second, sites.first, sites.second, count)) {
            links[mods][sites] = count;
            found = true;
        }
    }
    return found;
}

// Named modifications: the list `"Methyl","Phospho"`, and for each "Anywhere=K:2;N-term=[:1"

void saveNamedPositionCounts(CacheRecords& records, const NamedKeys& keys,
                             const Counts::NamedCounts& mods,
                             const std::vector<std::string>& deltas) {
    for (const auto& [name, positions] : mods) {
        std::vector<std::string> items;
        for (const auto& [position, sites] : positions) {
            if (!sites.empty())
                items.push_back(concat(position, '=', residueCountsToText(sites)));
        }
        // Saved even when no position has counts, with an empty value; the name still appears in
        // the list of names.
        records.save(concat(keys.countsPrefix, name), join(items, ";"));
    }
    records.save(keys.names,
                 join(mods, ",", [](const auto& mod) { return concat('"', mod.first, '"'); }));
    records.save(keys.deltas, join(deltas, ";"));
}

std::vector<std::string> readQuotedNames(std::string_view text) {
    std::vector<std::string> names;
    // The first step skips to just after an opening quote, the body takes the name up to the
    // closing one, and the last step skips to the next opening quote. Going by quotes and not by
    // commas keeps a name that holds a comma whole.
    for (takeField(text, '"'); contains(text, '"'); takeField(text, '"')) {
        if (const std::string_view name = takeField(text, '"'); !name.empty())
            names.emplace_back(name);
    }
    return names;
}

// A name enters the result only with its first position that has counts, so a result that is not
// empty means that something was counted. getModificationCounts() relies on this.
Counts::NamedCounts readNamedPositionCounts(const Cache& cache, const NamedKeys& keys) {
    Counts::NamedCounts mods;
    for (const std::string& name : readQuotedNames(cache.getValueFromKey(keys.names))) {
        const std::string items = cache.getValueFromKey(concat(keys.countsPrefix, name));
        for (std::string_view item : split(items, ';')) {
            const std::string position(takeField(item, '='));
            if (auto sites = readResidueCounts(item); !position.empty() && !sites.empty())
                mods[name][position] = std::move(sites);
        }
    }
    return mods;
}

std::vector<std::string> readDeltas(std::string_view text) {
    const auto deltas = splitWords(text, ";");
    return {deltas.begin(), deltas.end()};
}

// The filler at place 0 is empty and so does not count: a list of nothing else gives false.
bool anyCounted(const std::vector<Counts::SiteCounts>& mods) {
    return !std::ranges::all_of(mods, &Counts::SiteCounts::empty);
}

} // namespace

void writeModificationCounts(const zv_mod_instances_count& counts, CacheRecords& records) {
    saveNumbered(records, kFixedKey, counts.fixedModCounts);
    saveNumbered(records, kVariableKey, counts.varModCounts);
    saveMonoLinks(records, counts);
    saveLinks(records, kLoopLinksKey, counts.loopLinkCounts);
    saveLinks(records, kIntactLinksKey, counts.intactLinkCounts);
    // An empty text may be stored as it is here, unlike the counts: the reader goes by the number
    // of variable modifications and does not stop at an empty value.
    for (std::size_t mod = 1; mod < counts.varModSiteTexts.size(); ++mod)
        records.save(textOf(kSiteTextKey, mod), counts.varModSiteTexts[mod]);
    saveNamedPositionCounts(records, kLocalKeys, counts.localModCounts, counts.localModDeltas);
    saveNamedPositionCounts(records, kErrTolKeys, counts.errTolModCounts, counts.errTolModDeltas);
    records.saveInt(kNonSpecificKey, counts.numNonSpecCleavage);
    saveNumbered(records, kLibraryKey, counts.libraryModCounts);
}

// The result tells whether any modification or link has a count. The deltas, the site texts and
// the number of non-specific cleavages are filled in but do not affect it. When the first check
// fails, the counts are left untouched.
bool zv_peptidesumcdb::getModificationCounts(zv_mod_instances_count& counts,
                                             int numLibraryMods) const {
    if (!hasFix(BUGFIX_11254))
        return false;
    counts.fixedModCounts = readNumbered(*this, kFixedKey);
    counts.varModCounts = readNumbered(*this, kVariableKey);

    bool anyLinks = readLinks(valueOf(kLoopLinksKey), counts.loopLinkCounts);
    // Uses |= and not ||, which would skip this read once the loop links had been found.
    anyLinks |= readLinks(valueOf(kIntactLinksKey), counts.intactLinkCounts);
    counts.monoLinkCounts.clear();
    counts.varModSiteTexts.assign(1, "");
    // Needs varModCounts to be read already, as its length, filler included, sets which numbers
    // are looked up. The site texts end up with the same length.
    for (int mod = 1; mod < std::ssize(counts.varModCounts); ++mod) {
        anyLinks |= readMonoLinks(valueOf(textOf(kMonoLinksKey, mod)), mod, counts);
        counts.varModSiteTexts.push_back(getValueFromKey(textOf(kSiteTextKey, mod)));
    }

    counts.errTolModCounts = readNamedPositionCounts(*this, kErrTolKeys);
    counts.errTolModDeltas = readDeltas(hasFix(BUGFIX_13324) ? valueOf(kErrTolKeys.deltas) : "");
    counts.localModCounts = readNamedPositionCounts(*this, kLocalKeys);
    counts.localModDeltas = readDeltas(valueOf(kLocalKeys.deltas));
    counts.numNonSpecCleavage = getIntFromKey(kNonSpecificKey);

    // The caller gives the number of library modifications, so a missing record becomes an empty
    // element and does not end the list, which has numLibraryMods + 1 elements when that number is
    // not negative.
    counts.libraryModCounts.assign(1, {});
    for (int mod = 1; mod <= numLibraryMods; ++mod)
        counts.libraryModCounts.push_back(readResidueCounts(valueOf(textOf(kLibraryKey, mod))));

    return anyLinks || anyCounted(counts.fixedModCounts) || anyCounted(counts.varModCounts) ||
           anyCounted(counts.libraryModCounts) || !counts.errTolModCounts.empty() ||
           !counts.localModCounts.empty();
}

} // namespace kestrix_internal
