/*
 * Checks how the search parameters of a results database are put together from two sources: the
 * key and value lists of an open results file, and the tables behind a SQLite connection. The read
 * helper writes the database, opens a text file of the same search, connects and builds the
 * parameters from both. Edits change only the text file and the layout affects only the database,
 * so a test can tell which source a value came from. Failed statements are recorded in the
 * fixture's errors member, not in the results file.
 */
#include "results/database/database_search_params.hpp"
#include "results_fixture.hpp"
#include "sql/shared_connection.hpp"
#include "support/results_database_writer.hpp"

#include <memory>

namespace kestrix_test {
namespace {

using kestrix_internal::SqliteConnectionConfig;
using kestrix_internal::zv_sqlpp11_connection;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using zentavo::zv_errs;
using Params = kestrix_internal::zv_searchparams_vxq;

// The lists of parameters and masses come from the results file, the modifications and the
// libraries' reference databases from the tables. A text results file of the same search supplies
// the lists here.
class DatabaseSearchParams : public ResultsTest {
protected:
    // Each call writes the same database path again and replaces file and connection, so the tests
    // do not use the result of an earlier read after a later one.
    Params read(const Search& search, const std::vector<LineEdit>& edits = {},
                const DatabaseLayout& layout = {}) {
        const std::string database = folder.path("F000100.vxq");
        writeResultsDatabase(database, search, layout);
        file = open(search, {.edits = edits});
        connection = std::make_unique<zv_sqlpp11_connection>(
            SqliteConnectionConfig{database}, &errors, zv_errs::ERR_KTX_VXQ_READING_FILE);
        return Params(*file, *connection);
    }

    std::unique_ptr<Dat> file;
    zv_errs errors;
    // Declared after errors and therefore destroyed before it, because the connection was given a
    // pointer to errors.
    std::unique_ptr<zv_sqlpp11_connection> connection;
};

TEST_F(DatabaseSearchParams, ConvertsEachKindOfValueAndGivesTheDefaultsOfMissingOnes) {
    const auto params = read({.parameters = {{"OVERVIEW", "on"},
                                             {"DECOY", "On"},
                                             {"LIBRARY_SEARCH", "oN"},
                                             {"MASS", "monoisotopic"},
                                             {"PERCOLATE", "1"},
                                             {"MULTI_SITE_MODS", "2"},
                                             {"TOL", "1.5e1 ppm"},
                                             {"PFA", "2x"},
                                             {"USER03", "third"},
                                             {"ML_ADAPTER_PARAM", "\"ab\", cd ,\"ef\""}}},
                             {{"parameters", "_one", "1"},
                              {"parameters", "_two", "2"},
                              {"parameters", "COM", "first"},
                              {"parameters", "COM", "second"}});
    EXPECT_TRUE(params.overview);
    EXPECT_EQ(params.decoy, 1);
    // Spelling counts here: "on" and "On" switched the two flags above on, but "oN" gives 0.
    EXPECT_EQ(params.librarySearch, 0);
    // The value is matched to a known name and given in that name's spelling. The shortened "mono"
    // further down matches none and gives an empty string.
    EXPECT_EQ(params.mass, "Monoisotopic");
    EXPECT_EQ(params.percolate, 1);
    EXPECT_EQ(params.multiSiteMods, 0u);
    // Numbers are read from the start of the text and the rest is ignored: "1.5e1 ppm" gives 15
    // and "2x" gives 2.
    EXPECT_EQ(params.peptideTolerance, 15);
    EXPECT_EQ(params.missedCleavages, 2);
    EXPECT_EQ(params.userFields.at(3), "third");
    EXPECT_EQ(params.userFields.at(12), "");
    // The list is split at commas, and both the quotation marks and the spaces around an entry are
    // dropped.
    EXPECT_THAT(params.adapterParameters, ElementsAre("ab", "cd", "ef"));
    // Where a key occurs twice, the first entry wins.
    EXPECT_EQ(params.title, "first");
    EXPECT_EQ(params.allUserParameters, "_one=1\n_two=2\n");

    // The test states none of these itself. The result for an unstated value depends on the field,
    // -1 for proteinMass but 0 for userId, so no single value marks absence everywhere.
    EXPECT_EQ(params.proteinMass, -1);
    EXPECT_EQ(params.userId, 0);
    EXPECT_EQ(params.fragmentTolerance, 0.5);
    EXPECT_EQ(params.precursor, 0);
    EXPECT_EQ(params.quantitation, "");
    EXPECT_FALSE(params.icat);
    EXPECT_EQ(params.errorTolerantParent, "");

    const auto missing = read({.parameters = {{"MASS", "mono"}}});
    EXPECT_EQ(missing.mass, "");
    // A missing flag gives -1, which differs both from the 1 of a set flag and from the 0 that an
    // unrecognised text gave librarySearch.
    EXPECT_EQ(missing.decoy, -1);
    EXPECT_EQ(missing.percolate, -1);
    EXPECT_THAT(missing.adapterParameters, IsEmpty());
}

TEST_F(DatabaseSearchParams, ReadsTheRangeOfInternalFragments) {
    // A negative or missing limit falls back to its default, 0 for the minimum and 700 for the
    // maximum: "-5" gives 0 to 700 and "100,-1" gives 100 to 700. The flag depends on the
    // parameter being there, so "-5" still sets it.
    const struct {
        const char* value;
        bool has;
        double minimum;
        double maximum;
    } cases[] = {
        {"0,500", true, 0, 500}, {"-5", true, 0, 700},  {"100,-1", true, 100, 700},
        {"", false, 0, 700},     {"50", true, 50, 700},
    };
    for (const auto& c : cases) {
        Search search;
        // The empty value stands for a search without the parameter, so the key is left out
        // altogether.
        if (*c.value)
            search.parameters["INTERNALS"] = c.value;
        const auto params = read(search);
        EXPECT_EQ(params.hasInternals, c.has) << c.value;
        EXPECT_EQ(params.minInternalMass, c.minimum) << c.value;
        EXPECT_EQ(params.maxInternalMass, c.maximum) << c.value;
    }
}

TEST_F(DatabaseSearchParams, CountsConsecutiveDatabasesAndAddsTheLibrariesReferences) {
    // A text results file names its databases; a results database supplies them from its table.
    const auto params = read({.databases = {{}, {.name = "Lib", .type = "SL", .reference = 3}}},
                             {{"parameters", "DB2"}, {"parameters", "DB3", "Third"}});
    // Counting stops at the first gap: with DB2 removed, DB3 is not reached and "Third" appears
    // nowhere. The library's reference database comes from the table and is appended to the list
    // without being counted.
    EXPECT_EQ(params.numberOfDatabases, 1);
    EXPECT_THAT(params.databases, ElementsAre("TestProt", "Lib_reference"));

    const auto none = read({}, {{"parameters", "DB"}});
    // Without any database the count is 0, yet the list still holds one empty name.
    EXPECT_EQ(none.numberOfDatabases, 0);
    EXPECT_THAT(none.databases, ElementsAre(""));
}

TEST_F(DatabaseSearchParams, TakesMassesFromTheListAndKnowsWhichWereStated) {
    const auto params = read({.fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}}},
                             {{"masses", "Electron"}, {"masses", "Q", "1.5"}});
    // The listed mass of C already includes the fixed modification: 103.009185 + 57.021464 =
    // 160.030649.
    EXPECT_NEAR(params.residueMasses.at('C'), 103.009185 + 57.021464, 1e-6);
    EXPECT_EQ(params.residueMasses.at('Q'), 1.5);
    EXPECT_EQ(params.hydrogenMass, 1.007825);
    // The edit removed Electron from the list, so its mass is 0 and it counts as a default,
    // whereas Hydrogen is still listed and does not.
    EXPECT_EQ(params.electronMass, 0);
    EXPECT_TRUE(params.isDefaultMass("Electron"));
    EXPECT_FALSE(params.isDefaultMass("Hydrogen"));
}

TEST_F(DatabaseSearchParams, ReadsModificationsAndTheirNeutralLossesFromTheTables) {
    // These statements give the tables rows that test the reader: NULL values, a number used
    // twice, numbers that are too high or not whole, and losses for a modification that has no row
    // of its own.
    const std::vector<std::string> sql = {
        "DELETE FROM search__variable_mods",
        "DELETE FROM search__variable_mod_nl",
        "INSERT INTO search__variable_mods VALUES (1, 'Oxidation (M)', NULL), "
        "(2, 'Phospho (ST)', 79.966331), (2, 'Second row', 1), (33, 'Too far', 3), "
        "(4.5, 'Not a number', 4)",
        "INSERT INTO search__variable_mod_nl VALUES (2, 'satellite', 2, 98.0), "
        "(2, 'scoring', 1, 97.9), (2, 'scoring', 3, 0), (2, 'peptide', 1, 80), "
        "(3, 'peptide', 1, 18), (3, 'required_peptide', 1, 17), (3, 'other', 1, 1)",
        "INSERT INTO search__fixed_mods VALUES (2, 'Propionamide (C)', 71.037114, NULL, NULL), "
        "(3, 'Label (K)', 8, 1.5, 'K')",
    };
    const auto params = read({.fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C", 0.25}}}, {},
                             {.keys = false, .sql = sql});
    // A NULL delta is read as 0, and of the two rows numbered 2 the first one stays.
    const auto& variable = params.variableModifications;
    EXPECT_EQ(variable.at(1).name, "Oxidation (M)");
    EXPECT_EQ(variable.at(1).delta, 0);
    EXPECT_EQ(variable.at(2).name, "Phospho (ST)");
    // Scoring and satellite losses share one list, ordered by the third column rather than by kind
    // or insertion: 1 is 97.9, 2 is 98.0 and 3 is 0. Peptide losses have a list of their own.
    EXPECT_THAT(variable.at(2).neutralLosses, ElementsAre(97.9, 98.0, 0));
    EXPECT_THAT(variable.at(2).peptideNeutralLosses, ElementsAre(80));
    // Modification 3 exists only through its loss rows, so its entry has losses but comes from no
    // row of search__variable_mods. The unknown kind "other" adds nothing to any list.
    EXPECT_THAT(variable.at(3).neutralLosses, IsEmpty());
    EXPECT_THAT(variable.at(3).peptideNeutralLosses, ElementsAre(18));
    EXPECT_THAT(variable.at(3).requiredPeptideNeutralLosses, ElementsAre(17));
    // Rows numbered 4.5 and 33 are skipped without an error, as the count at the end confirms.
    EXPECT_FALSE(variable.contains(4) || variable.contains(33));

    const auto& fixed = params.fixedModifications;
    EXPECT_EQ(fixed.at(1).name, "Carbamidomethyl (C)");
    EXPECT_EQ(fixed.at(1).neutralLoss, 0.25);
    EXPECT_EQ(fixed.at(1).residues, "C");
    // The first fixed modification was written from the search and the other two by the
    // statements. NULL becomes 0 for the loss and an empty string for the residues.
    EXPECT_EQ(fixed.at(2).delta, 71.037114);
    EXPECT_EQ(fixed.at(2).neutralLoss, 0);
    EXPECT_EQ(fixed.at(2).residues, "");
    EXPECT_EQ(fixed.at(3).residues, "K");
    EXPECT_EQ(fixed.size(), 3u);
    EXPECT_THAT(errors.getNumberOfErrors(), 0);
}

TEST_F(DatabaseSearchParams, AFailedStatementLeavesOnlyWhatTheListsSay) {
    const auto params = read({.databases = {{}, {.name = "Lib", .type = "SL", .reference = 3}}}, {},
                             {.sql = {"DROP TABLE search__spectral_libraries"}});
    // Both databases are named in the text file, so they survive the failure; only Lib_reference,
    // which the dropped table would have supplied, is missing.
    EXPECT_EQ(params.numberOfDatabases, 2);
    EXPECT_THAT(params.databases, ElementsAre("TestProt", "Lib"));
    EXPECT_THAT(params.variableModifications, IsEmpty());
    // One failed statement leaves exactly one error, whose text names the table, and the
    // connection no longer reports itself as ok.
    ASSERT_EQ(errors.getNumberOfErrors(), 1);
    EXPECT_THAT(errors.getErrorString(1), HasSubstr("search__spectral_libraries"));
    EXPECT_FALSE(connection->ok());
}

} // namespace
} // namespace kestrix_test
