// The peptide search of the SQL cache against the text summary's, on the same search written in
// both formats: the cache's list of each hit is filled from the text summary's inference.

#include "kestrix/results/search_params.hpp"
#include "summary/cache/searches.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/unassigned.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/sql_cache/sql_search.hpp"
#include "summary/sql_cache/write_support.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"
#include "support/summary_kind.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;

// Rows are written under this number and paramsId() returns it; if the two differed, the search
// would not see the rows.
constexpr int kParams = 3;

/// The search of the cache on behalf of a text summary whose results are also a database.
class TextSummarySearch : public SqlSearchContext {
public:
    // Keeps references to the file and to the summary's engine, so both must outlive this object.
    // The cast throws std::bad_cast if the engine is not a zv_peptidesummarybase.
    TextSummarySearch(const zentavo::zv_vorlexresfile_dat& file,
                      zentavo::zv_peptidesummary& summary, const std::string& database)
        : file_(file), engine_(dynamic_cast<zv_peptidesummarybase&>(*summary.getEngine())) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which
        // GoogleTest does not allow in a constructor.
        EXPECT_TRUE(cache_.connection.execute("ATTACH " + sqlQuoted(database) + " AS vxq_db_0"));
        for (int hit = 1; hit <= engine_.getNumberOfHits(); ++hit) {
            const HitContents contents = engine_.inference()->findMatchesForThisProteinAndChildren(
                false, hit, *engine_.getHit(hit));
            for (const auto& [query, rank] : contents.matches)
                list(hit, query, rank);
            // The index starts again at 0 for each hit and is stored as the protein's place within
            // it.
            for (int index = 0; const zv_protein* protein : contents.proteins)
                listProtein(hit, index++, *protein);
        }
        // Hit 0 holds the unassigned matches.
        summary.createUnassignedList(zentavo::zv_vorlexresults::QUERY);
        // Fetched only after createUnassignedList has run, since the pointer is dereferenced at
        // once.
        zv_unassigned& unassigned = *engine_.unassigned();
        // Items are numbered from 1. Those for which getItem gives false are left out, and the
        // score and intensity it also fills in are dropped, as the cache row takes only query and
        // rank.
        for (int number = 1; number <= unassigned.size(); ++number) {
            int query = 0;
            int rank = 0;
            double score = 0;
            double intensity = 0;
            if (unassigned.getItem(number, query, rank, score, intensity))
                list(0, query, rank);
        }
    }

    /// The protein under the key of its row in the results database.
    void listProtein(int hit, int index, const zv_protein& protein) {
        // The text summary knows a protein by database and accession, the cache by key, so the key
        // is looked up here. With file number 0 in the upper bits the key is simply the
        // protein_id.
        const std::int64_t key = cache_.connection.selectInteger(
            "SELECT protein_id FROM vxq_db_0.protein__data WHERE db_id=? AND accession_str=?",
            {protein.getDB(), protein.getAccession()}, -1);
        cache_.connection.run("INSERT INTO cached_protein_inference__accessions VALUES (?,?,?,?)",
                              {kParams, hit, index, key});
        // A protein can be listed under more than one hit but has one row here per key; OR IGNORE
        // keeps the first and its group instead of failing on the second.
        cache_.connection.run("INSERT OR IGNORE INTO cached_protein_inference__protein_data "
                              "(params_id,protein_id,\"group\") VALUES (?,?,?)",
                              {kParams, key, static_cast<int>(protein.getGrouping())});
        EXPECT_TRUE(cache_.connection.ok()) << cache_.errors.getLastErrorString();
    }

    void list(int hit, int query, int rank) {
        cache_.connection.run("INSERT INTO cached_protein_inference__q_p_list VALUES "
                              "(?,?,0,?,?,0,NULL,NULL)",
                              {kParams, hit, query, rank});
        EXPECT_TRUE(cache_.connection.ok()) << cache_.errors.getLastErrorString();
    }

    zv_sqlpp11_connection* connection() override { return &cache_.connection; }
    int errorCode() const override { return cache_.connection.errorCode(); }
    int paramsId() const override { return kParams; }
    bool holdsAllHits() const override { return true; }
    int numberOfFiles() const override { return 1; }
    // There is one file, attached for the whole life of the object, so the alias does not depend
    // on the argument and nothing is ever detached.
    std::string attach(int) override { return "vxq_db_0"; }
    int queryShift(int) const override { return 0; }
    int referenceDatabaseOf(int database) const override { return database; }
    int numberOfHits() const override { return engine_.getNumberOfHits(); }
    int maxRank() const override { return engine_.getMaxRankValue(); }
    // Turns a rank of the summary into the rank and kind of match in the results file, which is
    // how the database rows are keyed. N_PSM_TYPES serves as "not set": if the engine leaves it
    // there, or reports no match, the answer is nullopt and not a made-up rank.
    std::optional<SourceMatch> sourceOf(int query, int rank) const override {
        PSM_TYPE type = N_PSM_TYPES;
        bool noMatch = false;
        const int source = engine_.getSrcRankProtected(query, rank, &type, &noMatch);
        if (noMatch || type == N_PSM_TYPES)
            return std::nullopt;
        return SourceMatch{source, type};
    }
    // The pointer is tested before use, so a failed lookup and a null match both count as no
    // match.
    bool hasAnyMatch(int query, int rank) const override {
        zv_peptide* match = nullptr;
        return engine_.getPeptide(query, rank, match) && match && match->getAnyMatch();
    }
    std::string fixedModResidues(int modNumber) const override {
        return file_.params().getFixedModsResidues(modNumber);
    }
    // A hydrogen atom less its electron: with the usual masses, 1.007825 - 0.000549 = 1.007276.
    // Taking it from the file's parameters keeps the masses of both formats comparable.
    double protonMass() const override {
        return file_.params().getHydrogenMass() - file_.params().getElectronMass();
    }
    // Both tolerances come from the text summary's engine; with others, a mass near the edge of
    // the window could be found in one format and not in the other.
    double absoluteTolerance() const override { return engine_.absoluteTolerance(); }
    double relativeTolerance() const override { return engine_.relativeTolerance(); }

    // Public so that the tests can check the connection and print its last error.
    CacheDatabase cache_;

private:
    const zentavo::zv_vorlexresfile_dat& file_;
    zv_peptidesummarybase& engine_;
};

/// The sequence of a match; of the first peptide of a crosslink.
std::string sequenceOf(const zv_peptide& match) {
    return match.getNumberOfLinkedPeptides() == 0
               ? match.getPeptideStr()
               : match.getPeptideStr(true, zv_peptide::PSM_CROSSLINK_ALPHA);
}

struct Found {
    int hit;
    std::vector<int> queries;
    std::vector<int> ranks;
    // The lists are compared in order, unlike the proteins further down: both formats must give
    // the matches of a hit in the same sequence.
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
    *out << "hit " << found.hit << ":";
    for (std::size_t i = 0; i < found.queries.size(); ++i)
        *out << " (" << found.queries[i] << "," << found.ranks[i] << ")";
}

using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

// Shared by the kinds below except Plain, which keeps the default options.
constexpr unsigned int kClustered =
    ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS | ZVRES_MUDPIT_PROTEIN_SCORE;

using Kind = SummaryKind;

// Matches of every kind: decoys beside targets, error-tolerant, library and crosslinked ones
// among the others.
const Kind kKinds[] = {
    {"Plain", plainSearch, {}},
    {"Targets", decoySearch, {.flags = kClustered}},
    {"Decoys", decoySearch, {.flags = kClustered | ZVRES_DECOY}},
    {"ErrorTolerant",
     [] { return searchKind("ErrorTolerant"); },
     {.flags = kClustered | ZVRES_INTEGRATED_ERR_TOL}},
    {"Library", librarySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_SL_INTEGRATED}},
    {"Crosslinks",
     [] { return searchKind("Crosslink"); },
     {.flags = kClustered, .flags2 = ZVPEPSUM_CROSSLINK_INTEGRATED}},
};

/// The search of the parameter, written as a text file and as a results database, with the text
/// summary of its options and the cache's search beside it.
class SqlFindSameAsText : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        // The order matters: the database goes into the directory that text_ owns, and the cache
        // reads both the summary and the finished database while it is constructed.
        text_.emplace(search_);
        const std::string database = text_->directory().path("F001234.vxq");
        writeResultsDatabase(database, search_);
        summary_ = &text_->summary(GetParam().options);
        cache_.emplace(text_->file(), *summary_, database);
        // The tests take their search texts from hit 1. Without hits they would have nothing to
        // look up, so the test stops here.
        ASSERT_GT(summary_->getNumberOfHits(), 0);
    }

    const Search search_ = GetParam().search();
    // Declared before cache_, and so destroyed after it: the cache refers to the file and the
    // summary that come from here.
    std::optional<OpenSearch> text_;
    zentavo::zv_peptidesummary* summary_ = nullptr;
    std::optional<TextSummarySearch> cache_;
};

// The kind's name becomes part of the test's name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Kinds, SqlFindSameAsText, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SqlFindSameAsText, PeptideFindsOfBothFormatsAgree) {
    zentavo::zv_peptidesummary& summary = *summary_;
    TextSummarySearch& cache = *cache_;

    // Texts that both formats compare alike. Not the observed masses: the text summary compares
    // each match's experimental mass, the cache its query's.
    zv_peptide* first = nullptr;
    // A match that surely exists in hit 1 supplies the texts, so the cases fit whichever kind of
    // search is running.
    summary.getEngine()->getPeptide(summary.getHit(1)->getPeptideQuery(1),
                                    summary.getHit(1)->getPeptideP(1), first);
    ASSERT_NE(first, nullptr);
    const std::string sequence = sequenceOf(*first);
    struct Case {
        FIND_FLAGS item;
        unsigned int flags;
        std::string text;
    };
    // For a sequence AMCDEFK the first three cases look for AMCDEFK, AMC and MCD. Some of the
    // modification cases may find nothing in a given kind; then both formats must agree on -1.
    std::vector<Case> cases = {
        {FT_PEPTIDE_STRING, FC_COMPLETESTR, sequence},
        {FT_PEPTIDE_STRING, FC_STARTSTR, sequence.substr(0, 3)},
        {FT_PEPTIDE_STRING, FC_SUBSTR, sequence.substr(1, 3)},
        {FT_PEPTIDE_STRING, FC_STRTOK, "WY"},
        {FT_PEPTIDE_QUERY, FC_COMPLETESTR, std::to_string(summary.getHit(1)->getPeptideQuery(1))},
        {FT_PEPTIDE_VARMOD, FC_SUBSTR, "1"},
        {FT_PEPTIDE_VARMOD_BYNAME, FC_SUBSTR, "oxidation"},
        {FT_PEPTIDE_VARMOD_BYNAME, FC_SUBSTR, "phospho"},
        {FT_PEPTIDE_FIXMOD, FC_COMPLETESTR, "1"},
        {FT_PEPTIDE_SLMOD, FC_SUBSTR, "carbamid"},
    };
    // An unassigned match, but not a query without any: the text summary finds those under an
    // empty sequence, and the results database has no row for them.
    bool anyUnassigned = false;
    // Stops at the first unassigned match that has a sequence. If there is none, no case is added
    // and anyUnassigned stays false, which also switches off the check at the end.
    for (int number = 1; number <= summary.getNumberOfUnassigned() && !anyUnassigned; ++number) {
        const std::string unassigned = sequenceOf(summary.getUnassigned(number));
        anyUnassigned = !unassigned.empty();
        if (anyUnassigned)
            cases.push_back({FT_PEPTIDE_STRING, FC_COMPLETESTR, unassigned});
    }
    // The mass of a crosslink is that of both peptides, which the rows of a results database
    // hold one peptide each.
    if (first->getNumberOfLinkedPeptides() == 0)
        cases.push_back(
            {FT_PEPTIDE_CALC_MR, FC_STARTSTR, std::to_string(std::lround(first->getMrCalc()))});
    int found = 0;
    int foundUnassigned = 0;
    for (const auto& c : cases) {
        // Start 0 is the list of unassigned matches. With 10 cases and 4 hits this makes 10 * 5 *
        // 6 = 300 comparisons.
        for (int start = 0; start <= summary.getNumberOfHits(); ++start) {
            // The walk flags decide where the search goes on from the start: forwards, backwards,
            // not beyond the hit, or into or out of the unassigned matches. They are combined with
            // the case's own comparison flag.
            for (const unsigned int walk :
                 {0u, unsigned{FC_REVERSE}, unsigned{FC_RESTRICT_TO_HIT},
                  unsigned{FC_LOOP_INTO_UNASSIGNED}, unsigned{FC_REVERSE | FC_LOOP_INTO_UNASSIGNED},
                  unsigned{FC_LOOP_FROM_UNASSIGNED}}) {
                Found expected{};
                expected.hit = summary.findPeptides(start, c.text, c.item,
                                                    static_cast<FIND_COMPARE_FLAGS>(c.flags | walk),
                                                    expected.queries, expected.ranks);
                Found result{};
                result.hit = findPeptidesInCache(cache, start, c.text, c.item, c.flags | walk,
                                                 result.queries, result.ranks);
                // Agreement alone proves little if both sides find nothing, so the finds of the
                // text summary are counted and checked after the loops.
                found += expected.hit != -1;
                foundUnassigned += expected.hit == 0;
                EXPECT_EQ(result, expected) << "item " << c.item << " " << c.text << " from "
                                            << start << " with flags " << (c.flags | walk);
            }
        }
    }
    // Most searches find something.
    EXPECT_GT(found, 3 * summary.getNumberOfHits());
    // Hit 0 can be demanded only when a case looks for a sequence known to be unassigned.
    if (anyUnassigned) {
        EXPECT_GT(foundUnassigned, 0);
    }
    EXPECT_TRUE(cache.cache_.connection.ok()) << cache.cache_.errors.getLastErrorString();
}

using Proteins = std::vector<std::pair<std::string, int>>;

// Pairs the parallel lists and sorts them, so that the order in which a format gives its proteins
// does not count. A protein given twice still shows, as duplicates stay.
Proteins sorted(const std::vector<std::string>& accessions, const std::vector<int>& databases) {
    Proteins proteins;
    for (std::size_t i = 0; i < accessions.size(); ++i)
        proteins.emplace_back(accessions[i], databases[i]);
    std::ranges::sort(proteins);
    return proteins;
}

TEST_P(SqlFindSameAsText, ProteinFindsOfBothFormatsAgree) {
    zentavo::zv_peptidesummary& summary = *summary_;
    TextSummarySearch& cache = *cache_;

    const zv_protein& lead = *summary.getHit(1);
    zv_peptide* first = nullptr;
    summary.getEngine()->getPeptide(lead.getPeptideQuery(1), lead.getPeptideP(1), first);
    ASSERT_NE(first, nullptr);
    struct Case {
        FIND_FLAGS item;
        unsigned int flags;
        std::string text;
    };
    std::vector<Case> cases = {
        {FT_PROTEIN_ACCESSION, FC_SUBSTR, lead.getAccession().substr(0, 2)},
        {FT_PEPTIDE_QUERY, FC_COMPLETESTR, std::to_string(lead.getPeptideQuery(1))},
    };
    // The text summary gives every protein of a match; the cache those of the peptide whose
    // sequence fits, which for a crosslink leaves out its partner's.
    if (first->getNumberOfLinkedPeptides() == 0)
        cases.push_back({FT_PEPTIDE_STRING, FC_COMPLETESTR, sequenceOf(*first)});
    for (const auto& c : cases) {
        // Counted per case, so a text that is never found cannot hide behind the finds of another.
        int found = 0;
        // Starts at 1, as this test covers the hits and not the unassigned matches.
        for (int start = 1; start <= summary.getNumberOfHits(); ++start) {
            // The last set leaves out subset and sameset proteins together, so the groups written
            // by listProtein have to match the text summary's.
            for (const unsigned int flags :
                 {0u, unsigned{FC_REVERSE},
                  unsigned{FC_PROTEIN_IGN_SUBSETS | FC_PROTEIN_IGN_SAMESETS}}) {
                std::vector<std::string> accessions;
                std::vector<int> databases;
                const int expectedHit = summary.findProteins(
                    start, c.text, -1, c.item, static_cast<FIND_COMPARE_FLAGS>(c.flags | flags),
                    accessions, databases);
                // Taken before the lists are cleared for reuse. Without the clearing,
                // findProteinsInCache would append to the text summary's proteins, and the
                // comparison would fail.
                const Proteins expected = sorted(accessions, databases);
                accessions.clear();
                databases.clear();
                const int hit = findProteinsInCache(cache, start, c.text, -1, c.item,
                                                    c.flags | flags, accessions, databases);
                found += expectedHit != -1;
                EXPECT_EQ(std::pair(hit, sorted(accessions, databases)),
                          std::pair(expectedHit, expected))
                    << "item " << c.item << " " << c.text << " from " << start << " with flags "
                    << (c.flags | flags);
            }
        }
        EXPECT_GT(found, 0) << "item " << c.item << " " << c.text;
    }
    // A read error gives -1, which would pass wherever the text summary finds nothing too; this
    // check catches it.
    EXPECT_TRUE(cache.cache_.connection.ok()) << cache.cache_.errors.getLastErrorString();
}

} // namespace
} // namespace kestrix_test
