#include "kestrix/chemistry/enzyme.hpp"
#include "kestrix/fragments/mass_calculator.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>

using namespace zentavo;
using testing::IsEmpty;

namespace {

/// Start, end and missed cleavages.
using Peptides = std::vector<std::array<int, 3>>;

zv_enzyme cuttingAfter(const std::vector<const char*>& cutters, bool semiSpecific = false) {
    zv_enzyme enzyme;
    for (const char* residues : cutters)
        enzyme.addCutter(zv_enzyme::CTERM_CUTTER, residues, "P");
    enzyme.setSemiSpecific(semiSpecific);
    enzyme.setIndependent(cutters.size() > 1);
    return enzyme;
}

Peptides digest(const zv_enzyme& enzyme, const std::string& protein, int maxMissed,
                int length = INT_MAX) {
    static zv_aahelper calculator;
    calculator.setEnzyme(&enzyme);
    calculator.startIteratePeptides(protein.c_str(), length, maxMissed);
    Peptides peptides;
    while (calculator.getNextPeptide()) {
        peptides.push_back(
            {calculator.getPepStart(), calculator.getPepEnd(), calculator.getMissed()});
    }
    EXPECT_FALSE(calculator.getNextPeptide());
    return peptides;
}

/// Tries every stretch. The enzyme cuts after any of `after` unless P follows, and before D.
Peptides splitNaively(const std::string& protein, const std::string& after, bool semiSpecific,
                      int maxMissed) {
    const int length = static_cast<int>(protein.size());
    const auto cutsBefore = [&](int i) {
        return (after.find(protein[i - 1]) != std::string::npos && protein[i] != 'P') ||
               protein[i] == 'D';
    };
    const auto isBoundary = [&](int i) {
        return i == 0 || i == length || (i == 1 && protein[0] == 'M') || cutsBefore(i);
    };
    Peptides peptides;
    for (int start = 0; start < length; ++start) {
        for (int end = start + 1, missed = 0; end <= length && missed <= maxMissed; ++end) {
            if (isBoundary(start) + isBoundary(end) >= (semiSpecific ? 1 : 2))
                peptides.push_back({start + 1, end, missed});
            missed += end < length && cutsBefore(end);
        }
    }
    return peptides;
}

TEST(Digestion, AgreesWithANaiveSplitterOnRandomProteins) {
    std::mt19937 random(1);
    for (int trial = 0; trial < 2000; ++trial) {
        std::string protein(1 + random() % 25, ' ');
        std::ranges::generate(protein, [&] { return "MMKRPDAGS"[random() % 9]; });
        const std::string after = random() % 2 ? "KR" : "KM";
        const bool semiSpecific = random() % 2;
        const int maxMissed = std::array{0, 1, 2, INT_MAX}[random() % 4];
        zv_enzyme enzyme = cuttingAfter({after.c_str()}, semiSpecific);
        enzyme.addCutter(zv_enzyme::NTERM_CUTTER, "D", "");

        Peptides peptides = digest(enzyme, protein, maxMissed);
        if (semiSpecific)
            std::ranges::sort(peptides);
        ASSERT_EQ(peptides, splitNaively(protein, after, semiSpecific, maxMissed))
            << protein << " after " << after << ", semi " << semiSpecific << ", " << maxMissed;
    }
}

TEST(Digestion, SemiSpecificPeptidesComeCutByCut) {
    EXPECT_EQ(digest(cuttingAfter({"B"}, true), "ABCD", 0),
              (Peptides{{1, 1, 0}, {1, 2, 0}, {3, 3, 0}, {3, 4, 0}, {2, 2, 0}, {4, 4, 0}}));
    EXPECT_EQ(digest(cuttingAfter({"KR"}, true), "mkar", 0),
              (Peptides{{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {3, 3, 0}, {3, 4, 0}, {4, 4, 0}}));
}

TEST(Digestion, SemiSpecificPeptidesHaveAtMostAThousandResidues) {
    const Peptides peptides = digest(cuttingAfter({"K"}, true), std::string(1500, 'A'), 0);
    ASSERT_EQ(peptides.size(), 2000u);
    EXPECT_EQ(peptides[999], (std::array{1, 1000, 0}));
    EXPECT_EQ(peptides.back(), (std::array{501, 1500, 0}));
}

TEST(Digestion, IndependentCuttersTakeTurns) {
    EXPECT_EQ(digest(cuttingAfter({"K", "R"}), "AKAR", 0),
              (Peptides{{1, 2, 0}, {3, 4, 0}, {1, 4, 0}}));
}

TEST(Digestion, CoversOnlyTheGivenLength) {
    EXPECT_EQ(digest(cuttingAfter({"K"}), "AKAKA", 0, 3), (Peptides{{1, 2, 0}, {3, 3, 0}}));
    EXPECT_THAT(digest(cuttingAfter({"K"}), "AKAKA", 0, -1), IsEmpty());
}

TEST(Digestion, NeedsAnEnzyme) {
    zv_aahelper calculator;
    calculator.startIteratePeptides("AKAR", 4, 0);
    EXPECT_FALSE(calculator.getNextPeptide());
    EXPECT_EQ(calculator.getLastError(), zv_errs::ERR_KTX_NO_ENZYME_SET);
}

TEST(Digestion, ACopyCarriesOnByItself) {
    const zv_enzyme enzyme = cuttingAfter({"K"});
    zv_aahelper calculator;
    calculator.setEnzyme(&enzyme);
    calculator.startIteratePeptides("AKAR", 4, 0);
    ASSERT_TRUE(calculator.getNextPeptide());

    zv_aahelper copy(calculator);
    calculator.stopIteratePeptides();
    EXPECT_FALSE(calculator.getNextPeptide());
    ASSERT_TRUE(copy.getNextPeptide());
    EXPECT_EQ(copy.getPepStart(), 3);
}

} // namespace
