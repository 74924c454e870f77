// Builds the engine's matches from the rows of the thread's blocks, and hands them to their
// proteins.

#include "kestrix/results/results_database.hpp"
#include "platform/text.hpp"
#include "results/database/query_cache.hpp"
#include "results/database/statements.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/engine/protein_set.hpp"
#include "summary/records/peptide_data.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace kestrix_internal {

using vxq_cached_data::PeptideRow;
using zentavo::zv_linker_site_vector;

namespace {

/// '0' for each residue and both ends, and the neutral-loss index of each monolink at its site.
/// Empty, when allowed, for a peptide without monolinks.
std::string monolinkText(const PeptideRow& row, bool emptyAllowed) {
    if (emptyAllowed && row.monolinks.empty())
        return {};
    std::string text(row.sequence.size() + 2, '0');
    for (const vxq_cached_data::MonolinkSite& site : row.monolinks) {
        // A site beyond the peptide has no place in the text.
        if (site.site >= 0 && std::cmp_less(site.site, text.size()))
            text[static_cast<std::size_t>(site.site)] =
                static_cast<char>('0' + site.neutralLossIndex);
    }
    return text;
}

/// "site,ambiguous,residue" for each substitution, joined by commas.
std::string substitutionText(const PeptideRow& row) {
    std::string text;
    for (const vxq_cached_data::Substitution& substitution : row.substitutions) {
        if (!text.empty())
            text += ',';
        text += concat(std::to_string(substitution.site), ',',
                       std::string_view(&substitution.ambiguous, substitution.ambiguous ? 1 : 0),
                       ',', std::string_view(&substitution.residue, substitution.residue ? 1 : 0));
    }
    return text;
}

/// The texts of a row that a match only borrows while it is built.
struct RowTexts {
    std::string monolink;
    std::string substitutions;
};

/// What a match of `query` built from `row` is given, as the match of `rank` in `phase`.
peptide_impl_args argsOf(int query, int rank, SEARCH_PHASE phase, const PeptideRow& row,
                         unsigned int charge, double observed, const RowTexts& texts) {
    peptide_impl_args args;
    args.query = query;
    args.rank = rank;
    args.searchPhase = phase;
    args.reloadableData = {.delta = row.delta,
                           .observed = observed,
                           .charge = static_cast<int>(charge),
                           .numIonsMatched = row.ionsMatched,
                           .peaksUsedFromIons1 = row.peaksUsedFromIons1,
                           .peaksUsedFromIons2 = row.peaksUsedFromIons2,
                           .peaksUsedFromIons3 = row.peaksUsedFromIons3,
                           .seriesUsed = row.ionSeriesFound};
    args.ionsScore = row.ionsScore;
    args.missedCleavages = row.missedCleavages;
    args.mrCalc = row.peptideMr;
    args.peptide = row.sequence;
    args.varMods = row.varModsString;
    args.summedMods = row.summedModsString;
    args.localMods = row.localModsString;
    args.monoLink = texts.monolink;
    args.primaryNl = row.primaryNl;
    args.summedModsNl = row.summedModsPrimaryNl;
    args.localModsNl = row.localModsPrimaryNl;
    args.ambiguity = texts.substitutions;
    args.component = row.quantComponentName;
    return args;
}

/// Whether a match holds its reloadable part from the start. `loading` while the summary loads
/// its matches.
bool keepsPart(const MatchRequest& request, bool summaryKeeps, bool loading) {
    // The best match of a query is asked for its details before it is placed, over the whole
    // file and in an order of its own, and reading it again would cost a statement. A match read
    // again later is placed as it is read.
    return request.keep || (summaryKeeps && loading && request.srcRank == 1);
}

/// The loop links of a linear match, which lie in its one peptide: the lengths below make it the
/// alpha one, so that a position of the whole match finds its link and is not counted as
/// modified.
zv_linker_site_vector loopLinksOf(const PeptideRow& row) {
    zv_linker_site_vector loopLinks;
    zv_peptide_implbase::copyLinkerSitesForPsm(row.linkerSites,
                                               zentavo::zv_peptide::PSM_CROSSLINK_ALPHA, loopLinks);
    loopLinks.setVarModsStrLengths(static_cast<int>(row.varModsString.size()), 0);
    return loopLinks;
}

const PeptideRow* rowOf(const vxq_cached_data::RankedRows& rows, int rank) {
    return rows.find(rank);
}

} // namespace

zv_peptidesummary_vxq::QuerySpectrum zv_peptidesummary_vxq::spectrumOf(int query) const {
    const QueryInfoData* info = cachedQueryInfo(*resfile_, query, "getObservedMass");
    if (!info)
        return {};
    const QuerySummaryValues& values = info->types[zentavo::zv_psm_types::PSM_STANDARD];
    return {values.charge, values.observedMz};
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_vxq::linearPartOf(int query, const PeptideRow& row,
                                    const QuerySpectrum& spectrum) const {
    const RowTexts texts{monolinkText(row, true), substitutionText(row)};
    // What argsOf() gives a match of the row, of which a part keeps neither rank nor phase.
    const peptide_impl_args args =
        argsOf(query, 0, SEARCH_PHASE_PRIMARY, row, static_cast<unsigned int>(spectrum.charge),
               spectrum.observed, texts);
    // Most matches have no local modifications, whose parsed text is then empty: the lookup,
    // which takes a lock, is spared them.
    const std::string_view parsedLocalMods = args.localMods.empty()
                                                 ? std::string_view()
                                                 : lookupParsedLocalModsStr(query, args.localMods);
    return std::make_unique<zv_peptide_impl_reloadable_linear>(
        args.reloadableData, linearPeptideData_t(args, parsedLocalMods, loopLinksOf(row)));
}

const vxq_cached_data::QueryPeptideSlot*
zv_peptidesummary_vxq::loadPeptideBlock(int query, PSM_TYPE type, int srcRank, bool lean) const {
    if (type < 0 || type >= N_PSM_TYPES)
        return nullptr;
    if (const vxq_cached_data::QueryPeptideSlot* ahead = slotReadAhead(query, type, srcRank, lean))
        return ahead;
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    auto& slots = blocks.peptides[static_cast<std::size_t>(type)];
    // The matches of a hit lie all over the file: of a query far from the last one only the match
    // is read, which saves reading nine neighbours and nine ranks that are unlikely to be asked
    // for.
    const bool wholeBlock = vxq_cached_data::readsWholeBlock(
        blocks.lastPeptideQuery[static_cast<std::size_t>(type)], query);
    // Asked for the best match of one query after another, as a summary is before it ranks the
    // matches, a block reads only the best matches; ranking reads the whole block afterwards.
    int& lastRank = blocks.lastPeptideRank[static_cast<std::size_t>(type)];
    const bool topOnly = srcRank == 1 && lastRank == 1;
    lastRank = srcRank;
    // The passes over the best matches of both kinds of a search follow each other only while the
    // matches are loaded. Read ahead later, by a caller that walks one kind, the other kind's rows
    // would be held for the summary's life and never asked for.
    const bool loadingMatches = hasCreated(CT_PERCOLATORRESULTS) && !hasCreated(CT_LOADQUERIES);
    // What was read ahead for a pass over the best matches is done with once another begins.
    if ((!loadingMatches || (!topOnly && srcRank != 1)) && blocks.bestMatchesAhead.type >= 0)
        blocks.bestMatchesAhead.clear();
    if (!vxq_cached_data::loadPeptideBlock(*resfile_, slots, query, type, wholeBlock,
                                           &blocks_.readers(), srcRank, topOnly, lean,
                                           loadingMatches ? &blocks.bestMatchesAhead : nullptr))
        return nullptr;
    const auto& slot = slots[static_cast<std::size_t>(vxq_cached_data::slotOf(query))];
    return slot.query == query ? &slot : nullptr;
}

const std::map<int, int>& zv_peptidesummary_vxq::libraryOfReference() const {
    std::call_once(libraryOfReferenceRead_, [this] {
        // The rows in the order in which the summary cache reads them, the last of several
        // libraries of one reference database taking it, so that both name the same library.
        const zentavo::zv_vorlexresfile_vxq* first = resfile_->getResfile(1);
        if (!first)
            return;
        for (auto rows = first->sqlite3_connection().run(statements::librariesByReference({}));
             rows; rows.next())
            libraryOfReference_[static_cast<int>(rows.integer(1))] =
                static_cast<int>(rows.integer(0));
    });
    return libraryOfReference_;
}

const vxq_cached_data::QueryProteinSlot*
zv_peptidesummary_vxq::loadProteinBlock(int query, PSM_TYPE type, int srcRank,
                                        bool withScores) const {
    // Queries are numbered from 1; no other number has a slot.
    if (query < 1 || type < 0 || type >= N_PSM_TYPES)
        return nullptr;
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    auto& slots = blocks.proteins[static_cast<std::size_t>(type)];
    const vxq_cached_data::ThreadBlocks::ScatteredKey scatteredKey{query, srcRank, type};
    const auto slotOfQuery = [&]() -> const vxq_cached_data::QueryProteinSlot* {
        const auto& slot = slots[static_cast<std::size_t>(vxq_cached_data::slotOf(query))];
        return slot.query == query ? &slot : nullptr;
    };
    if (const auto* held = slotOfQuery())
        return held;
    if (const auto found = blocks.scatteredProteins.find(scatteredKey);
        found != blocks.scatteredProteins.end()) {
        if (withScores)
            vxq_cached_data::completeMatchScores(*resfile_, found->second, type, &blocks_.readers(),
                                                 srcRank);
        return &found->second;
    }

    bool nucleicAcid = false;
    const bool librarySummary = hasFlag2(ZVPEPSUM_SL_INTEGRATED) || hasFlag2(ZVPEPSUM_SL_ONLY);
    const vxq_cached_data::BlockFilter filter{.flags2 = getFlags2(),
                                              .libraryOfReference =
                                                  librarySummary ? &libraryOfReference() : nullptr};
    const auto& peptides = blocks.peptides[static_cast<std::size_t>(type)];
    // Protein grouping asks for the matches of one protein after another, all over the file: of
    // such a query only the one match is read.
    if (!vxq_cached_data::readsWholeBlock(blocks.lastProteinQuery[static_cast<std::size_t>(type)],
                                          query)) {
        std::array<vxq_cached_data::QueryProteinSlot, vxq_cached_data::kBlockSize> alone;
        const bool loaded = vxq_cached_data::loadProteinBlock(
            *resfile_, filter, alone, query, type, nucleicAcid,
            /*wholeBlock=*/false, &blocks_.readers(), srcRank, &peptides, &blocks.proteinRows);
        if (nucleicAcid)
            setNucleicAcid(true);
        auto& slot = alone[static_cast<std::size_t>(vxq_cached_data::slotOf(query))];
        if (!loaded || slot.query != query)
            return nullptr;
        if (blocks.scatteredProteins.size() >= vxq_cached_data::ThreadBlocks::kMostScattered)
            blocks.scatteredProteins.clear();
        auto& kept = blocks.scatteredProteins.emplace(scatteredKey, std::move(slot)).first->second;
        if (withScores)
            vxq_cached_data::completeMatchScores(*resfile_, kept, type, &blocks_.readers(),
                                                 srcRank);
        return &kept;
    }
    const bool loaded = vxq_cached_data::loadProteinBlock(
        *resfile_, filter, slots, query, type, nucleicAcid,
        /*wholeBlock=*/true, &blocks_.readers(), 0, &peptides, &blocks.proteinRows);
    if (nucleicAcid)
        setNucleicAcid(true);
    return loaded ? slotOfQuery() : nullptr;
}

const vxq_cached_data::QueryProteinSlot*
zv_peptidesummary_vxq::heldProteinBlock(int query, PSM_TYPE type, int srcRank) const {
    if (query < 1 || type < 0 || type >= N_PSM_TYPES)
        return nullptr;
    const vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    const auto& slot = blocks.proteins[static_cast<std::size_t>(type)]
                                      [static_cast<std::size_t>(vxq_cached_data::slotOf(query))];
    if (slot.query == query)
        return &slot;
    const auto found = blocks.scatteredProteins.find({query, srcRank, type});
    return found != blocks.scatteredProteins.end() && found->second.scoresRead ? &found->second
                                                                               : nullptr;
}

void zv_peptidesummary_vxq::prefetchQuery(PSM_TYPE type, int query) const {
    // A crosslinked match interns the sequence that its peptides make together.
    if (type < 0 || type >= N_PSM_TYPES || type == PSM_CROSSLINK)
        return;
    // The rows may not have been read yet: the sequences are fetched ahead once they are.
    blocks_.ofThisThread().sequencesToPrefetch[static_cast<std::size_t>(type)] = query;
}

void zv_peptidesummary_vxq::prefetchSequencesOf(
    PSM_TYPE type, int query, const vxq_cached_data::PsmTypePeptides& peptides) const {
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    int& asked = blocks.sequencesToPrefetch[static_cast<std::size_t>(type)];
    if (asked != query)
        return;
    asked = 0;
    std::vector<std::string_view>& sequences = blocks.prefetchedSequences;
    sequences.clear();
    for (const auto& [rank, row] : peptides.byPart[PSM_COMPLETE])
        sequences.push_back(row.sequence);
    prefetchSequences(sequences);
}

bool zv_peptidesummary_vxq::prefetchesReloads() const {
    return !blocks_.ofThisThread().matchesAhead.rows.empty();
}

void zv_peptidesummary_vxq::prefetchReloads(std::span<const ReloadPlace> places) const {
    std::array<std::uint64_t, kReloadsPrefetchedAtOnce> keys{};
    std::array<std::pair<int, int>, kReloadsPrefetchedAtOnce> stored{};
    std::size_t size = 0;
    std::size_t storedSize = 0;
    for (const auto& [query, rank] : places) {
        // A match in the table is not built again.
        if (storedSize == stored.size() || !matches_.contains(query, rank) ||
            matches_.find(query, rank))
            continue;
        // What the cache stores of the match is asked for whatever kind it is.
        stored[storedSize++] = {query, rank};
        PSM_TYPE type = N_PSM_TYPES;
        bool noMatch = false;
        const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch);
        // A crosslinked match is not read ahead.
        if (noMatch || type < 0 || type >= N_PSM_TYPES || type == PSM_CROSSLINK)
            continue;
        // Building a match weighs its score against its query's threshold.
        prefetchIdentityThreshold(query);
        keys[size++] = vxq_cached_data::MatchesAhead::key(query, type, srcRank);
    }
    blocks_.ofThisThread().matchesAhead.rows.prefetch(std::span(keys).first(size));
    if (isCacheOpen() && pepSumSql_)
        pepSumSql_->prefetchQPinfo(std::span(stored).first(storedSize));
}

std::unique_ptr<zv_peptide_implbase>
zv_peptidesummary_vxq::loadLinearPeptide(const MatchRequest& request, bool& significant) const {
    if (request.query < 1 || request.query > numQueries() || request.type < 0 ||
        request.type >= N_PSM_TYPES)
        return nullptr;
    // Most matches are built without their reloadable part, whose details are then not read.
    const bool keep = keepsPart(request, keepsReloadable(), !hasCreated(CT_LOADQUERIES));
    const bool lean = !request.reloadable && !keep;
    const vxq_cached_data::QueryPeptideSlot* slot =
        loadPeptideBlock(request.query, request.type, request.srcRank, lean);
    if (!slot || !slot->loaded)
        return nullptr;
    const vxq_cached_data::PsmTypePeptides& peptides =
        slot->byType[static_cast<std::size_t>(request.type)];
    prefetchSequencesOf(request.type, request.query, peptides);
    const PeptideRow* row = rowOf(peptides.byPart[PSM_COMPLETE], request.srcRank);
    if (!row)
        return nullptr;
    if (request.reloadable) {
        *request.reloadable = linearPartOf(request.query, *row, spectrumOf(request.query));
        return nullptr;
    }

    const zv_linker_site_vector loopLinks = loopLinksOf(*row);
    const RowTexts texts{monolinkText(*row, true), substitutionText(*row)};
    // The query's charge and mass over charge go only into the reloadable part.
    const QuerySpectrum spectrum = keep ? spectrumOf(request.query) : QuerySpectrum();
    const peptide_impl_args args =
        argsOf(request.query, request.rank, request.phase, *row,
               static_cast<unsigned int>(spectrum.charge), spectrum.observed, texts);
    significant = isSignificantOnLoad(request, row->ionsScore);
    if (!significant && errTolMode() == ErrTolMode::Integrated)
        return nullptr;
    if (row->missedCleavages == kNoMatch && request.rank != 1)
        return zv_peptide_implbase::nil();
    if (request.calculatedMass)
        *request.calculatedMass = args.mrCalc;
    if (!loopLinks.empty() || !args.monoLink.empty())
        noteLinkedMatch();
    return zv_peptide_implbase::reloading(args, loopLinks, this, keep);
}

std::unique_ptr<zv_peptide_implbase>
zv_peptidesummary_vxq::loadCrosslinkedPeptide(const MatchRequest& request,
                                              bool& significant) const {
    if (request.query < 1 || request.query > numQueries())
        return nullptr;
    const vxq_cached_data::QueryPeptideSlot* slot =
        loadPeptideBlock(request.query, PSM_CROSSLINK, request.srcRank);
    if (!slot || !slot->loaded)
        return nullptr;
    const vxq_cached_data::PsmTypePeptides& peptides = slot->byType[PSM_CROSSLINK];
    const PeptideRow* whole = rowOf(peptides.byPart[PSM_COMPLETE], request.srcRank);
    const PeptideRow* alphaRow = rowOf(peptides.byPart[PSM_CROSSLINK_ALPHA], request.srcRank);
    const PeptideRow* betaRow = rowOf(peptides.byPart[PSM_CROSSLINK_BETA], request.srcRank);
    const auto link = peptides.intactLinks.find(request.srcRank);
    if (!whole || !alphaRow || !betaRow || link == peptides.intactLinks.end())
        return nullptr;

    // When one peptide has monolinks, both carry a monolink text.
    const bool anyMonolinks = !alphaRow->monolinks.empty() || !betaRow->monolinks.empty();
    const auto partOf = [&](const PeptideRow& row) {
        return linearPeptideData_t(row.missedCleavages, row.peptideMr, row.sequence,
                                   row.varModsString, row.summedModsString, row.localModsString,
                                   lookupParsedLocalModsStr(request.query, row.localModsString),
                                   monolinkText(row, !anyMonolinks), row.linkerSites, row.primaryNl,
                                   row.summedModsPrimaryNl, row.localModsPrimaryNl,
                                   substitutionText(row), row.quantComponentName);
    };
    const linearPeptideData_t alpha = partOf(*alphaRow);
    const linearPeptideData_t beta = partOf(*betaRow);

    significant = true;
    const linearPeptideData_t complete = zv_peptide_impl_reloadable_crosslinked::makeCompleteData(
        alpha, beta, request.query, link->second.getLinkerMass(), this);
    const RowTexts noTexts;
    const peptide_impl_args args =
        argsOf(request.query, request.rank, request.phase, *whole,
               static_cast<unsigned int>(resfile_->getObservedCharge(request.query)),
               resfile_->getObservedMass(request.query), noTexts);
    if (request.reloadable) {
        *request.reloadable = std::make_unique<zv_peptide_impl_reloadable_crosslinked>(
            args.reloadableData, complete, alpha, beta, link->second);
        return nullptr;
    }
    if (request.calculatedMass)
        *request.calculatedMass = complete.mrCalc;
    noteLinkedMatch();
    return zv_peptide_implbase::reloading(
        args, complete, alpha, beta, link->second, this,
        keepsPart(request, keepsReloadable(), !hasCreated(CT_LOADQUERIES)));
}

SEARCH_PHASE zv_peptidesummary_vxq::proteinPhaseOf(PSM_TYPE type) const {
    if (errTolMode() == ErrTolMode::Integrated && (type == PSM_ERRTOL || type == PSM_ERRTOLDECOY))
        return SEARCH_PHASE_ERRTOL;
    if (hasFlag2(ZVPEPSUM_SL_ONLY) || (hasFlag2(ZVPEPSUM_SL_INTEGRATED) && type == PSM_LIBRARY))
        return SEARCH_PHASE_LIBRARY;
    return SEARCH_PHASE_PRIMARY;
}

void zv_peptidesummary_vxq::loadPeptideProteins(PSM_TYPE type, int query, int srcRank, int rank,
                                                double ionsScore, const AccessionSet* only,
                                                bool ignored, int /*hit*/) {
    if (ignored && !hasFlag2(ZVPEPSUM_SL_INTEGRATED))
        return;
    const vxq_cached_data::QueryProteinSlot* slot = loadProteinBlock(query, type, srcRank);
    if (!slot || !slot->loaded)
        return;
    const vxq_cached_data::PsmProteinRecord* record = slot->find(srcRank, type);
    if (!record)
        return;
    const SEARCH_PHASE phase = proteinPhaseOf(type);
    vxq_cached_data::ThreadBlocks& blocks = blocks_.ofThisThread();
    // The proteins lie all over memory: asking for those of all the query's matches before the
    // first is touched lets their reads overlap.
    if (srcRank == 1 && !only) {
        std::vector<std::string_view> accessions = std::exchange(blocks.accessions, {});
        accessions.clear();
        for (const vxq_cached_data::PsmProteinRecord& ofMatch : slot->records) {
            if (ofMatch.type != type)
                continue;
            for (const auto& entry : ofMatch.proteins)
                accessions.push_back(entry.second.accession);
        }
        proteins().prefetch(accessions);
        blocks.accessions = std::move(accessions);
    }
    // Lent rather than shared, in case adding a protein hands another match's proteins over.
    std::vector<const zv_protein*> added = std::exchange(blocks.addedProteins, {});
    added.clear();
    // Whether each protein that the match is added to holds it whole. A row of a linear match
    // may say that a protein holds only one peptide of a crosslink: the match is added to that
    // protein all the same, but the protein is not among those that hold the match.
    bool allWhole = true;
    for (const auto& [key, protein] : record->proteins) {
        if (!singleHit().empty() &&
            (protein.accession != singleHit() || protein.database != singleHitDb()))
            continue;
        if (only && !only->contains({protein.accession, protein.database}))
            continue;
        for (const zv_protein_match_data& group : protein.groups) {
            allWhole = allWhole && std::ranges::all_of(group.places, [](const auto& place) {
                           return place.psm == zv_peptide::PSM_COMPLETE;
                       });
            const double score =
                phase != SEARCH_PHASE_LIBRARY && group.places.size() == 1
                    ? getIonsScoreCorrected(ionsScore, group.places.front().multiplicity)
                    : ionsScore;
            added.push_back(addProtein(protein.accession, protein.database, key, query, rank, group,
                                       score, ionsScore, phase, ignored));
        }
    }
    // Grouping the proteins asks for those of every match, which saves reading them again. Those
    // of a crosslinked match are remembered whatever part of it each holds.
    if (!only && !isCacheOpen() && isValidQandP(query, rank) &&
        (allWhole || type == PSM_CROSSLINK) && std::ranges::count(added, nullptr) == 0)
        proteinsOfMatches_.remember(query, rank, added);
    blocks.addedProteins = std::move(added);
}

} // namespace kestrix_internal
