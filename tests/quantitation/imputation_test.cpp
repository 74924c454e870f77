/*
 * Follows peptide retention times from their lists into a matrix with one row per list and one
 * column per sub-project, through the caller's imputation method, and back as filled rows. The
 * imputation object works on the caller's method itself, so the tests inspect that method
 * afterwards to see what it was handed. Errors are kept separately on the two objects, and
 * gathered rows stay in the imputation object between calls; several tests pin down what this
 * means for reuse.
 */
#include "kestrix/quantitation/imputation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zentavo {
namespace {

using Peptide = zv_imputation_peptide_data;
using Peptides = std::vector<std::vector<Peptide>>;
using Doubles = std::vector<std::vector<double>>;
using Cell = zv_imputation_missing_val;

// A plain pair that can be written in braces and compared. Comparing the flag as well as the value
// tells a gap holding 0 from a known 0.
struct CellForm {
    bool missing;
    double value;
    bool operator==(const CellForm&) const = default;
};

/// What the method was handed, as (missing, value) pairs.
std::vector<std::vector<CellForm>> handed(zv_imputation_method& method) {
    std::vector<std::vector<CellForm>> rows;
    for (const auto& cells : method.getDataWithMissing()) {
        rows.emplace_back();
        for (const auto& cell : cells)
            rows.back().push_back({cell.isMissing(), cell.getVal()});
    }
    return rows;
}

TEST(Imputation, PeptideDataKeepsTimeAndSubproject) {
    const Peptide peptide(10.5, 3);
    const Peptide copy = peptide;
    EXPECT_EQ(copy.retentionTime(), 10.5);
    EXPECT_EQ(copy.subproject(), 3);
}

TEST(Imputation, PutsRetentionTimesInTheirSubprojects) {
    zv_imputation_fixed_value method;
    // No retention time is negative, so each -1 in the result marks a filled gap.
    method.setFixedValue(-1);
    // Sub-project s goes to column s - 1: time 11.0 of sub-project 3 lands in the third column.
    // When a row names a sub-project twice, the later time replaces the earlier, so the second row
    // keeps 5.0 and not 4.0.
    zv_imputation imputation(Peptides{{{10.5, 1}, {11.0, 3}},
                                      {{4.0, 2}, {5.0, 2}},
                                      // Sub-projects outside 1 to 3 have no cell.
                                      {{6.0, 0}, {7.0, 4}, {8.0, -2}, {9.0, 1}}},
                             method, 3);
    EXPECT_EQ(imputation.getImputationVariableChoice(), zv_imputation::IMPUTE_RETENTION_TIME);
    EXPECT_EQ(imputation.impute(), (Doubles{{10.5, -1, 11.0}, {-1, 5.0, -1}, {9.0, -1, -1}}));
    EXPECT_TRUE(imputation.isValid());
    EXPECT_EQ(imputation.getLastError(), zv_errs::ERR_NO_ERROR);
    // The method's own matrix still has its gaps after impute; the -1 values exist only in the
    // returned rows.
    EXPECT_EQ(handed(method),
              (std::vector<std::vector<CellForm>>{{{false, 10.5}, {true, 0}, {false, 11.0}},
                                                  {{true, 0}, {false, 5.0}, {true, 0}},
                                                  {{false, 9.0}, {true, 0}, {true, 0}}}));
}

TEST(Imputation, RefusesPeptidesWithoutTimes) {
    // In the first case a peptide has no entries; in the second its only time belongs to
    // sub-project 5 of 2 and so finds no cell. One such row refuses the whole call, wherever it
    // stands, even though the other row has a time.
    for (const Peptides& peptides : {Peptides{{{1.0, 1}}, {}}, Peptides{{{2.0, 5}}, {{1.0, 1}}}}) {
        zv_imputation_average_value method;
        zv_imputation imputation(peptides, method, 2);
        EXPECT_TRUE(imputation.impute().empty());
        // Unlike the method's warning about empty data, this error makes the object invalid.
        EXPECT_FALSE(imputation.isValid());
        EXPECT_EQ(imputation.getLastError(), zv_errs::ERR_KTX_IMPUTATION_NO_TIMES);
        EXPECT_EQ(imputation.getLastErrorString(),
                  "No retention times present for a zv_imputationPeptideData");
        // The method was never asked.
        EXPECT_TRUE(method.getDataWithMissing().empty());
        EXPECT_TRUE(method.getAverageValues().empty());
    }
}

TEST(Imputation, ASecondCallImputesTheFirstCallsRowsAgain) {
    zv_imputation_average_value method;
    zv_imputation imputation(Peptides{{{1.0, 1}, {2.0, 2}}, {{3.0, 1}}}, method, 2);
    EXPECT_EQ(imputation.impute(), (Doubles{{1, 2}, {3, 2}}));
    // Each call gathers the rows again and appends them to those already held, so only the first
    // call returns one row per peptide. The filled value stays 2 because doubling every row leaves
    // the column means alone: (1 + 3 + 1 + 3) / 4.
    EXPECT_EQ(imputation.impute(), (Doubles{{1, 2}, {3, 2}, {1, 2}, {3, 2}}));
}

TEST(Imputation, RecordsAnUnknownVariable) {
    zv_imputation_average_value method;
    zv_imputation imputation(Peptides{{{1.0, 1}}}, method, 1);
    // The cast produces a value that impute has no case for; it must end in an error before the
    // method receives any data.
    imputation.setImputationVariableChoice(static_cast<zv_imputation::IMPUTATION_VARIABLE>(3));
    EXPECT_TRUE(imputation.impute().empty());
    EXPECT_FALSE(imputation.isValid());
    EXPECT_EQ(imputation.getLastError(), zv_errs::ERR_KTX_IMPUTATION_VARIABLE);
    EXPECT_EQ(imputation.getLastErrorString(), "IMPUTATION_VARIABLE not set");
    EXPECT_TRUE(method.getDataWithMissing().empty());
}

TEST(Imputation, GathersNoRatiosWithoutAQuantitation) {
    for (const auto variable :
         {zv_imputation::IMPUTE_PROTEIN_RATIO, zv_imputation::IMPUTE_PEPTIDE_RATIO}) {
        // The constructor gets a usable time, yet nothing reaches the method: the chosen variable
        // decides the source, and retention times do not stand in for absent ratios.
        zv_imputation_fixed_value method;
        zv_imputation imputation(Peptides{{{1.0, 1}}}, method, 1);
        imputation.setImputationVariableChoice(variable);
        EXPECT_TRUE(imputation.impute().empty());
        EXPECT_TRUE(method.getDataWithMissing().empty());
    }
}

TEST(Imputation, AReusedMethodDoesNotReturnTheLastCallersMatrix) {
    zv_imputation_average_value method;
    zv_imputation first(Peptides{{{1.0, 1}}, {{3.0, 1}}}, method, 1);
    EXPECT_EQ(first.impute(), (Doubles{{1}, {3}}));

    // The method still holds the rows 1 and 3 of the first imputation. Handing over an empty
    // matrix has to clear them, or they would be returned here as the second caller's result.
    zv_imputation second(Peptides{}, method, 1);
    EXPECT_TRUE(second.impute().empty());
    EXPECT_TRUE(second.isValid());
    // The warning lands on the method alone. A caller who checks only the imputation object sees
    // an empty result and no error.
    EXPECT_EQ(method.getLastError(), zv_errs::ERR_KTX_IMPUTATION_EMPTY_DATA);
    EXPECT_EQ(second.getLastError(), zv_errs::ERR_NO_ERROR);

    // With zero sub-projects no number is in range, so the peptide's time has no column and the
    // row counts as one without times.
    zv_imputation noCells(Peptides{{{1.0, 1}}}, method, 0);
    EXPECT_TRUE(noCells.impute().empty());
    EXPECT_EQ(noCells.getLastError(), zv_errs::ERR_KTX_IMPUTATION_NO_TIMES);
}

TEST(Imputation, CopiesShareTheMethod) {
    zv_imputation_fixed_value method;
    zv_imputation original(Peptides{{{2.0, 2}}}, method, 2);
    original.setImputeExcludedMs2PeptideRatios(false);
    const zv_imputation copy = original;
    EXPECT_FALSE(copy.getImputeExcludedMs2PeptideRatios());
    // Changed after the copy was made, yet the copy fills with 7. Both objects refer to this one
    // method, which must therefore outlive every copy.
    method.setFixedValue(7);
    // Imputes on a further copy, so both the peptides and the link to the method have survived two
    // copies. Time 2.0 belongs to sub-project 2, which leaves the first column to be filled.
    EXPECT_EQ(zv_imputation(copy).impute(), (Doubles{{7, 2}}));
}

TEST(Imputation, KeepsEachPrecursorExclusionInItsOwnBit) {
    zv_imputation_fixed_value method;
    zv_imputation imputation(Peptides{}, method, 1);
    EXPECT_TRUE(imputation.getImputeExcludedMs2PeptideRatios());
    EXPECT_FALSE(imputation.getImputeMs1PeptideExcludedByFractionThr());
    EXPECT_FALSE(imputation.getImputeMs1PeptideExcludedByCorrelationThr());
    EXPECT_FALSE(imputation.getImputeMs1PeptideExcludedByStdErrThr());
    EXPECT_TRUE(imputation.getImputeMs1PeptideNegativeRatio());

    // Turns one flag on and another off, then reads all four: a setter that wrote the whole field
    // instead of its own bit would disturb the others.
    imputation.setImputeMs1PeptideExcludedByCorrelationThr(true);
    imputation.setImputeMs1PeptideNegativeRatio(false);
    EXPECT_FALSE(imputation.getImputeMs1PeptideExcludedByFractionThr());
    EXPECT_TRUE(imputation.getImputeMs1PeptideExcludedByCorrelationThr());
    EXPECT_FALSE(imputation.getImputeMs1PeptideExcludedByStdErrThr());
    EXPECT_FALSE(imputation.getImputeMs1PeptideNegativeRatio());
    imputation.setImputeMs1PeptideExcludedByFractionThr(true);
    imputation.setImputeMs1PeptideExcludedByStdErrThr(true);
    // Clearing this flag while the two other exclusions are set must leave both of them on.
    imputation.setImputeMs1PeptideExcludedByCorrelationThr(false);
    EXPECT_TRUE(imputation.getImputeMs1PeptideExcludedByFractionThr());
    EXPECT_FALSE(imputation.getImputeMs1PeptideExcludedByCorrelationThr());
    EXPECT_TRUE(imputation.getImputeMs1PeptideExcludedByStdErrThr());
}

} // namespace
} // namespace zentavo
