// The protein summary of a results database says what that of its text twin says.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/text_results_file.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "kestrix/summary/results_params.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"
#include "support/text_results_writer.hpp"

#include <gmock/gmock.h>

#include <map>
#include <sstream>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_vorlexresults::FLAGS;

using Answers = std::map<std::string, std::string>;

// The comma fold streams the values from left to right and puts a bar after each, the last
// included, so joined(1, "a") gives "1|a|". The closing bar keeps neighbouring fields from running
// together and shows an empty text as a field of its own.
template <typename... Values>
std::string joined(const Values&... values) {
    std::ostringstream out;
    ((out << values << '|'), ...);
    return out.str();
}

// Each value is followed by a comma, so an empty vector gives "" while a vector holding one empty
// string gives ",". Vectors of different length therefore differ even when their elements are
// blank.
template <typename Value>
std::string listed(const std::vector<Value>& values) {
    std::ostringstream out;
    for (const Value& value : values)
        out << value << ',';
    return out.str();
}

/// What the summary says of its hits and of every match of every hit.
Answers askProteinSummary(zv_proteinsummary& summary, int numQueries) {
    Answers answers;
    answers["hits"] = std::to_string(summary.getNumberOfHits());
    // Hits, and the peptides of a hit further down, are numbered from 1, so both loops include
    // their upper bound.
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const zv_protein* protein = summary.getHit(hit);
        const std::string key = "hit " + std::to_string(hit);
        // A hit without a protein gets no entry. If only the second summary lacks it,
        // differences() prints "(none)" for that key.
        if (!protein)
            continue;
        answers[key] =
            joined(protein->getAccession(), protein->getScore(), protein->getDB(),
                   protein->getNumPeptides(), protein->isPMFMixture(), protein->getFrame());
        for (int n = 1; n <= protein->getNumPeptides(); ++n) {
            answers[key + " peptide " + std::to_string(n)] =
                joined(protein->getPeptideQuery(n), protein->getPeptideP(n),
                       protein->getPeptideStart(n), protein->getPeptideEnd(n),
                       protein->getPeptideResidueBefore(n), protein->getPeptideResidueAfter(n),
                       protein->getPeptideIonsScore(n), protein->getPeptideMultiplicity(n));
        }
    }
    // This pass asks about every pair of query and hit, matched or not, so the answers given for a
    // missing match are compared as well.
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int query = 1; query <= numQueries; ++query) {
            const std::string key = "q" + std::to_string(query) + " h" + std::to_string(hit);
            const zv_peptide match = summary.getPeptide(query, hit);
            answers[key] = joined(match.getAnyMatch(), match.getPeptideStr(), match.getIonsScore(),
                                  match.getMrCalc(), match.getDelta(), match.getCharge(),
                                  match.getObserved(), match.getMissedCleavages(),
                                  match.getVarModsStr(), match.getNumIonsMatched());
            // Declared inside the loop so that each pair starts with empty vectors and nothing
            // carries over from the pair before.
            std::vector<int> start, end, frame, multiplicity, db;
            std::vector<std::string> pre, post;
            // This call fills the vectors, so it needs a statement of its own: the order in which
            // the arguments of joined() are evaluated is unspecified, and the lists could
            // otherwise be read before they are filled.
            const auto accessions = summary.getAllProteinsWithThisPepMatch(
                query, hit, start, end, pre, post, frame, multiplicity, db);
            answers[key + " proteins"] =
                joined(listed(accessions), listed(start), listed(end), listed(pre), listed(post),
                       listed(frame), listed(multiplicity), listed(db));
            answers[key + " texts"] =
                joined(summary.getErrTolModString(query, hit), summary.getTagString(query, hit),
                       summary.getTerminalResiduesString(query, hit));
        }
    }
    return answers;
}

// Returns one line for each question of expected that actual answers differently or not at all,
// such as "hits: 3 but 2", and an empty text when there is none. Questions found only in actual
// are not listed, but a differing number of hits still shows under "hits".
std::string differences(const Answers& expected, const Answers& actual) {
    std::string text;
    for (const auto& [question, answer] : expected) {
        const auto found = actual.find(question);
        const std::string other = found == actual.end() ? "(none)" : found->second;
        if (other != answer)
            text += question + ": " + answer + " but " + other + "\n";
    }
    return text;
}

/// A fingerprint with target and decoy hits and mixtures, whose decoy numbers collide with the
/// targets'.
Search fingerprintWithDecoys() {
    Search search = searchKinds().at(5).second;
    search.queries.push_back({.charge = 1});
    search.decoyHits = {{.protein = {.accession = "###REV###PMF1"},
                         .score = 30,
                         .matches = {{4, {"KAAA", 0, {{"###REV###PMF1", 7}}}}}}};
    search.decoy = true;
    return search;
}

// Writes one search in both formats into a temporary directory. The directory must stay the first
// member: members are initialised in order of declaration, and both paths are built from it. The
// files are meant to be used only while this object lives, so tests declare it before the results
// files they open.
struct Twins {
    TemporaryDirectory directory;
    std::string text = directory.path("F001234.dat");
    std::string database = directory.path("F001234.vxq");

    explicit Twins(const Search& search, const DatabaseLayout& layout = {}) {
        writeTextResults(text, search);
        // Only the database receives the layout, so SQL passed in it changes the database and
        // leaves the text twin as the search describes it.
        writeResultsDatabase(database, search, layout);
    }
};

TEST(DatabaseProteinSummary, AnswersAsTheTextResultsOfTheSameSearch) {
    for (const bool decoy : {false, true}) {
        // Both elements must be unsigned for the braced list to have a single element type, hence
        // the conversion of the flag.
        for (const unsigned int mixtures : {0u, unsigned{ZVRES_IGNORE_PMF_MIXTURE}}) {
            SCOPED_TRACE(testing::Message() << "decoy " << decoy << ", mixtures " << mixtures);
            const Twins twins(fingerprintWithDecoys());
            zv_vorlexresfile_dat textFile(twins.text.c_str());
            zv_vorlexresfile_vxq databaseFile(twins.database.c_str());
            const zv_vorlexresults_params params(
                ZVRES_GROUP_PROTEINS | mixtures | (decoy ? ZVRES_DECOY : 0u), 0.05, 50);
            zv_proteinsummary textSummary(textFile, params);
            zv_proteinsummary databaseSummary(databaseFile, params);
            const Answers expected = askProteinSummary(textSummary, textFile.getNumQueries());
            // Two empty summaries would agree on everything, so the comparison proves something
            // only if the text side has hits.
            ASSERT_GT(textSummary.getNumberOfHits(), 0);
            // Comparing with an empty text, rather than testing the maps for equality, makes a
            // failure print just the answers that differ.
            EXPECT_EQ(differences(expected,
                                  askProteinSummary(databaseSummary, databaseFile.getNumQueries())),
                      "");
        }
    }
}

TEST(DatabaseProteinSummary, KeepsTargetAndDecoyMixturesApart) {
    // Both sides number their mixtures from 1.
    const Twins twins(fingerprintWithDecoys(),
                      {.sql = {"INSERT INTO pmf_hit__mixture VALUES(1, 1, 500, 1, 1);"
                               "INSERT INTO pmf_hit__mixture_components VALUES(1, 1, "
                               "(SELECT protein_id FROM protein__data "
                               "WHERE accession_str = '###REV###PMF1'), 1);"}});
    // The SQL above looks up the decoy's protein_id by accession, so the test does not depend on
    // the ids the writer hands out.
    zv_vorlexresfile_vxq file(twins.database.c_str());
    // Both sides have a "Mixture 1", told apart by score and number of components: 120 with 3 for
    // the targets, 500 with 1 for the decoys. Taking rows from the wrong side would change at
    // least one of these.
    for (const auto& [flags, score, components] :
         {std::tuple(ZVRES_GROUP_PROTEINS, 120.0, 3), std::tuple(ZVRES_DECOY, 500.0, 1)}) {
        zv_proteinsummary summary(file, zv_vorlexresults_params(flags, 0.05, 50));
        const zv_protein* mixture = summary.getProtein("Mixture 1", 1);
        ASSERT_NE(mixture, nullptr) << flags;
        EXPECT_EQ(mixture->getScore(), score) << flags;
        EXPECT_EQ(mixture->getNumPeptides(), components) << flags;
    }
}

TEST(DatabaseProteinSummary, ReadsNullColumnsAsZerosAndEmptyTexts) {
    // Hit 1 matches query 1 with AAAK, and query 2 not at all.
    const Twins twins(searchKinds().at(5).second,
                      {.sql = {"UPDATE pmf_hit__peptides SET term_start = NULL, term_end = NULL, "
                               "drange_start_pos = NULL WHERE hit_id = 1 AND query_id = 1;"
                               "INSERT INTO pmf_hit__et_mods VALUES(1, 1, 0, NULL, NULL, NULL, "
                               "NULL, NULL, NULL, NULL, NULL, NULL);"}});
    zv_vorlexresfile_vxq file(twins.database.c_str());
    zv_proteinsummary summary(file, zv_vorlexresults_params(ZVRES_GROUP_PROTEINS, 0.05, 50));
    // Two NULL numbers read as zero, each printed with six decimals and a comma after it.
    EXPECT_EQ(summary.getErrTolModString(1, 1), "0.000000,0.000000,");
    // Both residues are empty texts, which leaves only the comma.
    EXPECT_EQ(summary.getTerminalResiduesString(1, 1), ",");
    // The start of the range is the exception to zero: a NULL gives -1, the same answer as for
    // query 2 below, which has no match in this hit.
    EXPECT_EQ(summary.getTagDeltaRangeStart(1, 1), -1);
    EXPECT_EQ(summary.getTagDeltaRangeStart(2, 1), -1);
    EXPECT_EQ(summary.getTagString(2, 1), "");
    EXPECT_EQ(summary.getErrTolModString(2, 1), "");
    EXPECT_EQ(summary.getLibraryModString(1, 1), "");

    // Without both residues the hit's peptide has neither.
    const zv_protein* protein = summary.getProtein("PMF1", 1);
    ASSERT_NE(protein, nullptr);
    // Counts the peptides checked, since the expectations inside the loop would pass unnoticed if
    // no peptide belonged to query 1.
    int withQuery1 = 0;
    for (int n = 1; n <= protein->getNumPeptides(); ++n) {
        if (protein->getPeptideQuery(n) != 1)
            continue;
        ++withQuery1;
        EXPECT_EQ(protein->getPeptideResidueBefore(n), '?');
        EXPECT_EQ(protein->getPeptideResidueAfter(n), '?');
    }
    EXPECT_EQ(withQuery1, 1);
}

TEST(DatabaseProteinSummary, ASingleHitLoadsOnlyItsOwnProteinAndMatches) {
    const Twins twins(searchKinds().at(5).second);
    zv_vorlexresfile_vxq file(twins.database.c_str());
    // The last argument, "2", restricts the summary to the second hit.
    zv_proteinsummary summary(
        file, zv_vorlexresults_params(ZVRES_GROUP_PROTEINS, 0.05, 50, "", 0, 0, "2"));
    EXPECT_EQ(summary.getProtein("PMF1", 1), nullptr);
    ASSERT_NE(summary.getProtein("PMF2", 1), nullptr);
    // A match that was not loaded still comes back as an object, so its absence shows in
    // getAnyMatch() and not as a null pointer.
    EXPECT_FALSE(summary.getPeptide(1, 1).getAnyMatch());
    // The hit keeps its number 2 although it is the only one loaded; it is not renumbered to 1.
    const zv_peptide match = summary.getPeptide(2, 2);
    EXPECT_TRUE(match.getAnyMatch());
    EXPECT_EQ(match.getPeptideStr(), "DDDK");
}

} // namespace
} // namespace kestrix_test
