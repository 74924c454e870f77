/*
 * Checks findProteinsInCache against the small cache that FakeSearch sets up: at which hit a
 * search stops, which proteins it gives there and what a failed read leaves behind. The tests
 * search through find(), which passes empty lists, pairs and sorts the answer and so lets a Found
 * be compared whole; the append test also calls the search directly, with lists that already hold
 * something. Some tests first change the cache by SQL or the fixture's helpers. A hit of -1 means
 * nothing was found, but a failed read gives -1 too, so several tests also ask the connection
 * whether it is still ok.
 */
#include "summary/sql_cache/find_fixture.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

namespace kestrix_test {
namespace {

using Proteins = std::vector<std::pair<int, std::string>>;

struct Found {
    int hit;
    /// (database, accession), sorted: the proteins of one match come in no particular order.
    Proteins proteins;
    // Compares the protein lists element by element, so both sides must be in the same order. Only
    // find() sorts; an expected list has to be written in sorted order by hand.
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found;
// otherwise a failure prints raw bytes.
void PrintTo(const Found& found, std::ostream* out) {
    *out << "hit " << found.hit << ":";
    for (const auto& [database, accession] : found.proteins)
        *out << " " << database << ":" << accession;
}

// The default database of -1 sets no limit: the cases below get proteins of database 1 as well as
// of database 2 with it.
Found find(FakeSearch& search, int start, std::string_view text, FIND_FLAGS item,
           unsigned int flags, int database = -1) {
    std::vector<std::string> accessions;
    std::vector<int> databases;
    const int hit =
        findProteinsInCache(search, start, text, database, item, flags, accessions, databases);
    Proteins proteins;
    // The two lists are parallel: entry i of one belongs to entry i of the other, and they must be
    // of equal length. Duplicates are kept, so a protein given twice fails the comparison.
    for (std::size_t i = 0; i < accessions.size(); ++i)
        proteins.emplace_back(databases[i], accessions[i]);
    std::ranges::sort(proteins);
    return {hit, proteins};
}

// A pair sorts by database first and accession second, so ALBU_BOVIN comes before ALBU_HUMAN, and
// both before the ALBU_HUMAN of database 2. That last one shares its accession with a protein of
// database 1 and shows that the database is reported correctly.
const std::pair<int, std::string> kAlbuHuman{1, "ALBU_HUMAN"};
const std::pair<int, std::string> kAlbuBovin{1, "ALBU_BOVIN"};
const std::pair<int, std::string> kKeraHuman{1, "KERA_HUMAN"};
const std::pair<int, std::string> kAlbuHumanOf2{2, "ALBU_HUMAN"};

TEST(SqlFindProteins, FindsByAccessionAndDescription) {
    FakeSearch search;
    const auto both = static_cast<FIND_FLAGS>(FT_PROTEIN_ACCESSION | FT_PROTEIN_DESCRIPTION);
    // Start 0 gives the same as start 1, and the starting hit is itself searched: "albu" from 2
    // finds hit 2. FC_PROTEIN_IGN_SUBSETS drops ALBU_BOVIN from hit 1 but leaves ALBU_HUMAN. A
    // forward search does not wrap round: "kera" from 3 gives -1, although hit 2 holds KERA_HUMAN.
    // The apostrophe in "it's" would end an SQL literal if the text were pasted into a statement
    // unquoted.
    const struct {
        int start;
        std::string_view text;
        FIND_FLAGS item;
        unsigned int flags;
        int database;
        Found expected;
    } cases[] = {
        {1, "albu", FT_PROTEIN_ACCESSION, 0, -1, {1, {kAlbuBovin, kAlbuHuman}}},
        {0, "albu", FT_PROTEIN_ACCESSION, 0, -1, {1, {kAlbuBovin, kAlbuHuman}}},
        {1, "albu", FT_PROTEIN_ACCESSION, FC_PROTEIN_IGN_SUBSETS, -1, {1, {kAlbuHuman}}},
        {2, "albu", FT_PROTEIN_ACCESSION, 0, -1, {2, {kAlbuHuman}}},
        {1, "albu", FT_PROTEIN_ACCESSION, 0, 2, {3, {kAlbuHumanOf2}}},
        {3, "bovin", FT_PROTEIN_ACCESSION, FC_REVERSE, -1, {1, {kAlbuBovin}}},
        {3, "kera", FT_PROTEIN_ACCESSION, 0, -1, {-1, {}}},
        {1, "KERATIN", FT_PROTEIN_DESCRIPTION, 0, -1, {2, {kKeraHuman}}},
        {1, "ALBU_BOVIN", FT_PROTEIN_ACCESSION, 0, -1, {1, {kAlbuBovin}}},
        // With both bits only the description counts.
        {1, "ALBU_BOVIN", both, 0, -1, {-1, {}}},
        {2, "", static_cast<FIND_FLAGS>(0), 0, -1, {2, {kAlbuHuman, kKeraHuman}}},
        {1, "DECOY", FT_PROTEIN_ACCESSION, 0, -1, {-1, {}}},
        {1, "it's", FT_PROTEIN_DESCRIPTION, 0, -1, {-1, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(search, c.start, c.text, c.item, c.flags, c.database), c.expected)
            << "from " << c.start << " for " << c.text << ", item " << c.item << ", flags "
            << c.flags << ", database " << c.database;
    }
    // Several cases expect -1, which a broken statement would give as well; this tells the two
    // apart.
    EXPECT_TRUE(search.connection()->ok()) << search.lastError();
}

TEST(SqlFindProteins, ALibrarySearchesItsReferenceDatabase) {
    FakeSearch search;
    // Database 5 is mapped to 2, so the search must give what database 2 gave above: hit 3 and the
    // ALBU_HUMAN of that database.
    search.references[5] = 2;
    EXPECT_EQ(find(search, 1, "albu", FT_PROTEIN_ACCESSION, 0, 5), (Found{3, {kAlbuHumanOf2}}));
}

TEST(SqlFindProteins, RowsOfAHitStoredAsAFractionAreInNoHit) {
    // A damaged cache lists KERA_HUMAN and query 3's match under hit 1.5 too, which no hit by its
    // number finds.
    FakeSearch search;
    // Hit 1.5 lies between 1 and 2, so a forward search from 1 that took the rows as they come
    // would meet it before hit 2, the one expected here.
    search.run("INSERT INTO cached_protein_inference__accessions VALUES (1, 1.5, 0, 3);"
               "INSERT INTO cached_protein_inference__q_p_list VALUES (1, 1.5, 0, 3, 1, 0, "
               "NULL, NULL)");
    const struct {
        std::string_view text;
        FIND_FLAGS item;
        unsigned int flags;
    } cases[] = {{"kera", FT_PROTEIN_ACCESSION, 0}, {"NQMSTR", FT_PEPTIDE_STRING, FC_COMPLETESTR}};
    for (const auto& c : cases)
        EXPECT_EQ(find(search, 1, c.text, c.item, c.flags), (Found{2, {kKeraHuman}})) << c.text;
}

TEST(SqlFindProteins, FindsTheProteinsOfTheMatchesThatAHitHolds) {
    FakeSearch search;
    // The "1" case of FT_PEPTIDE_FIXMOD depends on this: modification 1 is looked for through the
    // residue it sits on, C.
    search.fixedMods = {{1, "C"}};
    // The two "LL" cases belong together: the match is in hit 1, but its protein there is a
    // subset, so with FC_PROTEIN_IGN_SUBSETS no protein is left and the result is -1 rather than
    // hit 1 with an empty list. "P" with a peptide and a protein bit together finds nothing, while
    // the peptide bit alone finds it after the loop.
    const struct {
        std::string_view text;
        FIND_FLAGS item;
        unsigned int flags;
        Found expected;
    } cases[] = {
        {"LL", FT_PEPTIDE_STRING, FC_STARTSTR, {1, {kAlbuBovin}}},
        {"LL", FT_PEPTIDE_STRING, FC_STARTSTR | FC_PROTEIN_IGN_SUBSETS, {-1, {}}},
        // The summary's rank 2 of query 1 is the file's rank 3.
        {"AMCDEFK", FT_PEPTIDE_STRING, FC_COMPLETESTR, {2, {kAlbuHuman, kKeraHuman}}},
        {"WWWK", FT_PEPTIDE_STRING, FC_COMPLETESTR, {-1, {}}},
        {"DECOYSEQ", FT_PEPTIDE_STRING, FC_COMPLETESTR, {-1, {}}},
        {"4", FT_PEPTIDE_QUERY, 0, {3, {kAlbuHumanOf2}}},
        {"800", FT_PEPTIDE_EXP_MR, 0, {2, {kKeraHuman}}},
        {"1", FT_PEPTIDE_FIXMOD, 0, {1, {kAlbuBovin}}},
        {"16", FT_PEPTIDE_ETMOD, 0, {3, {kAlbuHumanOf2}}},
        {"carb", FT_PEPTIDE_SLMOD, 0, {1, {kAlbuBovin}}},
        {"phospho", FT_PEPTIDE_VARMOD_BYNAME, 0, {2, {kKeraHuman}}},
        {"1100", FT_PEPTIDE_CALC_MR, 0, {2, {kAlbuHuman, kKeraHuman}}},
        {"P",
         static_cast<FIND_FLAGS>(FT_PEPTIDE_STRING | FT_PROTEIN_ACCESSION),
         FC_SUBSTR,
         {-1, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(search, 1, c.text, c.item, c.flags), c.expected)
            << c.text << ", item " << c.item << ", flags " << c.flags;
    }
    EXPECT_EQ(find(search, 1, "P", FT_PEPTIDE_STRING, FC_SUBSTR, 2), (Found{3, {kAlbuHumanOf2}}));
    EXPECT_TRUE(search.connection()->ok()) << search.lastError();
}

TEST(SqlFindProteins, ACrosslinkGivesTheProteinsOfThePeptideThatMatched) {
    FakeSearch search;
    addCrosslink(search);
    EXPECT_EQ(find(search, 1, "LINKBK", FT_PEPTIDE_STRING, FC_COMPLETESTR),
              (Found{3, {kKeraHuman}}));
}

TEST(SqlFindProteins, AProteinOfSeveralFilesIsFoundByDatabaseAndAccession) {
    FakeSearch search;
    search.addFile();
    // File 1 holds KERA_HUMAN as its protein 1 and ALBU_HUMAN as 2; the cache names both by
    // file 0's keys. MYG_HORSE is only in file 1.
    search.run("INSERT INTO vxq_db_1.psm__peptides VALUES"
               "(1,1,0,0,1000.0,0.0,'PEPTIDEK','0000000000',''),"
               "(2,1,0,0,900.0,0.0,'KERAPEPK','0000000000',''),"
               "(3,1,0,0,950.0,0.0,'MYGPEPK','000000000','');"
               "INSERT INTO vxq_db_1.psm__proteins VALUES (1,1,0,0,2),(2,1,0,0,1),(3,1,0,0,5);"
               "INSERT INTO vxq_db_1.protein__data VALUES"
               "(1,0,1,'KERA_HUMAN','Keratin'),(2,0,1,'ALBU_HUMAN','Serum albumin'),"
               "(5,0,1,'MYG_HORSE','Myoglobin');");
    // Hit n gets rank 1 of query n of file 1. KERAPEPK is query 2, whose protein row names protein
    // 1 of that file, KERA_HUMAN, so the search must stop at hit 2.
    search.listMatches(1, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
    // A protein key carries the file number from bit 54 up and the file's own protein_id below:
    // file 1 and protein 5 give (1 << 54) | 5, MYG_HORSE. The one is widened first because a shift
    // by 54 does not fit an int.
    search.listProteins({{3, (std::int64_t{1} << 54) | 5, 0}});
    EXPECT_EQ(find(search, 1, "KERAPEPK", FT_PEPTIDE_STRING, FC_COMPLETESTR),
              (Found{2, {kKeraHuman}}));
    // Both files find ALBU_HUMAN in hit 1: it is given once.
    EXPECT_EQ(find(search, 1, "PEPTIDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR),
              (Found{1, {kAlbuHuman}}));
    EXPECT_EQ(find(search, 1, "myg", FT_PROTEIN_ACCESSION, 0), (Found{3, {{1, "MYG_HORSE"}}}));
    EXPECT_EQ(find(search, 1, "MYGPEPK", FT_PEPTIDE_STRING, FC_COMPLETESTR),
              (Found{3, {{1, "MYG_HORSE"}}}));
    // File 0 finds hit 1 and file 1 hit 3.
    EXPECT_EQ(find(search, 3, "o", FT_PROTEIN_DESCRIPTION, FC_REVERSE),
              (Found{3, {{1, "MYG_HORSE"}}}));
    // Forwards the lower of the two files' hits wins, backwards the higher, whichever file is read
    // first.
    EXPECT_EQ(find(search, 1, "o", FT_PROTEIN_DESCRIPTION, 0), (Found{1, {kAlbuBovin}}));
    EXPECT_TRUE(search.connection()->ok()) << search.lastError();
}

/// A search that keeps at most two results files attached, as the cache keeps at most ten: the
/// file used longest ago is detached to make room. Files 1 and 2 lie on disk, so that they can
/// come back.
class FewAttachedSearch : public FakeSearch {
public:
    static constexpr std::size_t kMostAttached = 2;

    // ATTACH creates the file on disk, and DETACH leaves it there with its one protein, number 7.
    // Both files are detached again, so only file 0 counts as attached when a test begins.
    FewAttachedSearch() {
        for (const int file : {1, 2}) {
            const std::string alias = "vxq_db_" + std::to_string(file);
            run("ATTACH '" + pathOf(file) + "' AS " + alias + "; CREATE TABLE " + alias +
                ".protein__data (protein_id INTEGER, is_decoy BOOLEAN, db_id INTEGER, "
                "accession_str TEXT, title TEXT); INSERT INTO " +
                alias + ".protein__data VALUES (7, 0, 1, 'FILE" + std::to_string(file) +
                "', ''); DETACH DATABASE " + alias);
        }
    }

    std::string attach(int file) override {
        FakeSearch::attach(file);
        const std::string alias = "vxq_db_" + std::to_string(file);
        // A file already attached only moves to the front. With {0}, attaching 1 gives {1, 0}, and
        // attaching 2 then detaches 0 and gives {2, 1}. File 0 would come back as a new, empty
        // in-memory database, so a search that lets it go loses its tables and fails.
        if (std::erase(recent_, file) == 0) {
            if (recent_.size() >= kMostAttached) {
                run("DETACH DATABASE vxq_db_" + std::to_string(recent_.back()));
                recent_.pop_back();
            }
            run("ATTACH '" + (file == 0 ? std::string(":memory:") : pathOf(file)) + "' AS " +
                alias);
        }
        recent_.insert(recent_.begin(), file);
        return alias;
    }

private:
    std::string pathOf(int file) const {
        return directory_.path("F" + std::to_string(file) + ".vxq");
    }

    TemporaryDirectory directory_;
    // Most recently used first, so back() is the next to go. It starts with file 0, which is
    // attached from the beginning.
    std::vector<int> recent_{0};
};

TEST(SqlFindProteins, ProteinsOfOtherFilesDoNotDetachTheFileSearched) {
    FewAttachedSearch search;
    // Hit 1 holds query 1 but not the match found, and names proteins of files 1 and 2; the
    // search goes on to hit 2 in file 0.
    search.listProteins({{1, (std::int64_t{1} << 54) | 7, 0}, {1, (std::int64_t{2} << 54) | 7, 0}});
    EXPECT_EQ(find(search, 1, "AMCDEFK", FT_PEPTIDE_STRING, FC_COMPLETESTR),
              (Found{2, {kAlbuHuman, kKeraHuman}}));
    EXPECT_TRUE(search.connection()->ok()) << search.lastError();
}

TEST(SqlFindProteins, AppendsToWhatTheListsHoldAndSurvivesAFailure) {
    FakeSearch search;
    // The search must append and not clear: the old entries stay in front, and the two lists
    // remain parallel.
    std::vector<std::string> accessions{"KEPT"};
    std::vector<int> databases{7};
    EXPECT_EQ(
        findProteinsInCache(search, 1, "kera", -1, FT_PROTEIN_ACCESSION, 0, accessions, databases),
        2);
    EXPECT_EQ(accessions, (std::vector<std::string>{"KEPT", "KERA_HUMAN"}));
    EXPECT_EQ(databases, (std::vector<int>{7, 1}));

    // Without this table the next search cannot read the proteins. It must give -1 with empty
    // lists, record kReadError and leave the connection not ok, instead of throwing or giving half
    // a result.
    search.run("DROP TABLE vxq_db_0.protein__data");
    EXPECT_EQ(find(search, 1, "kera", FT_PROTEIN_ACCESSION, 0), (Found{-1, {}}));
    EXPECT_EQ(search.errors.getLastError(), kReadError);
    EXPECT_FALSE(search.connection()->ok());
}

} // namespace
} // namespace kestrix_test
