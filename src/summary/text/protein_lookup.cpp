// Finding a protein by name, and the proteins of a match.

#include "kestrix/server_config/unigene.hpp"
#include "logging/log_macros.hpp"
#include "platform/text.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/engine/hit_label.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/text/protein_list.hpp"
#include "summary/text/text_format_access.hpp"
#include "summary/text/text_peptide_summary.hpp"

namespace kestrix_internal {

namespace {

// The length of the vector that getNumberOfAccessionDBTypes returns for any match.
constexpr int kNumDatabaseTypes = 4;

} // namespace

const zv_protein* zv_peptidesummary_dat::getProtein(const char* accession, int db) const {
    constexpr const char* kName = "kestrix_internal::zv_peptidesummary_dat::getProtein";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2, kName,
                viewOf(accession), db);
    // Proteins are the outcome of inferencing, so a summary created without it answers null before
    // any lookup.
    if (!checkCreated(kName, CT_INFERENCING))
        return nullptr;
    const zv_protein* protein = findOrRestoreProtein(proteins(), viewOf(accession), db);
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, kName);
    return protein;
}

const zv_protein* zv_peptidesummary_dat::getComponentProtein(const char* accession, int db) const {
    constexpr const char* kName = "kestrix_internal::zv_peptidesummary_dat::getComponentProtein";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2, kName,
                viewOf(accession), db);
    // The lookup is the one getProtein uses, but on the set of component proteins and without the
    // check for inferencing.
    const zv_protein* protein = findOrRestoreProtein(componentProteins(), viewOf(accession), db);
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, kName);
    return protein;
}

// Looks in memory first and then, if a cache is open, rebuilds the protein from its cached record
// and adds it to the set, so that the next call finds it there. The set can therefore grow through
// a const method. Null means that neither place has the protein in the role asked for.
const zv_protein* zv_peptidesummary_dat::findOrRestoreProtein(ProteinSet& set,
                                                              std::string_view accession,
                                                              int db) const {
    if (const zv_protein* protein = set.find(db, accession); protein || !isCacheOpen())
        return protein;
    // A cache keeps both sets under the same keys.
    zentavo::zv_unigene_dat* const unigene = textAccess_.unigene();
    // With a UniGene index, an accession that belongs to a cluster is a component, unless it was
    // looked up in the UniGene database itself.
    const bool isComponent = unigene && db != kUniGeneDatabase &&
                             !unigene->getUnigeneForAccession(std::string(accession), 1).empty();
    // Comparing addresses tells which set the caller passed. A protein of the other kind is
    // refused here, before its record could be put into the wrong set.
    if (isComponent != (&set == &componentProteins()))
        return nullptr;

    ProteinKeyList supersets;
    ProteinKeyList components;
    const std::string record =
        cache().getProteinRelations(std::string(accession), db, supersets, components);
    if (record.empty())
        return nullptr;

    zv_protein protein(0.0, std::string(accession), /*updateScoreFromPepScores=*/true, 0);
    const bool isWhole =
        protein.setFromCache(record, loaderOfProteins(), supersets, components, cachedFixList());
    // The counts must be checked first: with the operands swapped, a record that is not whole
    // would skip the check through short-circuiting. A damaged record is made known to the cache,
    // yet the protein read from it is still stored and returned.
    if (!forgetImpossibleCounts(ProteinState::of(protein), cache().countLimit()) || !isWhole)
        cache().discardDamaged(textOf(cache_key::kProtein, QuotedAccession{db, accession}));
    protein.setDB(db); // Whatever a damaged record says, or it would never be found again.
    // The set takes over the protein, and callers get a pointer to the stored one, not to the
    // local.
    return set.insert(std::move(protein));
}

QueryRankList zv_peptidesummary_dat::getQPlistForAccession(int db, const std::string& accession,
                                                           bool ignored,
                                                           std::int64_t /*proteinId*/) const {
    // The list comes from the cache alone; without an open one it is empty, whatever the
    // accession. The protein id plays no part.
    return isCacheOpen() ? cache().getQPlistForAccession(db, accession, ignored, kNoProteinId)
                         : QueryRankList();
}

std::string zv_peptidesummary_dat::getProteinsWithThisPepMatch(int query, int rank,
                                                               bool quotes) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummary_dat::getProteinsWithThisPepMatch",
                      CT_INFERENCING))
        return {};
    // An open cache answers directly. Otherwise the text is built from the match in memory, and a
    // query and rank without a match give an empty string.
    if (isCacheOpen())
        return cache().getProteinsForQP(query, rank, quotes);
    zv_peptide* match = nullptr;
    if (!getPeptide(query, rank, match))
        return {};
    std::string text;
    appendLabelsOfHits(text, *match, quotes);
    return text;
}

ProteinsOfMatches::Proteins zv_peptidesummary_dat::loadedProteinsOf(int query, int rank) const {
    // Empty is also the answer while a cache is open, so callers cannot take it to mean that the
    // match has no proteins.
    if (isCacheOpen() || !isValidQandP(query, rank))
        return {};
    return proteinsOfMatches_.of(query, rank);
}

LibraryFilter zv_peptidesummary_dat::libraryFilter(const MatchSource& source,
                                                   const MatchValues& values) const {
    return {source, DatabaseList(values[MatchKey::Databases]), values[MatchKey::LibraryEntries],
            hasFlag2(ZVPEPSUM_SL_ONLY)};
}

std::vector<ProteinEntry> zv_peptidesummary_dat::proteinsToList(const MatchSource& source,
                                                                const QueryLines& lines) const {
    std::vector<ProteinEntry> entries;
    // The two peptides of a cross-link have separate values, so they are read one after the other,
    // alpha first. Skipping the filter loses nothing, because LibraryFilter admits everything for
    // a match that is not from a library.
    if (source.type == PSM_CROSSLINK) {
        for (const auto part : {PSM_CROSSLINK_ALPHA, PSM_CROSSLINK_BETA})
            readProteinsToList(source, lines.values(source.rank, part), part, entries);
    } else {
        const MatchValues values = lines.values(source.rank);
        readProteinsToList(source, values, PSM_COMPLETE, entries);
        applyFilter(libraryFilter(source, values), entries);
    }
    return entries;
}

// Returns parallel lists: element i of each vector describes accession i. The vectors are appended
// to, not cleared, so the indexes agree only if the caller passes them empty; proteinIds alone is
// replaced.
std::vector<std::string> zv_peptidesummary_dat::getAllProteinsWithThisPepMatch(
    int query, int rank, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
    std::vector<std::int64_t>& proteinIds) const {
    const MatchSource source = sourceOf(query, rank);
    // Has to stay in scope for the whole loop, since the accessions of the entries are views that
    // are copied into strings only there.
    const auto lines = linesOfPlaced(source, rank);
    std::vector<std::string> accessions;
    for (const ProteinEntry& entry : proteinsToList(source, *lines)) {
        accessions.emplace_back(entry.accession);
        db.push_back(entry.database);
        start.push_back(entry.place.start);
        end.push_back(entry.place.end);
        pre.emplace_back(1, entry.place.residueBefore);
        post.emplace_back(1, entry.place.residueAfter);
        frame.push_back(entry.place.frame);
        multiplicity.push_back(entry.place.multiplicity);
        psmComponent.push_back(entry.place.psm);
    }
    // Text results have no protein ids, so each accession gets the same placeholder.
    proteinIds.assign(accessions.size(), kNoProteinId);
    return accessions;
}

std::vector<int> zv_peptidesummary_dat::getNumberOfAccessionDBTypes(int query, int rank) const {
    const MatchSource source = sourceOf(query, rank);
    const auto lines = linesOfPlaced(source, rank);
    std::vector<int> databases;
    bool anyListed = false;
    // All three parts are tried whatever the type of the match; one with an absent database list
    // has size zero and adds nothing.
    for (const auto part : {PSM_COMPLETE, PSM_CROSSLINK_ALPHA, PSM_CROSSLINK_BETA}) {
        const MatchValues values = lines->values(source.rank, part);
        const DatabaseList listed(values[MatchKey::Databases]);
        const LibraryFilter filter = libraryFilter(source, values);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            // Set before the filter is asked. If the filter leaves out every listed database, the
            // counts stay empty instead of being taken from the protein list below.
            anyListed = true;
            if (const auto database = filter.admit(listed[i]))
                databases.push_back(*database);
        }
    }
    // A search of one database need not list it.
    if (!anyListed) {
        // Proteins without a listed database are read as being in database 1, so each one still
        // counts once here, after the same filter.
        for (const ProteinEntry& entry : proteinsToList(source, *lines))
            databases.push_back(entry.database);
    }
    std::vector<int> counts(kNumDatabaseTypes);
    countAccessionDbTypes(databases, counts);
    return counts;
}

} // namespace kestrix_internal
