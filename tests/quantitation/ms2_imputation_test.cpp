// Imputation of the ratios of a reporter quantitation whose intensities the test supplies.

#include "kestrix/quantitation/imputation.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zentavo {
namespace {

using namespace kestrix_test;

// The order matters: a component's position here is its column in the intensity table.
const std::vector<std::string> kComponents = {"114", "115"};

/// A summary whose corrected intensities, one a component, are the test's.
class IntensitySummary : public zv_peptidesummary {
public:
    using Table = std::map<int, std::vector<double>>; // by query, rank 1

    IntensitySummary(const zv_vorlexresfilebase& file, Table table)
        : zv_peptidesummary(file, SummaryOptions{}.params()), table_(std::move(table)) {}

    // Answers only for rank 1 of a listed query and a known component; otherwise both outputs are
    // 0 and the result is false. A NaN in the table also gives false, but the outputs then hold
    // the NaN. There is no separate raw value.
    bool getComponentIntensity(int query, int rank, const std::string& name, double& value,
                               double& raw) const override {
        value = raw = 0;
        const auto row = table_.find(query);
        const auto component = std::ranges::find(kComponents, name);
        if (rank != 1 || row == table_.end() || component == kComponents.end())
            return false;
        value = raw = row->second[static_cast<std::size_t>(component - kComponents.begin())];
        return !std::isnan(value);
    }

private:
    Table table_;
};

// P1 has queries 1 to 3 with 115/114 ratios 1.5, 2 and 3; P2 query 4, which has no 114.
const IntensitySummary::Table kIntensities = {
    {1, {100, 150}}, {2, {200, 400}}, {3, {50, 150}}, {4, {std::nan(""), 80}}};

// Queries are numbered by position, so the fourth is the only one of P2. The parameter has to name
// the embedded method, "Plex", for the quantitation to be valid; one test passes "None" to get an
// invalid one.
Search reporterSearch(const std::string& quantitation) {
    std::string method = R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Plex" protein_ratio_type="average">)";
    for (const auto& name : kComponents)
        method += "<component name=\"" + name + "\"><moverz monoisotopic=\"" + name +
                  ".1\" average=\"" + name + ".1\"/></component>";
    method += R"(<report_ratio name="115/114"><numerator_component name="115"/>
      <denominator_component name="114"/></report_ratio>
      <protocol><reporter/></protocol></method></quantitation>
)";
    const auto query = [](std::string sequence, const char* protein) {
        return Query{.matches = {{.sequence = std::move(sequence), .proteins = {{protein}}}}};
    };
    return {.queries = {query("PEPTIDEK", "P1"), query("SAMPLERK", "P1"), query("LIGHTERK", "P1"),
                        query("QUERYFOURK", "P2")},
            .parameters = {{"QUANTITATION", quantitation}},
            .embeddedFiles = {{"quantitation", method},
                              {"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}}};
}

struct Reporter {
    explicit Reporter(const std::string& quantitation = "Plex")
        : search(reporterSearch(quantitation)), summary(search.file(), kIntensities),
          result(summary) {}

    // Declaration order is construction order: the summary needs the open file and the result
    // needs the summary. Destruction runs the other way, so nothing outlives what it was built on.
    OpenSearch search;
    IntensitySummary summary;
    zv_ms2quantitation result;
};

// One row a peptide and one column a ratio. Query 4 has no 114 and so no ratio; it gets the mean
// of the column, (1.5 + 2 + 3) / 3 = 2.1667, while the other three rows must come through
// unchanged.
TEST(Ms2Imputation, FillsTheMissingPeptideRatio) {
    Reporter reporter;
    ASSERT_TRUE(reporter.result.isValid()) << reporter.result.getLastErrorString();
    zv_imputation_average_value method;
    zv_imputation imputation(&reporter.result, method, zv_imputation::IMPUTE_PEPTIDE_RATIO);
    const auto result = imputation.impute();
    EXPECT_TRUE(imputation.isValid());

    // Rows follow P1's peptides in its own order, then P2's.
    std::vector<std::vector<double>> expected;
    const auto* p1 = reporter.summary.getHit(1);
    ASSERT_EQ(p1->getAccession(), "P1");
    for (int p = 1; p <= p1->getNumPeptides(); ++p) {
        // The order of P1's peptides is the summary's choice, so the expected value is looked up
        // by query number and not assumed to follow 1, 2, 3.
        const auto& intensities = kIntensities.at(p1->getPeptideQuery(p));
        expected.push_back({intensities[1] / intensities[0]});
    }
    expected.push_back({(1.5 + 2 + 3) / 3});
    ASSERT_EQ(result.size(), expected.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        EXPECT_NEAR(result[i].at(0), expected[i][0], 1e-12) << i;
    // The method keeps the table as it was before filling; its fourth row still shows the gap.
    ASSERT_EQ(method.getDataWithMissing().size(), 4u);
    EXPECT_TRUE(method.getDataWithMissing()[3][0].isMissing());
}

// P1's ratio is the geometric mean of its peptides, the cube root of 1.5 x 2 x 3 = 9, about 2.08.
// P2 has no peptide ratio and so no protein ratio, and takes the fixed value 1.0. The object stays
// valid although an error number is set: it is only a warning.
TEST(Ms2Imputation, FillsTheMissingProteinRatio) {
    Reporter reporter;
    zv_imputation_fixed_value method;
    method.setFixedValue(1.0);
    zv_imputation imputation(&reporter.result, method, zv_imputation::IMPUTE_PROTEIN_RATIO);
    const double p1 = reporter.result.getProteinRatio("P1", 1, "115/114").getValue();
    EXPECT_NEAR(p1, std::cbrt(1.5 * 2 * 3), 1e-9);
    EXPECT_EQ(imputation.impute(), (std::vector<std::vector<double>>{{p1}, {1.0}}));
    EXPECT_TRUE(imputation.isValid());
    EXPECT_EQ(imputation.getLastError(), zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PROTEIN);
}

TEST(Ms2Imputation, AnInvalidQuantitationGivesAWarningAndNothingToImpute) {
    Reporter reporter("None");
    ASSERT_FALSE(reporter.result.isValid());
    zv_imputation_average_value method;
    // A null quantitation must behave like an invalid one. The vector's type is spelled out
    // because a braced list of a pointer and nullptr has no common type to deduce.
    for (const zv_ms2quantitation* quantitation :
         std::vector<const zv_ms2quantitation*>{&reporter.result, nullptr}) {
        zv_imputation imputation(quantitation, method, zv_imputation::IMPUTE_PROTEIN_RATIO);
        EXPECT_TRUE(imputation.isValid());
        EXPECT_EQ(imputation.getLastError(), zv_errs::ERR_KTX_IMPUTATION_CONSTRUCTOR);
        EXPECT_EQ(imputation.getLastErrorString(),
                  "Warning for objects set in imputation constructor");
        EXPECT_TRUE(imputation.impute().empty());
        // impute() returned before handing the method any table, so there is nothing left over
        // from the other pass of the loop either.
        EXPECT_TRUE(method.getDataWithMissing().empty());
    }
}

} // namespace
} // namespace zentavo
