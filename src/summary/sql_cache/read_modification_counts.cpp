// The modification counts of a summary, as the SQL summary cache gives them back.

#include <algorithm>

#include "kestrix/results/results_database.hpp"
#include "results/search_params_record.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace {

using Counts = zv_mod_instances_count;

/// Variable modifications and their position types are numbered 0 to 32.
constexpr std::size_t kNumberedEntries = kMaxModifications + 1;

/// The site of a count: the first character of the stored residue text, 0 for none.
char siteOf(std::string_view residue) {
    // Only the first character tells sites apart: texts that begin alike, such as "N" and
    // "N-term", are one site to the readers below. The empty check must stay, as front() of an
    // empty view is undefined.
    return residue.empty() ? '\0' : residue.front();
}

/// A stored index, if the list has room for it. A damaged row may name any number, and a list
/// grows to it, so an index past the last modification a search can have is not believed.
std::optional<std::size_t> listIndex(std::int64_t index, std::size_t most) {
    // The bound is exclusive: with a `most` of 33, index 32 passes and 33 gives nullopt. A
    // negative index is turned away before the cast, which would make it a huge unsigned number.
    if (index < 0 || static_cast<std::uint64_t>(index) >= most)
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

} // namespace

// Fills `mods` with one map of site to count for each modification number, dropping what it held.
// `grows` picks the starting size alone, while `most` bounds the indexes taken. The result tells
// whether the set has a row in the table. The table name becomes part of the statement's text,
// since SQL binds values and not names, so callers must pass fixed names only.
bool zv_peptidesumsql::readNumberedModCounts(std::string_view table,
                                             std::vector<Counts::SiteCounts>& mods,
                                             std::size_t most, bool grows) const {
    const std::string name(table);
    // Even without rows the list is not empty: a growing one has a single empty entry, the other
    // kind one for each number from 0 to 32.
    mods.assign(grows ? 1 : kNumberedEntries, {});
    bool any = false;
    for (auto rows = connection_->run("SELECT " + name + ".mod_index, " + name + ".residue, " +
                                          name + ".residue_count FROM " + name + " WHERE (" + name +
                                          ".params_id=?) ORDER BY " + name + ".mod_index ASC, " +
                                          name + ".rowid ASC",
                                      {paramsId_});
         rows; rows.next()) {
        // Set before the index is checked, so that a row passed over still counts as stored data.
        any = true;
        const auto index = listIndex(rows.integer(0), most);
        if (!index)
            continue;
        // Index 5 in a list of one entry makes it six long, with entries 1 to 4 empty unless rows
        // filled them. As the rows come by rising index, the list ends at the highest index
        // accepted.
        if (*index >= mods.size())
            mods.resize(*index + 1);
        // try_emplace leaves an existing count alone, so of two rows for one modification and site
        // the lower rowid counts. The ordering by rowid within an index decides this.
        mods[*index].try_emplace(siteOf(rows.textView(1)), static_cast<int>(rows.integer(2)));
    }
    return any;
}

// Groups the counts of a link table by the pair of modification numbers, then by the pair of
// sites. The numbers are keys here and not list positions, so they need no upper bound: a stray
// one costs an entry of its own.
bool zv_peptidesumsql::readLinkCounts(std::string_view table, Counts::LinkCounts& links) const {
    const std::string name(table);
    links.clear();
    bool any = false;
    for (auto rows = connection_->run("SELECT " + name + ".mod_num_1, " + name + ".mod_num_2, " +
                                          name + ".residue_1, " + name + ".residue_2, " + name +
                                          ".count FROM " + name + " WHERE (" + name +
                                          ".params_id=?) ORDER BY " + name + ".rowid ASC",
                                      {paramsId_});
         rows; rows.next()) {
        any = true;
        // For a repeated pair of numbers and sites the row stored first counts.
        links[{static_cast<int>(rows.integer(0)), static_cast<int>(rows.integer(1))}].try_emplace(
            {siteOf(rows.textView(2)), siteOf(rows.textView(3))},
            static_cast<int>(rows.integer(4)));
    }
    return any;
}

// Nests the counts by modification name, position text and site. Unlike the readers above, it
// assigns rather than emplaces, so the rowid order makes the last stored row count.
bool zv_peptidesumsql::readNamedModCounts(std::string_view table,
                                          Counts::NamedCounts& counts) const {
    const std::string name(table);
    counts.clear();
    bool any = false;
    for (auto rows =
             connection_->run("SELECT " + name + ".mod_name, " + name + ".\"position\", " + name +
                                  ".residue, " + name + ".residue_count FROM " + name + " WHERE (" +
                                  name + ".params_id=?) ORDER BY " + name + ".rowid ASC",
                              {paramsId_});
         rows; rows.next()) {
        any = true;
        // A later row of the same site replaces an earlier one.
        counts[rows.text(0)][rows.text(1)][siteOf(rows.textView(2))] =
            static_cast<int>(rows.integer(3));
    }
    return any;
}

// Lists the deltas by rising delta_index, but the index itself is not kept: rows numbered 0 and 2
// land at places 0 and 1. Nothing is returned, so deltas alone never make a summary count as
// having modification counts.
void zv_peptidesumsql::readModDeltas(std::string_view table,
                                     std::vector<std::string>& deltas) const {
    const std::string name(table);
    deltas.clear();
    for (auto rows = connection_->run("SELECT " + name + ".delta FROM " + name + " WHERE (" + name +
                                          ".params_id=?) ORDER BY " + name + ".delta_index ASC",
                                      {paramsId_});
         rows; rows.next())
        deltas.push_back(rows.text(0));
}

// Replaces each part of `counts` in turn, under one lock held for the whole call; the table
// readers above take none themselves and rely on it. True means that at least one count table has
// a row for this set. Site texts, deltas and the cleavage number have no say in that.
bool zv_peptidesumsql::getModificationCounts(Counts& counts, int numLibraryMods) const {
    const std::lock_guard lock(mutex_);
    bool any = readNumberedModCounts("cached_stats__fixed_mod_count", counts.fixedModCounts,
                                     kNumberedEntries, true);
    // `|=` always runs the reader. A short-circuiting `||` would skip it once `any` is true and
    // leave the caller's old counts in place.
    any |= readNumberedModCounts("cached_stats__var_mod_count", counts.varModCounts,
                                 kNumberedEntries, false);

    counts.monoLinkCounts.clear();
    for (auto rows = connection_->run(
             "SELECT cached_stats__monolink_count.mod_num, "
             "cached_stats__monolink_count.monolink_idx, cached_stats__monolink_count.residue, "
             "cached_stats__monolink_count.residue_count FROM cached_stats__monolink_count "
             "WHERE (cached_stats__monolink_count.params_id=?) "
             "ORDER BY cached_stats__monolink_count.rowid ASC",
             {paramsId_});
         rows; rows.next()) {
        any = true;
        counts
            .monoLinkCounts[{static_cast<int>(rows.integer(0)), static_cast<int>(rows.integer(1))}]
            .try_emplace(siteOf(rows.textView(2)), static_cast<int>(rows.integer(3)));
    }
    any |= readLinkCounts("cached_stats__looplink_count", counts.loopLinkCounts);
    any |= readLinkCounts("cached_stats__intact_link_count", counts.intactLinkCounts);

    // Every number gets a text, empty where no row names it, so the list can be indexed like
    // varModCounts.
    counts.varModSiteTexts.assign(kNumberedEntries, {});
    for (auto rows =
             connection_->run("SELECT cached_stats__var_mod_position_types.type_index, "
                              "cached_stats__var_mod_position_types.position_type "
                              "FROM cached_stats__var_mod_position_types "
                              "WHERE (cached_stats__var_mod_position_types.params_id=?) "
                              "ORDER BY cached_stats__var_mod_position_types.type_index ASC",
                              {paramsId_});
         rows; rows.next()) {
        if (const auto index = listIndex(rows.integer(0), kNumberedEntries))
            counts.varModSiteTexts[*index] = rows.text(1);
    }

    any |= readNamedModCounts("cached_stats__local_mod_count", counts.localModCounts);
    readModDeltas("cached_stats__local_mod_deltas", counts.localModDeltas);
    any |= readNamedModCounts("cached_stats__et_mod_count", counts.errTolModCounts);
    readModDeltas("cached_stats__et_mod_deltas", counts.errTolModDeltas);
    // A library may bring more modifications than a search has of its own.
    const auto libraryMods = std::max<std::size_t>(
        kNumberedEntries, static_cast<std::size_t>(std::max(numLibraryMods, 0)) + 1);
    // With 100 library modifications indexes up to 100 are taken; with 10, or a negative number,
    // the limit stays at 32.
    any |= readNumberedModCounts("cached_stats__library_mod_count", counts.libraryModCounts,
                                 libraryMods, true);

    // Filled in even when no count table had a row.
    counts.numNonSpecCleavage = loadGeneralStats().nonSpecificCleavageCount;
    return any;
}

} // namespace kestrix_internal
