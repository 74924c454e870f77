// Writes what a later summary needs to rebuild each hit without inferring it again.

#include "platform/prefetch.hpp"
#include "platform/string_utilities.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "summary/cache/packed_numbers.hpp"
#include "summary/inference/family_holdings.hpp"
#include "summary/inference/family_tree.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_marks.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/text/text_peptide_summary.hpp"
#include "summary/tree_linkage.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <ranges>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

/// The ways in which the matches of a hit can be found.
struct HitIndexes {
    FindIndex errTolDeltas;
    FindIndex varModNames;
    FindIndex libraryModNames;
    double largestMass = 0;
};

void addToIndex(FindIndex& index, const std::set<std::string>& texts, std::pair<int, int> match) {
    for (const std::string& text : texts) {
        if (!text.empty())
            index[text].insert(match);
    }
}

/// A hit's lists of matches end with a comma; those of a protein do not.
std::string terminatedPairList(const QueryRankList& pairs) {
    std::string text = pairListText(pairs);
    if (!pairs.empty())
        text += ',';
    return text;
}

/// "1 0 1 1": the numbers with a blank between each two.
std::string blankSeparated(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers)
        appendTokens(text, number);
    if (!text.empty())
        text.pop_back();
    return text;
}

/// What a hit holds, packed: all hits are held at once, since the facts of their matches are
/// learnt from all of them before the first hit is written, and a large search has millions of
/// matches in its hits. The lists of matches are sorted, so that each pair is kept as its distance
/// from the one before, mostly in two bytes.
class PackedContents {
public:
    PackedContents() = default;
    /// `scratch` is room that the packing may reuse from one hit to the next.
    PackedContents(HitContents&& contents, std::vector<std::uint8_t>& scratch)
        : numMatches_(contents.matches.size()), numIgnored_(contents.ignored.size()),
          numMarks_(contents.boldAndCheckbox.size()), proteins_(std::move(contents.proteins)) {
        proteins_.shrink_to_fit();
        scratch.resize(kMaxVarintBytes * (2 * (numMatches_ + numIgnored_) + numMarks_));
        std::uint8_t* out = putPairs(scratch.data(), contents.matches);
        out = putPairs(out, contents.ignored);
        for (const int mark : contents.boldAndCheckbox)
            out = putVarint(out, zigzag(mark));
        const auto size = static_cast<std::size_t>(out - scratch.data());
        bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::copy_n(scratch.data(), size, bytes_.get());
    }

    const std::vector<const zv_protein*>& proteins() const { return proteins_; }

    /// Hands `visit` the hit's matches, in order.
    template <typename Visit>
    void visitMatches(Visit&& visit) const {
        const std::uint8_t* at = bytes_.get();
        readPairs(numMatches_, at, visit);
    }

    /// What was packed; the text of the accessions stays empty, as the records make it from the
    /// proteins.
    HitContents unpack() const {
        HitContents contents;
        const std::uint8_t* at = bytes_.get();
        const auto into = [](QueryRankList& list, std::size_t size) {
            list.resize(size);
            return [next = list.begin()](std::pair<int, int> pair) mutable { *next++ = pair; };
        };
        readPairs(numMatches_, at, into(contents.matches, numMatches_));
        readPairs(numIgnored_, at, into(contents.ignored, numIgnored_));
        contents.boldAndCheckbox.resize(numMarks_);
        for (int& mark : contents.boldAndCheckbox)
            mark = static_cast<int>(unzigzag(readVarint(at)));
        contents.proteins = proteins_;
        return contents;
    }

private:
    // The query as its distance from the last one's, the rank as itself, each made small however
    // they lie: a list that is not sorted after all is kept as well, in more bytes.
    static std::uint8_t* putPairs(std::uint8_t* out, const QueryRankList& pairs) {
        std::int64_t lastQuery = 0;
        for (const auto& [query, rank] : pairs) {
            out = putVarint(out, zigzag(std::int64_t{query} - lastQuery));
            out = putVarint(out, zigzag(rank));
            lastQuery = query;
        }
        return out;
    }

    template <typename Visit>
    static void readPairs(std::size_t count, const std::uint8_t*& at, Visit&& visit) {
        std::int64_t query = 0;
        for (std::size_t n = 0; n < count; ++n) {
            query += unzigzag(readVarint(at));
            const auto rank = static_cast<int>(unzigzag(readVarint(at)));
            visit(std::pair<int, int>(static_cast<int>(query), rank));
        }
    }

    std::size_t numMatches_ = 0;
    std::size_t numIgnored_ = 0;
    std::size_t numMarks_ = 0;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::vector<const zv_protein*> proteins_;
};

/// The hit's proteins in the order visited.
ProteinKeyList keysOf(const std::vector<const zv_protein*>& proteins) {
    ProteinKeyList keys;
    for (const zv_protein* protein : proteins)
        keys.emplace_back(protein->getDB(), protein->getAccession());
    return keys;
}

/// What each hit holds, by hit number from 1; empty where a hit has no lead.
std::vector<PackedContents> contentsOfHits(const zv_proteininference& inference, int numHits) {
    std::vector<PackedContents> contents(static_cast<std::size_t>(std::max(numHits, 0)) + 1);
    std::vector<std::uint8_t> scratch;
    for (int hit = 1; hit <= numHits; ++hit) {
        if (const zv_protein* lead = inference.getHit(hit))
            contents[static_cast<std::size_t>(hit)] = PackedContents(
                inference.findMatchesForThisProteinAndChildren(/*withBold=*/true, hit, *lead),
                scratch);
    }
    return contents;
}

/// What the indexes of the hits take from each of their matches: its calculated mass, which
/// loading kept, and the names of its modifications. Names that the texts of a match's
/// modifications decide alone are worked out once for each such text; only the first match that
/// has one, and a match whose names depend on more, read their details from the file again.
class MatchFacts {
public:
    struct Facts {
        double mass = 0;
        int modNames = 0; ///< In `nameSets_`: variable and local modifications.
        int libraryModNames = 0;
    };

    /// For every match of every hit. None where the summary has no such match.
    MatchFacts(const zv_peptidesummary_dat& summary, const std::vector<PackedContents>& hits)
        : summary_(summary), namesDependOnKeyAlone_(!summary.anyLinkedMatch()),
          numQueries_(std::max(summary.numQueries(), 0)),
          maxRank_(std::max(summary.getMaxRankValue(), 0)) {
        nameSets_.emplace_back();
        numbers_.try_emplace({}, kNoNames);
        namesOfPair_.try_emplace({kNoNames, kNoNames}, 0);
        namePairs_.push_back({kNoNames, kNoNames});
        // Many hits share a match: each is marked in its slot first, then learnt about once, in
        // the order of queries and ranks, in which the file holds them.
        slots_ = NarrowNumbers(static_cast<std::size_t>(numQueries_) *
                               static_cast<std::size_t>(maxRank_));
        std::vector<std::pair<int, int>> others; // Outside the table: none is expected.
        for (const PackedContents& contents : hits) {
            contents.visitMatches([&](std::pair<int, int> match) {
                if (const std::optional<std::size_t> slot = slotOf(match))
                    slots_.set(*slot, codeOf(kNoFacts));
                else
                    others.push_back(match);
            });
        }
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (pairOf(slots_[slot]) == kNoFacts)
                slots_.set(slot, codeOf(learn(placeOf(slot))));
        }
        std::ranges::sort(others);
        others.erase(std::ranges::unique(others).begin(), others.end());
        for (const std::pair<int, int>& match : others)
            others_.emplace(match, learn(match));
    }

    std::optional<Facts> of(std::pair<int, int> match) const {
        std::uint32_t pair = kNoFacts;
        if (const std::optional<std::size_t> slot = slotOf(match)) {
            pair = pairOf(slots_[*slot]);
        } else if (const auto found = others_.find(match); found != others_.end()) {
            pair = found->second;
        }
        if (pair == kNoFacts || pair == kNotListed)
            return std::nullopt;
        const auto [modNames, libraryModNames] = namePairs_[pair];
        return Facts{massOf(match), modNames, libraryModNames};
    }
    const std::set<std::string>& names(int number) const {
        return nameSets_[static_cast<std::size_t>(number)];
    }

    /// Says that the facts of these matches are about to be asked for. They lie all over memory,
    /// and asking for all of them at once lets the processor wait for them together.
    void prefetch(const QueryRankList& matches) const {
        for (const std::pair<int, int>& match : matches) {
            if (const std::optional<std::size_t> slot = slotOf(match))
                prefetchMemory(slots_.addressOf(*slot), 1);
            summary_.prefetchCalculatedMass(match.first, match.second);
        }
    }

private:
    /// In a slot whose match is in no hit, and for a match that the summary cannot give.
    static constexpr std::uint32_t kNotListed = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kNoFacts = kNotListed - 1;
    // In `slots_`, which takes them as the numbers that follow their two codes.
    static std::uint64_t codeOf(std::uint32_t pair) {
        return pair == kNotListed ? 0 : pair == kNoFacts ? 1 : std::uint64_t{pair} + 2;
    }
    static std::uint32_t pairOf(std::uint64_t code) {
        return code == 0 ? kNotListed : code == 1 ? kNoFacts : static_cast<std::uint32_t>(code - 2);
    }
    /// The number of the empty set of names.
    static constexpr int kNoNames = 0;

    std::optional<std::size_t> slotOf(std::pair<int, int> match) const {
        const auto [query, rank] = match;
        if (query < 1 || query > numQueries_ || rank < 1 || rank > maxRank_)
            return std::nullopt;
        return static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
               static_cast<std::size_t>(rank - 1);
    }
    std::pair<int, int> placeOf(std::size_t slot) const {
        const auto numRanks = static_cast<std::size_t>(maxRank_);
        return {static_cast<int>(slot / numRanks) + 1, static_cast<int>(slot % numRanks) + 1};
    }

    /// The calculated mass of a match that learn() found: the few that loading did not keep for
    /// it are kept here.
    double massOf(std::pair<int, int> match) const {
        if (!unkeptMasses_.empty()) {
            if (const auto found = unkeptMasses_.find(match); found != unkeptMasses_.end())
                return found->second;
        }
        return summary_.calculatedMass(match.first, match.second).value_or(0);
    }

    /// The number of the pair of name sets of the match, or kNoFacts.
    std::uint32_t learn(std::pair<int, int> place) {
        const auto [query, rank] = place;
        zv_peptide* match = nullptr;
        if (!summary_.getPeptide(query, rank, match))
            return kNoFacts;
        const bool heldDetails = zv_peptide_implbase::of(*match).holdsReloadable();
        if (!summary_.keptCalculatedMass(*match))
            unkeptMasses_.emplace(place, match->getMrCalc());
        const std::pair<int, int> names{modificationNames(query, rank, *match),
                                        libraryModificationNames(query, rank, *match)};
        // As after each hit, details read again go again.
        if (!heldDetails)
            zv_peptide_implbase::of(*match).dropReloadable();
        const auto [found, isNew] =
            namesOfPair_.try_emplace(names, static_cast<std::uint32_t>(namePairs_.size()));
        if (isNew)
            namePairs_.push_back(names);
        return found->second;
    }

    /// The number of the set of names of the match's variable and local modifications.
    int modificationNames(int query, int rank, const zv_peptide& match) {
        const std::uint32_t key =
            namesDependOnKeyAlone_
                ? zv_peptide_implbase::of(match).queryFreeModificationsId(summary_)
                : 0;
        if (key != 0) {
            if (const auto known = numbersByKey_.find(key); known != numbersByKey_.end())
                return known->second;
        }
        std::set<std::string> names;
        summary_.getVarModsForQP(query, rank, match, PSM_COMPLETE, nullptr, nullptr, &names);
        summary_.getLocalModsForQP(query, rank, match, PSM_COMPLETE, &names);
        const int number = numberOf(std::move(names));
        if (key != 0)
            numbersByKey_.emplace(key, number);
        return number;
    }

    /// The number of the set of names of the match's library modifications. A match that names
    /// none, as all but library matches, is not asked for them: working out that there are none
    /// would read its sequence and list its positions for nothing.
    int libraryModificationNames(int query, int rank, const zv_peptide& match) {
        if (summary_.getLibraryModString(query, rank).empty())
            return kNoNames;
        std::set<std::string> names;
        summary_.getLibraryModsForQP(query, rank, match, &names);
        return numberOf(std::move(names));
    }

    int numberOf(std::set<std::string>&& names) {
        const auto [found, isNew] = numbers_.try_emplace(names, static_cast<int>(nameSets_.size()));
        if (isNew)
            nameSets_.push_back(std::move(names));
        return found->second;
    }

    const zv_peptidesummary_dat& summary_;
    /// Where no match has links, whose names come from elsewhere.
    bool namesDependOnKeyAlone_;
    int numQueries_;
    int maxRank_;
    /// By (query - 1) * maxRank_ + rank - 1: the number in `namePairs_` of the match's two sets
    /// of names, by codeOf(). A large search has millions of slots, and few different pairs.
    NarrowNumbers slots_;
    /// Likewise for matches outside that table.
    std::map<std::pair<int, int>, std::uint32_t> others_;
    /// In `nameSets_`: those of variable and local modifications, and those of library ones.
    std::vector<std::pair<int, int>> namePairs_;
    std::map<std::pair<int, int>, std::uint32_t> namesOfPair_;
    /// The masses of matches whose mass loading did not keep.
    std::map<std::pair<int, int>, double> unkeptMasses_;
    std::vector<std::set<std::string>> nameSets_;
    /// The number of each set in `nameSets_`.
    std::map<std::set<std::string>, int> numbers_;
    /// By queryFreeModificationsId(): the set that the modifications of such matches name.
    std::unordered_map<std::uint32_t, int> numbersByKey_;
};

class HitWriter {
public:
    HitWriter(const zv_peptidesummary_dat& summary, CacheRecords& records, const MatchFacts& facts)
        : summary_(summary), inference_(*summary.inference()), records_(records), facts_(facts) {
        summary.getToleranceInDalton(toleranceGrowsWithMass_);
    }

    void write(int hit, const zv_protein& lead, const HitContents& contents) {
        writeContents(hit, contents);
        writeIndexes(hit, indexMatches(contents.matches));
        writeFamilyData(hit, contents, writeFamily(hit, lead));
        writeTrees(hit, lead);
        for (const zv_protein* protein : contents.proteins) {
            // A subset protein can belong to many hits.
            if (!protein || !written_.insert(protein).second)
                continue;
            writeProtein(*protein);
            writeUnlistedMatches(*protein, hit, contents);
        }
    }

private:
    void writeContents(int hit, const HitContents& contents) {
        records_.save(textOf(key::kHitMatches, hit), terminatedPairList(contents.matches));
        records_.save(textOf(key::kHitIgnored, hit), terminatedPairList(contents.ignored));
        records_.save(textOf(key::kBoldAndCheckbox, hit), blankSeparated(contents.boldAndCheckbox));
    }

    HitIndexes indexMatches(const QueryRankList& matches) const {
        facts_.prefetch(matches);
        HitIndexes indexes;
        for (const auto& [query, rank] : matches) {
            std::string delta;
            if (summary_.isErrorTolerantSearch())
                summary_.getErrTolModDelta(query, rank, nullptr, &delta);
            if (!delta.empty())
                indexes.errTolDeltas[delta].emplace(query, rank);

            const std::optional<MatchFacts::Facts> facts = facts_.of({query, rank});
            if (!facts)
                continue;
            indexes.largestMass = std::max(indexes.largestMass, facts->mass);
            addToIndex(indexes.varModNames, facts_.names(facts->modNames), {query, rank});
            addToIndex(indexes.libraryModNames, facts_.names(facts->libraryModNames),
                       {query, rank});
        }
        return indexes;
    }

    void writeIndexes(int hit, const HitIndexes& indexes) {
        if (bool relative = toleranceGrowsWithMass_)
            records_.save(textOf(key::kMaxTolerance, hit),
                          textOf(summary_.getToleranceInDalton(relative, &indexes.largestMass)));
        saveFindIndex(hit, key::kErrTolDeltas, indexes.errTolDeltas);
        saveFindIndex(hit, key::kVarModNames, indexes.varModNames);
        saveFindIndex(hit, key::kLibraryModNames, indexes.libraryModNames);
    }

    void saveFindIndex(int hit, const FindIndexKeys& keys, const FindIndex& index) {
        const auto matchText = [](const auto& match) {
            return textOf(match.first, '-', match.second);
        };
        records_.saveInt(keys.count(hit), static_cast<int>(index.size()));
        for (int number = 0; const auto& [text, matches] : index)
            records_.save(keys.entry(hit, number++),
                          concat(text, ';', join(matches, ",", matchText)));
    }

    MemberNumbers writeFamily(int hit, const zv_protein& lead) {
        MemberNumbers numbers;
        int number = 0;
        for (const zv_protein* member = &lead; member;
             member = inference_.getNextFamilyProtein(hit, ++number)) {
            // A protein of several hits' families has its lists stored with the first.
            if (numbers.try_emplace({member->getDB(), member->getAccession()}, number).second &&
                listed_.insert(member).second)
                writeMatchLists(*member);
        }
        return numbers;
    }

    void writeMatchLists(const zv_protein& protein) {
        QueryRankList matches;
        const int numMatches = protein.getNumPeptides();
        matches.reserve(static_cast<std::size_t>(std::max(numMatches, 0)));
        for (int n = 1; n <= numMatches; ++n)
            matches.push_back(matchAt(protein, n));
        const QuotedAccession name = quotedAccessionOf(protein);
        records_.save(textOf(key::kProteinMatches, name), pairListText(matches));
        records_.save(textOf(key::kProteinIgnored, name), pairListText(protein.getIgnoredQPs()));
    }

    void writeFamilyData(int hit, const HitContents& contents, const MemberNumbers& numbers) {
        QueryRankList matches;
        std::ranges::set_union(contents.matches, contents.ignored, std::back_inserter(matches));
        std::string text;
        visitFamilyHoldings(
            inference_, hit, matches, numbers,
            [&](std::pair<int, int> match, std::span<const FamilyHolding> holdings) {
                text.clear();
                for (const FamilyHolding& holding : holdings)
                    append(text, holding.member, ',', holding.duplicateState, ',');
                if (!text.empty())
                    records_.save(key::familyData(key_, hit, match.first, match.second), text);
            });
    }

    void writeTrees(int hit, const zv_protein& lead) try {
        const auto save = [&](TREE_CLUSTER_METHOD method, auto&& distances) {
            std::string text;
            for (const ClusterNode& node :
                 treecluster(std::forward<decltype(distances)>(distances), linkageOf(method)))
                appendTokens(text, node.left, node.right, Exact{node.distance});
            records_.save(textOf(key::treePrefix(method), quotedAccessionOf(lead)), text);
        };
        DistanceMatrix distances = distancesWithin(hit, summary_);
        save(zv_vorlexresults::TCM_PAIRWISE_SINGLE, distances);
        save(zv_vorlexresults::TCM_PAIRWISE_MAXIMUM, distances);
        save(zv_vorlexresults::TCM_PAIRWISE_AVERAGE, std::move(distances));
    } catch (const std::bad_alloc&) {
        // A family too large for its matrix is stored without trees.
    }

    void writeProtein(const zv_protein& protein) {
        const QuotedAccession name = quotedAccessionOf(protein);
        ProteinKeyList supersets;
        ProteinKeyList components;
        records_.save(textOf(key::kProtein, name), protein.getForCache(supersets, components));
        records_.save(textOf(key::kMarks, name), marksToText(protein));
        records_.save(textOf(key::kSupersets, name), accessionListText(supersets));
        records_.save(textOf(key::kComponents, name), accessionListText(components));

        InferenceLists relatives;
        if (!inference_.getInferenceLists(name.accession, name.database, relatives))
            return;
        records_.save(textOf(key::kFamily, name), accessionListText(relatives.family));
        records_.save(textOf(key::kSameSets, name), accessionListText(relatives.sameset));
        records_.save(textOf(key::kSubsets, name), accessionListText(relatives.subset));
        records_.save(textOf(key::kAllSubsets, name), accessionListText(relatives.allsubset));
    }

    /// A protein is filled again from the lists of the hit whose number it bears. If that is not
    /// this hit, they are not at hand, and none of its matches is taken to be in them.
    void writeUnlistedMatches(const zv_protein& protein, int hit, const HitContents& contents) {
        if (protein.getHitNumber() == 0)
            return;
        QueryRankList unlisted;
        for (const PEPINFO& entry : ProteinState::of(protein).entries) {
            const std::pair<int, int> match(entry.query, entry.rank);
            if (protein.getHitNumber() != hit ||
                !(std::ranges::binary_search(contents.matches, match) ||
                  std::ranges::binary_search(contents.ignored, match)))
                unlisted.push_back(match);
        }
        records_.saveUnlessEmpty(textOf(key::kUnlisted, quotedAccessionOf(protein)),
                                 pairListText(unlisted));
    }

    const zv_peptidesummary_dat& summary_;
    const zv_proteininference& inference_;
    CacheRecords& records_;
    const MatchFacts& facts_;
    bool toleranceGrowsWithMass_ = false;
    /// Room for the key of each match's record, which a hit has thousands of.
    std::string key_;
    /// No protein is freed until the cache is open for reading.
    std::unordered_set<const zv_protein*> written_;
    /// Those whose match lists are stored.
    std::unordered_set<const zv_protein*> listed_;
};

} // namespace

void writeHitRecords(zv_peptidesummary_dat& summary, CacheRecords& records) {
    const int numHits = summary.getNumberOfHits();
    records.saveInt(key::kNumHits, numHits);
    records.saveInt(key::kProteinRecordsOnce, 1);
    std::vector<PackedContents> contents = contentsOfHits(*summary.inference(), numHits);
    // One after the other, so that a reader confirms every hit's record in one pass over them.
    for (int hit = 1; hit <= numHits; ++hit) {
        const PackedContents& hitContents = contents[static_cast<std::size_t>(hit)];
        records.save(textOf(key::kHitAccessions, hit),
                     accessionListText(keysOf(hitContents.proteins())));
    }
    const MatchFacts facts(summary, contents);
    HitWriter writer(summary, records, facts);
    for (int hit = 1; hit <= numHits && records.isComplete(); ++hit) {
        const zv_protein* lead = summary.inference()->getHit(hit);
        if (!lead || summary.isCancelling())
            return records.giveUp();
        summary.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_CREATECACHE_CC,
                                             static_cast<int>(50LL * hit / numHits),
                                             lead->getAccessionStr(), hit, 0);
        // Each hit's lists go once it is written.
        const HitContents written = contents[static_cast<std::size_t>(hit)].unpack();
        contents[static_cast<std::size_t>(hit)] = PackedContents();
        writer.write(hit, *lead, written);
        summary.freeHit(hit);
    }
}

} // namespace kestrix_internal
