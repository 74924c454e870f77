// Builds the engine's matches from their lines, and hands them to their proteins.

#include "kestrix/server_config/unigene.hpp"
#include "results/text/text_results_access.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/text/field_reader.hpp"
#include "summary/text/match_parser.hpp"
#include "summary/text/protein_list.hpp"
#include "summary/text/text_format_access.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <tuple>
#include <utility>

namespace kestrix_internal {

using zentavo::zv_linker_site_vector;

namespace {

constexpr int kNumReadingFrames = 6;

peptide_impl_args startMatch(const MatchRequest& request, const MatchSource& source,
                             const QueryLines& lines) {
    if (!lines.charge)
        lines.charge = readCharge(source);
    return {.query = request.query,
            .rank = request.rank,
            .searchPhase = request.phase,
            .reloadableData = {.observed = request.observed, .charge = *lines.charge}};
}

linearPeptideData_t makePeptideData(const zv_vorlexresultsbase& engine, int query,
                                    const peptide_impl_args& peptide,
                                    const zv_linker_site_vector& loopLinks) {
    return {peptide, engine.lookupParsedLocalModsStr(query, peptide.localMods), loopLinks};
}

std::optional<linearPeptideData_t> loadLinkedPeptide(const zv_vorlexresultsbase& engine,
                                                     const MatchSource& source,
                                                     const MatchValues& values,
                                                     zv_peptide::PSM part) {
    peptide_impl_args peptide;
    if (!readLinkedPeptide(source, values, peptide))
        return std::nullopt;
    return makePeptideData(
        engine, source.query, peptide,
        readLoopLinks(source, values[MatchKey::LoopLinks], part, peptide.varMods));
}

int varModsLength(const linearPeptideData_t& peptide) {
    return static_cast<int>(peptide.text(PeptideText::VarMods).size());
}

struct ProteinGroup {
    std::string_view accession;
    int database;
    zv_protein_match_data places;
};

/// Each place of the alpha peptide stands alone. A place of the beta peptide joins every group of
/// the same protein: the protein may be linked to itself.
std::vector<ProteinGroup> groupLinkedProteins(const std::vector<ProteinEntry>& alpha,
                                              const std::vector<ProteinEntry>& beta) {
    std::vector<ProteinGroup> groups;
    std::map<std::pair<int, std::string_view>, std::vector<std::size_t>> groupsOfProtein;
    const auto startGroup = [&](const ProteinEntry& entry) {
        groupsOfProtein[{entry.database, entry.accession}].push_back(groups.size());
        groups.push_back({entry.accession, entry.database, {{entry.place}}});
    };
    for (const ProteinEntry& entry : alpha)
        startGroup(entry);
    for (const ProteinEntry& entry : beta) {
        const auto existing = groupsOfProtein.find({entry.database, entry.accession});
        if (existing == groupsOfProtein.end()) {
            startGroup(entry);
            continue;
        }
        for (const std::size_t group : existing->second)
            groups[group].places.places.push_back(entry.place);
    }
    return groups;
}

} // namespace

std::shared_ptr<const QueryLines>
zv_peptidesummary_dat::linesOfMatch(const MatchSource& source, MatchLineExtent* extent) const {
    // A walk over the hits reads ahead once it has read enough matches in turn.
    readAheadWindow_.rule.reloaded();
    // A match asked for on its own, such as the counterpart of a query's best, needs only its
    // rank's lines; a walk over all ranks of a query is told by its second match, and from then
    // on reads whole queries.
    if (!extent)
        return readsLinesCheaply() ? recentQueries_.linesOfRank(source)
                                   : recentQueries_.linesOf(source);
    // What was read ahead was read from the file as it stood then: once the file has changed, a
    // match gets what reading it gives, as one that was not read ahead does.
    if (!extent->empty() && TextResultsAccess::isUnchanged(file_, source.query)) {
        if (const auto text = readAhead_.textOf(file_, source.query, *extent)) {
            auto lines = recentQueries_.linesIn(source, *extent, *text, readAhead_.heldText());
            *extent = lines->extentOf(source.rank);
            return lines;
        }
    }
    auto lines = !readsLinesCheaply() ? recentQueries_.linesOf(source)
                 : extent->empty()    ? recentQueries_.linesOfRank(source)
                                      : recentQueries_.linesAt(source, *extent);
    *extent = lines->extentOf(source.rank);
    return lines;
}

std::shared_ptr<const QueryLines> zv_peptidesummary_dat::linesOfPlaced(const MatchSource& source,
                                                                       int rank) const {
    MatchLineExtent extent =
        matches_.linesOf(source.query, rank).extentFor(source.type, source.rank);
    return linesOfMatch(source, &extent);
}

void zv_peptidesummary_dat::prefetchReloads(std::span<const ReloadPlace> places) const {
    std::array<MatchReadAhead::Place, kReloadsPrefetchedAtOnce> held;
    std::size_t size = 0;
    for (const auto& [query, rank] : places) {
        // A match in the table is not read again.
        if (size == held.size() || !matches_.contains(query, rank) || matches_.find(query, rank))
            continue;
        // Loading a match weighs its score against its query's threshold.
        prefetchIdentityThreshold(query);
        if (const std::int64_t first = matches_.linesOf(query, rank).first(); first >= 0)
            held[size++] = {TextResultsAccess::locate(file_, query).store, first};
    }
    readAhead_.prefetch(std::span(held).first(size));
}

void zv_peptidesummary_dat::prefetchQuery(PSM_TYPE type, int query) const {
    // A crosslinked match interns the sequence that its peptides make together.
    if (type == PSM_CROSSLINK)
        return;
    const auto lines = recentQueries_.linesOf({file_, type, query, 1});
    lines->sequenceFields(sequencesToPrefetch_);
    prefetchSequences(sequencesToPrefetch_);
}

void zv_peptidesummary_dat::placeLinesOfQuery(PSM_TYPE type, int query) const {
    // A summary read back from its cache reloads the matches of each hit, and a query's matches
    // belong to many hits. The first to be reloaded reads only its own lines, as a caller who
    // reads a few hits wants; a second says that more will follow, so its query's whole lines
    // are read, at the cost of one read, and each of the others then reads only its own few
    // hundred bytes when its hit comes.
    if (matches_.placesLinesOf(query))
        placeEveryLineOfQuery(type, query);
}

void zv_peptidesummary_dat::placeEveryLineOfQuery(PSM_TYPE type, int query) const {
    placeLinesFrom(type, query, *recentQueries_.linesOf({file_, type, query, 1}));
}

void zv_peptidesummary_dat::placeLinesFrom(PSM_TYPE type, int query,
                                           const QueryLines& lines) const {
    for (int rank = 1; rank <= matches_.maxRank(); ++rank) {
        PSM_TYPE rankType = N_PSM_TYPES;
        bool noMatch = false;
        const int srcRank = getSrcRankProtected(query, rank, &rankType, &noMatch);
        if (noMatch || rankType != type ||
            !matches_.linesOf(query, rank).extentFor(type, srcRank).empty())
            continue;
        if (const MatchLineExtent extent = lines.extentOf(srcRank); !extent.empty())
            matches_.setLines(query, rank, {type, srcRank, extent});
    }
}

void zv_peptidesummary_dat::aboutToReloadHit(int hit) const {
    // A read ahead of many matches spans most of the file, and holds a few hundred bytes of lines
    // for each, less than the summary made without the cache keeps of them.
    ReadAheadWindow& window = readAheadWindow_;
    const bool walksOn = window.rule.walksOn(hit);
    if (!isCacheOpen() || !TextResultsAccess::readsThroughIndex(file_))
        return;
    const int numHits = cache().getNumHits();
    if (window.rule.wantsToRead(hit, static_cast<std::size_t>(numQueries()), numHits, walksOn))
        readAheadFrom(hit, numHits);
}

void zv_peptidesummary_dat::readAheadFrom(int hit, int numHits) const {
    ReadAheadWindow& window = readAheadWindow_;
    window.wanted.clear();
    window.unplaced.clear();
    window.wanted.reserve(window.rule.matches());
    const int end = window.rule.offerHits(
        hit, numHits,
        [&](int next) {
            const QueryRankList matches = cache().getAllQpList(next);
            for (std::size_t at = 0; at < matches.size(); ++at) {
                prefetchPlacesAhead(matches, at);
                addToReadAhead(matches[at].first, matches[at].second, window);
            }
        },
        [&] { return window.wanted.size() + window.unplaced.size(); });
    recentQueries_.letGoOfMatch();
    readAhead_.start(window.wanted.size() + window.unplaced.size());
    readAhead_.readMore(file_, window.wanted);
    window.wanted.clear();
    placeUnplacedMatches(window);
    readAhead_.readMore(file_, window.wanted);
    readAhead_.finish();
    window.rule.serves(hit, end);
    // Once the read ahead has reached the last hit, what the lines were found through is of no
    // more use; its room is kept for the next read ahead until then.
    if (end <= numHits)
        return;
    placementReads_.clear();
    window.wanted = std::vector<MatchReadAhead::Wanted>();
    window.unplaced = std::vector<ReadAheadWindow::Unplaced>();
}

std::optional<zv_peptidesummary_dat::MatchPlace>
zv_peptidesummary_dat::placeOfMatch(int query, int rank) const {
    if (!matches_.contains(query, rank))
        return std::nullopt;
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch);
    if (noMatch || type == N_PSM_TYPES)
        return std::nullopt;
    return MatchPlace{type, srcRank, matches_.linesOf(query, rank).extentFor(type, srcRank)};
}

void zv_peptidesummary_dat::prefetchPlacesAhead(const QueryRankList& matches,
                                                std::size_t at) const {
    // The matches of a hit lie all over the table, each behind where its query stands among
    // those asked for: that is fetched for a match further on, and then, once it has come, the
    // match's own slot and lines for one nearer, while this one is looked at.
    constexpr std::size_t kQueryPlaceAhead = 16;
    constexpr std::size_t kPlaceAhead = 8;
    const std::size_t first = at == 0 ? 0 : at + kPlaceAhead;
    for (std::size_t next = first; next <= at + kPlaceAhead && next < matches.size(); ++next)
        matches_.prefetchPlace(matches[next].first, matches[next].second);
    const std::size_t firstQuery = at == 0 ? 0 : at + kQueryPlaceAhead;
    for (std::size_t next = firstQuery; next <= at + kQueryPlaceAhead && next < matches.size();
         ++next)
        matches_.prefetchQueryPlace(matches[next].first);
}

void zv_peptidesummary_dat::addToReadAhead(int query, int rank, ReadAheadWindow& window) const {
    if (const zv_peptide* match = matches_.find(query, rank);
        match && zv_peptide_implbase::of(*match).holdsReloadable())
        return;
    const auto place = placeOfMatch(query, rank);
    if (!place)
        return;
    if (!place->extent.empty())
        window.wanted.push_back(
            {place->extent, query, TextResultsAccess::locate(file_, query).store});
    else
        window.unplaced.push_back({query, rank, place->srcRank, place->type});
}

void zv_peptidesummary_dat::placeUnplacedMatches(ReadAheadWindow& window) const {
    // Where a match's lines stand is learnt from those of its whole query, which are read ahead
    // as the matches are, a megabyte at a time; the match's own lines are then taken from
    // them rather than read again.
    constexpr std::int64_t kMostBytesAtOnce = std::int64_t{1} << 20;
    std::vector<ReadAheadWindow::Unplaced>& unplaced = window.unplaced;
    const auto place = [](const ReadAheadWindow::Unplaced& match) {
        return std::tuple(match.query, match.type, match.srcRank);
    };
    std::ranges::sort(unplaced, {}, place);
    // A match of several hits of the window is taken once.
    unplaced.erase(std::ranges::unique(unplaced, {}, place).begin(), unplaced.end());
    // Sorted, the matches of a query come together, and its lines are read with its first.
    const auto startsQuery = [&](std::size_t match) {
        return match == 0 || unplaced[match - 1].query != unplaced[match].query ||
               unplaced[match - 1].type != unplaced[match].type;
    };
    std::vector<MatchReadAhead::Wanted> queries;
    std::vector<std::pair<PSM_TYPE, int>> passedOver;
    for (std::size_t first = 0; first < unplaced.size();) {
        queries.clear();
        passedOver.clear();
        std::int64_t bytes = 0;
        std::size_t end = first;
        // A query's matches stay in the read of its lines, which are the only ones their own are
        // taken from.
        for (; end < unplaced.size() && (bytes < kMostBytesAtOnce || !startsQuery(end)); ++end) {
            const auto& [query, rank, srcRank, type] = unplaced[end];
            if (!startsQuery(end))
                continue;
            const MatchSource source{file_, type, query, 1};
            if (const auto at = TextResultsAccess::matchLinesAt(file_, source.section(), query)) {
                const MatchReadAhead::Wanted lines{
                    {at->first, at->second}, query, TextResultsAccess::locate(file_, query).store};
                if (!queries.empty())
                    bytes += addPassedOver(type, queries.back(), lines, queries, passedOver);
                queries.push_back(lines);
                bytes += at->second - at->first;
            }
        }
        placementReads_.read(file_, queries);
        for (const auto& [type, query] : passedOver)
            placeQuery(type, query);
        PlacedQuery placed;
        for (std::size_t next = first; next < end; ++next) {
            const auto& [query, rank, srcRank, type] = unplaced[next];
            if (startsQuery(next))
                placed = placeQuery(type, query);
            const MatchLineExtent extent = matches_.linesOf(query, rank).extentFor(type, srcRank);
            if (extent.empty())
                continue;
            if (placed.text && extent.first >= placed.extent.first &&
                extent.end <= placed.extent.end)
                readAhead_.take(placed.store, extent,
                                placed.text->substr(
                                    static_cast<std::size_t>(extent.first - placed.extent.first),
                                    static_cast<std::size_t>(extent.end - extent.first)));
            else
                window.wanted.push_back(
                    {extent, query, TextResultsAccess::locate(file_, query).store});
        }
        first = end;
    }
}

std::int64_t
zv_peptidesummary_dat::addPassedOver(PSM_TYPE type, MatchReadAhead::Wanted before,
                                     const MatchReadAhead::Wanted& after,
                                     std::vector<MatchReadAhead::Wanted>& queries,
                                     std::vector<std::pair<PSM_TYPE, int>>& passedOver) const {
    // The read of two queries' lines spans those of the queries between them where they lie
    // close together. The matches of those are placed too, while their lines are at hand: a
    // later read ahead that wants them would read most of the same lines again to place them.
    // Queries need not stand in the file in the order of their numbers: where many numbers lie
    // between the two, their lines are not looked for.
    constexpr int kMostQueriesBetween = 64;
    const std::int64_t gap = after.extent.first - before.extent.end;
    if (after.store != before.store || gap <= 0 || gap > MatchReadAhead::kMaxGapBytes ||
        after.query - before.query > kMostQueriesBetween)
        return 0;
    const auto section = zv_vorlexresfile_dat::getPeptideSection(type);
    std::int64_t bytes = 0;
    for (int query = before.query + 1; query < after.query; ++query) {
        if (matches_.placesLinesOf(query) ||
            TextResultsAccess::locate(file_, query).store != after.store)
            continue;
        const auto at = TextResultsAccess::matchLinesAt(file_, section, query);
        if (!at || at->first < before.extent.end || at->second > after.extent.first)
            continue;
        queries.push_back({{at->first, at->second}, query, after.store});
        passedOver.emplace_back(type, query);
        bytes += at->second - at->first;
    }
    return bytes;
}

zv_peptidesummary_dat::PlacedQuery zv_peptidesummary_dat::placeQuery(PSM_TYPE type,
                                                                     int query) const {
    const MatchSource source{file_, type, query, 1};
    if (const auto at = TextResultsAccess::matchLinesAt(file_, source.section(), query)) {
        const MatchLineExtent extent{at->first, at->second};
        if (const auto text = placementReads_.textOf(file_, query, extent)) {
            // Only where the lines stand is wanted of them, while the text is at hand.
            QueryLines& lines = placementLines_;
            const bool read = lines.readFrom(source, extent, *text, nullptr);
            if (read)
                placeLinesFrom(type, query, lines);
            lines.clear();
            if (read)
                return {text, extent, TextResultsAccess::locate(file_, query).store};
        }
    }
    placeEveryLineOfQuery(type, query);
    return {};
}

std::unique_ptr<zv_peptide_implbase>
zv_peptidesummary_dat::loadLinearPeptide(const MatchRequest& request, bool& significant) const {
    const MatchSource source{file_, request.type, request.query, request.srcRank,
                             request.reloadable != nullptr};
    // Held while the match is read from them.
    const auto lines = linesOfMatch(source, request.lines);
    return linearMatchFrom(request, source, *lines, significant);
}

std::unique_ptr<zv_peptide_implbase>
zv_peptidesummary_dat::linearMatchFrom(const MatchRequest& request, const MatchSource& source,
                                       const QueryLines& lines, bool& significant) const {
    const MatchValues values = lines.values(source.rank);
    if (isAbsent(values[MatchKey::Main]))
        return nullptr;
    peptide_impl_args match = startMatch(request, source, lines);
    if (!readLinearMatch(source, values, match))
        return nullptr;
    const zv_linker_site_vector loopLinks =
        readLoopLinks(source, values[MatchKey::LoopLinks], PSM_COMPLETE, match.varMods);

    if (request.reloadable) {
        *request.reloadable = std::make_unique<zv_peptide_impl_reloadable_linear>(
            match.reloadableData, makePeptideData(*this, source.query, match, loopLinks));
        return nullptr;
    }
    significant = isSignificantOnLoad(request, match.ionsScore);
    if (!significant && errTolMode() == ErrTolMode::Integrated)
        return nullptr;
    if (match.missedCleavages == kNoMatch && match.rank != 1)
        return zv_peptide_implbase::nil();
    if (request.calculatedMass)
        *request.calculatedMass = match.mrCalc;
    if (!loopLinks.empty() || !match.monoLink.empty())
        noteLinkedMatch();
    return zv_peptide_implbase::reloading(match, loopLinks, this, request.keep);
}

std::unique_ptr<zv_peptide_implbase>
zv_peptidesummary_dat::loadCrosslinkedPeptide(const MatchRequest& request,
                                              bool& significant) const {
    const MatchSource source{file_, PSM_CROSSLINK, request.query, request.srcRank,
                             request.reloadable != nullptr};
    const auto lines = linesOfMatch(source, request.lines);
    const MatchValues whole = lines->values(source.rank);
    if (isAbsent(whole[MatchKey::Main]))
        return nullptr;
    peptide_impl_args match = startMatch(request, source, *lines);
    if (!readCrosslinkedMatch(source, whole[MatchKey::Main], match))
        return nullptr;

    const MatchValues alphaValues = lines->values(source.rank, PSM_CROSSLINK_ALPHA);
    const MatchValues betaValues = lines->values(source.rank, PSM_CROSSLINK_BETA);
    if (const bool noAlpha = alphaValues[MatchKey::Sequence].empty();
        noAlpha || betaValues[MatchKey::Sequence].empty()) {
        source.report(zv_errs::ERR_PEPTIDESTR, noAlpha ? "alpha sequence" : "beta sequence");
        return nullptr;
    }
    const auto alpha = loadLinkedPeptide(*this, source, alphaValues, PSM_CROSSLINK_ALPHA);
    const auto beta =
        alpha ? loadLinkedPeptide(*this, source, betaValues, PSM_CROSSLINK_BETA) : std::nullopt;
    const auto link = readLink(source, whole[MatchKey::LinkedSites],
                               alpha ? varModsLength(*alpha) : 0, beta ? varModsLength(*beta) : 0);
    if (!beta || !link)
        return nullptr;

    significant = true;
    const linearPeptideData_t complete = zv_peptide_impl_reloadable_crosslinked::makeCompleteData(
        *alpha, *beta, source.query, link->getLinkerMass(), this);
    if (request.reloadable) {
        *request.reloadable = std::make_unique<zv_peptide_impl_reloadable_crosslinked>(
            match.reloadableData, complete, *alpha, *beta, *link);
        return nullptr;
    }
    if (request.calculatedMass)
        *request.calculatedMass = complete.mrCalc;
    noteLinkedMatch();
    return zv_peptide_implbase::reloading(match, complete, *alpha, *beta, *link, this,
                                          request.keep);
}

/// What is the same for every protein of one match.
struct zv_peptidesummary_dat::ProteinMatch {
    int query;
    int rank;
    double ionsScore;
    SEARCH_PHASE phase;
    bool ignored;
    /// The proteins that are being filled from a cache; null during creation.
    const AccessionSet* only;
};

void zv_peptidesummary_dat::loadPeptideProteins(PSM_TYPE type, int query, int srcRank, int rank,
                                                double ionsScore, const AccessionSet* only,
                                                bool ignored, int /*hit*/) {
    if (ignored && !hasFlag2(ZVPEPSUM_SL_INTEGRATED))
        return;
    const MatchSource source{file_, type, query, srcRank};
    const auto lines = recentQueries_.linesOf(source);
    const ProteinMatch match{query, rank, ionsScore, proteinPhaseOf(type), ignored, only};
    // Taken rather than used in place, in case adding to a protein leads here again.
    ProteinRoom room = std::exchange(proteinRoom_, {});
    if (srcRank == 1 && !only) {
        lines->quotedAccessions(room.accessions);
        proteins().prefetch(room.accessions);
    }

    std::vector<const zv_protein*>& added = room.added;
    added.clear();
    if (type == PSM_CROSSLINK) {
        std::vector<ProteinEntry> alpha;
        std::vector<ProteinEntry> beta;
        proteinsToLoad(source, *lines, PSM_CROSSLINK_ALPHA, only, alpha);
        proteinsToLoad(source, *lines, PSM_CROSSLINK_BETA, only, beta);
        for (const ProteinGroup& group : groupLinkedProteins(alpha, beta))
            added.push_back(addToProtein(match, group.accession, group.database, group.places));
    } else {
        proteinsToLoad(source, *lines, PSM_COMPLETE, only, room.entries);
        for (const ProteinEntry& entry : room.entries) {
            room.onePlace.places.assign(1, entry.place);
            added.push_back(addToProtein(match, entry.accession, entry.database, room.onePlace));
        }
    }
    if (!only && !isCacheOpen() && isValidQandP(query, rank) &&
        std::ranges::count(added, nullptr) == 0)
        proteinsOfMatches_.remember(query, rank, added);
    proteinRoom_ = std::move(room);
}

SEARCH_PHASE zv_peptidesummary_dat::proteinPhaseOf(PSM_TYPE type) const {
    if (errTolMode() == ErrTolMode::Integrated && (type == PSM_ERRTOL || type == PSM_ERRTOLDECOY))
        return SEARCH_PHASE_ERRTOL;
    if (hasFlag2(ZVPEPSUM_SL_ONLY) || (hasFlag2(ZVPEPSUM_SL_INTEGRATED) && type == PSM_LIBRARY))
        return SEARCH_PHASE_LIBRARY;
    return SEARCH_PHASE_PRIMARY;
}

void zv_peptidesummary_dat::proteinsToLoad(const MatchSource& source, const QueryLines& lines,
                                           zv_peptide::PSM part, const AccessionSet* only,
                                           std::vector<ProteinEntry>& entries) const {
    const MatchValues values = lines.values(source.rank, part);
    entries.clear();
    readProteinsToLoad(source, values, part, entries);
    for (const ProteinEntry& entry : entries) {
        if (entry.place.frame >= 1 && entry.place.frame <= kNumReadingFrames)
            setNucleicAcid(true);
    }
    if (proteinPhaseOf(source.type) == SEARCH_PHASE_LIBRARY)
        applyFilter(libraryFilter(source, values), entries);
    std::erase_if(entries, [&](const ProteinEntry& entry) {
        if (!singleHit().empty() &&
            (entry.accession != singleHit() || entry.database != singleHitDb()))
            return true;
        return only && !only->contains({std::string(entry.accession), entry.database});
    });
    removeRepeats(entries);
}

const zv_protein* zv_peptidesummary_dat::addToProtein(const ProteinMatch& match,
                                                      std::string_view accession, int db,
                                                      const zv_protein_match_data& places) {
    const auto& [query, rank, ionsScore, phase, ignored, only] = match;
    const double score = phase != SEARCH_PHASE_LIBRARY && places.places.size() == 1
                             ? getIonsScoreCorrected(ionsScore, places.places.front().multiplicity)
                             : ionsScore;

    zentavo::zv_unigene_dat* const unigene = textAccess_.unigene();
    std::string cluster =
        unigene ? unigene->getUnigeneForAccession(std::string(accession), 1) : std::string();
    if (cluster.empty())
        return addProtein(accession, db, kNoProteinId, query, rank, places, score, ionsScore, phase,
                          ignored);

    // A sequence may be in several clusters, which a cache fills at different times.
    const zv_protein* member = componentProteins().find(db, accession);
    if (ignored || !member || !ProteinState::of(*member).sorted)
        member = addUniGeneComponentProtein(accession, db, query, rank, places, score, ionsScore,
                                            phase, ignored);
    for (int next = 2; !cluster.empty(); ++next) {
        if (!only || only->contains({cluster, kUniGeneDatabase}))
            addUniGeneProtein(cluster, query, rank, places, score, ionsScore, member, phase,
                              ignored);
        cluster = unigene->getUnigeneForAccession(std::string(accession), next);
    }
    return nullptr;
}

} // namespace kestrix_internal
