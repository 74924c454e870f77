// Finding a protein by name, and the proteins of a match.

#include "platform/text.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/engine/hit_label.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include <optional>

namespace kestrix_internal {

namespace {

/// Serialises every protein look-up of these summaries in their caches, and every use of their
/// protein sets.
std::mutex& proteinLock() {
    // One mutex serves the whole process, created on the first call. It is not recursive, so a
    // method that holds it must not call another that takes it, such as getProtein() from
    // getComponentProtein().
    static std::mutex lock;
    return lock;
}

/// A residue that the file does not give is "@".
std::string residueText(char residue) {
    return std::string(1, residue == '\0' ? '@' : residue);
}

} // namespace

// Looks in the proteins already held, then in the cache, and keeps what the cache gives so that
// the next call finds it in memory. Null stands for a summary not yet created as well as for an
// unknown name.
const zv_protein* zv_peptidesummary_vxq::getProtein(const char* accession, int db) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummary_vxq::getProtein", CT_INFERENCING))
        return nullptr;
    const std::string_view name = viewOf(accession);
    // Held from the look-up to the insertion: otherwise two threads that miss the same name could
    // both restore and insert it.
    const std::lock_guard lock(proteinLock());
    if (const zv_protein* known = proteins().find(db, name))
        return known;
    if (!pepSumSql_ || !pepSumSql_->isOpenForReading())
        return nullptr;
    std::optional<zv_protein> restored = askCache(
        [&] { return std::optional(pepSumSql_->getProtein(std::string(name), db, *this)); },
        std::optional<zv_protein>());
    // A miss shows either as an empty optional or as a protein without an id. Neither is kept, so
    // an unknown name is asked of the cache again each time.
    if (!restored || restored->getProteinId() == kNoProteinId)
        return nullptr;
    return proteins().insert(std::move(*restored));
}

// Works as getProtein() does, but on a set of its own, without the check for a created summary,
// and builds the protein here from its cached record and relations.
const zv_protein* zv_peptidesummary_vxq::getComponentProtein(const char* accession, int db) const {
    const std::string name(viewOf(accession));
    const std::lock_guard lock(proteinLock());
    if (const zv_protein* known = componentProteins().find(db, name))
        return known;
    if (!pepSumSql_ || !pepSumSql_->isOpenForReading())
        return nullptr;
    ProteinKeyList supersets;
    ProteinKeyList components;
    // The call also fills supersets and components, so it has to come before setFromCache() reads
    // them.
    const std::string record =
        askCache([&] { return pepSumSql_->getProteinRelations(name, db, supersets, components); },
                 std::string());
    // A cache that knows nothing of the protein would make a blank one of any name.
    if (record.empty())
        return nullptr;
    zv_protein protein(0.0, name, /*updateScoreFromPepScores=*/true, 0);
    protein.setFromCache(record, loaderOfProteins(), supersets, components,
                         askCache([&] { return pepSumSql_->getBugsFixed(); }, std::string()));
    // insert() is given the protein alone, so the database number that find() looks for is set
    // first.
    protein.setDB(db);
    return componentProteins().insert(std::move(protein));
}

int zv_peptidesummary_vxq::getSrcRank(int query, int rank) const {
    // The kind of match is required by the call below but dropped here; only the rank is returned.
    PSM_TYPE type = N_PSM_TYPES;
    return getSrcRankProtected(query, rank, &type);
}

std::string zv_peptidesummary_vxq::getProteinsWithThisPepMatch(int query, int rank,
                                                               bool quotes) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummary_vxq::getProteinsWithThisPepMatch",
                      CT_INFERENCING))
        return {};
    zv_peptide* match = nullptr;
    // The order matters: match is still null unless getPeptide() succeeds.
    if (!getPeptide(query, rank, match) || match->getNumProteins() < 1)
        return {};
    std::string text;
    // Proteins of a match are numbered from 1, so the last number is included.
    for (int i = 1; i <= match->getNumProteins(); ++i) {
        if (const zv_protein* protein = match->getProtein(i))
            text += labelOfHit(protein->getHitNumber(), protein->getAccession(), quotes);
    }
    return text;
}

// Gives one element for each place, not each protein: a protein with groups of two and one places
// yields three, with the same accession and id. The caller's lists are appended to and not
// emptied, so their indexes agree with the returned accessions only if they are passed in empty.
std::vector<std::string> zv_peptidesummary_vxq::getAllProteinsWithThisPepMatch(
    int query, int rank, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
    std::vector<std::int64_t>& proteinIds) const {
    std::vector<std::string> accessions;
    const vxq_cached_data::PsmProteinRecord* record = proteinRecord(query, rank);
    if (!record)
        return accessions;
    for (const auto& [key, protein] : record->proteins) {
        for (const zv_protein_match_data& group : protein.groups) {
            for (const zv_protein_match_data::PEPPOS& place : group.places) {
                start.push_back(place.start);
                end.push_back(place.end);
                pre.push_back(residueText(place.residueBefore));
                post.push_back(residueText(place.residueAfter));
                frame.push_back(place.frame);
                multiplicity.push_back(place.multiplicity);
                db.push_back(protein.database);
                // This is the record's key, which storeProteins() packs from the file and the
                // protein_id, not the bare protein_id.
                proteinIds.push_back(key);
                psmComponent.push_back(place.psm);
                accessions.push_back(protein.accession);
            }
        }
    }
    return accessions;
}

// Lists the residues around each place of the given part: places K/A and one with no residue
// before and G after give "K,A:@,G".
std::string zv_peptidesummary_vxq::getTerminalResiduesString(int query, int rank,
                                                             zv_peptide::PSM part) const {
    std::string text;
    const vxq_cached_data::PsmProteinRecord* record = proteinRecord(query, rank);
    if (!record)
        return text;
    for (const auto& [key, protein] : record->proteins) {
        for (const zv_protein_match_data& group : protein.groups) {
            for (const zv_protein_match_data::PEPPOS& place : group.places) {
                if (place.psm == part)
                    text += concat(residueText(place.residueBefore), ',',
                                   residueText(place.residueAfter), ':');
            }
        }
    }
    // Each pair ends in a colon, so the last is dropped; pop_back() on an empty string would be
    // undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

QueryRankList zv_peptidesummary_vxq::getQPlistForAccession(int db, const std::string& accession,
                                                           bool ignored,
                                                           std::int64_t proteinId) const {
    // An empty list can mean that no cache is open as well as that nothing matched.
    if (!pepSumSql_ || !pepSumSql_->isOpenForReading())
        return {};
    return askCache(
        [&] { return pepSumSql_->getQPlistForAccession(db, accession, ignored, proteinId); },
        QueryRankList());
}

ProteinsOfMatches::Proteins zv_peptidesummary_vxq::loadedProteinsOf(int query, int rank) const {
    // With a cache open the result is empty even for a valid match.
    if (isCacheOpen() || !isValidQandP(query, rank))
        return {};
    return proteinsOfMatches_.of(query, rank);
}

std::string zv_peptidesummary_vxq::getCacheFileName() const {
    return pepSumSql_ ? pepSumSql_->cacheFileName() : std::string();
}

} // namespace kestrix_internal
