// Lists a summary cache as text, a line for each key, for a person who wants to see inside it.

#include "platform/file_replacement.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cdb_cache.hpp"

#include <array>
#include <initializer_list>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

// Ranks count from 1, so the matches of a query at ranks 1 to 10 are looked up, and a deeper one
// held in the cache does not show in the listing.
constexpr int kRanksListed = 10;

// Holds references and no state of its own, so the cache and the output must outlive it. What is
// listed comes from key names built here and looked up one by one, not from a walk over the keys
// in the cache: a new kind of record shows up only once its name is added to one of these methods.
class CacheListing {
public:
    CacheListing(const zv_peptidesumcdb& cache, FileReplacement& output)
        : cache_(cache), output_(output) {}

    void listSummary() {
        using Cache = zentavo::zv_tinycdb;
        line(concat("Version, Key=", Cache::CDBIDX_VERSION), valueOf(Cache::CDBIDX_VERSION));
        texts({Cache::CDBIDX_DUPE_ACCESSION, Cache::CDBIDX_FILE_TOO_LARGE,
               Cache::CDBIDX_SRC_FILE_SIZE, Cache::CDBIDX_SRC_FILE_DATE, key::kUnigeneFileSize,
               key::kUnigeneFileDate, key::kPercolatorFileSize, key::kPercolatorFileDate});
        integer(key::kNucleicAcid);
        texts({key::kTargetFdrMinProbability, key::kErrTolMinProbability, key::kSignificantTargets,
               key::kSignificantDecoys});
        integer(key::kAverageThreshold);
        integer(key::kAverageLibraryThreshold);
        listDecoyCounts();
        texts({key::kShownSourceRanks.lowBytes, key::kCounterpartSourceRanks.lowBytes,
               key::kShownSourceRanks.highBytes, key::kCounterpartSourceRanks.highBytes,
               key::kUnassigned});
        integer(key::kUnassignedCount);
        texts({key::kHistogramTopMatch, key::kHistogramTopTen, key::kHistogramTopMatchLibrary,
               key::kHistogramTopTenLibrary});
        integer(key::kNumHits);

        // Zeroed first, so that a figure the call leaves unset is listed as 0 and not as whatever
        // was in memory.
        std::array<double, 4> stats{};
        cache_.getSLScoreStats(stats.data());
        line(key::kLibraryScoreStats, join(stats, ", ", textOf<double>));
    }

    void listHit(int hit) {
        const std::string accessionsKey = textOf(key::kHitAccessions, hit);
        const std::string matchesKey = textOf(key::kHitMatches, hit);
        texts({accessionsKey, matchesKey, textOf(key::kBoldAndCheckbox, hit)});

        const std::string matchList = valueOf(matchesKey);
        TokenReader matches(matchList);
        char comma = 0;
        // Each step reads a query, a separator, a rank and a separator: 12,1,15,2, gives the
        // family data of query 12 rank 1, then that of query 15 rank 2.
        for (int query = 0, rank = 0; matches.read(query, comma, rank, comma);)
            text(key::familyData(hit, query, rank));

        const std::string accessions = valueOf(accessionsKey);
        const std::vector<std::string_view> proteins = entriesOf(accessions);
        // A tree is looked up under the first protein of the hit. Where the list yields no
        // entries, its whole text takes that place in the key.
        for (int method = zv_vorlexresults::TCM_FIRST_VALUE;
             method <= zv_vorlexresults::TCM_LAST_VALUE; ++method)
            text(concat(key::treePrefix(method), proteins.empty() ? accessions : proteins.front()));
        for (const std::string_view protein : proteins) {
            for (const auto prefix :
                 {key::kProtein, key::kSupersets, key::kComponents, key::kFamily, key::kSameSets,
                  key::kSubsets, key::kAllSubsets, key::kProteinMatches, key::kProteinIgnored})
                text(concat(prefix, protein));
        }
    }

    void listQuery(int query) {
        for (int rank = 1; rank <= kRanksListed; ++rank) {
            textUnlessEmpty(key::match(query, rank));
            textUnlessEmpty(key::matchProteins(query, rank));
        }
    }

    void listRest() {
        texts({key::kTopProteinScores, key::kPercolatorScores});
        for (int flag = zv_peptidesummary::QL_FIRST; flag <= zv_peptidesummary::QL_LAST; ++flag)
            text(textOf(key::kQueryList, flag));
        integer(key::kNumFamilyMembers);
        // Errors are taken to be numbered without gaps: with errors 1 and 2 stored, the empty
        // value of number 3 ends the loop.
        for (int number = 1; textUnlessEmpty(textOf(key::kError, number));)
            ++number;
    }

private:
    /// The quoted accessions of an accession list, as they stand.
    static std::vector<std::string_view> entriesOf(std::string_view list) {
        std::vector<std::string_view> entries;
        // Cuts at a quote followed by a comma, so a comma inside an accession does not split it.
        // In "A","B", the first cut is at index 2: the entry is the three characters "A", and four
        // are dropped, which leaves "B", for the next round. An entry with no comma after it is
        // not returned. The entries are views into the caller's text, which must outlive them.
        for (std::size_t end; (end = list.find("\",")) != std::string_view::npos;) {
            entries.push_back(list.substr(0, end + 1));
            list.remove_prefix(end + 2);
        }
        return entries;
    }

    void listDecoyCounts() {
        text(key::kCountsOneInX);
        for (const auto suffix : {key::kPsmFasta, key::kSeqFasta, key::kPsmLibrary,
                                  key::kSeqLibrary, key::kPsmBoth, key::kSeqBoth}) {
            // Six suffixes by four prefixes make 24 lines, with each count followed by its decoy
            // count.
            for (const auto prefix : {key::kAboveIdentity, key::kDecoyAboveIdentity,
                                      key::kAboveHomology, key::kDecoyAboveHomology})
                integer(concat(prefix, suffix));
        }
    }

    std::string valueOf(std::string_view name) const { return cache_.getValueFromKey(name); }

    void line(std::string_view label, std::string_view value) {
        output_.write(concat(label, ": ", value, '\n'));
    }

    // Shows the number as readers of the cache get it, not the stored text.
    void integer(std::string_view name) { line(name, textOf(cache_.getIntFromKey(name))); }
    void text(std::string_view name) { line(name, valueOf(name)); }

    void texts(std::initializer_list<std::string_view> names) {
        for (const std::string_view name : names)
            text(name);
    }

    bool textUnlessEmpty(std::string_view name) {
        const std::string value = valueOf(name);
        if (!value.empty())
            line(name, value);
        return !value.empty();
    }

    const zv_peptidesumcdb& cache_;
    FileReplacement& output_;
};

} // namespace

bool zv_peptidesumcdb::dumpPepSumCdb(const std::string& fileName) const {
    FileReplacement output(fileName);
    if (!output)
        return false;
    CacheListing listing(*this, output);
    listing.listSummary();
    for (int hit = 1; hit <= getNumHits(); ++hit)
        listing.listHit(hit);
    for (int query = 1; query <= resfile_.getNumQueries(); ++query)
        listing.listQuery(query);
    listing.listRest();
    // The commit comes after the last line is written, and a failure there gives false just as a
    // file that could not be opened does.
    return static_cast<bool>(output.commit());
}

} // namespace kestrix_internal
