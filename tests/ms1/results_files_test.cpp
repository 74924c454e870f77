// Precursor quantitation results saved to their files and opened again.

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "ms1/labelled_fixture.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"
#include "support/system_calls.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::HasSubstr;
using Key = zv_peptide_quant_key;

const std::vector<Quantified> kPeptides = {
    {{"PEPTIDEK"}, 2.0},      {{"PEPTIDEK", true}, 2.0},        {{"SAMPLERK"}, 3.0},
    {{"MOREPEPK"}, 5.0, 0.2}, {{"LIGHTERK", false, "P2"}, 0.5},
};

/// Everything that the quantitation answers, as text.
std::string answersOf(const zv_ms1quantitation& quant, bool asXmlKeepsIt = false) {
    std::ostringstream out;
    out.precision(17);
    out << quant.getNumMatches() << ' ' << quant.getNumGroups() << ' ' << quant.getNumHits() << ' '
        << quant.getNumPeptideStatuses() << '\n';
    for (int n = 1; n <= quant.getNumMatches(); ++n)
        out << describe(*quant.getMatch(n).getBody(), asXmlKeepsIt);
    for (int n = 1; n <= quant.getNumPeptideStatuses(); ++n) {
        const zv_ms1quant_peptide_status status = quant.getPeptideStatus(n);
        out << "status " << status.getQuery() << ' ' << status.getRank() << ' '
            << status.getComponent() << ' ' << status.getStatus() << '\n';
    }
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
    const int stored = opened.getNumMatches();
    ASSERT_GT(stored, 0);
    const zv_ms1quant_match first = opened.getMatch(Key(0));
    const zv_ms1quant_match added = opened.addMatchInferred(first, first.getChargeState() + 2);
    EXPECT_EQ(added.getKey(), Key(stored));
    EXPECT_EQ(opened.getNumMatches(), stored + 1);
    EXPECT_EQ(opened.getMatch(Key(0)).getChargeState(), first.getChargeState());
}

class ResultsFiles : public testing::Test {
protected:
    ResultsFiles()
        : search_(labelledSearch(peptidesOf(kPeptides))),
          method_(readQuantMethod(labelledMethodDocument(
              lightHeavyMethod("<precursor/>", "<quality pep_threshold_type=\"at least identity\" "
                                               "isolated_precursor=\"true\" "
                                               "isolated_precursor_threshold=\"0.5\"/>")))),
          quant_(search_.summary(), method_) {
        addPeptides(quant_, quant_.getPeptideSummary(), method_,
                    static_cast<int>(kPeptides.size()));
        measure(quant_, kPeptides);
        quant_.calc_complete();
    }

    std::string cdb() const { return folder_.path("results.cdb"); }
    std::string cache() const { return folder_.path("results.cache"); }

    TemporaryDirectory folder_;
    OpenSearch search_;
    zv_quant_method method_;
    zv_ms1quantitation quant_;
};

TEST_F(ResultsFiles, AConstantDatabaseOpensAsTheQuantitationThatSavedIt) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), method_, cdb(), cache(), &method_);
    ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
    EXPECT_EQ(answersOf(*opened), answersOf(quant_));
    EXPECT_TRUE(opened->isDataCached(zv_ms1quantitation::BUGFIX_12409));
    expectNewMatchesTakeNewKeys(*opened);
}

TEST_F(ResultsFiles, AMethodTheResultsCannotServeLeavesTheQuantitationEmpty) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    const zv_quant_method stricter =
        readQuantMethod(labelledMethodDocument(lightHeavyMethod("<precursor/>", "<integration/>")));
    const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), stricter, cdb(), cache(), &method_);
    EXPECT_FALSE(opened->isValid());
    EXPECT_EQ(opened->getNumMatches(), 0);
}

TEST_F(ResultsFiles, AFailedSaveLeavesTheOldFiles) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    const std::string before = readFile(cdb());
    // A cache path that is a folder cannot be replaced.
    std::filesystem::create_directory(folder_.path("folder.cache"));
    EXPECT_FALSE(quant_.saveCdbFile(cdb(), folder_.path("folder.cache")));
    EXPECT_EQ(readFile(cdb()), before);
}

TEST_F(ResultsFiles, ASavedDatabaseKeepsTheOldModesAndReachesTheDiskBeforeItsRename) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
    for (const std::string& path : {cdb(), cache()})
        std::filesystem::permissions(path, std::filesystem::perms(0640));
    const WatchedCalls watched;
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();

    // Each file is synced, and then renamed, before the other is.
    const SyncsAndRenames done = syncsAndRenamesOf(watched);
    EXPECT_EQ(done.syncedFiles, (std::vector{inodeOf(cache()), inodeOf(cdb())}));
    EXPECT_EQ(done.renamesAfter, (std::vector<std::size_t>{1, 2}));
    for (const std::string& path : {cdb(), cache()}) {
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640))
            << path;
    }
}

TEST_F(ResultsFiles, DamagedOrMissingFilesAreRecorded) {
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache()));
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
             writeFile(folder_.path("cut.cache"), cacheBytes.substr(0, cacheBytes.size() / 2));
             return folder_.path("cut.cache");
         }()},
        {"a cache file of garbage", cdb(),
         [&] {
             writeFile(folder_.path("garbage.cache"), std::string(cacheBytes.size(), 'x'));
             return folder_.path("garbage.cache");
         }()},
    };
    for (const auto& c : cases) {
        const auto opened = zv_ms1quantitation::openQuantitationCdbResults(
            quant_.getPeptideSummary(), method_, c.cdbPath, c.cachePath);
        EXPECT_FALSE(opened->getLastErrorString().empty()) << c.what;
    }
}

bool passesSchema(const std::string& path) {
    const std::string xmllint = "xmllint --noout --schema '" +
                                sourcePath("schemas/plintor_quantitation_2.xsd") + "' '" + path +
                                "' 2>&1";
    return std::system(xmllint.c_str()) == 0;
}

TEST_F(ResultsFiles, AnXmlFilePassesItsSchemaAndOpensAsTheQuantitationThatSavedIt) {
    const std::string path = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveXmlFile(path, false)) << quant_.getLastErrorString();
    EXPECT_TRUE(passesSchema(path));
    // A protein hit refers to its matches by their "id".
    const std::string text = readFile(path);
    std::set<std::string> ids;
    const std::regex id("<peptideMatch id=\"([0-9]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it)
        ids.insert((*it)[1]);
    std::vector<std::string> references;
    const std::regex reference("<reftoPeptideMatch>([0-9]+)</reftoPeptideMatch>");
    for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it)
        references.push_back((*it)[1]);
    EXPECT_EQ(references.size(), 4u) << "P1's three matches and P2's one";
    for (const std::string& n : references)
        EXPECT_TRUE(ids.contains(n)) << n;
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(quant_.getPeptideSummary(),
                                                                       method_, path, "", &method_);
    ASSERT_TRUE(opened->isValid()) << opened->getLastErrorString();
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
    const std::size_t statuses = text.find("<hit h=\"0\">");
    ASSERT_NE(statuses, std::string::npos);
    for (const char* query : {"99", "0"}) {
        text.insert(text.find("<peptide ", statuses),
                    "<peptide q=\"" + std::string(query) +
                        "\" r=\"1\" status=\"ok\" comp=\"light\"/>");
    }
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
        quant_.getPeptideSummary(), method_, folder_.write("foreign.xml", text), "", &method_);
    ASSERT_EQ(opened->getNumPeptideStatuses(), quant_.getNumPeptideStatuses() + 2);
    EXPECT_EQ(opened->getPeptideStatus(1).getQuery(), 0);
    EXPECT_EQ(opened->getPeptideStatus(2).getQuery(), 1);
    EXPECT_EQ(opened->getPeptideStatus(opened->getNumPeptideStatuses()).getQuery(), 99);
    zv_ms1quant_peptide_status found;
    EXPECT_TRUE(opened->findPeptideStatus(99, 1, &found));
    EXPECT_EQ(found.getComponent(), "light");
    EXPECT_FALSE(opened->findPeptideStatus(99, 2, &found));
}

TEST_F(ResultsFiles, AStatusChangedThroughACallersHandleIsTheOneSeenAndSaved) {
    using Status = zv_ms1quant_peptide_status;
    Status held;
    ASSERT_TRUE(quant_.findPeptideStatus(2, 1, &held));
    ASSERT_EQ(held.getStatus(), Status::PS_OK);
    held.setStatus(Status::PS_NOTUNIQUE);

    const std::string xml = folder_.path("results.xml");
    ASSERT_TRUE(quant_.saveCdbFile(cdb(), cache())) << quant_.getLastErrorString();
    ASSERT_TRUE(quant_.saveXmlFile(xml, false)) << quant_.getLastErrorString();
    const auto fromCdb = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), method_, cdb(), cache(), &method_);
    const auto fromXml = zv_ms1quantitation::openQuantitationXmlResults(quant_.getPeptideSummary(),
                                                                        method_, xml, "", &method_);
    for (const zv_ms1quantitation* quant : {&quant_, fromCdb.get(), fromXml.get()}) {
        Status status;
        ASSERT_TRUE(quant->findPeptideStatus(2, 1, &status));
        EXPECT_EQ(status.getStatus(), Status::PS_NOTUNIQUE);
        EXPECT_EQ(status.getComponent(), "heavy") << "the second peptide is identified heavy";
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
    for (int n = 0; n < kForeign; ++n) {
        const std::string component = n == 0 ? std::string(2 << 20, 'c') : "light";
        foreign += "<peptide q=\"" + std::to_string(1000 + n) + "\" r=\"1\" status=\"ok\" comp=\"" +
                   component + "\"/>";
    }
    text.insert(text.find("<peptide ", statuses), foreign);
    const auto opened = zv_ms1quantitation::openQuantitationXmlResults(
        quant_.getPeptideSummary(), method_, folder_.write("foreign.xml", text), "", &method_);
    ASSERT_EQ(opened->getNumPeptideStatuses(), quant_.getNumPeptideStatuses() + kForeign);

    ASSERT_TRUE(opened->saveCdbFile(cdb(), cache())) << opened->getLastErrorString();
    const auto reopened = zv_ms1quantitation::openQuantitationCdbResults(
        quant_.getPeptideSummary(), method_, cdb(), cache(), &method_);
    ASSERT_EQ(reopened->getNumPeptideStatuses(), opened->getNumPeptideStatuses());
    zv_ms1quant_peptide_status found;
    ASSERT_TRUE(reopened->findPeptideStatus(1000, 1, &found));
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
    const auto quantify = [&](std::vector<int> queries, double ratioValue, double sigmaB) {
        auto quant = std::make_unique<zv_ms1quantitation>(search.summary(), method);
        const zv_quant_component& light = *method.getComponentByNumber(0);
        for (const int query : queries) {
            zv_peptide* peptide = nullptr;
            EXPECT_TRUE(quant->getPeptideSummary().getPeptide(query, 1, peptide));
            quant->addMatchPeptide(quant->getPeptideSummary().getHit(1), peptide, light, "light");
        }
        for (int n = 1; n <= quant->getNumMatches(); ++n) {
            zv_ms1quant_match_ratio ratio;
            ratio.setValue("H/L", ratioValue, 0, false, true);
            ratio.setFitexy(zv_fitexy_result(1, 1, 0, 0, ratioValue, sigmaB, 2.0, 0.5));
            quant->getMatch(n).setPeptideRatio("H/L", ratio);
        }
        quant->calc_complete();
        return quant;
    };
    const auto first = quantify({1}, 2.0, 0.1);
    const auto second = quantify({1, 3}, 4.0, 0.3);
    ASSERT_TRUE(first->mergeQuantitationResults(
        *second, 1, zv_ms1quantitation::MERGE_QUANT_QUERY_NUMBERS_ARE_FROM_MERGED_RESULTS))
        << first->getLastErrorString();
    ASSERT_EQ(first->getNumMatches(), 2);
    EXPECT_EQ(first->getMatch(2).getPeptideString(), "SAMPLERK");
    EXPECT_EQ(first->getMatch(2).getDataSourceId(), 1);
    // SAMPLERK's group follows it from key 2 to key 1.
    ASSERT_EQ(first->getNumGroups(), 2);
    ASSERT_EQ(first->getNumMatchesForGroup(2), 1);
    EXPECT_EQ(first->getMatchForGroup(1, 2).getKey(), zv_peptide_quant_key(1));
    EXPECT_EQ(first->getMatchForGroup(1, 2).getPeptideString(), "SAMPLERK");
    // PEPTIDEK kept its own ratio; its fit and the merged one's are summed.
    EXPECT_EQ(first->getMatch(1).getPeptideRatio("H/L").getValue(), 2.0);
    const auto& fits = first->getMergedFits();
    ASSERT_EQ(fits.size(), 1u);
    const auto& sums = fits.begin()->second;
    EXPECT_EQ(fits.begin()->first, zv_peptide_quant_key(0));
    EXPECT_EQ(sums.count, 2);
    EXPECT_DOUBLE_EQ(sums.sigmaB, 0.1 + 0.3);
    EXPECT_DOUBLE_EQ(sums.chi2, 4.0);
    // The protein now counts both matches: the median of 2 and 4, which protein ratios take
    // between the logarithms.
    EXPECT_DOUBLE_EQ(first->getProteinRatio("P1", 1, "H/L").getValue(), std::sqrt(2.0 * 4.0));
    // The joined match used up a key, so SAMPLERK was renumbered from 2 to 1; its peptide still
    // finds it rather than making a third match.
    zv_peptide* sampler = nullptr;
    ASSERT_TRUE(first->getPeptideSummary().getPeptide(3, 1, sampler));
    first->addMatchPeptide(first->getPeptideSummary().getHit(1), sampler,
                           *method.getComponentByNumber(0), "light");
    EXPECT_EQ(first->getNumMatches(), 2);

    const zv_quant_method other = readQuantMethod(labelledMethodDocument(
        lightHeavyMethod("<precursor/>", "<quality pep_threshold_type=\"minimum score\"/>")));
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
    zv_ms1quant_time_align& alignment = quant_.getTimeAlignmentData();
    alignment.setAlgorithmName("Supervised");
    alignment.setStatus(zv_ms1quant_time_align::ST_TA_CALCULATED);

    const std::string path = folder_.path("aligned.xml");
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
    EXPECT_EQ(fromCdb->getTimeAlignmentData().getStatus(),
              zv_ms1quant_time_align::ST_TA_LOADED_FROM_CDB);
}

} // namespace
} // namespace zentavo
