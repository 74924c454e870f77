#include "summary/sql_cache/read_fixture.hpp"

#include "kestrix/summary/protein.hpp"
#include "support/results_database_sql.hpp"
#include "support/spoiled_record.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using zentavo::zv_protein;

constexpr std::string_view kAlphaProtein =
    "INSERT INTO cached_protein_inference__accessions VALUES ($P, 1, 0, 1001), "
    "($P, 2, 0, 1006), ($P, 3, 0, 1003);"
    "INSERT INTO cached_protein_inference__protein_data VALUES "
    "($P, 1001, 75.5, 70.25, 1, 0, 1, 12, 1, NULL, 0, 5, 4, 3, 4, 3, 0, 11, 2, 2, 1, 340, 80.5), "
    "($P, 1006, 20, 20, 1, 0, 2, 8, 0, 0, 0, 1, 1, 1, 1, 1, 0, 8, 1, 1, 1, 8, 20), "
    // Counts that cannot be: more distinct peptides than matches.
    "($P, 1003, 9, 9, 1, 0, 3, 8, 0, 0, 0, 2, 2, 2, 40, 2, 0, 8, 1, 1, 1, 8, 9);"
    "INSERT INTO cached_protein_inference__protein_components VALUES "
    "($P, 1001, 1, 1003), ($P, 1001, 0, 1002);"
    "INSERT INTO cached_protein_inference__proteins_superset VALUES "
    "($P, 1001, 2, 1004), ($P, 1001, 0, 1002), ($P, 1001, 1, 1003)";

class SqlCacheProteins : public SqlCacheReading {
protected:
    SqlCacheProteins() : text_({.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALPHA"}}}}}}}) {}

    /// A summary to own the proteins: that of a text search, as any engine will do.
    const kestrix_internal::zv_vorlexresultsbase& owner() { return *text_.summary().getEngine(); }

private:
    OpenSearch text_;
};

TEST_F(SqlCacheProteins, AStoredProteinAnswersWithItsStoredFigures) {
    store(std::string(kAlphaProtein));
    const auto cache = reader();
    const zv_protein protein = cache->getProtein("ALPHA", 1, owner());

    EXPECT_EQ(protein.getProteinId(), kAlpha);
    EXPECT_EQ(protein.getAccession(), "ALPHA");
    EXPECT_EQ(protein.getDB(), 1);
    EXPECT_EQ(protein.getScore(), 75.5);
    EXPECT_EQ(protein.getNonMudpitScore(), 70.25);
    EXPECT_EQ(protein.getScoreWithET(), 80.5);
    EXPECT_EQ(protein.getGrouping(), zv_protein::GROUP_NO);
    EXPECT_EQ(protein.getHitNumber(), 1);
    EXPECT_EQ(protein.getLongestPeptideLen(), 12);
    EXPECT_TRUE(protein.isPMFMixture());
    EXPECT_FALSE(protein.isUnigene());
    EXPECT_FALSE(protein.isUpdateScoreFromPepScores());
    EXPECT_EQ(protein.getNumPeptides(), 5);
    EXPECT_EQ(protein.getNumDisplayPeptides(false), 4);
    EXPECT_EQ(protein.getNumDisplayPeptides(true), 3);
    EXPECT_EQ(protein.getNumDistinctPeptides(false, zv_protein::DPF_SEQUENCE), 4);
    EXPECT_EQ(protein.getNumDistinctPeptides(true, zv_protein::DPF_SEQUENCE), 3);
    const auto unique = zv_protein::DPF_SEQUENCE | zv_protein::DPF_UNIQUE;
    EXPECT_EQ(protein.getNumDistinctPeptides(false, unique), 2);
    EXPECT_EQ(protein.getNumDistinctPeptides(true, unique), 1);
    EXPECT_EQ(protein.getFrame(), 0);
    EXPECT_EQ(protein.getLongestSigPeptideLen(), 11);
    EXPECT_EQ(protein.getNumObservedForEmPAI(), 2);
    EXPECT_EQ(protein.getCoverage(), 340);

    // Relatives in the order of their member numbers.
    EXPECT_EQ(protein.getNumComponents(), 2);
    std::vector<std::string> accessions;
    std::vector<int> databases;
    EXPECT_EQ(protein.getSimilarProteins(accessions, databases), 3);
    EXPECT_THAT(accessions, ElementsAre("BETA", "GAMMA", "AB'12"));
    EXPECT_THAT(databases, ElementsAre(1, 1, 1));
    EXPECT_TRUE(protein.isSimilarProtein("AB'12", 1));
    EXPECT_FALSE(protein.isSimilarProtein("DELTA", 1));
}

TEST_F(SqlCacheProteins, AProteinOfALibraryIsFoundInItsReferenceDatabase) {
    store(std::string(kAlphaProtein));
    const auto cache = reader();
    const zv_protein protein = cache->getProtein("LIBPROT", kLibrary, owner());
    EXPECT_EQ(protein.getProteinId(), kFromLibrary);
    EXPECT_EQ(protein.getDB(), kLibrary);
    EXPECT_EQ(protein.getHitNumber(), 2);
}

TEST_F(SqlCacheProteins, AProteinThatSeveralFilesHoldIsThatOfTheFirst) {
    appendFiles(2, true);
    const std::string file1 = std::to_string(zv_peptidesumsql::packCacheKey(1, kAlpha));
    const std::string file2 = std::to_string(zv_peptidesumsql::packCacheKey(2, kAlpha));
    store("INSERT INTO cached_protein_inference__accessions VALUES ($P, 1, 0, " + file2 +
          "), ($P, 2, 0, " + file1 +
          ");"
          "INSERT INTO cached_protein_inference__protein_data (params_id, protein_id, score, "
          "hit_number) VALUES ($P, " +
          file2 + ", 30, 1), ($P, " + file1 + ", 20, 2)");
    const auto cache = reader();
    const zv_protein protein = cache->getProtein("SHARED", 1, owner());
    EXPECT_EQ(protein.getProteinId(), zv_peptidesumsql::packCacheKey(1, kAlpha));
    EXPECT_EQ(protein.getHitNumber(), 2);
    EXPECT_EQ(protein.getScore(), 20);
}

/// BETA is the second protein of two hits: one led by ALPHA, of GAMMA's family, and one led by
/// AB'12, of ALPHA's. Whatever hits the caller has read so far, the first hit counts.
struct TwoHitsCase {
    const char* name;
    int ledByAlpha;
    int ledByQuoted;
    std::vector<int> readFirst;
    const char* family;
};

class SqlCacheProteinOfTwoHits : public SqlCacheProteins,
                                 public testing::WithParamInterface<TwoHitsCase> {};

TEST_P(SqlCacheProteinOfTwoHits, HasTheGroupsOfItsFirstHit) {
    const TwoHitsCase& c = GetParam();
    const std::string alphaHit = std::to_string(c.ledByAlpha);
    const std::string quotedHit = std::to_string(c.ledByQuoted);
    store("INSERT INTO cached_protein_inference__accessions VALUES ($P, " + alphaHit +
          ", 0, 1001), ($P, " + alphaHit + ", 1, 1002), ($P, " + quotedHit + ", 0, 1004), ($P, " +
          quotedHit +
          ", 1, 1002);"
          "INSERT INTO cached_protein_inference__protein_families VALUES "
          "($P, 1001, 0, 1003), ($P, 1004, 0, 1001)");
    const auto cache = reader();
    for (const int hit : c.readFirst) {
        std::string accession;
        int db = 0;
        cache->getAccessions(hit, accession, db);
    }
    kestrix_internal::ProteinKeyList family, sameSet, subSet, allSubSet;
    ASSERT_TRUE(cache->getInferenceGroups("BETA", 1, family, sameSet, subSet, allSubSet));
    EXPECT_THAT(family, ElementsAre(std::pair(1, std::string(c.family))));
}

INSTANTIATE_TEST_SUITE_P(
    , SqlCacheProteinOfTwoHits,
    testing::Values(TwoHitsCase{"FirstHitReadFirst", 3, 12, {3}, "GAMMA"},
                    TwoHitsCase{"LaterHitReadFirst", 3, 12, {12}, "GAMMA"},
                    TwoHitsCase{"NothingRead", 3, 12, {}, "GAMMA"},
                    TwoHitsCase{"SecondHitOfTheFirstBlock", 12, 3, {3}, "ALPHA"},
                    TwoHitsCase{"BothReadInOrder", 12, 3, {1, 11}, "ALPHA"},
                    TwoHitsCase{"AHitBelowTheFirst", 0, 1, {1}, "GAMMA"}),
    [](const testing::TestParamInfo<TwoHitsCase>& info) { return std::string(info.param.name); });

TEST_F(SqlCacheProteins, OfTwoIdsOfOneAccessionInAHitTheFirstStoredCounts) {
    // The results database names BETA twice, and the cache stores its second id first, though
    // at the later place in the hit. Reading the hit first must not change which one counts.
    changeResultsDatabase("INSERT INTO protein__data (protein_id, is_decoy, db_id, accession_str) "
                          "VALUES (1007, 0, 1, 'BETA')");
    store("INSERT INTO cached_protein_inference__accessions VALUES ($P, 1, 0, 1001), "
          "($P, 1, 2, 1002), ($P, 1, 1, 1007);"
          "INSERT INTO cached_protein_inference__protein_data VALUES "
          "($P, 1002, 20, 20, 1, 0, 1, 8, 0, 0, 0, 1, 1, 1, 1, 1, 0, 8, 1, 1, 1, 8, 20), "
          "($P, 1007, 30, 30, 1, 0, 1, 8, 0, 0, 0, 1, 1, 1, 1, 1, 0, 8, 1, 1, 1, 8, 30)");
    for (const bool hitReadFirst : {false, true}) {
        const auto cache = reader();
        if (hitReadFirst) {
            std::string accession;
            int db = 0;
            cache->getAccessions(1, accession, db);
        }
        const zv_protein protein = cache->getProtein("BETA", 1, owner());
        EXPECT_EQ(protein.getProteinId(), kBeta) << hitReadFirst;
        EXPECT_EQ(protein.getScore(), 20) << hitReadFirst;
    }
}

TEST_F(SqlCacheProteins, RowsOfAHitStoredAsAFractionBelongToNoHit) {
    // A damaged cache: rows of hit 2.5, some stored before those of hit 2, in every table that is
    // read a block of hits at a time. A statement for hit 2 never finds them; the reads of a
    // block, or of every hit at once, must not take them for hit 2's either.
    constexpr std::string_view kProteinFigures = "20, 20, 1, 0, 2, 8, 0, 0, 0, 1, 1, 1, 1, 1, 0, "
                                                 "8, 1, 1, 1, 8, 20";
    store("INSERT INTO cached_protein_inference__accessions VALUES "
          "($P, 2.5, 0, 1002), ($P, 2, 0, 1001), ($P, 2.5, 1, 1003);"
          "INSERT INTO cached_protein_inference__protein_data VALUES ($P, 1001, " +
          std::string(kProteinFigures) + "), ($P, 1002, " + std::string(kProteinFigures) +
          ");"
          "INSERT INTO cached_protein_inference__br_checkbox VALUES "
          "($P, 2.5, 1, 0, 1), ($P, 2, 1, 1, 0);"
          "INSERT INTO cached_protein_inference__family_members VALUES "
          "($P, 2.5, 2, 1, 0, 0), ($P, 2, 1, 1, 0, 0);"
          "INSERT INTO cached_protein_inference__q_p_list VALUES "
          "($P, 2.5, 0, 2, 1, 0, NULL, NULL), ($P, 2, 0, 1, 1, 0, NULL, NULL)");
    const auto cache = reader();
    const auto pairs = [](const auto& listed) {
        std::string text;
        for (const auto& [first, second] : listed)
            text += std::to_string(first) + ":" + std::to_string(second) + " ";
        return text;
    };
    const struct {
        const char* read;
        std::function<std::string()> answer;
        std::string expected;
    } cases[] = {
        // Before any block: the hits of all proteins are read at once.
        {"the hit of a protein",
         [&] {
             return std::to_string(cache->getProtein("BETA", 1, owner()).getProteinId()) + " " +
                    std::to_string(cache->getProtein("ALPHA", 1, owner()).getProteinId());
         },
         "-1 1001"},
        {"the proteins of a hit",
         [&] {
             std::string first;
             int db = 0;
             const auto proteins = cache->getAccessions(2, first, db);
             return first + " of " + std::to_string(proteins.size());
         },
         "ALPHA of 1"},
        {"the marks of a hit's peptides", [&] { return pairs(cache->getBoldAndCheckbox(2)); },
         "1:0 "},
        {"the matches of a hit's family",
         [&] {
             std::string text;
             for (const auto& [hit, query, rank] : cache->getMemberMatches(1, 10))
                 text += std::to_string(hit) + ":" + std::to_string(query) + ":" +
                         std::to_string(rank) + " ";
             return text;
         },
         "2:1:1 "},
        {"the matches of a hit", [&] { return pairs(cache->getAllQpList(2)); }, "1:1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer(), c.expected) << c.read;
    EXPECT_TRUE(cache->connection()->ok());
}

TEST_F(SqlCacheProteins, AProteinThatNoHitHoldsHasNoId) {
    store(std::string(kAlphaProtein));
    const auto cache = reader();
    for (const auto& [accession, db] :
         {std::pair("NOPE", 1), std::pair("ALPHA", 2), std::pair("BETA", 1)}) {
        const zv_protein protein = cache->getProtein(accession, db, owner());
        EXPECT_EQ(protein.getProteinId(), -1) << accession;
        EXPECT_EQ(protein.getScore(), 0);
        EXPECT_EQ(protein.getAccession(), "");
    }
}

TEST_F(SqlCacheProteins, ImpossibleStoredCountsAreNotBelieved) {
    store(std::string(kAlphaProtein));
    const auto cache = reader();
    const zv_protein protein = cache->getProtein("GAMMA", 1, owner());
    EXPECT_EQ(protein.getProteinId(), kGamma);
    EXPECT_EQ(protein.getScore(), 9);
    // Worked out from the matches instead, of which the owner has none for it.
    EXPECT_NE(protein.getNumDistinctPeptides(false), 40);
}

/// What a protein answers of its figures and relatives.
std::string describe(const zv_protein& protein) {
    std::vector<std::string> accessions;
    std::vector<int> databases;
    const int similar = protein.getSimilarProteins(accessions, databases);
    std::string text =
        std::to_string(protein.getProteinId()) + " " + protein.getAccession() + " score " +
        std::to_string(protein.getScore()) + " hit " + std::to_string(protein.getHitNumber()) +
        " matches " + std::to_string(protein.getNumPeptides()) + " components " +
        std::to_string(protein.getNumComponents()) + " similar " + std::to_string(similar) + ":";
    for (std::size_t n = 0; n < accessions.size(); ++n)
        text += " " + std::to_string(databases[n]) + accessions[n];
    return text;
}

// A walk that loads many proteins has every protein's rows read in one pass; the proteins then
// answer as those read each alone, whatever else the tables hold: rows of another set, of another
// protein, or of a key that is no integer.
TEST_F(SqlCacheProteins, ProteinsLoadedAfterManyOthersAnswerAsTheFirstDid) {
    store(std::string(kAlphaProtein) +
          ";INSERT INTO cached_protein_inference__protein_data VALUES "
          "($P + 1, 1001, 1, 1, 1, 0, 9, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1), "
          "($P, 1001.5, 5, 5, 1, 0, 9, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1);"
          "INSERT INTO cached_protein_inference__protein_components VALUES "
          "($P, 1001.5, 3, 1004), ($P + 1, 1001, 3, 1004), ($P, 1006, 0, 1002);"
          "INSERT INTO cached_protein_inference__proteins_superset VALUES "
          "($P, 1003, 0, 1001), ($P, 'x', 0, 1006)");
    const auto cache = reader();
    const std::string alpha = describe(cache->getProtein("ALPHA", 1, owner()));
    const std::string gamma = describe(cache->getProtein("GAMMA", 1, owner()));
    EXPECT_EQ(alpha, "1001 ALPHA score 75.500000 hit 1 matches 5 components 2 similar 3: 1BETA "
                     "1GAMMA 1AB'12");
    // Its stored counts cannot be right, and are worked out from the owner's matches, of which
    // it has none.
    EXPECT_EQ(gamma, "1003 GAMMA score 9.000000 hit 3 matches 0 components 0 similar 1: 1ALPHA");
    // Far more than the first hits of a report hold.
    constexpr int kLoads = 600;
    for (int load = 0; load < kLoads; ++load) {
        ASSERT_EQ(describe(cache->getProtein("ALPHA", 1, owner())), alpha) << load;
        ASSERT_EQ(describe(cache->getProtein("GAMMA", 1, owner())), gamma) << load;
        ASSERT_EQ(cache->getProtein("BETA", 1, owner()).getProteinId(), -1) << load;
    }
    EXPECT_THAT(errors(), testing::IsEmpty());
}

/// Spoils the record of the row of `table` whose protein_id is `protein`, in the cache file at
/// `path`: see spoilRecord().
void damageRecordOf(const std::string& path, const std::string& table, std::int64_t protein) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::int64_t rowid = firstInteger(db, "SELECT rowid FROM " + table +
                                                    " WHERE protein_id=" + std::to_string(protein));
    sqlite3_close(db);
    ASSERT_GE(rowid, 0);
    spoilRecord(path, table, rowid);
}

// The pass over every protein reads rows that no question asks for: a malformed record of one
// of those, in a damaged cache, leaves the others to be read as they were before, without an
// error, as the statements of each protein alone read them.
TEST_F(SqlCacheProteins, AMalformedRecordOfAProteinNotAskedForSparesTheOthers) {
    constexpr std::int64_t kNeverAsked = 1009;
    store(std::string(kAlphaProtein) +
          ";INSERT INTO cached_protein_inference__protein_data VALUES "
          "($P, 1009, 1, 1, 1, 0, 9, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1)");
    damageRecordOf(zv_peptidesumsql::buildCacheFileName(file(), params(), kMinProbability),
                   "cached_protein_inference__protein_data", kNeverAsked);
    const auto cache = reader();
    constexpr const char* kAlphaAnswer =
        "1001 ALPHA score 75.500000 hit 1 matches 5 components 2 similar 3: 1BETA 1GAMMA 1AB'12";
    // Far more than the first hits of a report hold.
    constexpr int kLoads = 600;
    for (int load = 0; load < kLoads; ++load)
        ASSERT_EQ(describe(cache->getProtein("ALPHA", 1, owner())), kAlphaAnswer) << load;
    EXPECT_THAT(errors(), testing::IsEmpty());
}

} // namespace
} // namespace kestrix_test
