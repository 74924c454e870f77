#include "kestrix/summary/linker_site.hpp"
#include "summary/cache/searches.hpp"
#include "support/counted_statements.hpp"
#include "support/files.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;

constexpr int kQueries = 3000;

/// The same report, whose matches keep none of their details: each copy's row is lent to it from
/// what the walk of copies reads, and is not kept by the summary's match.
const SummaryOptions kReportKeepingNoDetails = [] {
    SummaryOptions options = kReport;
    options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
    return options;
}();

/// What a copy reads from the database beside what the summary holds of its match: every field
/// of its details, of the whole match and of each linked peptide. (Its expectation value is the
/// summary's to work out, and the copies are compared after the summary is gone.)
std::string detailsOf(const zv_peptide& match, bool withTermination = true) {
    std::ostringstream details;
    details.precision(17);
    details << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPrettyRank() << ' '
            << match.getAnyMatch() << match.getIsFromErrorTolerant() << match.getIsFromLibrary()
            << match.getLessThanMinPepLen() << ' ' << match.getDelta() << ' ' << match.getObserved()
            << ' ' << match.getMrExperimental() << ' ' << match.getCharge() << ' '
            << match.getNumIonsMatched() << ' ' << match.getPeaksUsedFromIons1() << ' '
            << match.getPeaksUsedFromIons2() << ' ' << match.getPeaksUsedFromIons3() << ' '
            << match.getSeriesUsedStr() << ' ' << match.getIonsScore() << ' '
            << match.getNumberOfLinkedPeptides() << ' ' << match.getIntactLinks().size() << ' '
            << match.getNumProteins() << ' ' << match.getFirstProtAppearedIn();
    for (const auto part : {zv_peptide::PSM_COMPLETE, zv_peptide::PSM_CROSSLINK_ALPHA,
                            zv_peptide::PSM_CROSSLINK_BETA}) {
        bool nTerminal = false;
        bool cTerminal = false;
        // The summary answers this one.
        if (withTermination)
            match.getAnyProteinTermination(nTerminal, cTerminal, part);
        details << " {" << match.getPeptideStr(true, part) << ' '
                << match.getPeptideStr(false, part) << ' ' << match.getMrCalc(part) << ' '
                << match.getMissedCleavages(part) << " [" << match.getVarModsStr(part) << "] ["
                << match.getSummedModsStr(part) << "] [" << match.getLocalModsStr(part) << "] ["
                << match.getParsedLocalModsStr(part) << "] [" << match.getMonoLinkStr(part) << "] ["
                << match.getPrimaryNlStr(part) << "] [" << match.getSummedModsNlStr(part) << "] ["
                << match.getLocalModsNlStr(part) << "] [" << match.getAmbiguityString(part) << "] ["
                << match.getComponentStr(part) << "] " << match.getLoopLinks(part).size()
                << nTerminal << cTerminal << '}';
    }
    return details.str();
}

struct Place {
    int query;
    int rank;
    bool operator==(const Place&) const = default;
};

/// Each match of each member of each hit, in the order of a report.
std::vector<Place> placesOfHits(zv_peptidesummary& summary) {
    std::vector<Place> places;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                places.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
        }
    }
    return places;
}

std::vector<zv_peptide> copiesAt(const zv_peptidesummary& summary,
                                 const std::vector<Place>& places) {
    std::vector<zv_peptide> copies;
    copies.reserve(places.size());
    for (const auto [query, rank] : places)
        copies.push_back(summary.getPeptide(query, rank));
    return copies;
}

std::vector<std::string> detailsOf(const std::vector<zv_peptide>& copies) {
    std::vector<std::string> details;
    details.reserve(copies.size());
    for (const zv_peptide& copy : copies)
        details.push_back(detailsOf(copy));
    return details;
}

// Copied in the order of a report, one hit after another, the matches lie all over the file, and
// each copy would read its row with a statement of its own, however many members of a family hold
// it: about one read of the file a copy. Read together for the next hits, once each and in the
// order of the file, they take well under half of that.
TEST(DatabaseMatchCopies, MadeHitAfterHitReadTheResultsDatabaseInFileOrderAndKeepTheirValues) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    // Copied from the last hit back to the first, each copy reads its row alone.
    std::vector<std::string> expected;
    {
        zv_peptidesummary& alone = open.summary(kReport);
        std::vector<Place> backwards = placesOfHits(alone);
        ASSERT_GT(backwards.size(), 2u * kQueries);
        std::ranges::reverse(backwards);
        expected = detailsOf(copiesAt(alone, backwards));
        std::ranges::reverse(expected);
    }
    open.reopen();
    auto summary = std::make_unique<zv_peptidesummary>(open.file(), kReport.params());
    const std::vector<Place> places = placesOfHits(*summary);
    ASSERT_EQ(places.size(), expected.size());

    std::vector<zv_peptide> first;
    std::vector<zv_peptide> again;
    {
        const CountedReads reads(open.path());
        first = copiesAt(*summary, places);
        EXPECT_GT(reads.reads(), 0);
        EXPECT_LT(reads.reads(), std::ssize(places) / 2);
    }
    // A second walk begins again at the first hit.
    {
        const CountedReads reads(open.path());
        again = copiesAt(*summary, places);
        EXPECT_LT(reads.reads(), std::ssize(places) / 2);
    }
    // Copies against the order of the hits: from the last match back, leaving out every third.
    std::vector<Place> scattered;
    std::vector<std::string> expectedScattered;
    for (std::size_t i = places.size(); i-- > 0;) {
        if (i % 3 != 1) {
            scattered.push_back(places[i]);
            expectedScattered.push_back(expected[i]);
        }
    }
    const std::vector<zv_peptide> inNoOrder = copiesAt(*summary, scattered);
    summary.reset();
    EXPECT_EQ(detailsOf(first), expected);
    EXPECT_EQ(detailsOf(again), expected);
    EXPECT_EQ(detailsOf(inNoOrder), expectedScattered);
}

// Once the copies walk on far enough for a read ahead, the queries of the next hits lie so close
// together that most blocks of the file hold several: such a block is read whole, in one walk down
// its pages, and not query by query, each of which would read again most of the pages of its
// neighbours. A walk of copies over every hit then reads fewer pages of the file than the summary
// took to be made, which reads each block once; the copies keep their values.
TEST(DatabaseMatchCopies, WalkedOverEveryHitReadFewerPagesThanTheSummaryTookToBeMade) {
    const Search search = generatedSearch("typical", kQueries).value();
    OpenDatabase open(search);
    std::unique_ptr<zv_peptidesummary> summary;
    std::int64_t made = 0;
    {
        const CountedReads reads(open.path());
        summary = std::make_unique<zv_peptidesummary>(open.file(), kReport.params());
        made = reads.reads();
    }
    const std::vector<Place> places = placesOfHits(*summary);
    ASSERT_GT(places.size(), 2u * kQueries);
    std::vector<zv_peptide> copies;
    std::int64_t copying = 0;
    {
        const CountedReads reads(open.path());
        copies = copiesAt(*summary, places);
        copying = reads.reads();
    }
    EXPECT_GT(copying, 0);
    EXPECT_LT(copying, made);
    summary.reset();
    OpenSearch text(search);
    auto fromText = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
    const std::vector<zv_peptide> expected = copiesAt(*fromText, places);
    fromText.reset();
    EXPECT_EQ(detailsOf(copies), detailsOf(expected));
}

// A query's rows are read once for all its matches in hits: the first copy of one of them gives
// the others their details, which the copies of those then share, reading nothing more, however
// many hits later they are made. A caller who copies one match of each hit reads little beside
// those matches' queries.
TEST(DatabaseMatchCopies, OfOneQueryReadItsRowsOnceForAllItsMatchesInHits) {
    const Search search = generatedSearch("typical", kQueries).value();
    OpenDatabase open(search);
    auto summary = std::make_unique<zv_peptidesummary>(open.file(), kReport.params());
    // The matches in hits of the query with the most, each once, in the order that a report
    // meets them.
    std::map<int, std::vector<Place>> byQuery;
    for (const Place& place : placesOfHits(*summary)) {
        std::vector<Place>& ofQuery = byQuery[place.query];
        if (std::ranges::find(ofQuery, place) == ofQuery.end())
            ofQuery.push_back(place);
    }
    const std::vector<Place> ofQuery = std::ranges::max_element(byQuery, {}, [](const auto& entry) {
                                           return entry.second.size();
                                       })->second;
    ASSERT_GE(ofQuery.size(), 3u);
    std::vector<Place> oneOfEach;
    for (int hit = 2; hit <= 9; ++hit) {
        const zv_protein* protein = summary->getHit(hit);
        ASSERT_NE(protein, nullptr);
        oneOfEach.push_back({protein->getPeptideQuery(1), protein->getPeptideP(1)});
    }

    std::vector<zv_peptide> copies;
    copies.push_back(summary->getPeptide(ofQuery.front().query, ofQuery.front().rank));
    {
        const CountedReads reads(open.path());
        const CountedStatements statements("psm__peptides");
        for (auto place = ofQuery.begin() + 1; place != ofQuery.end(); ++place)
            copies.push_back(summary->getPeptide(place->query, place->rank));
        EXPECT_EQ(reads.reads(), 0);
        EXPECT_EQ(statements.runs(), 0);
    }
    // The pages of eight queries read alone, and none of the many other matches of their hits.
    {
        const CountedReads reads(open.path());
        copiesAt(*summary, oneOfEach);
        EXPECT_GT(reads.reads(), 0);
        EXPECT_LE(reads.reads(), 8 * 8);
    }
    summary.reset();
    // The details that each match of the query was given are its own, as the text results file
    // of the same search reads them.
    OpenSearch text(search);
    auto fromText = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
    const std::vector<zv_peptide> expected = copiesAt(*fromText, ofQuery);
    fromText.reset();
    EXPECT_EQ(detailsOf(copies), detailsOf(expected));
}

// The rows lent to copies, whether read alone, with the rest of their hit or ahead for the next
// hits, are those of the copies' own matches: every copy answers as the copy of the same match of
// the search written as a text results file, which reads its matches in a way of its own.
TEST(DatabaseMatchCopies, AnswerAsTheCopiesOfTheSameSearchInATextResultsFile) {
    const Search search = generatedSearch("typical", kQueries).value();
    OpenDatabase database(search);
    OpenSearch text(search);
    std::vector<Place> firstHit;
    std::vector<Place> all;
    std::vector<std::string> expectedFirstHit;
    std::vector<std::string> expectedAll;
    {
        auto summary = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
        for (int member = 1; const zv_protein* protein = summary->getHit(1, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                firstHit.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
        }
        all = placesOfHits(*summary);
        const std::vector<zv_peptide> ofFirstHit = copiesAt(*summary, firstHit);
        const std::vector<zv_peptide> ofAll = copiesAt(*summary, all);
        summary.reset();
        expectedFirstHit = detailsOf(ofFirstHit);
        expectedAll = detailsOf(ofAll);
    }
    ASSERT_GT(firstHit.size(), 256u);
    ASSERT_GT(all.size(), 2u * kQueries);
    // The first hit's matches, then those of every hit: the first read alone, with their hit and
    // then ahead; and again the same walk, which begins at the first hit.
    auto summary = std::make_unique<zv_peptidesummary>(database.file(), kReport.params());
    ASSERT_EQ(placesOfHits(*summary), all);
    const std::vector<zv_peptide> ofFirstHit = copiesAt(*summary, firstHit);
    const std::vector<zv_peptide> ofAll = copiesAt(*summary, all);
    const std::vector<zv_peptide> again = copiesAt(*summary, all);
    summary.reset();
    EXPECT_EQ(detailsOf(ofFirstHit), expectedFirstHit);
    EXPECT_EQ(detailsOf(ofAll), expectedAll);
    EXPECT_EQ(detailsOf(again), expectedAll);
}

// Before the copies have walked far enough for a read ahead, the first hit's matches are read
// with their hit: once a second match of it would read its query alone, the queries of the rest
// are read together, in the order of the file. That takes about the reads of a summary that keeps
// no details, which reads the rows of the hit's matches together, and not the reads of each
// query alone, which are many more.
TEST(DatabaseMatchCopies, OfTheMatchesOfTheFirstHitReadTheirQueriesTogether) {
    const Search search = generatedSearch("typical", kQueries).value();
    OpenDatabase open(search);
    std::vector<Place> firstHit;
    {
        zv_peptidesummary& summary = open.summary(kReport);
        forEachMatchOfHit(summary, 1, [&](int query, int rank) {
            firstHit.push_back({query, rank});
        });
    }
    ASSERT_GT(firstHit.size(), 256u);
    const auto readsOf = [&](const SummaryOptions& options, std::vector<zv_peptide>& copies) {
        open.reopen();
        const zv_peptidesummary summary(open.file(), options.params());
        const CountedReads reads(open.path());
        copies = copiesAt(summary, firstHit);
        return reads.reads();
    };
    std::vector<zv_peptide> copies;
    std::vector<zv_peptide> ofNoDetails;
    const std::int64_t together = readsOf(kReport, copies);
    const std::int64_t lent = readsOf(kReportKeepingNoDetails, ofNoDetails);
    EXPECT_GT(together, 0);
    EXPECT_LE(together, lent + lent / 4);
    OpenSearch text(search);
    auto fromText = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
    const std::vector<zv_peptide> expected = copiesAt(*fromText, firstHit);
    fromText.reset();
    EXPECT_EQ(detailsOf(copies), detailsOf(expected));
    EXPECT_EQ(detailsOf(ofNoDetails), detailsOf(expected));
}

// Where the rows are read through SQLite, each query's are read by one statement, once for all
// its matches in hits, and give the same details as the pages of the file: here for a walk on
// another thread, which the summary is handed to. (The summary's matches let go of what they kept
// for the copies of the first walk, whose copies are gone, so that the second walk reads the rows
// again.)
TEST(DatabaseMatchCopies, WalkedOnAnotherThreadThroughSQLiteReadEachQueryOnce) {
    const Search search = generatedSearch("typical", kQueries).value();
    // As the pages of the file give them, and as the text results file of the same search does.
    std::vector<std::string> expected;
    {
        OpenDatabase plain(search);
        zv_peptidesummary& summary = plain.summary(kReport);
        expected = detailsOf(copiesAt(summary, placesOfHits(summary)));
        OpenSearch text(search);
        zv_peptidesummary& ofText = text.summary(kReport);
        ASSERT_EQ(detailsOf(copiesAt(ofText, placesOfHits(ofText))), expected);
    }
    // A query number of NUMERIC affinity, which holds the same integers, keeps the reader of the
    // file's pages away.
    TemporaryDirectory directory;
    const std::string path = directory.path("F001234.vxq");
    writeResultsDatabase(
        path, search,
        {.sql = {"ALTER TABLE psm__peptides RENAME TO old_rows",
                 "CREATE TABLE psm__peptides (query_id NUMERIC, rank_id INTEGER, sequence_idx "
                 "INTEGER, psm_type INTEGER, missed_cleavages INTEGER, peptide_mr REAL, delta "
                 "REAL, ions_score REAL, sequence TEXT, varmods_string TEXT, primary_nl TEXT, "
                 "summed_mods_string TEXT, summed_mods_primary_nl TEXT, local_mods_string TEXT, "
                 "local_mods_primary_nl TEXT, ions_matched INTEGER, ion_series_found TEXT, "
                 "peaks_used_from_ions1 INTEGER, peaks_used_from_ions2 INTEGER, "
                 "peaks_used_from_ions3 INTEGER, drange_start_pos INTEGER, drange_end_pos "
                 "INTEGER, quant_component_name TEXT, PRIMARY KEY (query_id, rank_id, psm_type, "
                 "sequence_idx))",
                 "INSERT INTO psm__peptides SELECT * FROM old_rows", "DROP TABLE old_rows"}});
    zentavo::zv_vorlexresfile_vxq file(path.c_str());
    zv_peptidesummary summary(file, kReport.params());
    const std::vector<Place> places = placesOfHits(summary);
    std::vector<int> queries;
    for (const Place& place : places)
        queries.push_back(place.query);
    std::ranges::sort(queries);
    queries.erase(std::ranges::unique(queries).begin(), queries.end());
    const auto walk = [&] {
        // The statement that reads the rows of a range of queries.
        const CountedStatements statements(
            "FROM psm__peptides WHERE (((psm__peptides.query_id>=?)");
        std::vector<std::string> details;
        std::thread([&] { details = detailsOf(copiesAt(summary, places)); }).join();
        EXPECT_GT(statements.runs(), 0);
        EXPECT_LE(statements.runs(), std::ssize(queries));
        for (const auto [query, rank] : places) {
            zv_peptide* match = nullptr;
            if (summary.getPeptide(query, rank, match))
                match->clearReloadableInfo();
        }
        return details;
    };
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(walk(), expected);
}

// Of a summary whose matches keep no details, before the copies have walked far enough for a read
// ahead, the first hits' matches are read hit by hit: once a second match of a hit would be read
// alone, the rest of the hit's are read together, many on one statement, rather than each on one
// of its own. A caller who copies one match of each hit reads only those.
TEST(DatabaseMatchCopiesKeepingNoDetails, OfTheMatchesOfOneHitAfterTheFirstAreReadTogether) {
    const Search search = generatedSearch("typical", kQueries).value();
    OpenDatabase open(search);
    std::vector<Place> firstHit;
    std::vector<Place> oneOfEach;
    {
        zv_peptidesummary& summary = open.summary(kReportKeepingNoDetails);
        for (int member = 1; const zv_protein* protein = summary.getHit(1, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                firstHit.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
        }
        for (int hit = 2; hit <= 9; ++hit) {
            const zv_protein* protein = summary.getHit(hit);
            ASSERT_NE(protein, nullptr);
            oneOfEach.push_back({protein->getPeptideQuery(1), protein->getPeptideP(1)});
        }
    }
    ASSERT_GT(firstHit.size(), 256u);
    open.reopen();
    auto summary =
        std::make_unique<zv_peptidesummary>(open.file(), kReportKeepingNoDetails.params());
    std::vector<zv_peptide> copies;
    {
        const CountedStatements statements("FROM psm__peptides");
        copies = copiesAt(*summary, firstHit);
        EXPECT_GT(statements.runs(), 0);
        EXPECT_LT(statements.runs(), std::ssize(firstHit) / 16);
    }
    // The pages of eight matches read alone, and none of the many other matches of their hits.
    {
        const CountedReads reads(open.path());
        copiesAt(*summary, oneOfEach);
        EXPECT_GT(reads.reads(), 0);
        EXPECT_LE(reads.reads(), 8 * 8);
    }
    summary.reset();
    // Each copy answers as the copy of the same match of the text results file.
    OpenSearch text(search);
    auto fromText = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
    const std::vector<zv_peptide> expected = copiesAt(*fromText, firstHit);
    fromText.reset();
    EXPECT_EQ(detailsOf(copies), detailsOf(expected));
}

// Of a summary whose matches keep no details, a walk of copies that, after each hit, copies a few
// matches of the first hits goes on reading ahead all the same: the rows read for the next hits
// are kept while the walk goes through them, and each copy from the first hits reads its own row
// alone, in a few pages. The walk reads no more than it reads without those copies and those few
// pages for each of them.
TEST(DatabaseMatchCopiesKeepingNoDetails, CopiedHitAfterHitBetweenCopiesFromTheFirstHitsReadAhead) {
    constexpr int kFirstHits = 5;
    constexpr std::size_t kCopiesFromThemAfterEachHit = 3;
    // A match read alone: a walk down the table's key and its row.
    constexpr std::int64_t kPagesOfAMatchAlone = 8;
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    std::vector<Place> ofFirstHits;
    std::vector<std::vector<Place>> hits;
    {
        zv_peptidesummary& summary = open.summary(kReportKeepingNoDetails);
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
            std::vector<Place>& places = hit <= kFirstHits ? ofFirstHits : hits.emplace_back();
            for (int member = 1; const zv_protein* protein = summary.getHit(hit, member);
                 ++member) {
                for (int n = 1; n <= protein->getNumPeptides(); ++n)
                    places.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
            }
        }
    }
    ASSERT_GT(ofFirstHits.size(), hits.size() * kCopiesFromThemAfterEachHit);
    // A report that prints each copy and lets it go.
    const auto readsOfCopies = [&](const std::vector<Place>& places) {
        open.reopen();
        auto summary =
            std::make_unique<zv_peptidesummary>(open.file(), kReportKeepingNoDetails.params());
        const CountedReads reads(open.path());
        for (const auto [query, rank] : places)
            EXPECT_EQ(summary->getPeptide(query, rank).getQuery(), query);
        return reads.reads();
    };
    std::vector<Place> walk;
    std::vector<Place> mixed;
    std::int64_t between = 0;
    for (const std::vector<Place>& hit : hits) {
        walk.insert(walk.end(), hit.begin(), hit.end());
        mixed.insert(mixed.end(), hit.begin(), hit.end());
        for (std::size_t n = 0; n < kCopiesFromThemAfterEachHit; ++n)
            mixed.push_back(ofFirstHits[static_cast<std::size_t>(between++)]);
    }
    const std::int64_t alone = readsOfCopies(walk);
    EXPECT_LE(readsOfCopies(mixed), alone + kPagesOfAMatchAlone * between);
}

// Of a summary whose matches keep no details, the places of the rows that a walk of copies reads
// are read once for the summary: a walk on another thread, which the summary is handed to, seeks
// its rows by the places read already, and its copies answer as those of the text results file.
TEST(DatabaseMatchCopiesKeepingNoDetails, WalkedOnAnotherThreadSeekTheirRowsByThePlacesReadBefore) {
    const Search search = generatedSearch("typical", kQueries).value();
    std::vector<std::string> expected;
    {
        OpenSearch text(search);
        auto summary = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
        const std::vector<zv_peptide> copies = copiesAt(*summary, placesOfHits(*summary));
        summary.reset();
        expected = detailsOf(copies);
    }
    // A query number of NUMERIC affinity, which holds the same integers, keeps the reader of the
    // file's pages away: the places are read by a statement, which is counted.
    TemporaryDirectory directory;
    const std::string path = directory.path("F001234.vxq");
    writeResultsDatabase(
        path, search,
        {.sql = {"ALTER TABLE psm__peptides RENAME TO old_rows",
                 "CREATE TABLE psm__peptides (query_id NUMERIC, rank_id INTEGER, sequence_idx "
                 "INTEGER, psm_type INTEGER, missed_cleavages INTEGER, peptide_mr REAL, delta "
                 "REAL, ions_score REAL, sequence TEXT, varmods_string TEXT, primary_nl TEXT, "
                 "summed_mods_string TEXT, summed_mods_primary_nl TEXT, local_mods_string TEXT, "
                 "local_mods_primary_nl TEXT, ions_matched INTEGER, ion_series_found TEXT, "
                 "peaks_used_from_ions1 INTEGER, peaks_used_from_ions2 INTEGER, "
                 "peaks_used_from_ions3 INTEGER, drange_start_pos INTEGER, drange_end_pos "
                 "INTEGER, quant_component_name TEXT, PRIMARY KEY (query_id, rank_id, psm_type, "
                 "sequence_idx))",
                 "INSERT INTO psm__peptides SELECT * FROM old_rows", "DROP TABLE old_rows"}});
    zentavo::zv_vorlexresfile_vxq file(path.c_str());
    auto summary = std::make_unique<zv_peptidesummary>(file, kReportKeepingNoDetails.params());
    const std::vector<Place> places = placesOfHits(*summary);
    // The one statement that reads the places of the rows of one kind.
    const CountedStatements placesRead("psm__peptides.rowid,psm__peptides.sequence_idx");
    std::vector<zv_peptide> first;
    std::vector<zv_peptide> second;
    std::thread([&] { first = copiesAt(*summary, places); }).join();
    const std::int64_t placesReadFirst = placesRead.runs();
    ASSERT_GT(placesReadFirst, 0);
    std::thread([&] { second = copiesAt(*summary, places); }).join();
    EXPECT_EQ(placesRead.runs(), placesReadFirst);
    summary.reset();
    EXPECT_EQ(detailsOf(first), expected);
    EXPECT_EQ(detailsOf(second), expected);
}

// Whichever way the summary keeps its matches' details, and whatever the kind of match, copies
// taken hit after hit, where the first copy of a match may read its query for the others, answer
// as the summary's own matches do where no copy was taken, and as the copies of the same search
// written as a text results file. The summary's own matches answer so too after the copies.
TEST(DatabaseMatchCopiesOfEachKind, AnswerAsWithoutCopiesAndAsTheTextResultsFile) {
    using zentavo::zv_vorlexresults;
    const auto kinds = searchKinds();
    const auto kind = [&](std::string_view name) {
        return std::ranges::find(kinds, name, &std::pair<std::string, Search>::first)->second;
    };
    Search decoys = kind("Decoy");
    // Decoys that score as targets do, so that they make hits.
    decoys.queries[0].decoys = {{"AFETLENVLK", 60, {{"###REV###ALBU"}}},
                                {"LEKTAFVNE", 55, {{"###REV###P2"}}}};
    Search errorTolerant = kind("ErrorTolerant");
    errorTolerant.queries[0].errorTolerant.push_back(
        {.sequence = "PEPTKIDE",
         .score = 45,
         .proteins = {{"P2"}},
         .unsuspectedMod = UnsuspectedMod{.position = 5}});
    Search library = kind("Library");
    library.queries[0].library.push_back(
        {.sequence = "LIBRARYR", .score = 60, .proteins = {{"L2", 0, 2}}});
    library.queries[0].matches = {{"PEPTIDEK", 50}};
    const unsigned int kUsual = SummaryOptions{}.flags;
    const struct {
        const char* name;
        Search search;
        SummaryOptions options;
        /// Whether the text results file's summary puts the same matches in its hits.
        bool sameHits = true;
    } cases[] = {
        {"plain", kind("Plain"), {}},
        {"decoys", decoys, {.flags = kUsual | zv_vorlexresults::ZVRES_DECOY}},
        {"error-tolerant", errorTolerant, {.flags = kUsual | zv_vorlexresults::ZVRES_ERR_TOL}},
        // The library's match takes the place of the target's.
        {"library",
         library,
         {.flags = kUsual, .flags2 = zv_peptidesummary::ZVPEPSUM_SL_INTEGRATED}},
        // The second library match names no library entry: the text file's summary keeps its
        // library protein, the results database's leaves out the rows that name no entry.
        {"library only",
         library,
         {.flags = kUsual, .flags2 = zv_peptidesummary::ZVPEPSUM_SL_ONLY},
         /*sameHits=*/false},
        // Read whole, through the pages of the file, as the peptides of a crosslink always are.
        {"crosslinks",
         crosslinkSearch(),
         {.flags = kUsual, .flags2 = zv_peptidesummary::ZVPEPSUM_CROSSLINK_INTEGRATED}},
        {"error-tolerant, integrated",
         errorTolerantSearch(),
         {.flags = zv_vorlexresults::ZVRES_CLUSTER_PROTEINS | zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                   zv_vorlexresults::ZVRES_INTEGRATED_ERR_TOL}},
        // Families whose members share matches: a match is in several hits.
        {"report", generatedSearch("typical", 300).value(), kReport},
    };
    const auto walk = [](zv_peptidesummary& summary, bool byCopies) {
        std::vector<std::string> walked;
        forEachMatchOfHits(summary, [&](int query, int rank) {
            zv_peptide* match = nullptr;
            if (byCopies)
                walked.push_back(detailsOf(summary.getPeptide(query, rank)));
            else
                walked.push_back(summary.getPeptide(query, rank, match) ? detailsOf(*match) : "");
        });
        return walked;
    };
    for (const auto& c : cases) {
        for (const bool discarding : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (discarding ? ", discarding" : ""));
            SummaryOptions options = c.options;
            if (discarding)
                options.flags2 |= zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
            OpenDatabase database(c.search);
            OpenSearch text(c.search);
            const std::vector<std::string> expected =
                walk(database.summary(options), /*byCopies=*/false);
            ASSERT_FALSE(expected.empty());
            // Each copy of the text file's summary starts with its query and rank.
            const std::vector<std::string> ofText = walk(text.summary(options), /*byCopies=*/true);
            if (c.sameHits) {
                EXPECT_EQ(ofText, expected);
            }
            for (const std::string& match : expected)
                EXPECT_NE(std::ranges::find(ofText, match), ofText.end()) << match;
            zv_peptidesummary& summary = database.summary(options);
            EXPECT_EQ(walk(summary, /*byCopies=*/true), expected);
            EXPECT_EQ(walk(summary, /*byCopies=*/false), expected);
        }
    }
}

// The copies of a hit's matches read their queries' rows from the pages of the file, those of
// queries that follow each other in one walk, and only the rows of matches in hits. A row that
// the pages cannot give as SQLite reads it, a number stored as text for one, is read through
// SQLite with the rest of its queries: every copy has the details that SQLite reads from its row.
TEST(DatabaseMatchCopies, TakeTheDetailsThatSQLiteReadsFromTheirRowsWhetherThePagesGiveThemOrNot) {
    const std::string varied =
        "UPDATE psm__peptides SET delta = rowid * 0.5, ions_matched = rowid % 9, "
        "ion_series_found = printf('%05d', rowid), peaks_used_from_ions1 = rowid";
    const struct {
        const char* name;
        std::vector<std::string> sql;
    } cases[] = {
        {"as searches write them", {varied}},
        {"matched ions that are text",
         {varied, "UPDATE psm__peptides SET ions_matched = 'many' WHERE rowid % 97 = 5"}},
        {"deltas that are text",
         {varied, "UPDATE psm__peptides SET delta = 'small' WHERE rowid % 89 = 7"}},
    };
    const Search search = generatedSearch("typical", 200).value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const std::string path = directory.path("F000001.vxq");
        writeResultsDatabase(path, search, {.sql = c.sql});
        // What SQLite reads from the row of each match, by query and rank in the file, and
        // whether the row holds a number as text.
        std::map<std::string, std::pair<std::string, bool>> expected;
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            sqlite3_stmt* rows = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db,
                                         "SELECT query_id, sequence, CAST(delta AS REAL), "
                                         "CAST(ions_matched AS INTEGER), ion_series_found, "
                                         "CAST(peaks_used_from_ions1 AS INTEGER), "
                                         "typeof(delta) = 'text' OR typeof(ions_matched) = 'text', "
                                         "query_id || ' ' || rank_id "
                                         "FROM psm__peptides WHERE psm_type = 0 AND "
                                         "sequence_idx = 0",
                                         -1, &rows, nullptr),
                      SQLITE_OK);
            while (sqlite3_step(rows) == SQLITE_ROW) {
                std::ostringstream details;
                details << sqlite3_column_double(rows, 2) << ' ' << sqlite3_column_int(rows, 3)
                        << ' ' << reinterpret_cast<const char*>(sqlite3_column_text(rows, 4)) << ' '
                        << sqlite3_column_int(rows, 5);
                expected[reinterpret_cast<const char*>(sqlite3_column_text(rows, 7))] = {
                    details.str(), sqlite3_column_int(rows, 6) != 0};
            }
            sqlite3_finalize(rows);
            sqlite3_close(db);
        }
        const zentavo::zv_vorlexresfile_vxq file(path.c_str());
        zv_peptidesummary summary(file, kReport.params());
        int copied = 0;
        int ofTextNumbers = 0;
        forEachMatchOfHits(summary, [&](int query, int rank) {
            const zv_peptide copy = summary.getPeptide(query, rank);
            std::ostringstream details;
            details << copy.getDelta() << ' ' << copy.getNumIonsMatched() << ' '
                    << copy.getSeriesUsedStr() << ' ' << copy.getPeaksUsedFromIons1();
            const std::string row =
                std::to_string(query) + ' ' + std::to_string(summary.getSrcRank(query, rank));
            EXPECT_EQ(details.str(), expected[row].first) << query << " " << rank;
            ++copied;
            ofTextNumbers += expected[row].second ? 1 : 0;
        });
        EXPECT_GT(copied, 200);
        if (c.sql.size() > 1) {
            EXPECT_GT(ofTextNumbers, 0);
        }
        EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
    }
}

// A search merged from two files numbers the second file's queries after the first's: the
// queries that the copies read together lie in one file, whose pages give them by their own
// numbers, and a run of queries that crosses into the next file is read query by query. Every
// copy has its own file's row, and answers as the summary's own match does.
TEST(DatabaseMatchCopies, OfASearchMergedFromTwoFilesTakeTheRowsOfTheirOwnFile) {
    constexpr int kFirstQueries = 100;
    TemporaryDirectory directory;
    const std::string first = directory.path("F000001.vxq");
    const std::string second = directory.path("F000002.vxq");
    // A delta that tells the file, the query and the rank of its row.
    writeResultsDatabase(first, generatedSearch("typical", kFirstQueries).value(),
                         {.sql = {"UPDATE psm__peptides SET delta = query_id * 0.5 + rank_id * "
                                  "0.001"}});
    writeResultsDatabase(second, generatedSearch("typical", 250).value(),
                         {.sql = {"UPDATE psm__peptides SET delta = 1000 + query_id * 0.25 + "
                                  "rank_id * 0.001"}});
    zentavo::zv_vorlexresfile_vxq file(first.c_str());
    ASSERT_EQ(file.appendResfile(second.c_str()), 2);
    zv_peptidesummary summary(file, kReport.params());
    std::vector<std::string> byPointers;
    forEachMatchOfHits(summary, [&](int query, int rank) {
        zv_peptide* match = nullptr;
        byPointers.push_back(summary.getPeptide(query, rank, match) ? detailsOf(*match) : "");
    });
    std::vector<std::string> byCopies;
    int ofSecondFile = 0;
    forEachMatchOfHits(summary, [&](int query, int rank) {
        const zv_peptide copy = summary.getPeptide(query, rank);
        const bool second = query > kFirstQueries;
        const int srcQuery = second ? query - kFirstQueries : query;
        const double expected = (second ? 1000 + srcQuery * 0.25 : srcQuery * 0.5) +
                                summary.getSrcRank(query, rank) * 0.001;
        EXPECT_DOUBLE_EQ(copy.getDelta(), expected) << query << " " << rank;
        ofSecondFile += second ? 1 : 0;
        byCopies.push_back(detailsOf(copy));
    });
    EXPECT_GT(ofSecondFile, 50);
    EXPECT_GT(byCopies.size(), static_cast<std::size_t>(ofSecondFile) + 50);
    EXPECT_EQ(byCopies, byPointers);
    EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
}

/// A SQLite varint at `at` of `bytes`, and where it ends.
std::pair<std::uint64_t, std::size_t> varintAt(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int n = 0; n < 9; ++n) {
        const auto byte = static_cast<unsigned char>(bytes.at(at++));
        if (n == 8)
            return {(value << 8) | byte, at};
        value = (value << 7) | (byte & 0x7f);
        if (byte < 0x80)
            break;
    }
    return {value, at};
}

/// Gives the index entries of the best target matches of the queries `from` (2 to 127) the
/// query number `to` (2 to 127) in their place, as a damaged index holds them: out of the order
/// of the entries around them, and naming the rows of the queries `from`.
void misplaceBestMatchEntries(const std::string& path, const std::map<int, int>& moved) {
    int pageSize = 0;
    int root = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* rows = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT (SELECT page_size FROM pragma_page_size), rootpage "
                                     "FROM sqlite_master WHERE tbl_name = 'psm__peptides' AND "
                                     "type = 'index'",
                                     -1, &rows, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
        pageSize = sqlite3_column_int(rows, 0);
        root = sqlite3_column_int(rows, 1);
        sqlite3_finalize(rows);
        sqlite3_close(db);
    }
    std::string bytes = readFile(path);
    std::size_t changed = 0;
    const auto walk = [&](const auto& self, std::size_t page) -> void {
        const std::size_t start = (page - 1) * static_cast<std::size_t>(pageSize);
        const std::size_t header = start + (page == 1 ? 100 : 0);
        const auto twoBytes = [&](std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at))) << 8 |
                   static_cast<unsigned char>(bytes.at(at + 1));
        };
        const auto fourBytes = [&](std::size_t at) {
            return twoBytes(at) << 16 | twoBytes(at + 2);
        };
        const bool interior = bytes.at(header) == 0x02;
        ASSERT_TRUE(interior || bytes.at(header) == 0x0a) << page;
        const std::size_t cells = twoBytes(header + 3);
        const std::size_t pointers = header + (interior ? 12 : 8);
        for (std::size_t n = 0; n < cells; ++n) {
            std::size_t at = start + twoBytes(pointers + 2 * n);
            if (interior) {
                self(self, fourBytes(at));
                at += 4;
            }
            at = varintAt(bytes, at).second;
            // The record: the serial types of query, rank, kind, part and rowid, then the values.
            const auto [headerSize, typesAt] = varintAt(bytes, at);
            std::vector<std::uint64_t> types;
            for (std::size_t next = typesAt; next < at + headerSize;) {
                const auto [type, end] = varintAt(bytes, next);
                types.push_back(type);
                next = end;
            }
            // A one-byte query, rank 1 (serial type 9), kind and part 0 (serial type 8).
            const std::size_t value = at + static_cast<std::size_t>(headerSize);
            if (types.size() == 5 && types[0] == 1 && types[1] == 9 && types[2] == 8 &&
                types[3] == 8) {
                if (const auto found = moved.find(static_cast<unsigned char>(bytes.at(value)));
                    found != moved.end()) {
                    bytes.at(value) = static_cast<char>(found->second);
                    ++changed;
                }
            }
        }
        if (interior)
            self(self, fourBytes(header + 8));
    };
    walk(walk, static_cast<std::size_t>(root));
    ASSERT_EQ(changed, moved.size());
    writeFile(path, bytes);
}

// In a damaged index an entry may stand out of the order of those around it: here the entry of
// the best match of one query of each block names another query of the block, and the row of
// the first. The copies read such queries as their statements read them, each seeking its own
// entries, and a statement that misses a match's entry gives its copy no details; but no copy
// takes the row of another match, as one walk over the entries of many queries, meeting the
// entry that stands out of order before the match's own, would give it.
TEST(DatabaseMatchCopies, OfQueriesWhoseIndexEntriesStandOutOfOrderTakeNoOtherMatchsRow) {
    constexpr int kQueries = 120;
    TemporaryDirectory directory;
    const std::string path = directory.path("F000001.vxq");
    // A delta that tells the query and the rank of its row.
    writeResultsDatabase(path, generatedSearch("typical", kQueries).value(),
                         {.sql = {"UPDATE psm__peptides SET delta = query_id * 0.5 + rank_id * "
                                  "0.001"}});
    std::map<int, int> moved;
    for (int block = 1; block * 10 + 9 < 128 && block * 10 + 9 <= kQueries; ++block)
        moved[block * 10 + 2] = block * 10 + 8;
    ASSERT_NO_FATAL_FAILURE(misplaceBestMatchEntries(path, moved));
    const zentavo::zv_vorlexresfile_vxq file(path.c_str());
    zv_peptidesummary summary(file, kReport.params());
    int ofMovedQueries = 0;
    int withDetails = 0;
    forEachMatchOfHits(summary, [&](int query, int rank) {
        const zv_peptide copy = summary.getPeptide(query, rank);
        const int srcRank = summary.getSrcRank(query, rank);
        ofMovedQueries += query % 10 == 8 && srcRank == 1 ? 1 : 0;
        // A copy without details has no matched ions.
        if (copy.getNumIonsMatched() < 0)
            return;
        ++withDetails;
        EXPECT_DOUBLE_EQ(copy.getDelta(), query * 0.5 + srcRank * 0.001) << query << " " << rank;
    });
    EXPECT_GT(ofMovedQueries, 3);
    EXPECT_GT(withDetails, 200);
    EXPECT_TRUE(file.isValid()) << file.getLastErrorString();
}

// The summary's thread walks the hits by copies, whose first copies give other matches of their
// queries, in this hit and in hits to come, their details, while another thread takes each copy
// as it is made, copies it, reads both and lets them go. Every copy answers as the text results
// file's copy of the same match.
TEST(DatabaseMatchCopies, ReadCopiedAndLetGoOnAnotherThreadWhileTheSummaryCopiesTheNextMatches) {
    const Search search = generatedSearch("typical", 600).value();
    std::vector<std::string> expected;
    {
        OpenSearch text(search);
        auto summary = std::make_unique<zv_peptidesummary>(text.file(), kReport.params());
        const std::vector<zv_peptide> copies = copiesAt(*summary, placesOfHits(*summary));
        summary.reset();
        for (const zv_peptide& copy : copies)
            expected.push_back(detailsOf(copy, /*withTermination=*/false));
    }
    OpenDatabase open(search);
    zv_peptidesummary& summary = open.summary(kReport);
    std::mutex lock;
    std::condition_variable handed;
    std::deque<std::optional<zv_peptide>> queue;
    std::vector<std::string> read;
    std::thread reader([&] {
        for (;;) {
            std::unique_lock hold(lock);
            handed.wait(hold, [&] { return !queue.empty(); });
            std::optional<zv_peptide> copy = std::move(queue.front());
            queue.pop_front();
            hold.unlock();
            if (!copy)
                return;
            const zv_peptide copyOfCopy = *copy;
            const std::string details = detailsOf(*copy, /*withTermination=*/false);
            EXPECT_EQ(detailsOf(copyOfCopy, /*withTermination=*/false), details);
            copy.reset();
            read.push_back(details);
        }
    });
    std::vector<std::string> walked;
    forEachMatchOfHits(summary, [&](int query, int rank) {
        zv_peptide copy = summary.getPeptide(query, rank);
        walked.push_back(detailsOf(copy, /*withTermination=*/false));
        const std::lock_guard hold(lock);
        queue.emplace_back(std::move(copy));
        handed.notify_one();
    });
    {
        const std::lock_guard hold(lock);
        queue.emplace_back();
        handed.notify_one();
    }
    reader.join();
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(read, expected);
}

// Copied in any other order than hit after hit, the matches are read alone: rows read ahead for
// hits that such a caller does not come to would cost more reads than they save. What each copy
// costs alone is about what it costs after a copy from the last hit, which no walk follows: the
// pages that those extra copies keep at hand spare a few reads, never a quarter.
TEST(DatabaseMatchCopies, MadeOutOfTheOrderOfTheHitsReadNoMoreThanEachReadAlone) {
    OpenDatabase open(generatedSearch("typical", kQueries).value());
    std::vector<std::vector<Place>> byHit;
    {
        zv_peptidesummary& summary = open.summary(kReport);
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
            std::vector<Place>& places = byHit.emplace_back();
            for (int member = 1; const zv_protein* protein = summary.getHit(hit, member);
                 ++member) {
                for (int n = 1; n <= protein->getNumPeptides(); ++n)
                    places.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
            }
        }
    }
    const std::size_t numHits = byHit.size();
    ASSERT_GT(numHits, 40u);
    std::vector<Place> backwards;
    for (std::size_t hit = numHits; hit-- > 0;)
        backwards.insert(backwards.end(), byHit[hit].begin(), byHit[hit].end());
    std::vector<Place> alternating;
    for (int round = 0; round < 10; ++round) {
        for (const std::size_t hit : {numHits / 2, std::size_t{2}})
            alternating.insert(alternating.end(), byHit[hit].begin(), byHit[hit].end());
    }
    ASSERT_GT(byHit[numHits / 2].size() + byHit[2].size(), 128u);
    const Place last = byHit.back().front();
    for (const auto& [name, places] :
         {std::pair{"hits backwards", backwards}, std::pair{"two hits alternating", alternating}}) {
        SCOPED_TRACE(name);
        std::int64_t inOrder = 0;
        std::int64_t alone = 0;
        {
            open.reopen();
            const zv_peptidesummary summary(open.file(), kReport.params());
            const CountedReads reads(open.path());
            copiesAt(summary, places);
            inOrder = reads.reads();
        }
        {
            open.reopen();
            const zv_peptidesummary summary(open.file(), kReport.params());
            const CountedReads reads(open.path());
            for (const auto [query, rank] : places) {
                summary.getPeptide(last.query, last.rank);
                summary.getPeptide(query, rank);
            }
            alone = reads.reads();
        }
        EXPECT_GT(inOrder, 0);
        EXPECT_LE(inOrder, alone + alone / 4);
    }
}

} // namespace
} // namespace kestrix_test
