// Merging the precursor quantitations of the data files of one merged search.

#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/summary/peptide_summary.hpp"

namespace zentavo {

// Copies each match of `other` into this quantitation, either as a new match or joined to the one
// with the same key text. Nothing is changed when the settings are refused.
bool zv_ms1quantitation::mergeQuantitationResults(const zv_ms1quantitation& other, int dataSourceId,
                                                  unsigned int flags) {
    if (!canHandleSettings(&other.getQuantitationMethod(), &getQuantitationMethod(), this))
        return false;
    const bool queriesFromMerged = (flags & MERGE_QUANT_QUERY_NUMBERS_ARE_FROM_MERGED_RESULTS) != 0;
    const zv_vorlexresfilebase& resfile = summary_->getResfile();
    for (const auto& [otherKey, source] : other.matches) {
        if (source.isEmpty())
            continue;
        // The copy takes a fresh number from this object, so it cannot collide with a key that
        // `other` gave out independently.
        auto* body = new zv_ms1quant_match_body(*source.getBody(), *this, resfile, nextMatchId++,
                                                dataSourceId, queriesFromMerged);
        zv_ms1quant_match copy(body);
        // Both quantitations are of this summary, so the hits are this one's too.
        for (const HitRef& hit : source.getBody()->hits) {
            body->hits.insert(hit);
            // The set keeps `hits` free of duplicates while the list keeps the order of arrival.
            if (knownHits_.insert(hit).second)
                hits.push_back(hit);
        }
        std::string groupText;
        std::string matchText;
        getKeyStrings(dataSourceId, body->peptideString, body->varMods, body->chargeState,
                      groupText, matchText);
        const auto known = matchesByText.find(matchText);
        zv_ms1quant_match kept = known == matchesByText.end() ? zv_ms1quant_match() : known->second;
        // No match is known under this text, so the copy is kept whole and becomes the target for
        // later ones.
        if (kept.isEmpty()) {
            storeMatch(body, matchText);
            addGroupKey(groupText, copy.getKey(), true);
            continue;
        }
        zv_ms1quant_match_body& into = *kept.getBody();
        for (const zv_ms1quant_match_component& component : body->components)
            into.insertComponent(component.getBody());
        into.hits.insert(body->hits.begin(), body->hits.end());
        // The kept match's own fits count once, before the first match merged into it.
        const zv_peptide_quant_key keptKey = kept.getKey();
        // With three matches joined to one, the kept fits are added at the first join only; adding
        // them at each would weight them twice or more.
        if (!mergedFits_.contains(keptKey)) {
            for (const auto& [name, ratio] : into.peptideRatios) {
                zv_fitexy_result fit;
                if (ratio.getFitexy(fit))
                    accumulateFit(mergedFits_, keptKey, fit);
            }
        }
        for (const auto& [name, ratio] : body->peptideRatios) {
            zv_fitexy_result fit;
            if (ratio.getFitexy(fit))
                accumulateFit(mergedFits_, keptKey, fit);
        }
    }
    if (other.cacheFile)
        mergedCacheFiles.push_back(other.cacheFile);
    // Files that `other` gathered from its own merges come along, so chained merges lose none.
    mergedCacheFiles.insert(mergedCacheFiles.end(), other.mergedCacheFiles.begin(),
                            other.mergedCacheFiles.end());
    // Runs once after the loop, when the components and fits of the joined matches are all in
    // place.
    applyThresholdsAndComplete();
    return true;
}

} // namespace zentavo
