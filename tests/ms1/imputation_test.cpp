// Imputation of the ratios of a finished precursor quantitation.

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quantitation/imputation.hpp"
#include "kestrix/quantitation/imputation_methods.hpp"
#include "kestrix/summary/protein.hpp"
#include "ms1/labelled_fixture.hpp"
#include "support/labelled_search.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

#include <vector>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::ElementsAre;
using Matrix = std::vector<std::vector<double>>;

// P1 holds PEPTIDEK at charges 2 and 3, SAMPLERK and MOREPEPK, P2 LIGHTERK and HEAVIERK.
// SAMPLERK fails the isolated-precursor test (0.3 against 0.5) and HEAVIERK's ratio is
// negative; normalisation is off, so the peptide ratios are those measured.
const std::vector<Quantified> kPeptides = {
    {{"PEPTIDEK"}, 2.0},
    {{"PEPTIDEK", true}, 2.0},
    {{"PEPTIDEK", false, "P1", 3}, 3.0},
    {{"SAMPLERK", true}, 4.0, 0.3},
    {{"MOREPEPK"}, 5.0},
    {{"LIGHTERK", false, "P2"}, 0.5},
    {{"HEAVIERK", true, "P2"}, -8.0},
};

constexpr double kFill = 100;

class PrecursorImputation : public testing::Test {
protected:
    PrecursorImputation()
        : search_(labelledSearch(peptidesOf(kPeptides))),
          method_(readQuantMethod(labelledMethodDocument(lightHeavyMethod(
              "<precursor/>",
              "<quality isolated_precursor=\"true\" isolated_precursor_threshold=\"0.5\"/>")))),
          quant_(search_.summary(), method_) {
        fill_.setFixedValue(kFill);
    }

    void complete() {
        ASSERT_TRUE(quant_.isValid()) << quant_.getLastErrorString();
        addPeptides(quant_, quant_.getPeptideSummary(), method_,
                    static_cast<int>(kPeptides.size()));
        measure(quant_, kPeptides);
        quant_.calc_complete();
        ASSERT_TRUE(quant_.isValid()) << quant_.getLastErrorString();
        ASSERT_EQ(quant_.getNumMatchesForHit(1, 0), 4);
        ASSERT_EQ(quant_.getNumMatchesForHit(2, 0), 2);
    }

    OpenSearch search_;
    zv_quant_method method_;
    zv_ms1quantitation quant_;
    zv_imputation_fixed_value fill_;
};

TEST_F(PrecursorImputation, PeptideRatiosFollowTheMatchesStatusesAndTheFlags) {
    ASSERT_NO_FATAL_FAILURE(complete());
    const struct {
        bool fraction;
        bool negative;
        Matrix expected;
    } cases[] = {
        // By default only the negative ratio is imputed; the failed precursor keeps its value.
        {false, true, {{2.0}, {3.0}, {4.0}, {5.0}, {0.5}, {kFill}}},
        {true, true, {{2.0}, {3.0}, {kFill}, {5.0}, {0.5}, {kFill}}},
        {true, false, {{2.0}, {3.0}, {kFill}, {5.0}, {0.5}, {-8.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << c.negative);
        zv_imputation imputation(&quant_, fill_, zv_imputation::IMPUTE_PEPTIDE_RATIO);
        imputation.setImputeMs1PeptideExcludedByFractionThr(c.fraction);
        imputation.setImputeMs1PeptideNegativeRatio(c.negative);
        EXPECT_EQ(imputation.impute(), c.expected);
        EXPECT_EQ(imputation.getErrorHandler()->getNumberOfErrors(), 0)
            << imputation.getLastErrorString();
    }
}

TEST_F(PrecursorImputation, ProteinRatiosComeFromTheQuantitation) {
    ASSERT_NO_FATAL_FAILURE(complete());
    zv_imputation imputation(&quant_, fill_, zv_imputation::IMPUTE_PROTEIN_RATIO);
    const Matrix completed = imputation.impute();
    ASSERT_EQ(completed.size(), 2u);
    // P1: the median of its included ratios, SAMPLERK's left out; P2 has one usable ratio only
    // after the negative one is dropped, so its ratio is that one's.
    EXPECT_THAT(completed[0], ElementsAre(testing::DoubleNear(3.0, 1e-12)));
    const zv_protein_quant_ratio p2 = quant_.getProteinRatio("P2", 1, "H/L");
    EXPECT_EQ(completed[1], (std::vector<double>{p2.isMissing() ? kFill : p2.getValue()}));
}

TEST_F(PrecursorImputation, AnIncompleteOrInvalidQuantitationIsRecordedNotFollowed) {
    // Before any match is added every protein lacks peptides: no rows, one warning each.
    zv_imputation empty(&quant_, fill_, zv_imputation::IMPUTE_PEPTIDE_RATIO);
    EXPECT_TRUE(empty.impute().empty());
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.getErrorHandler()->getErrorNumber(1),
              zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE);

    const zv_quant_method average =
        readQuantMethod(labelledMethodDocument(lightHeavyMethod("<reporter/>", "")));
    const zv_ms1quantitation refused(search_.summary(), average);
    ASSERT_FALSE(refused.isValid());
    zv_imputation invalid(&refused, fill_, zv_imputation::IMPUTE_PROTEIN_RATIO);
    EXPECT_TRUE(invalid.isValid());
    EXPECT_EQ(invalid.getErrorHandler()->getErrorNumber(1),
              zv_errs::ERR_KTX_IMPUTATION_CONSTRUCTOR);
    EXPECT_TRUE(invalid.impute().empty());

    // Retention times come only from the caller's list: none here, so the method refuses the
    // empty matrix, on its own list.
    ASSERT_NO_FATAL_FAILURE(complete());
    zv_imputation times(&quant_, fill_, zv_imputation::IMPUTE_RETENTION_TIME);
    EXPECT_TRUE(times.impute().empty());
    EXPECT_EQ(times.getErrorHandler()->getNumberOfErrors(), 0);
    EXPECT_EQ(fill_.getErrorHandler()->getLastError(), zv_errs::ERR_KTX_IMPUTATION_EMPTY_DATA);

    zv_imputation none(static_cast<const zv_ms1quantitation*>(nullptr), fill_,
                       zv_imputation::IMPUTE_PEPTIDE_RATIO);
    EXPECT_TRUE(none.impute().empty());
}

} // namespace
} // namespace zentavo
