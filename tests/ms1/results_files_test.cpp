// Precursor quantitation results saved to their files and opened again.

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "ms1/labelled_fixture.hpp"
#include "ms1/plintor_fixtures.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"
#include "support/system_calls.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::HasSubstr;
using Key = zv_peptide_quant_key;

// The place in this list is the query number, counted from 1, so later tests can ask for query 2
// and mean the heavy PEPTIDEK. The light and heavy PEPTIDEK end up in one match, so these five
// peptides make four matches: three for P1 and one for P2.
const std::vector<Quantified> kPeptides = {
    {{"PEPTIDEK"}, 2.0},      {{"PEPTIDEK", true}, 2.0},        {{"SAMPLERK"}, 3.0},
    {{"MOREPEPK"}, 5.0, 0.2}, {{"LIGHTERK", false, "P2"}, 0.5},
};

/// Everything that the quantitation answers, as text.
std::string answersOf(const zv_ms1quantitation& quant, bool asXmlKeepsIt = false) {
    // Two quantitations are compared by comparing their texts, so both sides must be described
    // with the same flag. Whatever is not printed here, such as the validity or the cached-data
    // flags, has to be checked separately by the test.
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so a ratio that changed
    // in its last bit on the way through a file changes the text.
    out.precision(17);
    out << quant.getNumMatches() << ' ' << quant.getNumGroups() << ' ' << quant.getNumHits() << ' '
        << quant.getNumPeptideStatuses() << '\n';
    for (int n = 1; n <= quant.getNumMatches(); ++n)
        out << describe(*quant.getMatch(n).getBody(), asXmlKeepsIt);
    // Statuses are written in the order in which the quantitation numbers them, so a change of
    // order shows up as well as a change of content.
    for (int n = 1; n <= quant.getNumPeptideStatuses(); ++n) {
        const zv_ms1quant_peptide_status status = quant.getPeptideStatus(n);
        out << "status " << status.getQuery() << ' ' << status.getRank() << ' '
            << status.getComponent() << ' ' << status.getStatus() << '\n';
    }
    // One accession for each protein in kPeptides. The missing flag is printed beside the value,
    // so a ratio that was lost cannot pass for one that has the same number.
    for (const char* accession : {"P1", "P2"}) {
        const zv_protein_quant_ratio ratio = quant.getProteinRatio(accession, 1, "H/L");
        out << accession << ' ' << ratio.isMissing() << ' ' << ratio.getValue() << ' '
            << ratio.getSampleSize() << '\n';
    }
    return out.str();
}

/// A match added to opened results takes the key after the stored ones, and no stored match is
/// replaced.
void expectNewMatchesTakeNewKeys(zv_ms1quantitation& opened) {
    // The count serves as the expected next key, which holds only while the stored keys run from 0
    // without gaps: four matches have keys 0 to 3, and the added one must get 4.
    const int stored = opened.getNumMatches();
    // A fatal assertion in a helper returns from the helper only; the calling test carries on
    // after it.
    ASSERT_GT(stored, 0);
    // A Key selects a match by its stored key, counted from 0, while the int overload used
    // elsewhere selects by position, counted from 1.
    const zv_ms1quant_match first = opened.getMatch(Key(0));
    // The charge is raised by 2 so that the new match is distinguishable from the one it was
    // inferred from. Had it been stored under key 0, the last check below would read the raised
    // charge.
    const zv_ms1quant_match added = opened.addMatchInferred(first, first.getChargeState() + 2);
    EXPECT_EQ(added.getKey(), Key(stored));
    EXPECT_EQ(opened.getNumMatches(), stored + 1);
    EXPECT_EQ(opened.getMatch(Key(0)).getChargeState(), first.getChargeState());
}

// Gives each test its own search, method, finished quantitation and empty folder. A test may
// therefore alter quant_ or damage its files without affecting another test.
class ResultsFiles : public testing::Test {
protected:
    ResultsFiles()
        : search_(labelledSearch(peptidesOf(kPeptides))),
          method_(readQuantMethod(labelledMethodDocument(
              lightHeavyMethod("<precursor/>", "<quality pep_threshold_type=\"at least identity\" "
                                               "isolated_precursor=\"true\" "
                                               "isolated_precursor_threshold=\"0.5\"/>")))),
          quant_(search_.summary(), method_) {
        // The peptides have to be added before anything is measured, because the measured ratios
        // belong to the matches that these peptides create.
        addPeptides(quant_, quant_.getPeptideSummary(), method_,
                    static_cast<int>(kPeptides.size()));
        measure(quant_, kPeptides);
        // Completing the calculation comes last, once the matches have their ratios, since the
        // protein ratios that the tests compare are drawn from them.
        quant_.calc_complete();
    }

    // This and cache() only build a path; nothing exists there until a save. Saving twice in one
    // test therefore replaces the first pair of files, which some tests rely on.
    std::string cdb() const { return folder_.path("results.cdb"); }
    std::string cache() const { return folder_.path("results.cache"); }

    // Members are constructed in the order of declaration, whatever the initialiser list says. The
    // quantitation is built from the search's summary and the method, so both must stay above it;
    // it is also the first of the three to be destroyed.
    TemporaryDirectory folder_;
    OpenSearch search_;
    zv_quant_method method_;
    zv_ms1quantitation quant_;
};

TEST_F(ResultsFiles, AConstantDatabaseOpensAsTheQuantitationThatSavedIt) {
    // A constant database is saved as a pair, the database and its cache file, and both paths are
    // needed again to open it.
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), method_, cdb(), cache(), &method_);
    ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
    EXPECT_EQ(answersOf(*opened), answersOf(quant_));
    // Asked separately because the compared texts do not include this flag.
    EXPECT_TRUE(opened->isDataCached(zv_ms1quantitation::BUGFIX_12409));
    // Runs last, because it adds a match to the opened results, after which they would no longer
    // equal the saved ones.
    expectNewMatchesTakeNewKeys(*opened);
}

TEST_F(ResultsFiles, AMethodTheResultsCannotServeLeavesTheQuantitationEmpty) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    // This method has an integration element where the saved one has its quality thresholds. It is
    // passed as the wanted method, while the method that the results were made with goes in as the
    // last argument.
    const zv_quant_method stricter =
        readQuantMethod(labelledMethodDocument(lightHeavyMethod("<precursor/>", "<integration/>")));
    const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), stricter, cdb(), cache(), &method_);
    // The open still returns an object, so the caller learns of the refusal from isValid(). No
    // matches may remain in it that were quantified under the other method.
    EXPECT_FALSE(opened->isValid());
    EXPECT_EQ(opened->getNumMatches(), 0);
}

TEST_F(ResultsFiles, AFailedSaveLeavesTheOldFiles) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    // Taken before the failing save, so that the whole content of the database can be compared
    // afterwards, not just its presence.
    const std::string before = readFile(cdb());
    // A cache path that is a folder cannot be replaced.
    std::filesystem::create_directory(folder_.path("folder.cache"));
    // The database path is the good one and only the cache path is impossible. The database must
    // not be touched when its partner cannot be written, as the two are opened together.
    EXPECT_FALSE(quant_.saveCdbFile(cdb(), folder_.path("folder.cache")));
    EXPECT_EQ(readFile(cdb()), before);
}

TEST_F(ResultsFiles, ASavedDatabaseKeepsTheOldModesAndReachesTheDiskBeforeItsRename) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    // The modes are changed after the first save, so the second save meets files whose permissions
    // it has to carry over to their replacements.
    for (const std::string& path : {cdb(), cache()})
        std::filesystem::permissions(path, std::filesystem::perms(0640));
    // Watching starts after the first save and the permission changes, so the calls counted below
    // are those of the second save.
    const WatchedCalls watched;
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();

    // Each file is synced, and then renamed, before the other is.
    const SyncsAndRenames done = syncsAndRenamesOf(watched);
    // A rename keeps the inode, so the inode now found under the final name is that of the newly
    // written file. Syncing the old file instead would give a different number. The order also
    // shows that the cache goes before the database.
    EXPECT_EQ(done.syncedFiles, (std::vector{inodeOf(cache()), inodeOf(cdb())}));
    // Each number is how many syncs had been made when a rename happened. Syncing and renaming the
    // cache, then the database, gives 1 and 2; syncing both before renaming either would give 2
    // and 2.
    EXPECT_EQ(done.renamesAfter, (std::vector<std::size_t>{1, 2}));
    for (const std::string& path : {cdb(), cache()}) {
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640))
            << path;
    }
}

TEST_F(ResultsFiles, DamagedOrMissingFilesAreRecorded) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    // The damaged variants are made from the bytes of a real cache file, and written under other
    // names so that the original stays whole for the remaining cases.
    const std::string cacheBytes = readFile(cache());
    const struct {
        const char* what;
        std::string cdbPath;
        std::string cachePath;
    } cases[] = {
        {"no such database", folder_.path("missing.cdb"), cache()},
        {"no such cache file", cdb(), folder_.path("missing.cache")},
        {"a cut cache file", cdb(),
         [&] {
             // The lambda runs while the array is being initialised, so the file already exists
             // when the loop opens it.
             writeFile(folder_.path("cut.cache"), cacheBytes.substr(0, cacheBytes.size() / 2));
             return folder_.path("cut.cache");
         }()},
        {"a cache file of garbage", cdb(),
         [&] {
             // The garbage has exactly the length of the real cache file, so the size alone cannot
             // give it away.
             writeFile(folder_.path("garbage.cache"), std::string(cacheBytes.size(), 'x'));
             return folder_.path("garbage.cache");
         }()},
    };
    for (const auto& c : cases) {
        const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
            quant_.getPeptideSummary(), method_, c.cdbPath, c.cachePath);
        // Only a recorded error is demanded here, not an invalid object.
        EXPECT_FALSE(opened->getLastErrorString().empty()) << c.what;
    }
}

bool passesSchema(const std::string& path) {
    const std::string xmllint = "xmllint --noout --schema '" +
                                sourcePath("schemas/plintor_quantitation_2.xsd") + "' '" + path +
                                "' 2>&1";
    // The tool exits with zero only if the document is well formed and fits the schema. A missing
    // xmllint gives a nonzero status as well, so the check then fails instead of passing
    // unnoticed.
    return std::system(xmllint.c_str()) == 0;
}

TEST_F(ResultsFiles, AnXmlFilePassesItsSchemaAndOpensAsTheQuantitationThatSavedIt) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    EXPECT_TRUE(passesSchema(path));
    // A protein hit refers to its matches by their "id".
    const std::string text = readFile(path);
    // A set is enough for the ids, as they are only looked up. The references go into a vector,
    // because their number counts, repeats included.
    std::set<std::string> ids;
    const std::regex id("<peptideMatch id=\"([0-9]+)\"");
    // The default-constructed iterator marks the end of the matches. The iterators refer to the
    // text, which therefore has to be a named string that outlives the loop.
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it)
        ids.insert((*it)[1]);
    std::vector<std::string> references;
    const std::regex reference("<reftoPeptideMatch>([0-9]+)</reftoPeptideMatch>");
    for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it)
        references.push_back((*it)[1]);
    // The light and heavy PEPTIDEK share a match, so P1 refers to three matches for its four
    // peptides.
    EXPECT_EQ(references.size(), 4u) << "P1's three matches and P2's one";
    for (const std::string& n : references)
        EXPECT_TRUE(ids.contains(n)) << n;
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(quant_.getPeptideSummary(),
                                                                       method_, path, "", &method_);
    ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
    // The flag is set on both sides, so that both texts leave out the same things.
    EXPECT_EQ(answersOf(*opened, true), answersOf(quant_, true));
    EXPECT_TRUE(opened->isDataCached(zv_ms1quantitation::BUGFIX_12409));
    expectNewMatchesTakeNewKeys(*opened);
}

TEST_F(ResultsFiles, StatusesOfQueriesTheSearchLacksKeepTheirPlaceInQueryOrder) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    // Statuses of queries 0 and 99, which the search of five queries lacks, as a damaged or
    // foreign file may hold.
    std::string text = readFile(path);
    // The statuses are looked for from this element on. The trailing space in the later search for
    // a peptide element keeps it from stopping at a peptideMatch.
    const std::size_t statuses = text.find("<hit h=\"0\">");
    ASSERT_NE(statuses, std::string::npos);
    // Each status is inserted in front of the first one present, so the file ends up with queries
    // 0, 99, 1 and so on. Query 99 thus stands out of order, and keeping the order of the file
    // would put it second.
    for (const char* query : {"99", "0"}) {
        text.insert(text.find("<peptide ", statuses),
                    "<peptide q=\"" + std::string(query) +
                        "\" r=\"1\" status=\"ok\" comp=\"light\"/>");
    }
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
        quant_.getPeptideSummary(), method_, folder_.write("foreign.xml", text), "", &method_);
    ASSERT_EQ(opened->getNumPeptideStatuses(), quant_.getNumPeptideStatuses() + 2);
    EXPECT_EQ(opened->getPeptideStatus(1).getQuery(), 0);
    // Second place goes to query 1 although query 99 comes before it in the file, so the statuses
    // were put in query order on opening.
    EXPECT_EQ(opened->getPeptideStatus(2).getQuery(), 1);
    EXPECT_EQ(opened->getPeptideStatus(opened->getNumPeptideStatuses()).getQuery(), 99);
    zv_ms1quant_peptide_status found;
    EXPECT_TRUE(opened->findPeptideStatus(99, 1, &found));
    EXPECT_EQ(found.getComponent(), "light");
    // The query exists but has no status of rank 2: both numbers have to agree, and a near match
    // is not returned.
    EXPECT_FALSE(opened->findPeptideStatus(99, 2, &found));
}

TEST_F(ResultsFiles, AStatusChangedThroughACallersHandleIsTheOneSeenAndSaved) {
    using Status = zv_ms1quant_peptide_status;
    Status held;
    // Query 2 is the heavy PEPTIDEK, the second entry of kPeptides.
    ASSERT_TRUE(quant_.findPeptideStatus(2, 1, &held));
    ASSERT_EQ(held.getStatus(), Status::PS_OK);
    // The change is made on a local object and never handed back to the quantitation. The checks
    // below can pass only if the object refers to the stored status instead of holding a copy of
    // it.
    held.setStatus(Status::PS_NOTUNIQUE);

    const std::string xml = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    ASSERT_TRUE(quant_.saveXmlFile(xml, false)) << quant_.getLastErrorString();
    const auto fromCdb = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), method_, cdb(), cache(), &method_);
    const auto fromXml = zv_ms1quantitation::openQuantitationXmlResults(quant_.getPeptideSummary(),
                                                                        method_, xml, "", &method_);
    // The same questions are put to the live quantitation and to the one read back from each kind
    // of file.
    for (const zv_ms1quantitation* quant : {&quant_, fromCdb.get(), fromXml.get()}) {
        Status status;
        ASSERT_TRUE(quant->findPeptideStatus(2, 1, &status));
        EXPECT_EQ(status.getStatus(), Status::PS_NOTUNIQUE);
        EXPECT_EQ(status.getComponent(), "heavy") << "the second peptide is identified heavy";
        // Query 1 belongs to the same match as query 2, yet its status must be unaffected: the
        // change applies to one peptide, not to the match.
        ASSERT_TRUE(quant->findPeptideStatus(1, 1, &status));
        EXPECT_EQ(status.getStatus(), Status::PS_OK);
    }
}

TEST_F(ResultsFiles, OpenedStatusesSaveWhateverTheLengthOfOneComponentName) {
    // A foreign file's statuses of queries the search lacks, one of which names a component of
    // 2 MB: saving needs room for what the statuses hold, not for that name in every one.
    constexpr int kForeign = 1 << 16;
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    std::string text = readFile(path);
    const std::size_t statuses = text.find("<hit h=\"0\">");
    ASSERT_NE(statuses, std::string::npos);
    std::string foreign;
    // The foreign queries run from 1000 to 66535, well clear of the five that the search has, so
    // none of them coincides with a stored status.
    for (int n = 0; n < kForeign; ++n) {
        // Only the first name is long: 2 << 20 is 2097152 characters. Reserving that much for each
        // of the 65536 statuses would take 128 GiB, whereas what they really hold is a few
        // megabytes.
        const std::string component = n == 0 ? std::string(2 << 20, 'c') : "light";
        foreign += "<peptide q=\"" + std::to_string(1000 + n) + "\" r=\"1\" status=\"ok\" comp=\"" +
                   component + "\"/>";
    }
    // All the elements go in with one insertion; inserting them singly would move the rest of the
    // document 65536 times.
    text.insert(text.find("<peptide ", statuses), foreign);
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
        quant_.getPeptideSummary(), method_, folder_.write("foreign.xml", text), "", &method_);
    ASSERT_EQ(opened->getNumPeptideStatuses(), quant_.getNumPeptideStatuses() + kForeign);

    // It is the opened quantitation that saves here, not quant_, because only the opened one holds
    // the foreign statuses.
    ASSERT_TRUE(opened->saveCdbFile(cdb(), cache())) << opened->getLastErrorString();
    const auto reopened = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), method_, cdb(), cache(), &method_);
    ASSERT_EQ(reopened->getNumPeptideStatuses(), opened->getNumPeptideStatuses());
    zv_ms1quant_peptide_status found;
    ASSERT_TRUE(reopened->findPeptideStatus(1000, 1, &found));
    // The size shows that the long name was stored whole and not shortened to make room.
    EXPECT_EQ(found.getComponent().size(), std::size_t{2} << 20);
}

TEST_F(ResultsFiles, DamagedXmlIsRecorded) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false));
    const std::string text = readFile(path);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut", text.substr(0, text.size() / 2)},
        {"a match without its key",
         [&] {
             std::string damaged = text;
             const auto at = damaged.find(" id=\"");
             damaged.replace(at, 4, " xd=\"");
             return damaged;
         }()},
    };
    // Each case overwrites the same file, so the description is what identifies a failing case.
    for (const auto& c : cases) {
        writeFile(folder_.path("damaged.xml"), c.text);
        const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
            quant_.getPeptideSummary(), method_, folder_.path("damaged.xml"), "");
        EXPECT_FALSE(opened->isValid()) << c.what;
    }
}

} // namespace
} // namespace zentavo

namespace zentavo {
namespace {

TEST(MergedResults, MatchesOfTheSameIdentityJoinAndTheirFitsAddUp) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}, {"PEPTIDEK", true}, {"SAMPLERK"}}));
    const zv_quant_method method = readQuantMethod(labelledMethodDocument(
        lightHeavyMethod("<precursor/>", "<quality pep_threshold_type=\"at least identity\"/>")));
    // Builds a complete quantitation of the chosen queries, with the same ratio and fit on every
    // match. The search and method are captured by reference, so the results of separate calls
    // share them and can be merged.
    const auto quantify = [&](std::vector<int> queries, double ratioValue, double sigmaB) {
        auto quant = std::make_unique<zv_ms1quantitation>(search.summary(), method);
        const zv_quant_component& light = *method.getComponentByNumber(0);
        for (const int query : queries) {
            zv_peptide* peptide = nullptr;
            // The summary fills in the pointer. Query 1 is the light PEPTIDEK and query 3 is
            // SAMPLERK, in the order in which the search was given them.
            EXPECT_TRUE(quant->getPeptideSummary().getPeptide(query, 1, peptide));
            quant->addMatchPeptide(quant->getPeptideSummary().getHit(1), peptide, light, "light");
        }
        for (int n = 1; n <= quant->getNumMatches(); ++n) {
            zv_ms1quant_match_ratio ratio;
            ratio.setValue("H/L", ratioValue, 0, false, true);
            // Of these arguments the ratio, the sigma and the chi-squared of 2.0 matter later: the
            // merged fit is expected to hold the sums of the last two.
            ratio.setFitexy(zv_fitexy_result(1, 1, 0, 0, ratioValue, sigmaB, 2.0, 0.5));
            quant->getMatch(n).setPeptideRatio("H/L", ratio);
        }
        quant->calc_complete();
        return quant;
    };
    // This one has PEPTIDEK alone and the second has PEPTIDEK and SAMPLERK. One match is therefore
    // common to both and one is new, which makes two after the merge instead of three.
    const auto first = quantify({1}, 2.0, 0.1);
    const auto second = quantify({1, 3}, 4.0, 0.3);
    // The second argument is the data source number given to matches that come from the merged
    // results; it is read back from SAMPLERK's match below.
    ASSERT_TRUE(first->mergeQuantitationResults(
        *second, 1, zv_ms1quantitation::MERGE_QUANT_QUERY_NUMBERS_ARE_FROM_MERGED_RESULTS))
        << first->getLastErrorString();
    ASSERT_EQ(first->getNumMatches(), 2);
    EXPECT_EQ(first->getMatch(2).getPeptideString(), "SAMPLERK");
    EXPECT_EQ(first->getMatch(2).getDataSourceId(), 1);
    // SAMPLERK's group follows it from key 2 to key 1.
    ASSERT_EQ(first->getNumGroups(), 2);
    ASSERT_EQ(first->getNumMatchesForGroup(2), 1);
    // The first argument is the place within the group and the second is the group, so this is the
    // first match of group 2.
    EXPECT_EQ(first->getMatchForGroup(1, 2).getKey(), zv_peptide_quant_key(1));
    EXPECT_EQ(first->getMatchForGroup(1, 2).getPeptideString(), "SAMPLERK");
    // PEPTIDEK kept its own ratio; its fit and the merged one's are summed.
    EXPECT_EQ(first->getMatch(1).getPeptideRatio("H/L").getValue(), 2.0);
    // The sums are kept by match key. SAMPLERK came from one side only, so it has nothing to add
    // up and no entry here.
    const auto& fits = first->getMergedFits();
    ASSERT_EQ(fits.size(), 1u);
    const auto& sums = fits.begin()->second;
    EXPECT_EQ(fits.begin()->first, zv_peptide_quant_key(0));
    EXPECT_EQ(sums.count, 2);
    EXPECT_DOUBLE_EQ(sums.sigmaB, 0.1 + 0.3);
    // Each of the two fits was made with a chi-squared of 2.0.
    EXPECT_DOUBLE_EQ(sums.chi2, 4.0);
    // The protein now counts both matches: the median of 2 and 4, which protein ratios take
    // between the logarithms.
    EXPECT_DOUBLE_EQ(first->getProteinRatio("P1", 1, "H/L").getValue(), std::sqrt(2.0 * 4.0));
    // The joined match used up a key, so SAMPLERK was renumbered from 2 to 1; its peptide still
    // finds it rather than making a third match.
    zv_peptide* sampler = nullptr;
    // The peptide is taken from the receiving quantitation's own summary, so adding it again tests
    // the lookup in the merged results.
    ASSERT_TRUE(first->getPeptideSummary().getPeptide(3, 1, sampler));
    first->addMatchPeptide(first->getPeptideSummary().getHit(1), sampler,
                           *method.getComponentByNumber(0), "light");
    EXPECT_EQ(first->getNumMatches(), 2);

    // Differs from the first method only in its threshold type.
    const zv_quant_method other = readQuantMethod(labelledMethodDocument(
        lightHeavyMethod("<precursor/>", "<quality pep_threshold_type=\"minimum score\"/>")));
    // Both quantitations are empty, so nothing but the difference in method can cause the refusal.
    zv_ms1quantitation refused(search.summary(), method);
    const zv_ms1quantitation looser(search.summary(), other);
    EXPECT_FALSE(refused.mergeQuantitationResults(looser, 1));
    EXPECT_EQ(refused.getLastError(), zv_errs::ERR_KTX_CUSTQUANT_FAILEDINIT);
}

} // namespace
} // namespace zentavo

namespace zentavo {
namespace {

TEST_F(ResultsFiles, TheAlignmentTravelsWithTheResults) {
    // A reference into the quantitation, so the settings made through it are part of what is saved
    // below.
    zv_ms1quant_time_align& alignment = quant_.getTimeAlignmentData();
    alignment.setAlgorithmName("Supervised");
    alignment.setStatus(zv_ms1quant_time_align::ST_TA_CALCULATED);

    const std::string path = folder_.path("aligned.xml");
    // The true asks for the alignment to be embedded in the results; the other XML tests pass
    // false.
    ASSERT_TRUE(quant_.saveXmlFile(path, true)) << quant_.getLastErrorString();
    EXPECT_TRUE(passesSchema(path));
    EXPECT_THAT(readFile(path), HasSubstr("<ta:timeAlignment"));
    const auto fromXml = zv_ms1quantitation::openQuantitationXmlResults(quant_.getPeptideSummary(),
                                                                        method_, path, "");
    EXPECT_EQ(fromXml->getTimeAlignmentData().getAlgorithmName(), "Supervised");
    // An embedded alignment leaves the status as it was.
    EXPECT_EQ(fromXml->getTimeAlignmentData().getStatus(), zv_ms1quant_time_align::ST_TA_NO_DATA);

    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    const auto fromCdb = zv_ms1quantitation::openQuantitationCdbResults(quant_.getPeptideSummary(),
                                                                        method_, cdb(), cache());
    EXPECT_EQ(fromCdb->getTimeAlignmentData().getAlgorithmName(), "Supervised");
    // The status was saved as calculated but comes back as loaded from the database, while the
    // algorithm's name survives as it was. The two formats thus differ in the status they leave.
    EXPECT_EQ(fromCdb->getTimeAlignmentData().getStatus(),
              zv_ms1quant_time_align::ST_TA_LOADED_FROM_CDB);
}

} // namespace
} // namespace zentavo

namespace zentavo {
namespace {

using kestrix_test::plintor::errorNumbers;

/// Four bytes of a little-endian 32-bit integer.
std::string int32Bytes(std::uint32_t value) {
    std::string bytes(4, '\0');
    // Byte i takes bits 8i to 8i+7, the lowest first: 8 becomes 08 00 00 00 and 503316480, which
    // is 0x1e000000, becomes 00 00 00 1e. The parameter is unsigned so that 0xffffffff can be
    // written too.
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

/// A search quantified as `peptides` say, under the light and heavy method.
struct Measured {
    // Only adds the peptides. Setting the ratios and then completing the calculation is left to
    // the test, which lets one leave a match without a ratio.
    explicit Measured(const std::vector<Quantified>& peptides)
        : search(labelledSearch(peptidesOf(peptides))),
          method(readQuantMethod(labelledMethodDocument(lightHeavyMethod(
              "<precursor/>", "<quality pep_threshold_type=\"at least identity\"/>")))),
          quant(std::make_unique<zv_ms1quantitation>(search.summary(), method)) {
        addPeptides(*quant, quant->getPeptideSummary(), method, static_cast<int>(peptides.size()));
    }
    // The search and the method have to be declared before the quantitation, which is constructed
    // from them.
    OpenSearch search;
    zv_quant_method method;
    std::unique_ptr<zv_ms1quantitation> quant;
};

TEST_F(ResultsFiles, AMatrixSizeThatTheCacheRecordCannotHoldFailsTheOpen) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    const std::string bytes = readFile(cache());
    // A match's cache record: version 1, then its empty correction matrix (version 1, 0 columns,
    // 0 rows), then the next matrix.
    const std::string start = int32Bytes(1) + int32Bytes(1) + int32Bytes(0) + int32Bytes(0) +
                              int32Bytes(1) + int32Bytes(0) + int32Bytes(0);
    // The pattern is seven integers, 28 bytes, long enough to pick out the start of a record. If
    // the layout changes, the assertion stops the test before it damages some other place.
    const std::size_t at = bytes.find(start);
    ASSERT_NE(at, std::string::npos);
    // Offsets from the start of the record: its version takes bytes 0 to 3 and the matrix's
    // version bytes 4 to 7, so the columns begin at 8 and the rows at 12.
    constexpr std::size_t kColumns = 8;
    constexpr std::size_t kRows = 12;
    // Each case changes one size and leaves the other at 0. The number of entries, columns times
    // rows, stays zero throughout, so a limit on that product alone would let all of these
    // through.
    const struct {
        std::size_t field;
        std::uint32_t value;
    } cases[] = {
        {kColumns, 1u << 20},   {kRows, 1u << 20},       {kRows, 503316480u},
        {kColumns, 503316480u}, {kColumns, 0x7fffffffu}, {kRows, 0xffffffffu},
    };
    for (const auto& c : cases) {
        std::string damaged = bytes;
        // Four bytes replace four bytes, so everything after the damaged size keeps its offset.
        damaged.replace(at + c.field, 4, int32Bytes(c.value));
        const std::string path = folder_.write("damaged.cache", damaged);
        const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
            quant_.getPeptideSummary(), method_, cdb(), path);
        const std::string what =
            (c.field == kColumns ? "columns " : "rows ") + std::to_string(c.value);
        EXPECT_FALSE(opened->isValid()) << what;
        // The specific cause has to be somewhere in the list of errors, while the last error is
        // the general one that says the quantitation could not be set up.
        EXPECT_THAT(errorNumbers(*opened),
                    testing::Contains(zv_errs::ERR_KTX_QUANT_CDB_MATCH_STREAM))
            << what;
        EXPECT_EQ(opened->getLastError(), zv_errs::ERR_KTX_MS1QUANTITATION_FAILEDINIT) << what;
    }
}

TEST_F(ResultsFiles, AMatrixSizeThatTheXmlFileCannotHoldFailsTheOpenWithItsReason) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    const std::string text = readFile(path);
    // Must match the writer's text exactly, attribute order included; otherwise the assertion
    // below fails before anything is altered.
    const std::string empty = "<correctionMatrixJI col_size=\"0\" row_size=\"0\"";
    const std::size_t at = text.find(empty);
    ASSERT_NE(at, std::string::npos);
    // These cover sizes too large for either dimension alone or together. Minus one by minus one
    // multiplies to a harmless-looking 1; 10000 by 10000 is modest in each dimension but has 100
    // million entries; 1048577 is one more than the 1048576 columns that another test counts as
    // within the limit.
    const struct {
        const char* columns;
        const char* rows;
    } cases[] = {
        {"2000000000", "0"}, {"0", "9223372036854775807"}, {"-1", "-1"},
        {"1", "2000000000"}, {"10000", "10000"},           {"1048577", "0"},
        {"0", "1048577"},
    };
    for (const auto& c : cases) {
        std::string damaged = text;
        damaged.replace(at, empty.size(),
                        std::string("<correctionMatrixJI col_size=\"") + c.columns +
                            "\" row_size=\"" + c.rows + "\"");
        const std::string file = folder_.write("damaged.xml", damaged);
        const std::string what = std::string(c.columns) + " by " + c.rows;
        // The file is loaded through the member function first, for its return value and its
        // error, and then through the static open, which has to report the same failure by an
        // invalid object.
        zv_ms1quantitation loaded(quant_.getPeptideSummary(), method_);
        EXPECT_FALSE(loaded.loadXmlFile(file, "")) << what;
        EXPECT_FALSE(loaded.isValid()) << what;
        EXPECT_EQ(loaded.getLastError(), zv_errs::ERR_KTX_XML_FAILEDLOAD) << what;
        // The message must name the file, so that a user with several results can tell which one
        // is damaged.
        EXPECT_THAT(loaded.getLastErrorString(), HasSubstr("damaged.xml")) << what;
        const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
            quant_.getPeptideSummary(), method_, file, "");
        EXPECT_FALSE(opened->isValid()) << what;
    }
}

TEST_F(ResultsFiles, AFailedOpenLeavesTheQuantitationInvalid) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    const std::string xml = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(xml, false));
    const std::string bytes = readFile(cdb());
    std::vector<std::pair<std::string, std::string>> cdbCases = {
        {"no such database", folder_.path("missing.cdb")},
        {"results XML given as the database", xml},
    };
    // Cut at every length: the database is a few kilobytes.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // The length stays below the full size, so the range goes from an empty file to one that
        // lacks its last byte. Each cut has its own file name, which the check on the error
        // message below makes use of.
        cdbCases.emplace_back(
            "cut at " + std::to_string(length),
            folder_.write("cut" + std::to_string(length) + ".cdb", bytes.substr(0, length)));
    }
    for (const auto& [what, path] : cdbCases) {
        // The cache file is the good one in every case, so the failure can only come from the
        // database.
        const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
            quant_.getPeptideSummary(), method_, path, cache());
        EXPECT_FALSE(opened->isValid()) << what;
        EXPECT_EQ(opened->getLastError(), zv_errs::ERR_KTX_MS1QUANTITATION_FAILEDINIT) << what;
        EXPECT_THAT(opened->getLastErrorString(), HasSubstr(path)) << what;
    }

    zv_ms1quant_time_align& alignment = quant_.getTimeAlignmentData();
    alignment.setAlgorithmName("Supervised");
    alignment.setStatus(zv_ms1quant_time_align::ST_TA_CALCULATED);
    // An alignment saved by itself is sound XML, but it is not a quantitation. It tests that the
    // loader looks at what the document is, not only whether it can be parsed.
    const std::string alignmentFile = folder_.path("alignment.xml");
    ASSERT_TRUE(alignment.saveXmlFile(alignmentFile, ""));
    for (const std::string& path : {folder_.path("missing.xml"), alignmentFile}) {
        const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
            quant_.getPeptideSummary(), method_, path, "");
        EXPECT_FALSE(opened->isValid()) << path;
        EXPECT_EQ(opened->getLastError(), zv_errs::ERR_KTX_XML_FAILEDLOAD) << path;
    }
}

/// Copies a constant database of the results, with the records of `replaced` in place of those of
/// the same keys.
void copyResultsDatabase(const std::string& from, const std::string& to,
                         const std::map<std::string, std::string>& replaced) {
    // The list of keys is worked out from the counter record, because that record says which match
    // and hit records exist.
    zv_tinycdb source(from.c_str(), "1", nullptr);
    ASSERT_TRUE(source.openIndexFile(false));
    zv_cache_stream counter;
    const std::string counterBytes = source.getValueFromKey("counter");
    counter.addBytes(counterBytes.data(), counterBytes.size());
    // Skips the version and the next id, which lie ahead of the number of matches.
    counter.getInt32();
    counter.getInt32();
    std::vector<std::string> keys = {"counter", "PEPTIDE_STATUSES", "BUGS_FIXED"};
    const int matches = counter.getInt32();
    // Match records go by their stored ids, which the counter lists one after another; hit
    // records, below, go by position from 1, so for them the count is enough.
    for (int i = 0; i < matches; ++i)
        keys.push_back("PM:" + std::to_string(counter.getInt32()));
    const int hits = counter.getInt32();
    for (int n = 1; n <= hits; ++n)
        keys.push_back("HIT:" + std::to_string(n));
    zv_tinycdb copy(to.c_str(), "1", nullptr);
    ASSERT_TRUE(copy.prepareToCreate());
    for (const std::string& key : keys) {
        const auto found = replaced.find(key);
        // A replacement is used only if its key is in the list gathered above; a key that the
        // source lacks is not added to the copy.
        ASSERT_TRUE(copy.saveValueForKey(
            key, found != replaced.end() ? found->second : source.getValueFromKey(key)));
    }
    // The copy has to be finished before it is opened. Records are written only between
    // prepareToCreate() and this call.
    ASSERT_TRUE(copy.finishCreate());
}

TEST(OldResultsFiles, AVersionThreeMatchWithModificationsShorterThanItsPeptideIsDamage) {
    // The heavy component first, so that the labels of the first component are taken out of the
    // stored modifications of a version-3 record.
    const std::string heavyFirst =
        "<component name=\"heavy\"><modifications><mod_file>" + kHeavyLysine.name +
        "</mod_file></modifications></component><component name=\"light\"/>"
        "<report_ratio name=\"H/L\"><numerator_component name=\"heavy\"/>"
        "<denominator_component name=\"light\"/></report_ratio><protocol><precursor/></protocol>";
    // The results are saved under the method that puts the light component first. The heavy-first
    // method is used only for opening.
    Measured saved({{{"PEPTIDEK"}, 2.0}});
    measure(*saved.quant, {{{"PEPTIDEK"}, 2.0}});
    saved.quant->calc_complete();
    const TemporaryDirectory folder;
    const std::string cdb = folder.path("results.cdb");
    const std::string cache = folder.path("results.cache");
    ASSERT_TRUE(saved.quant->saveCdbFile(cdb, cache)) << saved.quant->getLastErrorString();

    // Version 3 keeps, after the modifications, the text the labels are taken from, in place of
    // the two readable texts; the rest of the record need not be read.
    std::string record;
    {
        // The inner block ends the use of this database before the helper opens the same file
        // again.
        zv_tinycdb source(cdb.c_str(), "1", nullptr);
        ASSERT_TRUE(source.openIndexFile(false));
        record = source.getValueFromKey("PM:0");
    }
    // A text is stored as its length in four bytes followed by its characters, so searching for
    // both finds the peptide field and not a chance run of letters.
    const std::string peptide = int32Bytes(8) + "PEPTIDEK";
    const std::size_t at = record.find(peptide);
    ASSERT_NE(at, std::string::npos);
    // The first four bytes, the version, are replaced by 3, and the fields up to the peptide are
    // kept. Then come two texts of one character each, where PEPTIDEK has eight residues: there is
    // no place in them for the label on the K in position 8.
    std::string old = int32Bytes(3) + record.substr(4, at - 4) + peptide + int32Bytes(1) + "0" +
                      int32Bytes(1) + "0" + record.substr(at + peptide.size());
    copyResultsDatabase(cdb, folder.path("old.cdb"), {{"PM:0", old}});

    const zv_quant_method method = readQuantMethod(labelledMethodDocument(heavyFirst));
    std::unique_ptr<zv_ms1quantitation> opened;
    // The damage must be reported through the object, not by an exception that reaches the caller.
    // The pointer is declared outside because the assignment happens within the macro.
    ASSERT_NO_THROW(opened = zv_ms1quantitation::openQuantitationCdbResults(
                        saved.quant->getPeptideSummary(), method, folder.path("old.cdb"), cache));
    EXPECT_FALSE(opened->isValid());
    EXPECT_THAT(errorNumbers(*opened), testing::Contains(zv_errs::ERR_KTX_QUANT_CDB_MATCH_STREAM));
    EXPECT_EQ(opened->getNumMatches(), 0);
}

TEST_F(ResultsFiles, AStoredMatchIdThatLeavesNoIdForTheNextMatchFailsTheOpen) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    zv_tinycdb source(cdb().c_str(), "1", nullptr);
    ASSERT_TRUE(source.openIndexFile(false));
    // Ids are 32-bit signed integers. After 2147483646 the next match can still take 2147483647,
    // the largest one; after 2147483647 there is none left.
    const struct {
        std::uint32_t id;
        bool opens;
    } cases[] = {{2147483646, true}, {2147483647, false}};
    for (const auto& c : cases) {
        // The first match alone, stored under the id of the case: version, next id, one id, and
        // no hits.
        const std::string path = folder_.path("ids-" + std::to_string(c.id) + ".cdb");
        {
            zv_tinycdb copy(path.c_str(), "1", nullptr);
            ASSERT_TRUE(copy.prepareToCreate());
            // The next id is written as 0 in both cases, so the outcome depends on the id of the
            // stored match alone.
            const std::string counter =
                int32Bytes(1) + int32Bytes(0) + int32Bytes(1) + int32Bytes(c.id) + int32Bytes(0);
            // The match's content is copied unchanged from PM:0; only its key in the database and
            // the entry in the counter carry the new id.
            const std::pair<std::string, std::string> records[] = {
                {"counter", counter},
                {"PM:" + std::to_string(c.id), source.getValueFromKey("PM:0")},
                {"PEPTIDE_STATUSES", source.getValueFromKey("PEPTIDE_STATUSES")},
                {"BUGS_FIXED", source.getValueFromKey("BUGS_FIXED")}};
            for (const auto& [key, value] : records)
                ASSERT_TRUE(copy.saveValueForKey(key, value)) << key;
            ASSERT_TRUE(copy.finishCreate());
        }
        const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
            quant_.getPeptideSummary(), method_, path, cache(), &method_);
        EXPECT_EQ(opened->isValid(), c.opens) << c.id << ": " << opened->getLastErrorString();
        // A refused file leaves nothing behind, not even the match whose record could be read.
        EXPECT_EQ(opened->getNumMatches(), c.opens ? 1 : 0) << c.id;
        if (!c.opens) {
            EXPECT_THAT(errorNumbers(*opened), testing::Contains(zv_errs::ERR_INVALID_CDB_FILE))
                << c.id;
        }
    }
}

TEST(RoundTrips, AnInfiniteRatioIsInfiniteAgainAndLeftOutOfItsProtein) {
    // Both signs are tried, because the sign has to survive the file as well.
    for (const double infinity : {HUGE_VAL, -HUGE_VAL}) {
        const std::vector<Quantified> peptides = {
            {{"PEPTIDEK"}, 2.0}, {{"SAMPLERK"}, 4.0}, {{"MOREPEPK"}, infinity}};
        Measured saved(peptides);
        measure(*saved.quant, peptides);
        saved.quant->calc_complete();
        const TemporaryDirectory folder;
        const std::string xml = folder.path("results.xml");
        ASSERT_TRUE(saved.quant->saveXmlFile(xml, false)) << saved.quant->getLastErrorString();
        // The format has no infinity: the marker stands in, with the status that says what it is.
        EXPECT_THAT(readFile(xml), HasSubstr("InfiniteRatio"));
        const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
            saved.quant->getPeptideSummary(), saved.method, xml, "", &saved.method);
        ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
        // The median of the two finite ratios, between their logarithms.
        for (const zv_ms1quantitation* quant : {saved.quant.get(), opened.get()})
            EXPECT_DOUBLE_EQ(quant->getProteinRatio("P1", 1, "H/L").getValue(),
                             std::sqrt(2.0 * 4.0));
        // Records that the infinite match was found at all. Without it, a match lost on the way
        // would skip the checks in the loop and the test would still pass.
        bool met = false;
        for (int n = 1; n <= opened->getNumMatches(); ++n) {
            const zv_ms1quant_match match = opened->getMatch(n);
            if (match.getPeptideString() != "MOREPEPK")
                continue;
            met = true;
            EXPECT_EQ(match.getPeptideRatio("H/L").getValue(), infinity);
            // The infinite ratio stays on its match but does not count for the protein, whose
            // ratio is therefore the square root of 2 times 4, about 2.83.
            EXPECT_TRUE(match.isHitRatioExcluded("H/L", 1, 0));
        }
        EXPECT_TRUE(met);
    }
}

TEST(RoundTrips, AMatchWithoutARatioHasNoneInEitherFile) {
    const std::vector<Quantified> peptides = {{{"PEPTIDEK"}, 2.0}, {{"SAMPLERK"}, 3.0}};
    Measured saved(peptides);
    // SAMPLERK's heavy partner was not seen: it has no H/L.
    for (int n = 1; n <= saved.quant->getNumMatches(); ++n) {
        // The returned match refers to the stored one, so setting a ratio on this local object is
        // enough; nothing is put back.
        zv_ms1quant_match match = saved.quant->getMatch(n);
        if (match.getPeptideString() == "SAMPLERK")
            continue;
        zv_ms1quant_match_ratio ratio;
        ratio.setValue("H/L", 2.0, 0.1, false, true);
        match.setPeptideRatio("H/L", ratio);
        // Applied after the ratio is set, since the thresholds judge the ratio that the match has
        // at that moment.
        match.applyThresholds();
    }
    saved.quant->calc_complete();
    const TemporaryDirectory folder;
    const std::string cdb = folder.path("results.cdb");
    const std::string cache = folder.path("results.cache");
    const std::string xml = folder.path("results.xml");
    ASSERT_TRUE(saved.quant->saveCdbFile(cdb, cache)) << saved.quant->getLastErrorString();
    ASSERT_TRUE(saved.quant->saveXmlFile(xml, false)) << saved.quant->getLastErrorString();
    const auto fromCdb = zv_ms1quantitation::openQuantitationCdbResults(
        saved.quant->getPeptideSummary(), saved.method, cdb, cache, &saved.method);
    const auto fromXml = zv_ms1quantitation::openQuantitationXmlResults(
        saved.quant->getPeptideSummary(), saved.method, xml, "", &saved.method);
    for (const zv_ms1quantitation* opened : {fromCdb.get(), fromXml.get()}) {
        ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
        ASSERT_EQ(opened->getNumMatches(), 2);
        for (int n = 1; n <= 2; ++n) {
            const zv_ms1quant_match match = opened->getMatch(n);
            const bool lacking = match.getPeptideString() == "SAMPLERK";
            EXPECT_EQ(match.hasPeptideRatio("H/L"), !lacking) << match.getPeptideString();
            // Having no ratio is not the same as having one that is excluded, so this must be
            // false for both matches.
            EXPECT_FALSE(match.isHitRatioExcluded("H/L", 1, 0)) << match.getPeptideString();
        }
    }
    EXPECT_EQ(answersOf(*fromCdb), answersOf(*saved.quant));
}

TEST_F(ResultsFiles, MatricesThatWouldTakeFarMoreMemoryThanTheXmlFileFailTheOpen) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    const std::string text = readFile(path);
    // Matches the size attributes wherever they occur, so the replacement below enlarges every
    // matrix in the document, not just one.
    const std::regex size("col_size=\"[0-9]+\" row_size=\"[0-9]+\"");
    // Each matrix of every match within what one matrix may claim, but together hundreds of
    // megabytes from a file of a few kilobytes: a million columns of no rows are still a million
    // columns to build.
    for (const char* claim :
         {"col_size=\"1048576\" row_size=\"0\"", "col_size=\"1024\" row_size=\"1024\""}) {
        // The first claim has no entries at all, only columns. The second has 1048576 entries,
        // about 8 megabytes for one matrix. Either is acceptable once, so it is the total over the
        // document that has to be limited.
        const std::string file = folder_.write("claims.xml", std::regex_replace(text, size, claim));
        const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
            quant_.getPeptideSummary(), method_, file, "", &method_);
        EXPECT_FALSE(opened->isValid()) << claim;
        EXPECT_EQ(opened->getLastError(), zv_errs::ERR_KTX_XML_FAILEDLOAD) << claim;
        EXPECT_EQ(opened->getNumMatches(), 0) << claim;
    }
}

TEST_F(ResultsFiles, ASparseMatrixLargerThanItsFileOpensAgain) {
    // The writer leaves out the zeros, so a 1024 by 1024 identity takes about 50 bytes a column
    // of text and 8 kilobytes a column in memory.
    constexpr std::uint64_t kSize = 1024;
    zv_matrix identity(kSize, kSize, 0.0);
    for (std::uint64_t i = 0; i < kSize; ++i)
        identity.setCR(i, i, 1.0);
    zv_ms1quant_match match = quant_.getMatch(1);
    // Assigning through the returned reference changes the match inside quant_, which is what gets
    // saved.
    match.getCorrectionMatrix() = identity;
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    // Confirms that the case is what it claims to be: less than one byte of text for each entry. A
    // limit that compared the claimed entries directly with the file's size would turn this honest
    // file away.
    ASSERT_LT(std::filesystem::file_size(path), kSize * kSize);
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(quant_.getPeptideSummary(),
                                                                       method_, path, "", &method_);
    ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
    // Looked up by key, which the file preserves, and not by position.
    EXPECT_EQ(opened->getMatch(match.getKey()).getCorrectionMatrix(), identity);
}

TEST_F(ResultsFiles, TwoMatchesOfOneIdAreWarnedOf) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    std::string text = readFile(path);
    const std::size_t second = text.find("<peptideMatch id=\"1\"");
    ASSERT_NE(second, std::string::npos);
    // The second match now has the id of the first, so two matches claim key 0.
    text.replace(second, std::string("<peptideMatch id=\"1\"").size(), "<peptideMatch id=\"0\"");
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
        quant_.getPeptideSummary(), method_, folder_.write("twice.xml", text), "", &method_);
    EXPECT_THAT(errorNumbers(*opened), testing::Contains(zv_errs::ERR_DUPLICATE_KEY));
    // Both the error number and the id in its text are checked on the same entry, so the warning
    // has to say which id was repeated. Errors are numbered from 1.
    bool named = false;
    const zv_errs& errors = *opened->getErrorHandler();
    for (int i = 1; i <= errors.getNumberOfErrors(); ++i)
        named |= errors.getErrorNumber(i) == zv_errs::ERR_DUPLICATE_KEY &&
                 errors.getErrorString(i).find("(0)") != std::string::npos;
    EXPECT_TRUE(named);
    // Only one of the two matches is kept under the shared id.
    EXPECT_EQ(opened->getNumMatches(), quant_.getNumMatches() - 1);
}

TEST_F(ResultsFiles, AMatchIdThatLeavesNoIdForTheNextMatchFailsTheOpen) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    const std::string text = readFile(path);
    const std::string first = "<peptideMatch id=\"1\"";
    ASSERT_NE(text.find(first), std::string::npos);
    // The same limit as for the database: a match added after id 2147483646 can still have an id,
    // but one added after 2147483647 cannot.
    const struct {
        const char* id;
        bool opens;
    } cases[] = {{"2147483646", true}, {"2147483647", false}};
    for (const auto& c : cases) {
        std::string changed = text;
        changed.replace(changed.find(first), first.size(),
                        std::string("<peptideMatch id=\"") + c.id + "\"");
        const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
            quant_.getPeptideSummary(), method_, folder_.write("ids.xml", changed), "", &method_);
        EXPECT_EQ(opened->isValid(), c.opens) << c.id << ": " << opened->getLastErrorString();
        if (!c.opens) {
            // The reason given is a badly formed field, unlike the database case, where the same
            // id is reported as an invalid database file.
            EXPECT_THAT(errorNumbers(*opened),
                        testing::Contains(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT))
                << c.id;
        }
    }
}

} // namespace
} // namespace zentavo
