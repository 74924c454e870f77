#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/text.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/family.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

namespace {

/// A match by its query and rank.
struct MatchId {
    int query;
    int rank;
    /// Known to be one of the protein's own matches, which spares looking it up there.
    bool own = false;
};
using Matches = std::vector<MatchId>;

struct SplitMatches {
    Matches above; ///< The significant ones, and those of the same query that tie with them.
    Matches below;
};

/// Each sequence with the protein's own matches to it; without any, the sequence only ties with
/// one. Kept as one flat list, sorted by sequence once it is complete, since a family's members
/// bring thousands of them between them.
class Representatives {
public:
    /// A match to the sequence; `own` for one of the protein's own matches.
    void add(std::string sequence, std::pair<int, int> match, bool own) {
        entries_.push_back({std::move(sequence), match, own});
    }
    /// Orders the sequences; of one sequence, the matches stay in the order they were added.
    void finish() { std::ranges::stable_sort(entries_, {}, &Entry::sequence); }

    /// How many different sequences there are.
    std::size_t size() const {
        std::size_t count = 0;
        forEach([&](std::string_view, std::span<const Entry>) { ++count; });
        return count;
    }
    /// Calls `visit(sequence, hasOwnMatch)` for each sequence, in order.
    template <typename Visit>
    void forEachSequence(Visit visit) const {
        forEach([&](std::string_view sequence, std::span<const Entry> run) {
            visit(sequence, std::ranges::any_of(run, &Entry::own));
        });
    }
    /// As "SEQUENCE (q1_p2, q3_p1); ...", with the protein's own matches of each sequence.
    std::string describe() const {
        std::string text;
        forEach([&](std::string_view sequence, std::span<const Entry> run) {
            if (!text.empty())
                text += "; ";
            text += concat(sequence, " (");
            bool first = true;
            for (const Entry& entry : run) {
                if (!entry.own)
                    continue;
                text += concat(first ? "" : ", ", "q", std::to_string(entry.match.first), "_p",
                               std::to_string(entry.match.second));
                first = false;
            }
            text += ')';
        });
        return text;
    }

private:
    struct Entry {
        std::string sequence;
        std::pair<int, int> match;
        bool own;
    };

    /// Calls `visit(sequence, entries)` for each run of one sequence.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (auto first = entries_.begin(); first != entries_.end();) {
            const auto last = std::find_if(first, entries_.end(), [&](const Entry& entry) {
                return entry.sequence != first->sequence;
            });
            visit(std::string_view(first->sequence), std::span<const Entry>(first, last));
            first = last;
        }
    }

    std::vector<Entry> entries_;
};

/// The one peptide of a crosslinked match that lies in the protein; `PSM_COMPLETE` for both,
/// neither or a linear match. `linked` is the match's number of linked peptides.
zv_peptide::PSM crosslinkPartInProtein(const zv_protein& protein, int n, int linked) {
    if (linked != 2)
        return PSM_COMPLETE;
    const bool hasAlpha = protein.getPeptideStart(n, PSM_CROSSLINK_ALPHA) >= 0;
    const bool hasBeta = protein.getPeptideStart(n, PSM_CROSSLINK_BETA) >= 0;
    if (hasAlpha == hasBeta)
        return PSM_COMPLETE;
    return hasAlpha ? PSM_CROSSLINK_ALPHA : PSM_CROSSLINK_BETA;
}

class FamilySearch {
public:
    FamilySearch(InferenceContext& context, PointerSet<zv_protein>& placed)
        : context_(context), engine_(context.engine), placed_(placed), figures_(context.figures),
          summary_(dynamic_cast<const zv_peptidesummarybase*>(&context.engine)),
          withLibrary_(context.hasFlag2(ZVPEPSUM_SL_INTEGRATED)) {}

    FamilyOutcome run(zv_protein& start, int hit) {
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_FIND_FAMILY_START,
                    start.getAccession());
        members_ = {&start};
        placed_.insert(&start);
        context_.followed.startFamily();
        for (std::size_t row = 0; row < members_.size(); ++row) {
            members_[row]->setHitNumber(hit);
            examine(row);
        }
        matrices_.precise.groupSameSets();
        matrices_.smeared.groupSameSets();
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_PEPTIDE_MATRIX, "precise",
                    matrices_.precise.print());
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_PEPTIDE_MATRIX, "smeared",
                    matrices_.smeared.print());

        const FamilyOutcome outcome = groupFamily(context_, matrices_);
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_NUM_PEPTIDES_IN_FAMILY, hit,
                    countMatches(), outcome.isHit ? 1 : 0);
        assignMatches(hit, outcome.isHit);
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_FIND_FAMILY_END,
                    outcome.lead->getAccession());
        return outcome;
    }

private:
    /// Gives a member its rows, and queues the proteins that it brings in.
    void examine(std::size_t row) {
        zv_protein& protein = *members_[row];
        figures_.prefetchMatchesOf(protein);
        const SplitMatches& matches = splitPeptidesByThreshold(protein);
        const Representatives representatives =
            collectRepresentativeSequences(protein, matches.above);
        addRows(protein, representatives, matches.below);
        const std::vector<zv_protein*> homologs = homologous_proteins(protein, matches);
        members_.insert(members_.end(), homologs.begin(), homologs.end());

        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_FIND_FAMILY_QUEUE,
                    protein.getAccession(), row, matches.above.size(), matches.below.size(),
                    homologs.size(), members_.size(), members_.size() - row - 1);
        KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_FIND_FAMILY_REP_SEQS,
                    protein.getAccession(), representatives.size(), representatives.describe());
    }

    /// Valid until the next call.
    const SplitMatches& splitPeptidesByThreshold(const zv_protein& protein) {
        SplitMatches& split = split_;
        split.above.clear();
        split.below.clear();
        forEachMatchOf(protein, [&](int n, int query, int rank) {
            if (query == -1 ||
                duplicateOf(protein, n, false) == zv_protein::DUPE_DuplicateSameQuery)
                return true;
            if (!figures_.exists(query, rank) || figures_.isErrorTolerant(query, rank) ||
                figures_.isShort(query, rank))
                return true;
            (figures_.isBelowThreshold(query, rank) ? split.below : split.above)
                .push_back({query, rank, /*own=*/true});
            return true;
        });
        for (std::size_t i = 0, count = split.above.size(); i < count; ++i)
            appendTies(split.above[i], split.above);
        if (withLibrary_) {
            for (const auto& [query, rank] : protein.getIgnoredQPs()) {
                if (figures_.exists(query, rank))
                    split.below.push_back({query, rank});
            }
        }
        return split;
    }

    void appendTies(MatchId match, Matches& matches) const {
        for (const int rank : engine_.getPepsWithSameScore(match.query, match.rank)) {
            if (rank != match.rank && figures_.exists(match.query, rank))
                matches.push_back({match.query, rank});
        }
    }

    /// The summary's match, which is known to exist.
    const zv_peptide& matchOf(MatchId match) const {
        return *context_.match(match.query, match.rank);
    }

    /// In a merged summary a match also counts when it led its own list.
    bool isTopRanking(MatchId match) const {
        return figures_.ranksFirst(match.query, match.rank) ||
               ((withLibrary_ || engine_.hasFlag(ZVRES_INTEGRATED_ERR_TOL)) &&
                engine_.getSrcRank(match.query, match.rank) == 1);
    }

    Representatives collectRepresentativeSequences(const zv_protein& protein,
                                                   const Matches& above) const {
        std::vector<int> topQueries;
        for (const MatchId match : above) {
            if (!figures_.isErrorTolerant(match.query, match.rank) && isTopRanking(match))
                topQueries.push_back(match.query);
        }
        std::ranges::sort(topQueries);

        Representatives representatives;
        for (const MatchId match : above) {
            if (!figures_.isErrorTolerant(match.query, match.rank) &&
                std::ranges::binary_search(topQueries, match.query))
                represent(protein, match, representatives);
        }
        representatives.finish();
        return representatives;
    }

    void represent(const zv_protein& protein, MatchId id, Representatives& representatives) const {
        const zv_peptide& match = matchOf(id);
        const std::pair queryAndRank(id.query, id.rank);
        const int linked = figures_.numberOfLinkedPeptides(id.query, id.rank, match);
        if (linked == 0) {
            representatives.add(match.getPeptideStr(), queryAndRank,
                                id.own || protein.getPepNumber(id.query, id.rank) >= 0);
            return;
        }
        // A match may stand at two places of the protein; the first is the one that counts.
        const int n = protein.getPepNumber(id.query, id.rank);
        if (n < 0)
            return;
        // The "+" keeps a linked peptide apart from the same sequence on its own.
        const zv_peptide::PSM only = crosslinkPartInProtein(protein, n, linked);
        for (const zv_peptide::PSM part : {PSM_CROSSLINK_ALPHA, PSM_CROSSLINK_BETA}) {
            if ((only == PSM_COMPLETE || only == part) &&
                match.getPeptideLength(part) >= context_.settings.minPepLenInPepSummary)
                representatives.add(match.getPeptideStr(true, part) + '+', queryAndRank, true);
        }
    }

    void addRows(zv_protein& protein, const Representatives& representatives,
                 const Matches& below) {
        auto& [precise, smeared] = matrices_;
        precise.addRow(&protein, context_.databaseTypeOf(protein));
        smeared.addRow(&protein, context_.databaseTypeOf(protein));
        representatives.forEachSequence([&](std::string_view sequence, bool hasOwnMatch) {
            smeared.link(sequence, true);
            if (hasOwnMatch)
                precise.link(sequence, true);
        });
        if (!withLibrary_)
            return;
        // These count as soon as another member has a significant match to them.
        for (const MatchId match : below) {
            precise.link(sequenceOf(matchOf(match)), false);
            smeared.link(sequenceOf(matchOf(match)), false);
        }
    }

    /// The proteins, not placed before, that have one of the matches; in `scoreOrder`.
    std::vector<zv_protein*> homologous_proteins(const zv_protein& protein,
                                                 const SplitMatches& matches) {
        std::vector<zv_protein*> homologs;
        for (const MatchId match : takeNewMatches(matches)) {
            const int linked =
                figures_.numberOfLinkedPeptides(match.query, match.rank, matchOf(match));
            // Where the protein has it matters only to a crosslinked match.
            const int n = linked == 0 ? -1 : protein.getPepNumber(match.query, match.rank);
            const bool linksOtherProteins =
                n < 0 ? linked != 0 : crosslinkPartInProtein(protein, n, linked) != PSM_COMPLETE;
            if (linksOtherProteins)
                continue;
            proteinsWithWhole(match, proteinsOfMatch_);
            for (zv_protein* homolog : proteinsOfMatch_) {
                if (!placed_.insert(homolog))
                    continue;
                homologs.push_back(homolog);
                KESTRIX_LOG(context_.log(), zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_PULL_IN,
                            homolog->getAccession(), match.query, match.rank,
                            protein.getAccession());
            }
        }
        std::ranges::stable_sort(homologs, scoreOrder());
        return homologs;
    }

    /// The matches that link this member to others and that no earlier member has followed.
    /// Valid until the next call.
    const Matches& takeNewMatches(const SplitMatches& matches) {
        Matches& fresh = fresh_;
        fresh.clear();
        const auto take = [&](MatchId match) {
            if (context_.followed.follow(match.query, match.rank))
                fresh.push_back(match);
        };
        for (const MatchId match : matches.above) {
            take(match);
            if (withLibrary_ && !figures_.isFromLibrary(match.query, match.rank))
                std::ranges::for_each(counterpartsOf(match), take);
        }
        if (!withLibrary_)
            return fresh;
        for (const MatchId match : matches.below) {
            for (const MatchId counterpart : counterpartsOf(match)) {
                if (matchOf(counterpart).getIonsScore() >=
                    significanceThreshold(engine_, match.query, match.rank))
                    take(counterpart);
            }
        }
        return fresh;
    }

    /// The library matches to the query and sequence of a database match, or the reverse. The last
    /// rank is not looked at.
    Matches counterpartsOf(MatchId match) const {
        Matches counterparts;
        const bool fromLibrary = figures_.isFromLibrary(match.query, match.rank);
        for (int rank = 1; rank < engine_.getMaxRankValue(); ++rank) {
            const MatchId other{match.query, rank};
            if (rank != match.rank && figures_.exists(match.query, rank) &&
                figures_.anyMatch(match.query, rank) &&
                figures_.isFromLibrary(match.query, rank) != fromLibrary &&
                sequenceOf(matchOf(other)) == sequenceOf(matchOf(match)))
                counterparts.push_back(other);
        }
        return counterparts;
    }

    /// The proteins that have the match; of a crosslinked one, both peptides. In order of
    /// database and accession.
    void proteinsWithWhole(MatchId match, std::vector<zv_protein*>& proteins) {
        proteins.clear();
        if (loadedProteinsWithWhole(match, proteins))
            return;
        std::vector<int> starts, ends, frames, multiplicities, databases, parts;
        std::vector<std::string> before, after;
        std::vector<std::int64_t> ids;
        const std::vector<std::string> accessions = engine_.getAllProteinsWithThisPepMatch(
            match.query, match.rank, starts, ends, before, after, frames, multiplicities, databases,
            parts, ids);

        std::map<std::tuple<int, std::string_view, std::int64_t>, int> halves;
        const std::size_t count =
            std::min({accessions.size(), databases.size(), parts.size(), ids.size()});
        for (std::size_t i = 0; i < count; ++i) {
            const bool isHalf = parts[i] == PSM_CROSSLINK_ALPHA || parts[i] == PSM_CROSSLINK_BETA;
            if (isHalf || parts[i] == PSM_COMPLETE)
                halves[{databases[i], accessions[i], ids[i]}] += isHalf ? 1 : 2;
        }
        for (const auto& [key, found] : halves) {
            zv_protein* protein = engine_.proteins().find(std::get<0>(key), std::get<1>(key));
            if (protein && found >= 2)
                proteins.push_back(protein);
        }
    }

    /// proteinsWithWhole() from the proteins that loading added a linear match to, which saves
    /// reading the match's proteins from the file again; false, and nothing added, if loading kept
    /// none. Each of them has the whole match, and all of them are the summary's.
    bool loadedProteinsWithWhole(MatchId match, std::vector<zv_protein*>& proteins) {
        if (!summary_ || engine_.getSrcPsmTypeProtected(match.query, match.rank) == PSM_CROSSLINK)
            return false;
        const ProteinsOfMatches::Proteins loaded =
            summary_->loadedProteinsOf(match.query, match.rank);
        if (loaded.empty())
            return false;
        std::vector<std::pair<int, std::string_view>>& names = namesOfMatch_;
        names.clear();
        for (const zv_protein* protein : loaded)
            names.emplace_back(protein->getDB(), protein->getAccession());
        std::ranges::sort(names);
        const auto repeated = std::ranges::unique(names);
        names.erase(repeated.begin(), repeated.end());
        for (const auto& [database, accession] : names) {
            if (zv_protein* protein = engine_.proteins().find(database, accession))
                proteins.push_back(protein);
        }
        return true;
    }

    std::size_t countMatches() const {
        std::set<std::pair<int, int>> matches;
        for (const zv_protein* member : members_) {
            for (int n = 1; n <= member->getNumPeptides(); ++n)
                matches.emplace(queryOf(*member, n), rankOf(*member, n));
        }
        return matches.size();
    }

    void assignMatches(int hit, bool isHit) const {
        std::vector<MatchId> toVisit;
        for (const zv_protein* member : members_) {
            // Members share most of their matches, and only the first hit claims one: the others
            // are passed over, and those that are left are fetched ahead a batch at a time.
            toVisit.clear();
            forEachMatchOf(*member, [&](int /*n*/, int query, int rank) {
                if (!isHit || !context_.claimed.surelyContains(query, rank))
                    toVisit.push_back({query, rank});
                return true;
            });
            const auto batchFrom = [&](std::size_t first) {
                return std::span(toVisit).subspan(
                    first, std::min(kMatchesFetchedAhead, toVisit.size() - first));
            };
            for (std::size_t first = 0; first < toVisit.size(); first += kMatchesFetchedAhead) {
                const auto batch = batchFrom(first);
                engine_.prefetchMatches(batch);
                // The next batch's slots, which its prefetch would otherwise wait for.
                if (const std::size_t next = first + kMatchesFetchedAhead; next < toVisit.size())
                    engine_.prefetchMatchSlots(batchFrom(next));
                for (const MatchId id : batch) {
                    zv_peptide* match = context_.match(id.query, id.rank);
                    if (match && !isHit)
                        context_.unclaim(*match);
                    else if (match && match->getFirstProtAppearedIn() == 0)
                        context_.claim(*match, hit);
                }
            }
        }
    }

    static constexpr std::size_t kMatchesFetchedAhead = 32;

    InferenceContext& context_;
    const zv_vorlexresultsbase& engine_;
    PointerSet<zv_protein>& placed_;
    MatchFigures& figures_;
    /// Null when the engine is not a peptide summary's.
    const zv_peptidesummarybase* summary_;
    const bool withLibrary_;
    std::vector<zv_protein*> members_; ///< Breadth first; the index is the matrix row.
    // Room for one member, and for one match, at a time, kept from one to the next.
    SplitMatches split_;
    Matches fresh_;
    std::vector<zv_protein*> proteinsOfMatch_;
    std::vector<std::pair<int, std::string_view>> namesOfMatch_;
    FamilyMatrices matrices_;
};

} // namespace

FamilyOutcome findFamily(InferenceContext& context, zv_protein& start, int hit,
                         PointerSet<zv_protein>& placed) {
    return FamilySearch(context, placed).run(start, hit);
}

} // namespace kestrix_internal
