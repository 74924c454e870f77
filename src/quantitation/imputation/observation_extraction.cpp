/*
 * Gathers the ratios of a quantitation into rows for imputation, one cell for each ratio name. A
 * caller takes the proteins and the ratio names first, since both set the shape: proteins lead to
 * rows, names are the columns. The extractors then append to the caller's matrix without clearing
 * it and read values through `ImputationRatioSource`; a protein with nothing to offer leads to a
 * warning and the loop goes on. Retention times take a separate path, one row indexed by
 * sub-project.
 */
#include "quantitation/imputation/observation_extraction.hpp"

#include "kestrix/logging/error_list.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quantitation/ms1_match_ratio.hpp"
#include "kestrix/quantitation/quantitation.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"

#include <algorithm>

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

// Both peptide extractors call this just before they skip a protein, so the warning is the only
// trace that the protein leaves.
void warnOfProteinWithoutPeptides(const zentavo::zv_protein& protein, zv_errs& errors) {
    errors.setError(zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE,
                    "Warning: A peptide from protein: " + protein.getAccession() +
                        " has no ratios");
}

} // namespace

// The quantitation is held by reference and asked anew on each call, so it must outlive this
// object.
zentavo::zv_protein_quant_ratio
QuantitationRatios::proteinRatio(const std::string& accession, int db,
                                 const std::string& ratioName) const {
    return quantitation_.getProteinRatio(accession, db, ratioName);
}

zentavo::zv_peptide_quant_ratio
QuantitationRatios::peptideRatio(const zentavo::zv_peptide_quant_key& key,
                                 const std::string& ratioName) const {
    return quantitation_.getPeptideRatio(key, ratioName);
}

std::vector<zentavo::zv_protein> pullProteinsFrom(const zentavo::zv_peptidesummary& summary) {
    std::vector<zentavo::zv_protein> proteins;
    // Hits count from 1, hence the inclusive bound.
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        // A hit without a leading protein is not the end: its family members are still collected
        // below.
        if (const auto* leader = summary.getHit(hit, 0))
            proteins.push_back(*leader);
        // Member 0 is the leader taken above, so the family starts at 1. No member count is asked
        // for; the first null ends the list.
        for (int member = 1;; ++member) {
            const auto* protein = summary.getNextFamilyProtein(hit, member);
            if (protein == nullptr)
                break;
            proteins.push_back(*protein);
        }
    }
    return proteins;
}

std::vector<std::string> reportRatioNames(const zentavo::zv_quant_method& method) {
    std::vector<std::string> names;
    for (int r = 0; r < method.getNumberOfReportRatios(); ++r) {
        const auto* ratio = method.getReportRatioByNumber(r);
        // A null ratio still takes a place with an empty name, so that column r stays report ratio
        // r.
        names.push_back(ratio != nullptr ? ratio->getName() : std::string());
    }
    return names;
}

void extractProteinRatios(const std::vector<zentavo::zv_protein>& proteins,
                          const std::vector<std::string>& ratioNames,
                          const ImputationRatioSource& source, zv_errs& errors,
                          ObservationMatrix& rows) {
    for (const auto& protein : proteins) {
        ObservationRow row;
        row.reserve(ratioNames.size());
        for (const auto& name : ratioNames) {
            const auto ratio = source.proteinRatio(protein.getAccession(), protein.getDB(), name);
            // The value is read only from a known ratio. A missing cell holds 0.0, which
            // `cellValues` hands out like any other number, so readers must look at the missing
            // flag.
            row.emplace_back(ratio.isMissing(), ratio.isMissing() ? 0.0 : ratio.getValue());
        }
        // Without ratio names the row is empty and `any_of` is false, so every protein is then
        // warned about and adds an empty row.
        const bool anyKnown =
            std::any_of(row.begin(), row.end(), [](const auto& cell) { return !cell.isMissing(); });
        if (!anyKnown) {
            errors.setError(zv_errs::ERR_KTX_IMPUTATION_NO_RATIOS_PROTEIN,
                            "Warning: The protein: " + protein.getAccession() + " has no ratios");
        }
        rows.push_back(std::move(row));
    }
}

void extractMs2PeptideRatios(const zentavo::zv_peptidesummary& summary,
                             const std::vector<zentavo::zv_protein>& proteins,
                             const std::vector<std::string>& ratioNames,
                             const ImputationRatioSource& source, bool excludedAreMissing,
                             zv_errs& errors, ObservationMatrix& rows) {
    // Rows are not merged across proteins: a query and rank listed under two proteins gives two
    // equal rows.
    for (const auto& protein : proteins) {
        const int peptides = protein.getNumPeptides();
        if (peptides < 1) {
            warnOfProteinWithoutPeptides(protein, errors);
            continue;
        }
        for (int p = 1; p <= peptides; ++p) {
            const int query = protein.getPeptideQuery(p);
            const int rank = protein.getPeptideP(p);
            zentavo::zv_peptide* match = nullptr;
            // A peptide without a match is dropped silently, so a row's place does not tell the
            // peptide's number.
            if (!summary.getPeptide(query, rank, match))
                continue;
            const zentavo::zv_peptide_quant_key key(query, rank);
            ObservationRow row;
            row.reserve(ratioNames.size());
            for (const auto& name : ratioNames) {
                const auto ratio = source.peptideRatio(key, name);
                // An infinite ratio has to go, as one such value would make the mean of its whole
                // column infinite. An excluded ratio of 1.8 stays a known 1.8, or becomes a
                // missing 0.0 when `excludedAreMissing` is set.
                const bool missing = ratio.isMissing() || ratio.isInfinite() ||
                                     (ratio.isExcluded() && excludedAreMissing);
                row.emplace_back(missing, missing ? 0.0 : ratio.getValue());
            }
            rows.push_back(std::move(row));
        }
    }
}

bool isMissingMs1Ratio(int status, std::uint32_t exclusionFlags) {
    using Ratio = zentavo::zv_ms1quant_match_ratio;
    // This must come before the cast: -1 would turn into a number with all 32 bits set and count
    // as missing.
    if (status <= 0)
        return false;
    const auto bits = static_cast<std::uint32_t>(status);
    // These three bits decide alone, whatever `exclusionFlags` holds.
    if ((bits & (Ratio::RS_NODATA | Ratio::RS_INFINITERATIO | Ratio::RS_DO_NOT_USE)) != 0)
        return true;
    // Pairs each test's status bit with the caller's flag for it, as the two use separate
    // numberings.
    constexpr struct {
        std::uint32_t statusBit;
        std::uint32_t exclusion;
    } kExclusions[] = {
        {Ratio::RS_ISOLATEDPRECURSORFAILED, kExcludeIsolatedPrecursorFailed},
        {Ratio::RS_INTEFERENCEFAILED, kExcludeInterferenceFailed},
        {Ratio::RS_FITEXYSIGMA, kExcludeFitSigmaFailed},
        {Ratio::RS_NEGATIVERATIO, kExcludeNegativeRatio},
    };
    // Both halves of one pair must be set. A status with only `RS_NEGATIVERATIO` is missing under
    // flags 8 or 12, but known under 4.
    return std::any_of(std::begin(kExclusions), std::end(kExclusions), [&](const auto& rule) {
        return (bits & rule.statusBit) != 0 && (exclusionFlags & rule.exclusion) != 0;
    });
}

void extractMs1PeptideRatios(const std::vector<zentavo::zv_protein>& proteins,
                             const std::vector<std::string>& ratioNames,
                             const ImputationRatioSource& source, const Ms1MatchSource& matches,
                             std::uint32_t exclusionFlags, zv_errs& errors,
                             ObservationMatrix& rows) {
    for (const auto& protein : proteins) {
        // Peptides are counted by accession and database, while the matches below are found by hit
        // and member number. A protein can therefore pass this test, have no matches, and add
        // neither row nor warning.
        if (matches.peptideCount(protein.getAccession(), protein.getDB()) < 1) {
            warnOfProteinWithoutPeptides(protein, errors);
            continue;
        }
        const auto hitMatches =
            matches.matchesForHit(protein.getHitNumber(), protein.getMemberNumber(), ratioNames);
        for (const auto& match : hitMatches) {
            ObservationRow row;
            row.reserve(ratioNames.size());
            for (std::size_t r = 0; r < ratioNames.size(); ++r) {
                // A status list shorter than the names reads as 0 from its end on, and 0 means a
                // known cell.
                const int status = r < match.statuses.size() ? match.statuses[r] : 0;
                if (isMissingMs1Ratio(status, exclusionFlags)) {
                    row.emplace_back(true, 0.0);
                    continue;
                }
                row.emplace_back(false, source.peptideRatio(match.key, ratioNames[r]).getValue());
            }
            rows.push_back(std::move(row));
        }
    }
}

ObservationRow
retentionTimeRow(const std::vector<zentavo::zv_imputation_peptide_data>& observations,
                 std::uint64_t subprojects) {
    // The cells start out missing, so a sub-project without an observation stays missing.
    ObservationRow row(static_cast<std::size_t>(subprojects));
    for (const auto& observation : observations) {
        // Sub-projects count from 1 and cells from 0. Widening before the subtraction keeps the
        // lowest int from overflowing.
        const std::int64_t cell = std::int64_t{observation.subproject()} - 1;
        // With 3 sub-projects, number 3 fills cell 2, while 4 (cell 3) and 0 (cell -1) are
        // skipped. The sign is tested before the cast to unsigned.
        if (cell >= 0 && static_cast<std::uint64_t>(cell) < subprojects)
            row[static_cast<std::size_t>(cell)].setVal(observation.retentionTime());
    }
    return row;
}

} // namespace kestrix_internal
