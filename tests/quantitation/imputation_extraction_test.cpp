/*
 * Checks how search results and quantitation ratios are turned into the matrix that imputation
 * works on, one row for a protein or a peptide match and one column for a ratio name. Proteins are
 * first pulled from a summary, then an extraction function asks a ratio source for each cell and
 * records a warning where a protein has nothing to give. The tests replace the sources with lookup
 * tables, so that missing, excluded and infinite ratios can be placed at will. One test runs the
 * same functions on a real quantitation object through its adapter.
 */
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quantitation/custom_quantitation.hpp"
#include "kestrix/quantitation/ms1_match_ratio.hpp"

#include "quantitation/imputation/observation_extraction.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace zentavo;
using namespace kestrix_test;
using kestrix_internal::ObservationMatrix;

// A plain copy of a matrix cell that can be compared and listed. The flag is kept beside the value
// because a missing cell also has the value 0, which alone would look like a measured zero. The
// values pass through unchanged, so exact comparison is enough.
struct CellForm {
    bool missing;
    double value;
    bool operator==(const CellForm&) const = default;
};
using Rows = std::vector<std::vector<CellForm>>;

Rows forms(const ObservationMatrix& matrix) {
    Rows rows;
    for (const auto& cells : matrix) {
        rows.emplace_back();
        for (const auto& cell : cells)
            rows.back().push_back({cell.isMissing(), cell.getVal()});
    }
    return rows;
}

// The error list counts from 1, so the loop includes the last number.
std::vector<int> errorNumbers(const zv_errs& list) {
    std::vector<int> numbers;
    for (int i = 1; i <= list.getNumberOfErrors(); ++i)
        numbers.push_back(list.getErrorNumber(i));
    return numbers;
}

/// Ratios by (accession, ratio name) and by (query, ratio name); every other one is missing.
class TableOfRatios : public kestrix_internal::ImputationRatioSource {
public:
    // An excluded ratio still has its value and just carries a flag, so the extraction can choose
    // to use it. An infinite one is built without a value, and the number in the table is ignored.
    enum class Kind { Value, Excluded, Infinite };

    std::map<std::pair<std::string, std::string>, double> proteins;
    std::map<std::pair<int, std::string>, std::pair<double, Kind>> peptides;

    // The database number is passed on to the result but plays no part in the lookup, so the
    // accessions in a test have to be unique.
    zv_protein_quant_ratio proteinRatio(const std::string& accession, int db,
                                        const std::string& ratioName) const override {
        const auto found = proteins.find({accession, ratioName});
        if (found == proteins.end())
            return {accession, db, ratioName};
        // A listed protein gets its value from the table and fixed figures for the rest, as these
        // tests look at nothing but the value and whether it is missing.
        return {accession, db, ratioName, found->second, 0, 0, 0, 0, 1};
    }

    zv_peptide_quant_ratio peptideRatio(const zv_peptide_quant_key& key,
                                        const std::string& ratioName) const override {
        int query = 0;
        int rank = 0;
        // The table is keyed by query alone, so matches of different rank in one query would share
        // a ratio.
        key.getQueryAndRank(query, rank);
        const auto found = peptides.find({query, ratioName});
        if (found == peptides.end())
            return {key, ratioName};
        const auto [value, kind] = found->second;
        // The bool selects the constructor for an infinite ratio; a number in this place would be
        // taken as the value.
        if (kind == Kind::Infinite)
            return {key, ratioName, true};
        return {key, ratioName, value, kind == Kind::Excluded};
    }
};

/// A, B and C are a family with A at its head; LONE stands alone.
const Search kFamily{.queries = {
                         {.matches = {{"SHAREDAK", 90, {{"A"}, {"B"}, {"C"}}}}},
                         {.matches = {{"FIRSTAAAK", 70, {{"A"}}}}},
                         {.matches = {{"SECNDAAAAK", 50, {{"B"}}}}},
                         {.matches = {{"THIRDAAAAAK", 35, {{"C"}}}}},
                         {.matches = {{"LNE", 40, {{"LONE"}}}}},
                     }};

// With these flags A, B and C fall under one hit and LONE is the second. With flags of 0, as other
// tests use, the four proteins are four separate hits.
constexpr unsigned kClustered =
    zv_vorlexresults::ZVRES_CLUSTER_PROTEINS | zv_vorlexresults::ZVRES_SHOW_SUBSETS;

// The address of a local variable is passed in, and that variable ends with each turn of the loop,
// so the method has to keep a copy of the ratio.
zv_quant_method methodWithRatios(const std::vector<std::string>& names) {
    zv_quant_method method;
    for (const auto& name : names) {
        zv_quant_ratio ratio;
        ratio.setName(name.c_str());
        method.appendReportRatio(&ratio);
    }
    return method;
}

std::vector<std::string> accessions(const std::vector<zv_protein>& proteins) {
    std::vector<std::string> names;
    for (const auto& protein : proteins)
        names.push_back(protein.getAccession());
    return names;
}

TEST(ImputationExtraction, ListsHitsEachFollowedByItsFamily) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = kClustered});
    ASSERT_EQ(summary.getNumberOfHits(), 2);
    const auto proteins = kestrix_internal::pullProteinsFrom(summary);
    std::vector<std::string> expected;
    for (int hit = 1; hit <= 2; ++hit) {
        expected.push_back(summary.getHit(hit)->getAccession());
        // Family members are numbered from 1, and a null pointer marks the end. The order is taken
        // from the summary and not written out here, since the test is about following that order.
        for (int id = 1; const auto* member = summary.getNextFamilyProtein(hit, id); ++id)
            expected.push_back(member->getAccession());
    }
    EXPECT_EQ(accessions(proteins), expected);
    // The list above comes from the same summary as the result, so this check makes sure that all
    // four proteins are in it and that it did not come out short.
    EXPECT_EQ(std::set(expected.begin(), expected.end()),
              (std::set<std::string>{"A", "B", "C", "LONE"}));
}

TEST(ImputationExtraction, TakesTheReportRatiosInTheMethodsOrder) {
    // The order matters because the position of a name becomes the column of its ratio in the
    // matrix.
    EXPECT_EQ(kestrix_internal::reportRatioNames(methodWithRatios({"115/114", "116/114", "a"})),
              (std::vector<std::string>{"115/114", "116/114", "a"}));
    EXPECT_TRUE(kestrix_internal::reportRatioNames(zv_quant_method()).empty());
}

TEST(ImputationExtraction, ProteinRatiosGiveARowEachAndWarnOfEmptyOnes) {
    OpenSearch search(kFamily);
    const auto proteins = kestrix_internal::pullProteinsFrom(search.summary({.flags = 0}));
    ASSERT_EQ(accessions(proteins), (std::vector<std::string>{"A", "B", "C", "LONE"}));
    TableOfRatios source;
    // The gaps are deliberate: B lacks r1, C lacks r2, and LONE has no ratio at all.
    source.proteins = {
        {{"A", "r1"}, 1.5}, {{"A", "r2"}, 0.5}, {{"B", "r2"}, 2.0}, {{"C", "r1"}, 3}};

    zv_errs errors;
    ObservationMatrix rows;
    kestrix_internal::extractProteinRatios(proteins, {"r1", "r2"}, source, errors, rows);
    EXPECT_EQ(forms(rows), (Rows{{{false, 1.5}, {false, 0.5}},
                                 {{true, 0}, {false, 2.0}},
                                 {{false, 3}, {true, 0}},
                                 {{true, 0}, {true, 0}}}));
    // A row with at least one ratio raises no warning, so B and C pass and LONE alone is reported.
    // It still gets its row, which keeps row numbers in step with the protein list, and the
    // warning leaves the error list valid.
    EXPECT_EQ(errorNumbers(errors),
              std::vector<int>{zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PROTEIN});
    EXPECT_EQ(errors.getErrorText(1), "No ratios present for this protein");
    EXPECT_TRUE(errors.isValid());

    // Without report ratios every protein has an empty row and a warning.
    zv_errs noRatios(zv_errs::sev_warn, false);
    ObservationMatrix empty;
    kestrix_internal::extractProteinRatios(proteins, {}, source, noRatios, empty);
    EXPECT_EQ(forms(empty), (Rows{{}, {}, {}, {}}));
    EXPECT_EQ(noRatios.getNumberOfErrors(), 4);
}

TEST(ImputationExtraction, PeptideRatiosGiveARowForEachPeptideOfEachProtein) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = 0});
    const auto proteins = kestrix_internal::pullProteinsFrom(summary);
    using Kind = TableOfRatios::Kind;
    TableOfRatios source;
    // Query 1 has an excluded ratio, query 2 an infinite one, and query 4 nothing, so each reason
    // for a missing cell occurs.
    source.peptides = {{{1, "r1"}, {1.5, Kind::Value}},    {{1, "r2"}, {0.5, Kind::Excluded}},
                       {{2, "r1"}, {2.0, Kind::Infinite}}, {{2, "r2"}, {4.0, Kind::Value}},
                       {{3, "r1"}, {0.25, Kind::Value}},   {{5, "r2"}, {8.0, Kind::Excluded}}};

    // A row for each peptide of each protein, in the protein's own order of its peptides.
    std::vector<int> queries;
    for (const auto& protein : proteins) {
        for (int p = 1; p <= protein.getNumPeptides(); ++p)
            queries.push_back(protein.getPeptideQuery(p));
    }
    // A, B and C have two peptides each, the shared one and their own, and LONE has one: 2 + 2 + 2
    // + 1 = 7. The shared peptide is thus repeated in three rows.
    ASSERT_EQ(queries.size(), 7u);

    // The setting affects excluded ratios alone. For query 1 the cell r2 is missing when it is
    // true and holds 0.5 when it is false, while the infinite ratio of query 2 is missing both
    // times.
    for (const bool excludedAreMissing : {true, false}) {
        SCOPED_TRACE(excludedAreMissing);
        Rows expected;
        for (const int query : queries) {
            expected.emplace_back();
            for (const std::string name : {"r1", "r2"}) {
                const auto found = source.peptides.find({query, name});
                const bool missing = found == source.peptides.end() ||
                                     found->second.second == Kind::Infinite ||
                                     (found->second.second == Kind::Excluded && excludedAreMissing);
                expected.back().push_back({missing, missing ? 0 : found->second.first});
            }
        }
        zv_errs errors;
        ObservationMatrix rows;
        kestrix_internal::extractMs2PeptideRatios(summary, proteins, {"r1", "r2"}, source,
                                                  excludedAreMissing, errors, rows);
        EXPECT_EQ(forms(rows), expected);
        // The peptide of query 4 has a row without any ratio, and yet there is no warning. Here a
        // warning stands for a protein without peptides, unlike the protein extraction, which
        // warns of a row without ratios.
        EXPECT_EQ(errors.getNumberOfErrors(), 0);
    }
}

TEST(ImputationExtraction, ProteinsWithoutPeptidesAddNoRowAndWarn) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = 0});
    auto proteins = kestrix_internal::pullProteinsFrom(summary);
    // One protein without peptides goes in front and one at the end, so that neither the first nor
    // the last position can hide a mistake in the row order.
    proteins.insert(proteins.begin(), zv_protein(10, "EMPTY", false, 1));
    proteins.push_back(zv_protein(10, "EMPTY2", false, 1));

    TableOfRatios source;
    source.peptides = {{{5, "r1"}, {3.0, TableOfRatios::Kind::Value}}};
    zv_errs errors(zv_errs::sev_warn, false);
    ObservationMatrix rows;
    kestrix_internal::extractMs2PeptideRatios(summary, proteins, {"r1"}, source, true, errors,
                                              rows);
    // The seven peptide rows are unchanged and the two added proteins give a warning each. The
    // last row is still that of LONE, whose peptide has the ratio 3.0, although EMPTY2 follows it
    // in the list.
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(forms({rows.back()}), (Rows{{{false, 3.0}}}));
    EXPECT_EQ(errorNumbers(errors),
              (std::vector<int>{zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE,
                                zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE}));
    EXPECT_EQ(errors.getErrorText(1), "No ratios present for a peptide");
}

TEST(ImputationExtraction, ReadsTheRatiosOfAQuantitation) {
    OpenSearch search(kFamily);
    const auto& summary = search.summary({.flags = 0});
    const auto proteins = kestrix_internal::pullProteinsFrom(summary);
    zv_customquantitation quantitation(methodWithRatios({"r1"}));
    ASSERT_TRUE(quantitation.isValid()) << quantitation.getLastErrorString();
    // One peptide a protein, so the protein ratio is the peptide's.
    const zv_peptide_quant_key fifth(5, 1);
    // The key has to be added to the protein as well as the ratio to the key, otherwise the
    // protein ratio would stay missing.
    quantitation.addPeptideQuantKey("LONE", 1, fifth);
    quantitation.addPeptideRatio(zv_peptide_quant_ratio(fifth, "r1", 2.5));

    const kestrix_internal::QuantitationRatios ratios(quantitation);
    zv_errs errors;
    ObservationMatrix rows;
    kestrix_internal::extractProteinRatios(proteins, {"r1"}, ratios, errors, rows);
    EXPECT_EQ(forms(rows), (Rows{{{true, 0}}, {{true, 0}}, {{true, 0}}, {{false, 2.5}}}));

    // Emptied so that the comparison below sees the rows of the second extraction alone; just the
    // last protein, LONE, is passed to it.
    rows.clear();
    kestrix_internal::extractMs2PeptideRatios(summary, {proteins.back()}, {"r1"}, ratios, true,
                                              errors, rows);
    EXPECT_EQ(forms(rows), (Rows{{{false, 2.5}}}));
}

/// Precursor matches by (hit, member): each one's query (key 1000 + query, rank 1) and statuses.
class TableOfMatches : public kestrix_internal::Ms1MatchSource {
public:
    std::map<std::string, int> peptides;
    std::map<std::pair<int, int>, std::vector<kestrix_internal::Ms1MatchStatuses>> hits;

    // An accession that is not listed has no peptides, which is how a test makes a protein that
    // should give a warning.
    int peptideCount(const std::string& accession, int) const override {
        const auto found = peptides.find(accession);
        return found == peptides.end() ? 0 : found->second;
    }
    // The ratio names are ignored, so a test must list the statuses of a match in the same order
    // as the names it passes to the extraction.
    std::vector<kestrix_internal::Ms1MatchStatuses>
    matchesForHit(int hit, int member, const std::vector<std::string>&) const override {
        const auto found = hits.find({hit, member});
        return found == hits.end() ? std::vector<kestrix_internal::Ms1MatchStatuses>{}
                                   : found->second;
    }
};

TEST(ImputationExtraction, Ms1RatioStatusesDecideWhichCellsAreMissing) {
    using R = zv_ms1quant_match_ratio;
    constexpr std::uint32_t kNegativeOnly = kestrix_internal::kExcludeNegativeRatio;
    constexpr std::uint32_t kAll = 15;
    // Statuses are bits that can be combined, and the flags say which failed checks make a ratio
    // missing. No data, an infinite ratio and the do-not-use bit do so even with flags of 0, the
    // last one also beside RS_OK. The negative ratio and the three failed checks need their own
    // flag; another flag has no effect. An empty status and -1 are not missing, even with the four
    // low flag bits set.
    const struct {
        int status;
        std::uint32_t flags;
        bool missing;
    } cases[] = {
        {R::RS_EMPTY, kAll, false},
        {-1, kAll, false},
        {R::RS_OK, kAll, false},
        {R::RS_ZERORATIO | R::RS_TOTALINTENSITYFAILED, kAll, false},
        {R::RS_NODATA, 0, true},
        {R::RS_INFINITERATIO, 0, true},
        {R::RS_DO_NOT_USE | R::RS_OK, 0, true},
        {R::RS_NEGATIVERATIO, kNegativeOnly, true},
        {R::RS_NEGATIVERATIO, 0, false},
        {R::RS_ISOLATEDPRECURSORFAILED, kNegativeOnly, false},
        {R::RS_INTEFERENCEFAILED, kNegativeOnly, false},
        {R::RS_FITEXYSIGMA, kNegativeOnly, false},
        {R::RS_ISOLATEDPRECURSORFAILED, kestrix_internal::kExcludeIsolatedPrecursorFailed, true},
        {R::RS_INTEFERENCEFAILED, kestrix_internal::kExcludeInterferenceFailed, true},
        {R::RS_FITEXYSIGMA, kestrix_internal::kExcludeFitSigmaFailed, true},
        {R::RS_FITEXYSIGMA, kestrix_internal::kExcludeInterferenceFailed, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestrix_internal::isMissingMs1Ratio(c.status, c.flags), c.missing)
            << "status " << c.status << " flags " << c.flags;
    }
}

TEST(ImputationExtraction, Ms1PeptideRatiosGiveARowForEachMatchOfEachProteinHit) {
    using R = zv_ms1quant_match_ratio;
    std::vector<zv_protein> proteins = {zv_protein(10, "A", false, 1),
                                        zv_protein(10, "NONE", false, 2),
                                        zv_protein(10, "B", false, 3)};
    // Matches are looked up by hit number and member, so the proteins must be numbered 1, 2, 3
    // before the extraction. Member 0 in the table below is the protein that heads the hit.
    for (int hit = 1; auto& protein : proteins)
        protein.setHitNumber(hit++);
    TableOfRatios values;
    values.peptides = {{{1, "r1"}, {1.5, TableOfRatios::Kind::Value}},
                       {{1, "r2"}, {-0.5, TableOfRatios::Kind::Value}},
                       {{2, "r1"}, {2.0, TableOfRatios::Kind::Value}},
                       {{2, "r2"}, {4.0, TableOfRatios::Kind::Value}},
                       {{3, "r1"}, {7.0, TableOfRatios::Kind::Value}},
                       {{3, "r2"}, {0.25, TableOfRatios::Kind::Value}}};
    TableOfMatches matches;
    // NONE is left out, so its peptide count is 0; it gives no row and the one warning expected at
    // the end.
    matches.peptides = {{"A", 2}, {"B", 1}};
    const zv_peptide_quant_key first(1, 1);
    const zv_peptide_quant_key second(2, 1);
    const zv_peptide_quant_key third(3, 1);
    matches.hits[{1, 0}] = {{first, {R::RS_OK, R::RS_NEGATIVERATIO}},
                            {second, {R::RS_NODATA, R::RS_FITEXYSIGMA}}};
    // B's match is A's first as well, so it has a row under both.
    matches.hits[{3, 0}] = {{third, {R::RS_ISOLATEDPRECURSORFAILED, R::RS_OK}},
                            {first, {R::RS_OK, R::RS_OK}}};

    zv_errs errors(zv_errs::sev_warn, false);
    ObservationMatrix rows;
    kestrix_internal::extractMs1PeptideRatios(proteins, {"r1", "r2"}, values, matches,
                                              kestrix_internal::kExcludeNegativeRatio, errors,
                                              rows);
    // The status decides, not the value. Query 1 has -0.5 for r2 in both proteins: under A its
    // status is negative and the cell is missing, under B the status is OK and -0.5 is kept. In
    // A's second row no data hides the stored 2.0, while the failed fit keeps its 4.0 because the
    // flag for it is not given.
    EXPECT_EQ(forms(rows), (Rows{{{false, 1.5}, {true, 0}},
                                 {{true, 0}, {false, 4.0}},
                                 {{false, 7.0}, {false, 0.25}},
                                 {{false, 1.5}, {false, -0.5}}}));
    EXPECT_EQ(errorNumbers(errors),
              std::vector<int>{zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE});
}

} // namespace
