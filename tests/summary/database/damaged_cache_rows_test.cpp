// Summary caches of a results database whose rows a damaged or hostile file changed, read back
// through a cached summary.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "support/counted_statements.hpp"
#include "support/files.hpp"
#include "support/many_proteins.hpp"
#include "support/open_search.hpp"
#include "support/results_database_sql.hpp"
#include "support/results_database_writer.hpp"
#include "support/spoiled_record.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;

/// What a report shows of each match of each hit's members, by query and rank.
using Shown = std::map<std::pair<int, int>, std::string>;

Shown walkReport(zv_peptidesummary& summary) {
    Shown shown;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n);
                const int rank = protein->getPeptideP(n);
                zv_peptide* match = nullptr;
                std::ostringstream text;
                if (summary.getPeptide(query, rank, match))
                    text << match->getIonsScore() << " pretty " << match->getPrettyRank()
                         << " unique " << summary.isPeptideUnique(query, rank) << " group "
                         << match->getAmbiguityGroupId() << " first "
                         << match->getFirstProtAppearedIn() << " in " << match->getNumProteins();
                shown[{query, rank}] += protein->getAccession() + ": " + text.str() + "; ";
            }
        }
        summary.freeHit(hit);
    }
    return shown;
}

/// What a report shows of each hit: each member's accession, its similar proteins, and each of
/// its matches with the family members that share it.
std::vector<std::string> walkHits(zv_peptidesummary& summary) {
    std::vector<std::string> hits;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        std::ostringstream text;
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member) {
            std::vector<std::string> similar;
            std::vector<int> databases;
            protein->getSimilarProteins(similar, databases);
            text << protein->getAccession() << " (" << similar.size() << " similar):";
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n);
                const int rank = protein->getPeptideP(n);
                std::vector<int> dbs;
                std::vector<std::string> accessions;
                std::vector<int> dupes;
                summary.getAllFamilyMembersWithThisPepMatch(hit, query, rank, dbs, accessions,
                                                            dupes);
                text << ' ' << query << '/' << rank << '[';
                for (const std::string& accession : accessions)
                    text << accession << ' ';
                text << ']';
            }
            text << "; ";
        }
        hits.push_back(text.str());
        summary.freeHit(hit);
    }
    return hits;
}

/// The numbers of the hits that two walks show differently, a hit that only one has included.
std::vector<std::size_t> hitsThatDiffer(const std::vector<std::string>& walked,
                                        const std::vector<std::string>& expected) {
    std::vector<std::size_t> differ;
    for (std::size_t hit = 0; hit < std::max(walked.size(), expected.size()); ++hit) {
        if (hit >= walked.size() || hit >= expected.size() || walked[hit] != expected[hit])
            differ.push_back(hit + 1);
    }
    return differ;
}

const SummaryOptions kCached = {
    .flags = kCachedReport.flags, .flags2 = kCachedReport.flags2, .maxHits = 0};

/// A search written as a results database, with the summary cache that a walk wrote.
class DamagedCacheRows : public testing::Test {
protected:
    DamagedCacheRows() {
        writeResultsDatabase(path(), manyProteinsSearch(400));
        zentavo::zv_vorlexresfile_vxq file(path().c_str(), 0, "", 0, cacheDirectory().c_str());
        zv_peptidesummary summary(file, kCached.params());
        cacheFile_ = summary.getCacheFileName();
        written_ = walkReport(summary);
    }

    std::string path() const { return directory_.path("F000042.vxq"); }
    std::string cacheDirectory() const { return directory_.path("cache"); }
    const std::string& cacheFile() const { return cacheFile_; }
    const Shown& written() const { return written_; }

    /// The rowid of the row of `table` where `condition` holds.
    std::int64_t rowidOf(const std::string& table, const std::string& condition) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(cacheFile_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        const std::int64_t rowid =
            firstInteger(db, "SELECT rowid FROM " + table + " WHERE " + condition);
        sqlite3_close(db);
        return rowid;
    }

    /// A walk of the summary read back from the cache, with the warnings of its file.
    std::pair<Shown, std::vector<std::string>> readBack() const {
        zentavo::zv_vorlexresfile_vxq file(path().c_str(), 0, "", 0, cacheDirectory().c_str());
        zv_peptidesummary summary(file, kCached.params());
        Shown shown = walkReport(summary);
        std::vector<std::string> errors;
        for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
            errors.push_back(file.getErrorString(entry));
        return {std::move(shown), std::move(errors)};
    }

    /// The same of each hit, with whether the summary is valid.
    struct HitsRead {
        std::vector<std::string> hits;
        bool valid = false;
        std::vector<std::string> errors;
    };
    /// `meanwhile` runs between making the summary and walking it.
    HitsRead readHits(const std::function<void()>& meanwhile = {}) const {
        zentavo::zv_vorlexresfile_vxq file(path().c_str(), 0, "", 0, cacheDirectory().c_str());
        zv_peptidesummary summary(file, kCached.params());
        if (meanwhile)
            meanwhile();
        HitsRead read{.hits = walkHits(summary), .valid = file.isValid()};
        for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
            read.errors.push_back(file.getErrorString(entry));
        return read;
    }

private:
    TemporaryDirectory directory_;
    std::string cacheFile_;
    Shown written_;
};

// The passes over whole tables read rows that no question asks for. A malformed record among
// them fails the pass, whose statement must not stop the cache's connection: the hits after it
// would lose their matches. The walk reads them as it would without the pass, and the file is
// made anew by the next summary.
TEST_F(DamagedCacheRows, AMalformedRecordThatNoQuestionAsksForSparesTheWholeWalk) {
    const std::string set = "(SELECT params_id FROM cached_protein_inference__pepsum_params)";
    // The writer stores ten ranks of each query; this search has three. The other rows are
    // added for proteins that no hit holds, and counted where the set counts them.
    const struct {
        const char* table;
        std::string added;
        const char* condition;
    } cases[] = {
        {"cached_data__q_p_info", "", "query_id=1 AND rank_id=5"},
        {"cached_data__q_p_info", "", "query_id=390 AND rank_id=9"},
        {"cached_protein_inference__q_p_proteins",
         "INSERT INTO cached_protein_inference__q_p_proteins VALUES (" + set + ", 99999, 1, 5, 0)",
         "protein_id=99999"},
        {"cached_protein_inference__protein_families",
         "INSERT INTO cached_protein_inference__protein_families VALUES (" + set +
             ", 99999, 0, 99998); UPDATE cached_stats__general_stats "
             "SET num_family_members=num_family_members+1",
         "protein_id=99999"},
    };
    const std::string sound = readFile(cacheFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.condition);
        writeFile(cacheFile(), sound);
        if (!c.added.empty())
            runSql(cacheFile(), c.added);
        spoilRecord(cacheFile(), c.table, rowidOf(c.table, c.condition));
        const auto [shown, errors] = readBack();
        EXPECT_EQ(shown, written());
        EXPECT_THAT(errors, testing::IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(cacheFile()));
        // Made anew, and sound again.
        EXPECT_EQ(readBack().first, written());
        EXPECT_TRUE(std::filesystem::exists(cacheFile()));
    }
}

// A malformed record of a match that the walk asks for spoils that match alone: it is as one
// that the cache does not know (the only one of its rank, in no hit), and a warning names it.
TEST_F(DamagedCacheRows, AMalformedRecordOfAMatchAskedForSpoilsThatMatchAlone) {
    spoilRecord(cacheFile(), "cached_data__q_p_info",
                rowidOf("cached_data__q_p_info", "query_id=7 AND rank_id=1"));
    const auto [shown, errors] = readBack();
    Shown expected = written();
    ASSERT_EQ(expected.at({7, 1}), "S1: 62 pretty 1 unique 1 group 1 first 1 in 1; ");
    expected.at({7, 1}) = "S1: 62 pretty 1 unique 1 group 0 first 0 in 0; ";
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_THAT(errors[0], testing::HasSubstr("is corrupt: the information of query 7 rank 1 in "
                                              "cached_data__q_p_info cannot be read"));
    EXPECT_EQ(readBack().first, written());
}

// The same of the stored matches of a protein: the protein lists the matches read before the
// malformed record, and the warnings say so. Every other protein's matches are as written.
TEST_F(DamagedCacheRows, AMalformedRecordOfAProteinsMatchesSpoilsThatProteinAlone) {
    const std::string table = "cached_protein_inference__q_p_proteins";
    spoilRecord(cacheFile(), table, rowidOf(table, "q=7 AND p=1"));
    const auto [shown, errors] = readBack();
    for (const auto& [match, text] : written()) {
        if (!text.starts_with("S1:")) {
            EXPECT_EQ(shown.at(match), text) << match.first << " " << match.second;
        }
    }
    ASSERT_GE(errors.size(), 2);
    EXPECT_THAT(errors[0], testing::MatchesRegex(".*is corrupt: the matches of protein [0-9]+ in "
                                                 "cached_protein_inference__q_p_proteins cannot "
                                                 "be read"));
    EXPECT_EQ(errors[1], "Protein \"S1\" expected 4 peptides, but read 3 from the cache file.");
    EXPECT_EQ(readBack().first, written());
}

// The same of a protein's own figures: that protein alone is as one that the cache does not
// know, and a warning names it. Every other protein's matches are as written.
TEST_F(DamagedCacheRows, AMalformedRecordOfAProteinsFiguresSpoilsThatProteinAlone) {
    const std::string table = "cached_protein_inference__protein_data";
    const std::string ofP10 =
        "protein_id=(SELECT accessions.protein_id FROM cached_protein_inference__accessions AS "
        "accessions JOIN cached_protein_inference__master_accessions AS masters ON "
        "accessions.hit_id=masters.hit_id WHERE masters.accession_str='P10' AND "
        "accessions.protein_index=0)";
    const std::int64_t row = rowidOf(table, ofP10);
    sqlite3* db = nullptr;
    sqlite3_open_v2(cacheFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::int64_t protein =
        firstInteger(db, "SELECT protein_id FROM " + table + " WHERE rowid=" + std::to_string(row));
    sqlite3_close(db);
    ASSERT_GT(protein, 0);
    spoilRecord(cacheFile(), table, row);
    const auto [shown, errors] = readBack();
    int others = 0;
    for (const auto& [match, text] : written()) {
        if (!text.starts_with("P10:")) {
            const auto found = shown.find(match);
            EXPECT_TRUE(found != shown.end() && found->second == text)
                << match.first << " " << match.second;
            ++others;
        }
    }
    EXPECT_GT(others, 500);
    // Its hit shows no protein of its own.
    EXPECT_EQ(shown.count({10, 1}), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_THAT(errors[0],
                testing::EndsWith("is corrupt: the figures of protein " + std::to_string(protein) +
                                  " in cached_protein_inference__protein_data "
                                  "cannot be read"));
    EXPECT_EQ(readBack().first, written());
}

// Numbers that no question names, in a row of a match that no hit holds, change no answer; a
// query number far beyond the others sizes nothing.
TEST_F(DamagedCacheRows, FarNumbersOfARowThatNoQuestionAsksForChangeNoAnswer) {
    const std::string sound = readFile(cacheFile());
    const char* const changes[] = {
        "query_id=-1",
        "query_id=0",
        "query_id=2147483647",
        "query_id=9000000000",
        "rank_id=-2147483648",
        "rank_id=99",
        "rank_id=2147483647",
        "query_id=1.5",
        "protein_hit_ids='1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16'",
        "protein_hit_ids=x'00ff'",
        "pretty_rank='abc'",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        writeFile(cacheFile(), sound);
        runSql(cacheFile(), std::string("UPDATE cached_data__q_p_info SET ") + change +
                                " WHERE query_id=1 AND rank_id=5");
        const auto [shown, errors] = readBack();
        EXPECT_EQ(shown, written());
        EXPECT_THAT(errors, testing::IsEmpty());
    }
}

// A malformed record of a block of ten hits that the walk asks for spoils the hit that it
// belongs to alone: the hits after it keep what is stored of them, a warning names the rows, and
// the file is made anew by the next summary.
TEST_F(DamagedCacheRows, AMalformedRecordOfAHitsRowsSpoilsThatHitAlone) {
    const struct {
        const char* table;
        const char* condition;
        const char* rows;
    } cases[] = {
        {"cached_protein_inference__accessions", "hit_id=4 AND protein_index=1",
         "the proteins of hit 4 in cached_protein_inference__accessions"},
        {"cached_protein_inference__family_members", "hit_id=4 AND q=29 AND p=1",
         "the family members of hit 4 in cached_protein_inference__family_members"},
    };
    const HitsRead sound = readHits();
    ASSERT_GT(sound.hits.size(), 40);
    ASSERT_THAT(sound.errors, testing::IsEmpty());
    const std::string bytes = readFile(cacheFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        writeFile(cacheFile(), bytes);
        spoilRecord(cacheFile(), c.table, rowidOf(c.table, c.condition));
        const HitsRead damaged = readHits();
        EXPECT_THAT(hitsThatDiffer(damaged.hits, sound.hits), testing::ElementsAre(4));
        ASSERT_EQ(damaged.errors.size(), 1);
        EXPECT_THAT(damaged.errors[0],
                    testing::HasSubstr(std::string("is corrupt: ") + c.rows + " cannot be read"));
        EXPECT_FALSE(std::filesystem::exists(cacheFile()));
        EXPECT_EQ(readHits().hits, sound.hits);
        EXPECT_TRUE(std::filesystem::exists(cacheFile()));
    }
}

// The same of the proteins that a protein is grouped under: that protein lists those read
// before the malformed record.
TEST_F(DamagedCacheRows, AMalformedRecordOfAProteinsSupersetsSpoilsThatProteinAlone) {
    const std::string table = "cached_protein_inference__proteins_superset";
    const HitsRead sound = readHits();
    ASSERT_THAT(sound.hits[0], testing::HasSubstr("(1 similar)"));
    // The second protein of the first hit.
    spoilRecord(cacheFile(), table,
                rowidOf(table, "protein_id=(SELECT protein_id FROM "
                               "cached_protein_inference__accessions WHERE hit_id=1 AND "
                               "protein_index=1)"));
    const HitsRead damaged = readHits();
    EXPECT_THAT(hitsThatDiffer(damaged.hits, sound.hits), testing::ElementsAre(1));
    ASSERT_EQ(damaged.errors.size(), 1);
    EXPECT_THAT(damaged.errors[0],
                testing::MatchesRegex(".*is corrupt: the proteins related to protein [0-9]+ in " +
                                      table + " cannot be read"));
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    EXPECT_EQ(readHits().hits, sound.hits);
}

// The same of the groups of a protein that a hit's family is loaded with: the hit of that
// protein alone loses what the malformed record holds, and the hits after it keep theirs.
TEST_F(DamagedCacheRows, AMalformedRecordOfAProteinsGroupsSpoilsThatProteinAlone) {
    const HitsRead sound = readHits();
    const std::string bytes = readFile(cacheFile());
    // The lead of the second hit; its family shows in the walk, its same-sets do not.
    const std::string lead =
        "protein_id=(SELECT protein_id FROM cached_protein_inference__accessions WHERE "
        "hit_id=2 AND protein_index=0)";
    const struct {
        const char* table;
        std::vector<std::size_t> differ;
    } cases[] = {
        {"cached_protein_inference__protein_families", {2}},
        {"cached_protein_inference__protein_sameset", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        writeFile(cacheFile(), bytes);
        spoilRecord(cacheFile(), c.table, rowidOf(c.table, lead));
        const HitsRead damaged = readHits();
        EXPECT_EQ(hitsThatDiffer(damaged.hits, sound.hits), c.differ);
        ASSERT_EQ(damaged.errors.size(), 1);
        EXPECT_THAT(damaged.errors[0],
                    testing::MatchesRegex(".*is corrupt: the groups of protein [0-9]+ in " +
                                          std::string(c.table) + " cannot be read"));
        EXPECT_FALSE(std::filesystem::exists(cacheFile()));
        EXPECT_EQ(readHits().hits, sound.hits);
    }
}

// Where a malformed record has the proteins of the hits read hit by hit, a read among them that
// fails for another cause, as on a disk that fails to read, is recorded as the failure of any
// statement is, rather than leaving the hits after it unknown with nothing said.
TEST_F(DamagedCacheRows, AFailedReadOfTheProteinsOfHitsOneByOneIsRecorded) {
    const std::string table = "cached_protein_inference__accessions";
    spoilRecord(cacheFile(), table, rowidOf(table, "hit_id=4 AND protein_index=1"));
    const std::string bytes = readFile(cacheFile());
    const struct {
        const char* statement;
        int first;
    } cases[] = {
        // The list of the hits, then the statement of the second hit on.
        {"SELECT DISTINCT accessions.hit_id FROM cached_protein_inference__accessions", 1},
        {"(protein.is_decoy=?)) AND (cached_protein_inference__accessions.hit_id=?)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        writeFile(cacheFile(), bytes);
        const FailedStatements failing(c.statement, c.first, SQLITE_IOERR_READ);
        const HitsRead read = readHits();
        ASSERT_GT(failing.failures(), 0);
        EXPECT_THAT(read.errors, testing::Contains(testing::HasSubstr("Sqlite3 error")));
    }
}

// Where a malformed record has the proteins of the hits read hit by hit, a list of the hits that
// meets damage is warned of, rather than leaving the hits after it unknown with nothing said.
TEST_F(DamagedCacheRows, AListOfTheHitsThatMeetsDamageIsWarnedOf) {
    const std::string table = "cached_protein_inference__accessions";
    spoilRecord(cacheFile(), table, rowidOf(table, "hit_id=4 AND protein_index=1"));
    const FailedStatements failing(
        "SELECT DISTINCT accessions.hit_id FROM cached_protein_inference__accessions", 1,
        SQLITE_CORRUPT);
    const HitsRead read = readHits();
    ASSERT_GT(failing.failures(), 0);
    EXPECT_THAT(read.errors,
                testing::Contains(testing::HasSubstr("is corrupt: the hits of parameter set 0 in " +
                                                     table + " cannot be read")));
}

// Every protein that a hit holds is stored with its figures, whereas a relative that is in no
// hit may have none: a hit's protein whose figures have gone is warned of, and the file is made
// anew by the next summary.
TEST_F(DamagedCacheRows, AProteinOfAHitWithoutItsFiguresIsWarnedOf) {
    const HitsRead sound = readHits();
    runSql(cacheFile(), "DELETE FROM cached_protein_inference__protein_data WHERE rowid % 2 = 0");
    const HitsRead damaged = readHits();
    EXPECT_THAT(hitsThatDiffer(damaged.hits, sound.hits), testing::Not(testing::IsEmpty()));
    EXPECT_THAT(damaged.errors,
                testing::Contains(testing::MatchesRegex(
                    ".*is corrupt: the figures of protein [0-9]+ of hit [0-9]+ are missing from "
                    "cached_protein_inference__protein_data")));
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    const HitsRead anew = readHits();
    EXPECT_EQ(anew.hits, sound.hits);
    EXPECT_THAT(anew.errors, testing::IsEmpty());
}

// A cache whose file lost its second half, or that lacks rows that its other tables name, is
// damaged: the summary says so rather than answering as from a sound one, and the next summary
// reads a new file. Found before the summary is made, the file is not read at all, and the
// summary is sound. Found once the summary reads its answers from the file, the summary has lost
// what the file held: it is invalid, and the error names the file and what SQLite found.
TEST_F(DamagedCacheRows, ACacheThatLacksWhatItHoldsIsReportedAndMadeAnew) {
    const HitsRead sound = readHits();
    const std::string bytes = readFile(cacheFile());
    const auto cut = [&] {
        std::filesystem::resize_file(cacheFile(), std::filesystem::file_size(cacheFile()) / 2);
    };
    const std::string failedInUse =
        "Failed to read cache file: " + cacheFile() +
        "'. Sqlite3 error: Unexpected return value for zvk_sqlite3_step() (database disk image "
        "is malformed)";
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> meanwhile;
    } cases[] = {
        {"cut before", cut, {}},
        {"cut between making the summary and walking it", {}, cut},
        {"cut after the summary wrote it", [&] { std::filesystem::remove(cacheFile()); }, cut},
        {"no figures before",
         [&] { runSql(cacheFile(), "DELETE FROM cached_protein_inference__protein_data"); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(cacheFile(), bytes);
        if (c.before)
            c.before();
        const HitsRead damaged = readHits(c.meanwhile);
        if (!c.meanwhile) {
            EXPECT_THAT(hitsThatDiffer(damaged.hits, sound.hits), testing::IsEmpty());
            EXPECT_TRUE(damaged.valid);
            EXPECT_THAT(damaged.errors, testing::Not(testing::Contains(failedInUse)));
        } else {
            EXPECT_FALSE(damaged.valid);
            EXPECT_THAT(damaged.errors, testing::Contains(failedInUse));
        }
        EXPECT_THAT(damaged.errors, testing::Not(testing::IsEmpty()));
        const HitsRead anew = readHits();
        EXPECT_THAT(hitsThatDiffer(anew.hits, sound.hits), testing::IsEmpty());
        EXPECT_THAT(anew.errors, testing::IsEmpty());
        EXPECT_TRUE(anew.valid);
    }
}

// The statistics of a set are read as the summary is made from it: a malformed record among them
// has the file given up then, and the summary made without it, as though there were no cache.
TEST_F(DamagedCacheRows, AMalformedRecordOfTheStatisticsHasTheSummaryMadeWithoutTheCache) {
    const std::string bytes = readFile(cacheFile());
    const std::string ofCounts = "is corrupt: the counts of hits above the thresholds of parameter "
                                 "set 0 in cached_stats__hit_counts_above_threshold cannot be read";
    const struct {
        const char* table;
        const char* condition;
        std::string warning;
    } cases[] = {
        {"cached_stats__hit_counts_above_threshold", "is_decoy=0 AND threshold_type=1", ofCounts},
        {"cached_stats__hit_counts_above_threshold", "is_decoy=1 AND threshold_type=0", ofCounts},
        // Its statement fails, and says so.
        {"cached_stats__general_stats", "1", "Sqlite3 error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.condition);
        writeFile(cacheFile(), bytes);
        spoilRecord(cacheFile(), c.table, rowidOf(c.table, c.condition));
        const auto [shown, errors] = readBack();
        EXPECT_EQ(shown, written());
        EXPECT_THAT(errors, testing::ElementsAre(testing::HasSubstr(c.warning)));
        // Made anew, and sound again.
        const auto [anew, anewErrors] = readBack();
        EXPECT_EQ(anew, written());
        EXPECT_THAT(anewErrors, testing::IsEmpty());
    }
}

// A statement that checks the set as the summary is taken from it and fails, not for damage but
// for a lock held too long or a disk that fails to read, leaves a set that cannot be read: the
// summary is made without the file, which stays as it was for the next summary to read.
TEST_F(DamagedCacheRows, ACheckOfTheSetThatFailsHasTheSummaryMadeWithoutTheFile) {
    const HitsRead sound = readHits();
    // A second name of the file tells whether the file stays or is made anew.
    const std::string secondName = cacheFile() + ".kept";
    const struct {
        const char* statement;
        int code;
    } cases[] = {
        {"FROM cached_stats__hit_counts_above_threshold", SQLITE_BUSY},
        {"FROM cached_stats__hit_counts_above_threshold", SQLITE_IOERR},
        {"SELECT cached_stats__general_stats.num_hits, (SELECT COUNT(1)", SQLITE_BUSY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + " " + std::to_string(c.code));
        std::filesystem::create_hard_link(cacheFile(), secondName);
        HitsRead failed;
        {
            const FailedStatements failing(c.statement, 1, c.code);
            failed = readHits();
            ASSERT_GT(failing.failures(), 0);
        }
        EXPECT_THAT(hitsThatDiffer(failed.hits, sound.hits), testing::IsEmpty());
        EXPECT_TRUE(failed.valid);
        EXPECT_THAT(failed.errors,
                    testing::Contains(testing::HasSubstr("is missing or cannot be opened")));
        EXPECT_EQ(std::filesystem::hard_link_count(cacheFile()), 2U);
        std::filesystem::remove(secondName);
        const HitsRead again = readHits();
        EXPECT_THAT(hitsThatDiffer(again.hits, sound.hits), testing::IsEmpty());
        EXPECT_THAT(again.errors, testing::IsEmpty());
    }
}

} // namespace
} // namespace kestrix_test
