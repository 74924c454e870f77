// Damaged results files and damaged caches, each taken through to a summary.

#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/fragments/fragment_vector.hpp"
#include "kestrix/fragments/mass_calculator.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/file.hpp"
#include "storage/cdb_writer.hpp"
#include "summary/cache/answers.hpp"
#include "summary/cache/searches.hpp"
#include "support/open_search.hpp"
#include "targets.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_vorlexresults::FLAGS;
using enum zv_peptidesummary::ZVPEPSUM;

constexpr std::size_t kNumQueries = 5;
constexpr unsigned int kClustered =
    ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS | ZVRES_MUDPIT_PROTEIN_SCORE;

Search fingerprintSearch() {
    return {
        .queries = {{.mass = 500}, {.mass = 700}, {.mass = 900}},
        .hits = {{{"A"}, 120, {{1, {"AAAAAK"}}, {2, {"CCCCCK"}}}}, {{"B"}, 90, {{3, {"DDDDDK"}}}}},
        .mixtures = {{200, {{"A"}, {"B"}}}},
        .type = "PMF"};
}

struct Kind {
    Search (*search)();
    SummaryOptions options;
    /// Parsing XML takes most of the time of a run, so few kinds have any.
    bool keepsEmbeddedFiles = false;

    Search smallSearch() const {
        Search small = search();
        small.queries.resize(std::min(small.queries.size(), kNumQueries));
        if (!keepsEmbeddedFiles)
            small.embeddedFiles.clear();
        return small;
    }
};

const Kind kKinds[] = {
    {plainSearch, {}},
    {annotatedSearch, {.flags = kClustered}},
    {annotatedSearch, {.flags = kClustered}, /*keepsEmbeddedFiles=*/true},
    {nucleicAcidSearch, {.flags = kClustered, .flags2 = ZVPEPSUM_REMOVE_CHIMERIC_DUPES}},
    {decoySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_USE_HOMOLOGY_THRESH, .targetFdr = 0.2}},
    {errorTolerantSearch, {.flags = kClustered | ZVRES_INTEGRATED_ERR_TOL, .targetFdr = 0.2}},
    {librarySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_SL_INTEGRATED}},
    {crosslinkSearch, {.flags = kClustered, .flags2 = ZVPEPSUM_CROSSLINK_INTEGRATED}},
    {fingerprintSearch, {}},
};

void readQuery(const zv_vorlexresfilebase& file, int query) {
    const zv_inputquery spectrum = file.getInputQuery(query);
    spectrum.getStringTitle(true);
    spectrum.getPeakList(1);
    file.getRepeatSearchString(query, true);
}

/// The first queries of each file, numbered across the files appended to the first.
void readQueries(const zv_vorlexresfilebase& file) {
    for (int own = 1; own <= file.getNumberOfResfiles(); ++own) {
        for (int n = 1; n <= std::min<int>(file.getNumQueries(own), kNumQueries); ++n)
            readQuery(file, file.getMultiFileQueryNumber(n, own));
    }
}

void walkHits(const zv_vorlexresults& summary) {
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            summary.getProteinDescription(protein->getAccessionStr(), protein->getDB());
            protein->getCoverage();
            for (int n = 1; n <= protein->getNumPeptides(); ++n)
                summary.getReadableVarMods(protein->getPeptideQuery(n), protein->getPeptideP(n));
        }
    }
}

void annotateBestMatches(const zv_vorlexresults& summary) {
    const zv_aahelper calculator(summary, nullptr);
    for (int query = 1; query <= static_cast<int>(kNumQueries); ++query) {
        const zv_peptide match = summary.getPeptide(query, 1);
        zv_fragmentvector ions;
        calculator.calcFragments(&match, zv_fragmentationrules::FRAG_Y_SERIES, false, 0, 5000,
                                 MASS_TYPE_MONO, &ions, nullptr);
        ions.addExperimentalData(&summary.getResfile(), query);
    }
}

/// The sound file of each kind, made once.
const std::string& soundText(std::size_t kind) {
    static std::map<std::size_t, std::string> texts;
    const auto [text, isNew] = texts.try_emplace(kind);
    if (isNew)
        text->second = textResults(kKinds[kind].smallSearch());
    return text->second;
}

/// A letter for the kind of summary, one for what is done with it, and the file.
void runResultsFile(std::string_view input) {
    enum Use { kWalk, kWalkFromCaches, kAnnotate, kAskEverything, kAppend, kNumUses };
    const std::size_t kind = takeChoice(input, std::size(kKinds));
    SummaryOptions options = kKinds[kind].options;
    const std::size_t use = takeChoice(input, kNumUses);
    const bool cached = use == kWalkFromCaches;
    options.flags2 |= cached ? ZVPEPSUM_USE_CACHE | ZVPEPSUM_DISCARD_RELOADABLE : 0;

    const TemporaryDirectory directory;
    const auto file = zv_vorlexresfilebase::createResfile(
        directory.write("F001234.dat", input).c_str(), 0, "",
        cached ? zv_vorlexresfilebase::RESFILE_USE_CACHE : zv_vorlexresfilebase::RESFILE_NOFLAG,
        directory.path().c_str());
    if (use == kAppend) {
        // The damaged file once more, through its index, and a sound one of the same search.
        file->appendResfile(directory.write("F001235.dat", input).c_str(),
                            zv_vorlexresfilebase::RESFILE_USE_CACHE, directory.path().c_str());
        file->appendResfile(directory.write("F001236.dat", soundText(kind)).c_str());
    }
    readQueries(*file);
    walkHits(zv_proteinsummary(*file, options.params()));

    zv_peptidesummary summary(*file, options.params());
    walkHits(summary);
    if (cached)
        walkHits(zv_peptidesummary(*file, options.params()));
    else if (use == kAnnotate)
        annotateBestMatches(summary);
    else if (use == kAskEverything || use == kAppend)
        askEverything(summary);
}

Inputs resultsFileSeeds() {
    Inputs seeds;
    for (std::size_t kind = 0; kind < std::size(kKinds); ++kind) {
        const std::string& text = soundText(kind);
        for (const char use : {'a', 'b', 'c', 'd', 'e'})
            seeds.push_back(std::string{letterFor(kind), use} + text);
    }
    return seeds;
}

using Records = std::vector<std::pair<std::string, std::string>>;

Records readRecords(const std::string& path) {
    const std::string bytes = readFile(path);
    const auto numberAt = [&](std::size_t position) {
        std::uint32_t number = 0;
        std::memcpy(&number, bytes.data() + position, sizeof number);
        return number;
    };
    Records records;
    // The records lie between the header and the first table, whose position starts the header.
    for (std::size_t at = kestrix_internal::kCdbWidths.header; at < numberAt(0);) {
        const std::size_t keyLength = numberAt(at), valueLength = numberAt(at + 4), key = at + 8;
        records.emplace_back(bytes.substr(key, keyLength),
                             bytes.substr(key + keyLength, valueLength));
        at = key + keyLength + valueLength;
    }
    return records;
}

void writeRecords(const std::string& path, const Records& records) {
    std::filesystem::remove(path);
    kestrix_internal::File file = kestrix_internal::File::create(path);
    kestrix_internal::CdbWriter writer(file);
    for (const auto& [key, value] : records)
        writer.add(key, value);
    writer.finish();
}

/// A small search with sound caches: its index and its summary cache, in that order.
class CachedSearch {
public:
    static constexpr std::size_t kNumCaches = 2;

    explicit CachedSearch(const Kind& kind)
        : search_(kind.smallSearch(), {.throughIndex = true}), options_(kind.options) {
        options_.flags2 |= ZVPEPSUM_USE_CACHE;
        paths_ = {search_.file().getCacheFileName(), search_.summary(options_).getCacheFileName()};
        for (const std::string& path : paths_)
            records_.push_back(readRecords(path));
    }

    static const CachedSearch& ofKind(std::size_t kind) {
        static std::map<std::size_t, CachedSearch> searches;
        return searches.try_emplace(kind, kKinds[kind]).first->second;
    }

    const Records& records(std::size_t cache) const { return records_[cache]; }

    /// Where the changes go into the damaged cache.
    enum Placement {
        /// First, where they hide the sound records with the same keys.
        kFirst,
        /// In place of the first sound record of each key, or else after the last one: a cache
        /// that keeps the number of its records is read among them as a sound one is.
        kInPlace,
        /// First, in a cache that does not count its records, as older writers made them.
        kAsOlderWriters,
        /// First, in a cache then cut short, as a write or a copy that stopped leaves it.
        kCutShort,
        kNumPlacements
    };

    /// A cut short cache keeps `kept` sixty-fourths of its bytes.
    static constexpr std::size_t kCutFractions = 64;

    void summarise(std::size_t damagedCache, Placement placement, const Records& changes,
                   std::size_t kept) const {
        for (std::size_t cache = 0; cache < kNumCaches; ++cache) {
            Records all = records_[cache];
            if (cache == damagedCache)
                placeChanges(placement, changes, all);
            writeRecords(paths_[cache], all);
            if (cache == damagedCache && placement == kCutShort) {
                const auto size = std::filesystem::file_size(paths_[cache]);
                std::filesystem::resize_file(paths_[cache], size * kept / kCutFractions);
            }
        }
        const auto file = zv_vorlexresfilebase::createResfile(
            search_.path().c_str(), 0, "", zv_vorlexresfilebase::RESFILE_USE_CACHE,
            search_.cacheDirectory().c_str());
        readQueries(*file);
        zv_peptidesummary summary(*file, options_.params());
        askEverything(summary);
        askUniquenessOften(summary);
    }

private:
    static void placeChanges(Placement placement, const Records& changes, Records& records) {
        if (placement == kInPlace) {
            for (const auto& change : changes) {
                const auto sound =
                    std::ranges::find(records, change.first, &Records::value_type::first);
                if (sound != records.end())
                    sound->second = change.second;
                else
                    records.push_back(change);
            }
            return;
        }
        if (placement == kAsOlderWriters)
            std::erase_if(records,
                          [](const auto& record) { return record.first == "RecordsStored"; });
        records.insert(records.begin(), changes.begin(), changes.end());
    }

    /// A caller that asks of every match many times over has the cache read all matches' flags in
    /// one pass.
    static void askUniquenessOften(const zv_peptidesummary& summary) {
        constexpr int kRounds = 24;
        for (int round = 0; round < kRounds; ++round) {
            for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
                for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank)
                    summary.isPeptideUnique(query, rank);
            }
        }
    }

    OpenSearch search_;
    SummaryOptions options_;
    std::vector<std::string> paths_;
    std::vector<Records> records_;
};

/// Fingerprints, the last kind, have no summary cache.
constexpr std::size_t kNumCachedKinds = std::size(kKinds) - 1;
constexpr char kEndOfKey = '\x1f', kEndOfValue = '\x1e';

/// A letter for the kind of search, one for the cache and the placement of the records, for a
/// cache cut short one for how much of it is kept, and records to be put into it.
void runCaches(std::string_view input) {
    const CachedSearch& search = CachedSearch::ofKind(takeChoice(input, kNumCachedKinds));
    const std::size_t choice =
        takeChoice(input, CachedSearch::kNumCaches * CachedSearch::kNumPlacements);
    const std::size_t cache = choice % CachedSearch::kNumCaches;
    const auto placement = static_cast<CachedSearch::Placement>(choice / CachedSearch::kNumCaches);
    const std::size_t kept = placement == CachedSearch::kCutShort
                                 ? takeChoice(input, CachedSearch::kCutFractions)
                                 : CachedSearch::kCutFractions;
    Records changes;
    std::istringstream text{std::string(input)};
    for (std::string key, value; std::getline(text, key, kEndOfKey);) {
        std::getline(text, value, kEndOfValue);
        changes.emplace_back(key, value);
    }
    search.summarise(cache, placement, changes, kept);
}

Inputs cacheSeeds() {
    constexpr std::size_t kRecordsInASeed = 40;
    Inputs seeds;
    for (std::size_t kind = 0; kind < kNumCachedKinds; ++kind) {
        for (std::size_t cache = 0; cache < CachedSearch::kNumCaches; ++cache) {
            std::size_t count = 0;
            for (const auto& [key, value] : CachedSearch::ofKind(kind).records(cache)) {
                if (count++ % kRecordsInASeed == 0) {
                    const std::size_t placement =
                        count / kRecordsInASeed % CachedSearch::kNumPlacements;
                    seeds.push_back(
                        {letterFor(kind), letterFor(placement * CachedSearch::kNumCaches + cache)});
                    // Cut short at the middle of the cache.
                    if (placement == CachedSearch::kCutShort)
                        seeds.back() += letterFor(CachedSearch::kCutFractions / 2);
                }
                seeds.back() += key + kEndOfKey + value + kEndOfValue;
            }
        }
    }
    return seeds;
}

} // namespace

const FuzzTarget kResultsFile{"results_file", runResultsFile, resultsFileSeeds};
const FuzzTarget kCaches{"caches", runCaches, cacheSeeds};

} // namespace kestrix_test
