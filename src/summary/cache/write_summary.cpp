// Writes the values of the summary as a whole, and the lists with a value for every query.

#include "kestrix/results/search_params.hpp"
#include "platform/heap_pages.hpp"
#include "platform/string_utilities.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cache_writer.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

using Summary = zv_peptidesummary_dat;

constexpr struct {
    std::string_view prefix;
    long (zv_vorlexresultsbase::*count)(double, DECOY_STATS_COUNT_TYPE, DB_MATCH_TYPE) const;
} kCounts[] = {
    {key::kAboveIdentity, &Summary::getNumHitsAboveIdentity},
    {key::kDecoyAboveIdentity, &Summary::getNumDecoyHitsAboveIdentity},
    {key::kAboveHomology, &Summary::getNumHitsAboveHomology},
    {key::kDecoyAboveHomology, &Summary::getNumDecoyHitsAboveHomology},
};

constexpr struct {
    std::string_view suffix;
    DECOY_STATS_COUNT_TYPE countType;
    DB_MATCH_TYPE matchType;
} kCountedKinds[] = {
    {key::kPsmFasta, DS_COUNT_PSM, DM_FASTA},
    {key::kSeqFasta, DS_COUNT_SEQUENCE, DM_FASTA},
    {key::kPsmLibrary, DS_COUNT_PSM, DM_SPECTRAL_LIBRARY},
    {key::kPsmBoth, DS_COUNT_PSM, DM_BOTH},
    {key::kSeqLibrary, DS_COUNT_SEQUENCE, DM_SPECTRAL_LIBRARY},
    {key::kSeqBoth, DS_COUNT_SEQUENCE, DM_BOTH},
    {key::kPsmFirstPass, DS_COUNT_PSM, DM_FASTA_FIRST_PASS},
    {key::kPsmSecondPass, DS_COUNT_PSM, DM_FASTA_SECOND_PASS},
    {key::kSeqFirstPass, DS_COUNT_SEQUENCE, DM_FASTA_FIRST_PASS},
    {key::kSeqSecondPass, DS_COUNT_SEQUENCE, DM_FASTA_SECOND_PASS},
};

/// By QMATCH_PLUGHOLE_INDEX_SECTIONS.
constexpr zv_vorlexresfile_dat::section kSummarySections[] = {
    zv_vorlexresfile_dat::SEC_SUMMARY,           zv_vorlexresfile_dat::SEC_DECOYSUMMARY,
    zv_vorlexresfile_dat::SEC_ERRTOLSUMMARY,     zv_vorlexresfile_dat::SEC_LIBRARYSUMMARY,
    zv_vorlexresfile_dat::SEC_CROSSLINK_SUMMARY, zv_vorlexresfile_dat::SEC_ERRTOLDECOYSUMMARY};

/// What `valueAt` gives for 1 to `count`, each followed by a blank.
std::string listOf(int count, auto valueAt) {
    std::string text;
    for (int number = 1; number <= count; ++number)
        appendTokens(text, valueAt(number));
    return text;
}

void writeThresholds(const Summary& summary, CacheRecords& records) {
    const LibraryScoreStats& stats = summary.libraryScoreStats();
    std::string statsText;
    appendTokens(statsText, Exact{stats.vorlexMean}, Exact{stats.vorlexStdev},
                 Exact{stats.libraryMean}, Exact{stats.libraryStdev});
    records.save(key::kLibraryScoreStats, statsText);

    const double probability = summary.getProbabilityThreshold();
    if (summary.getResultsParameters().getTargetFDR() > 0)
        records.save(key::kTargetFdrMinProbability, doubleToHex(probability));
    if (summary.isErrorTolerantSearch())
        records.save(key::kErrTolMinProbability,
                     doubleToHex(summary.getErrTolProbabilityThreshold()));
    records.saveInt(key::kNucleicAcid, summary.isNA());
    records.saveInt(key::kAverageThreshold,
                    summary.getAvePeptideIdentityThreshold(1 / probability, DM_FASTA));
    records.saveInt(key::kAverageLibraryThreshold,
                    summary.getAvePeptideIdentityThreshold(1 / probability, DM_SPECTRAL_LIBRARY));
}

void writeDecoyCounts(const Summary& summary, CacheRecords& records) {
    const double oneInX = Summary::getValidOneInXprobRnd(1 / summary.getProbabilityThreshold());
    records.save(key::kCountsOneInX, textOf(oneInX));
    for (const auto& [suffix, countType, matchType] : kCountedKinds) {
        for (const auto& [prefix, count] : kCounts)
            records.saveInt(concat(prefix, suffix),
                            static_cast<int>((summary.*count)(oneInX, countType, matchType)));
    }
}

std::string sourceRanksToBytes(const std::vector<unsigned short>& codes, int shift) {
    std::string bytes(codes.size(), '\0');
    std::ranges::transform(codes, bytes.begin(), [shift](unsigned short code) {
        return static_cast<char>(code >> shift);
    });
    return bytes;
}

void writeSourceRanks(const std::vector<unsigned short>& codes, const SourceRankKeys& keys,
                      CacheRecords& records) {
    records.saveUnlessEmpty(keys.lowBytes, sourceRanksToBytes(codes, 0));
    records.saveUnlessEmpty(keys.highBytes, sourceRanksToBytes(codes, 8));
}

void writeSetBits(const std::vector<bool>& bits, std::string_view key, CacheRecords& records) {
    if (bits.empty())
        return;
    std::string text;
    for (std::size_t bit = 0; bit < bits.size(); ++bit) {
        if (bits[bit])
            appendTokens(text, bit);
    }
    records.save(key, text);
}

void writeRanking(const Summary& summary, CacheRecords& records) {
    writeSourceRanks(summary.sourceRankCodes(/*counterpart=*/false), key::kShownSourceRanks,
                     records);
    writeSourceRanks(summary.sourceRankCodes(/*counterpart=*/true), key::kCounterpartSourceRanks,
                     records);
    writeSetBits(summary.firstPassSignificance(/*decoy=*/false), key::kSignificantTargets, records);
    writeSetBits(summary.firstPassSignificance(/*decoy=*/true), key::kSignificantDecoys, records);
}

void writeHistograms(const IonsScoreHistograms& histograms, CacheRecords& records) {
    records.saveUnlessEmpty(key::kHistogramTopMatch, joinInts(histograms.topMatch, " "));
    records.saveUnlessEmpty(key::kHistogramTopTen, joinInts(histograms.topTen, " "));
    records.saveUnlessEmpty(key::kHistogramTopMatchLibrary,
                            joinInts(histograms.topMatchLibrary, " "));
    records.saveUnlessEmpty(key::kHistogramTopTenLibrary, joinInts(histograms.topTenLibrary, " "));
}

void writeProteinFigures(const Summary& summary, CacheRecords& records) {
    records.save(key::kTopProteinScores,
                 listOf(std::tuple_size_v<TopProteinScores>,
                        [&](int number) { return summary.getProteinScoreForHistogram(number); }));
    const zv_proteininference& inference = *summary.inference();
    records.saveInt(key::kNumFamilyMembers,
                    inference.getNumberOfFamilyMembers() - inference.getNumberOfHits());
    const auto [shortest, longest] = summary.ensureEmPAILengthRange();
    records.saveInt(key::kEmPaiMinLength, shortest);
    records.saveInt(key::kEmPaiMaxLength, longest);
}

void writePercolatorScores(const Summary& summary, CacheRecords& records) {
    if (!summary.hasFlag2(ZVPEPSUM_PERCOLATOR))
        return;
    std::string text;
    for (const PercolatorScores& match : summary.shownPercolatorScores())
        appendTokens(text, match.score, match.q_value, match.pep, match.vorlex_score,
                     match.found_in_pop_file);
    records.save(key::kPercolatorScores, text);
}

void writeQueryLists(Summary& summary, CacheRecords& records) {
    for (int flag = zv_peptidesummary::QL_FIRST; flag <= zv_peptidesummary::QL_LAST; ++flag)
        records.save(textOf(key::kQueryList, flag),
                     summary.getQueryList(zv_peptidesummary::QL_FLAG{flag}, /*list=*/true));
}

void writeIonsScores(const Summary& summary, bool decoy, CacheRecords& records) {
    const int maxRank = summary.getMaxRankValue();
    // The ranks of a query are read from the results file together, so where scores may be read
    // from there they are first asked for query by query. The summary then holds them: it keeps
    // those of the side that it does not show once read, and the matches of the side shown stay
    // in memory once loaded (only a summary that groups no proteins loads them when asked), so
    // that each rank's text is made from what is at hand, with no copy of all of them.
    if (decoy != summary.isDecoyMixture() || summary.hasFlag2(ZVPEPSUM_NO_PROTEIN_GROUPING)) {
        for (int query = 1; query <= summary.numQueries(); ++query) {
            for (int rank = 1; rank <= maxRank; ++rank)
                summary.getIonsScore(query, rank, decoy);
        }
    }
    std::string text;
    for (int rank = 1; rank <= maxRank; ++rank) {
        text.clear();
        for (int query = 1; query <= summary.numQueries(); ++query)
            appendTokens(text, Exact{summary.getIonsScore(query, rank, decoy)});
        records.save(key::rankScores(decoy, rank), text);
    }
}

void writeComponentIntensities(const ComponentIntensities& components, CacheRecords& records) {
    if (components.intensities.empty())
        return;
    for (const auto& [name, number] : components.componentNumbers)
        records.save(textOf(key::kComponentName, number), name);
    std::string text;
    for (const auto& [which, intensities] : components.intensities)
        appendTokens(text, which.toString(), Exact{intensities.first}, Exact{intensities.second});
    records.save(key::kComponentIntensities, text);
}

void writeQueryValues(const Summary& summary, CacheRecords& records) {
    const zv_vorlexresfile_dat& file = summary.getDatResfile();
    const int numQueries = summary.numQueries();
    for (std::size_t number = 0; number < std::size(kSummarySections); ++number) {
        const auto section = kSummarySections[number];
        if (!file.doesSectionExist(section))
            continue;
        records.save(textOf(key::kQmatches, number), listOf(numQueries, [&](int query) {
                         return summary.getQmatch(query, section);
                     }));
        records.save(textOf(key::kPlugholes, number), listOf(numQueries, [&](int query) {
                         return Exact{summary.getQplughole(query, section)};
                     }));
    }
    records.save(key::kCharges,
                 listOf(numQueries, [&](int query) { return file.getObservedCharge(query); }));
}

} // namespace

void writeSummaryRecords(Summary& summary, const std::string& unassignedText,
                         CacheRecords& records) {
    writeThresholds(summary, records);
    writeDecoyCounts(summary, records);
    writeRanking(summary, records);
    records.save(key::kUnassigned, unassignedText);
    records.saveInt(key::kUnassignedCount, summary.getNumberOfUnassigned());
    writeHistograms(summary.ionsScoreHistograms(), records);

    workOutUniqueness(summary);
    writeHitRecords(summary, records);
    // The hits are freed now, and leave holes among the matches that the tables of the match
    // records would not fill: the heap would keep them, counted as used, while the rest of the
    // cache is written.
    returnFreeHeapPages();
    writeMatchRecords(summary, records);
    if (!records.isComplete())
        return;
    summary.forgetLoadedProteins();

    writeProteinFigures(summary, records);
    writePercolatorScores(summary, records);
    writeQueryLists(summary, records);
    writeIonsScores(summary, /*decoy=*/false, records);
    if (summary.getResfile().params().getDECOY() > 0)
        writeIonsScores(summary, /*decoy=*/true, records);
    // The records hold the scores now. Counting the modifications next reloads every query's
    // best match, and comes to more than any step before it: it starts from what remains.
    if (records.isComplete()) {
        summary.forgetIonsScores();
        returnFreeHeapPages();
    }
    writeComponentIntensities(summary.componentIntensities(), records);
    writeQueryValues(summary, records);
    summary.ensureModificationCounts();
    writeModificationCounts(summary.modificationCounts(), records);

    // A cancelled summary may have cut any of its answers short.
    if (summary.isCancelling())
        records.giveUp();
}

} // namespace kestrix_internal
