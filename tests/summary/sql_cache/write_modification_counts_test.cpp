// How the counts of the modifications that a summary found are stored.

#include "kestrix/summary/vorlex_results.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/sql_cache/summary_rows.hpp"
#include "summary/sql_cache/write_support.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::IsEmpty;

// The set number that the rows are written under in the first three tests. The queries below spell
// it out as params_id=5, so a change here needs the same change in their text.
constexpr int kParams = 5;

// The eleven tables that the writer can fill. The test that expects no rows walks this list, so a
// table left out of it would go unchecked there.
constexpr const char* kCountTables[] = {
    "cached_stats__fixed_mod_count",   "cached_stats__var_mod_count",
    "cached_stats__monolink_count",    "cached_stats__intact_link_count",
    "cached_stats__looplink_count",    "cached_stats__var_mod_position_types",
    "cached_stats__local_mod_count",   "cached_stats__local_mod_deltas",
    "cached_stats__et_mod_count",      "cached_stats__et_mod_deltas",
    "cached_stats__library_mod_count",
};

// Fills each counter with at least one entry whose numbers can be recognised in the rows. The
// index in an outer list is the number of the modification, and entry 0 of the fixed and variable
// counts holds 99, so a writer that started at 0 would betray itself with a row such as 0|C|99.
zv_mod_instances_count someOfEachKind() {
    zv_mod_instances_count counts;
    counts.fixedModCounts = {{{'C', 99}}, {{'C', 3}}};
    counts.varModCounts = {{{'M', 99}}, {{'M', 2}, {'[', 1}}, {{'S', 4}}};
    counts.monoLinkCounts = {{{4, 2}, {{'K', 5}}}};
    counts.intactLinkCounts = {{{3, 5}, {{{'K', 'K'}, 2}}}};
    counts.loopLinkCounts = {{{6, 6}, {{{'K', 'S'}, 1}}}};
    // Entry 0 is the empty text and is expected to get no row, so the stored types start at 1 with
    // Anywhere.
    counts.varModSiteTexts = {"", "Anywhere", "Protein N-term"};
    counts.localModCounts = {{"Deamidated", {{"Anywhere", {{'N', 7}, {'Q', 1}}}}}};
    // Unlike the counts by modification number, the deltas have no reserved first entry: 0.984 is
    // stored under index 0 and -17.03 under index 1.
    counts.localModDeltas = {"0.984", "-17.03"};
    // The apostrophe would end a quoted SQL literal early, so this name arrives whole only if the
    // writer binds or escapes its texts.
    counts.errTolModCounts = {{"It's new", {{"N-term", {{'[', 1}}}}}};
    counts.errTolModDeltas = {"42.01"};
    // Entries 0 and 1 are empty and give no rows; entry 2 keeps its own index and becomes 2|C|1.
    counts.libraryModCounts = {{}, {}, {{'C', 1}}};
    counts.numNonSpecCleavage = 8;
    counts.countsDone = true;
    // The writer depends on this flag: with it cleared, the same counts produce no rows at all.
    counts.anyModsFound = true;
    return counts;
}

TEST(WriteModificationCounts, EachCounterGoesToItsTableWithoutEntryZero) {
    CacheDatabase cache;
    writeModificationCountRows(cache.connection, kParams, someOfEachKind());
    ASSERT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();

    // Sorts by the very columns it selects, so the expected rows do not depend on the order of
    // insertion. For the variable counts that puts 1|M|2 before 1|[|1, as M sorts before the
    // bracket.
    const auto rowsOf = [&](const std::string& table, const std::string& columns) {
        return cache.rows("SELECT " + columns + " FROM " + table + " WHERE params_id=5 ORDER BY " +
                          columns);
    };
    EXPECT_THAT(rowsOf("cached_stats__fixed_mod_count", "mod_index,residue,residue_count"),
                ElementsAre("1|C|3"));
    EXPECT_THAT(rowsOf("cached_stats__var_mod_count", "mod_index,residue,residue_count"),
                ElementsAre("1|M|2", "1|[|1", "2|S|4"));
    // The key of a monolink is a pair, which is spread over two columns: {4, 2} with five K
    // becomes 4|2|K|5.
    EXPECT_THAT(
        rowsOf("cached_stats__monolink_count", "mod_num,monolink_idx,residue,residue_count"),
        ElementsAre("4|2|K|5"));
    EXPECT_THAT(
        rowsOf("cached_stats__intact_link_count", "mod_num_1,mod_num_2,residue_1,residue_2,count"),
        ElementsAre("3|5|K|K|2"));
    EXPECT_THAT(
        rowsOf("cached_stats__looplink_count", "mod_num_1,mod_num_2,residue_1,residue_2,count"),
        ElementsAre("6|6|K|S|1"));
    EXPECT_THAT(rowsOf("cached_stats__var_mod_position_types", "type_index,position_type"),
                ElementsAre("1|Anywhere", "2|Protein N-term"));
    EXPECT_THAT(
        rowsOf("cached_stats__local_mod_count", "mod_name,\"position\",residue,residue_count"),
        ElementsAre("Deamidated|Anywhere|N|7", "Deamidated|Anywhere|Q|1"));
    EXPECT_THAT(rowsOf("cached_stats__local_mod_deltas", "delta_index,delta"),
                ElementsAre("0|0.984", "1|-17.03"));
    EXPECT_THAT(rowsOf("cached_stats__et_mod_count", "mod_name,\"position\",residue,residue_count"),
                ElementsAre("It's new|N-term|[|1"));
    EXPECT_THAT(rowsOf("cached_stats__et_mod_deltas", "delta_index,delta"), ElementsAre("0|42.01"));
    EXPECT_THAT(rowsOf("cached_stats__library_mod_count", "mod_index,residue,residue_count"),
                ElementsAre("2|C|1"));
}

TEST(WriteModificationCounts, NothingWhenNoModificationWasFound) {
    CacheDatabase cache;
    zv_mod_instances_count counts = someOfEachKind();
    // Only the flag changes while the counters stay filled, so empty tables show that the flag
    // decides and not a lack of data.
    counts.anyModsFound = false;
    writeModificationCountRows(cache.connection, kParams, counts);
    for (const char* table : kCountTables)
        EXPECT_EQ(cache.count(table), 0) << table;
    EXPECT_FALSE(cache.connection.isInTransaction());
}

TEST(WriteModificationCounts, JoinsTheTransactionOfItsCaller) {
    CacheDatabase cache;
    // A plain BEGIN does not nest, so the writer has to notice that a transaction is open and
    // neither begin nor end one itself. The transaction still being open after the write, and the
    // rows vanishing on the rollback, prove both halves.
    cache.connection.execute("BEGIN TRANSACTION");
    writeModificationCountRows(cache.connection, kParams, someOfEachKind());
    EXPECT_TRUE(cache.connection.ok()) << cache.errors.getLastErrorString();
    EXPECT_TRUE(cache.connection.isInTransaction());
    cache.connection.execute("ROLLBACK TRANSACTION");
    EXPECT_THAT(cache.rows("SELECT * FROM cached_stats__fixed_mod_count"), IsEmpty());
}

TEST(WriteModificationCounts, TheSummaryCountsFirstIfItHasNotYet) {
    // One significant match, oxidised at both its methionines; the counting needs Unimod.
    const KeyValues unimod = {{"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}};
    // The match carries modification 1 at positions 1 and 3 of MCMCSK, which are its two M. A
    // single match therefore yields the row 1|M|2, because sites are counted and not matches.
    const Search search{.queries = {{.matches = {{"MCMCSK", 60, {{"P1"}}, {{1, 1}, {3, 1}}}}}},
                        .variableMods = {{"Oxidation (M)", 15.994915}},
                        .embeddedFiles = unimod};
    const Search plain{.queries = {{.matches = {{"MCMCSK", 60, {{"P1"}}}}}},
                       .embeddedFiles = unimod};
    for (const bool modified : {true, false}) {
        SCOPED_TRACE(modified);
        OpenSearch text(modified ? search : plain);
        auto& engine = dynamic_cast<zv_peptidesummarybase&>(*text.summary().getEngine());
        // If the counts were already done here, the check after the write could not show that the
        // write itself started the counting.
        ASSERT_FALSE(engine.modificationCounts().countsDone);
        PreparedCacheFile prepared(text, modified ? search : plain);
        prepared.cache->writeModificationCounts(engine);
        // Also holds for the unmodified search: the counting has run and found nothing, which is
        // why that turn expects no rows.
        EXPECT_TRUE(engine.modificationCounts().countsDone);
        EXPECT_EQ(prepared.column("SELECT mod_index||'|'||residue||'|'||residue_count FROM "
                                  "cached_stats__var_mod_count WHERE params_id=0"),
                  modified ? std::vector<std::string>{"1|M|2"} : std::vector<std::string>{});
        EXPECT_TRUE(prepared.cache->connection()->ok());
    }
}

} // namespace
} // namespace kestrix_test
