/*
 * Condenses a protein ratio into a plain record and ties a hit read from a results file to a
 * protein of the current summary. The stored hit and member numbers are tried first, then the
 * accession. Renumbered hits go into a map from old to new reference, through which matches loaded
 * later can follow them.
 */
#include "kestrix/ms1/hit_records.hpp"
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/match.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quantitation/ratios.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"

namespace zentavo {

namespace {

constexpr double kTestLevel = 0.05;

} // namespace

zv_ms1quant_hit_ratio_body::zv_ms1quant_hit_ratio_body(const zv_protein_quant_ratio& ratio)
    : value(ratio.getValue()), standardDeviation(ratio.getStandardDeviation()),
      sampleSize(ratio.getSampleSize()), significant(ratio.isSignificant(kTestLevel)),
      valid(!ratio.isMissing()), logNormal(ratio.isLogNormal(kTestLevel)),
      ratioName(ratio.getRatioName()) {
    // Fewer than two samples give no spread to test against, so the ratio's own verdict is
    // overruled.
    if (sampleSize < 2)
        significant = false;
}

bool zv_ms1quant_hit_body::resolveHitReference(std::map<HitRef, HitRef>& changed, zv_errs& errors) {
    const zv_peptidesummary& summary = owner->getPeptideSummary();
    const HitRef stored{hitNumber, memberNumber};
    protein = nullptr;
    // Members above 1 are looked up one lower: member 3 asks for family protein 2.
    if (memberNumber > 1)
        protein = summary.getNextFamilyProtein(hitNumber, memberNumber - 1);
    if (protein == nullptr)
        protein = summary.getHit(hitNumber, 0);
    // A database of -1 accepts any database.
    if (protein != nullptr && db != -1 && protein->getDB() != db)
        protein = nullptr;
    if (protein != nullptr && protein->getAccession() != accession)
        protein = nullptr;
    // The stored place holds another protein, or none, so the accession decides and both numbers
    // are overwritten.
    if (protein == nullptr) {
        std::vector<std::string> accessions;
        std::vector<int> databases;
        if (summary.findProteinsByAccession(1, accession, db, zv_vorlexresults::FC_COMPLETESTR,
                                            accessions, databases) != -1 &&
            !accessions.empty()) {
            protein = summary.getProtein(accessions.front().c_str(), databases.front());
            if (protein != nullptr) {
                hitNumber = protein->getHitNumber();
                memberNumber = protein->getMemberNumber();
            }
        }
    }
    const std::string storedText = zv_ms1quant_match_body::HitKeyString(stored);
    if (protein == nullptr) {
        errors.setError(zv_errs::ERR_KTX_MS1QUANTITATION_HITREF_DROP, accession, storedText);
        // A dropped hit also returns true; callers must test `protein` for null.
        return true;
    }
    const HitRef resolved{hitNumber, memberNumber};
    changed.try_emplace(stored, resolved);
    description = summary.getProteinDescription(protein->getAccessionStr(), protein->getDB());
    if (resolved == stored)
        return true;
    std::string newText = zv_ms1quant_match_body::HitKeyString(resolved);
    if (protein->getAccession() != accession)
        newText += " " + protein->getAccession();
    errors.setError(zv_errs::ERR_KTX_MS1QUANTITATION_HITREF_NEW, accession, storedText, newText);
    return true;
}

} // namespace zentavo
