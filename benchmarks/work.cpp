// One piece of work that the benchmark times. Prints a digest of what it read.
//
// Usage: benchmark_work WORK FILE CACHE-DIRECTORY
//   open        read the file into memory
//   index       open it through its index
//   summarise   summarise it at 1% FDR, and walk every hit and its matches
//   bare        summarise it at 1% FDR, and walk nothing
//   bare-cache  the same through the index and the summary cache
//   pointers    as "summarise", walking the matches of every hit ten times over
//   copies      the same, taking a copy of each match rather than a pointer to it
//   unique      as "bare", then ask whether every match of every query is unique
//   fdr         as "bare", then find the thresholds for 1% FDR counting distinct sequences
//   cache       as "summarise" through the index and the summary cache
//   cache-unique  as "unique" through the index and the summary cache
//   lean        as "cache", keeping no details of the matches in memory
//   first-hits  as "cache", but walk only the first 50 hits
//   quantify    as "summarise", then quantify the search by its reporter method: every peptide
//               ratio, normalised by the median, and every protein's ratios
//   queries     read every query's peaks and precursor
//   matches     the same, and then every target match of every query, through a peptide
//               summary that groups no proteins
//   convert     write a results database out as a text results file, to standard output
//   ms1         summarise, quantify every hit's matches by precursor as a light and a heavy
//               partner, and save the quantitation as constant-database and XML results

#include <kestrix/kestrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace zentavo;

namespace {

constexpr int kFirstHits = 50;
/// A walk over the matches of the hits takes little beside the summary: the two forms are timed
/// walking them this many times, and print how many.
constexpr int kRepeatedWalks = 10;

zv_vorlexresults_params parameters(bool cached, bool lean) {
    zv_vorlexresults_params params(zv_vorlexresults::ZVRES_CLUSTER_PROTEINS |
                                   zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                                   zv_vorlexresults::ZVRES_MUDPIT_PROTEIN_SCORE |
                                   zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB);
    params.setTargetFDR(0.01);
    params.setFlag2(zv_peptidesummary::ZVPEPSUM_USE_CACHE, cached);
    params.setFlag2(zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE, lean);
    return params;
}

/// How the walk reaches the matches of a hit.
enum class MatchForm { Pointer, Copy };

/// What it read: "3 hits, 5 proteins, 40 matches, ...".
std::string walkHits(zv_peptidesummary& summary, int maxHits, MatchForm form = MatchForm::Pointer) {
    const int numHits = std::min(maxHits, summary.getNumberOfHits());
    long proteins = 0, matches = 0, residues = 0;
    double scores = 0;
    for (int hit = 1; hit <= numHits; ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            ++proteins;
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n), rank = protein->getPeptideP(n);
                zv_peptide* match = nullptr;
                if (form == MatchForm::Copy) {
                    const zv_peptide copy = summary.getPeptide(query, rank);
                    if (copy.getAnyMatch()) {
                        ++matches;
                        residues += std::ssize(copy.getPeptideStr());
                        scores += copy.getIonsScore();
                    }
                } else if (summary.getPeptide(query, rank, match) && match->getAnyMatch()) {
                    ++matches;
                    residues += std::ssize(match->getPeptideStr());
                    scores += match->getIonsScore();
                }
            }
        }
        summary.freeHit(hit);
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "%d hits, %ld proteins, %ld matches, %ld residues, scores %.2f", numHits,
                  proteins, matches, residues, scores);
    return line;
}

/// Prints the number of calls first: the benchmark divides by it.
void askUniqueness(const zv_peptidesummary& summary) {
    long calls = 0, unique = 0;
    for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
        for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
            ++calls;
            unique += summary.isPeptideUnique(query, rank) ? 1 : 0;
        }
    }
    std::printf("%ld calls, %ld unique\n", calls, unique);
}

/// Prints the number of calls first: the benchmark divides by it.
void findSequenceThresholds(const zv_peptidesummary& summary) {
    constexpr double kTargetFdr = 0.01;
    constexpr auto kSequences = zv_vorlexresults::DS_COUNT_SEQUENCE;
    constexpr auto kDatabases = zv_vorlexresults::DM_FASTA;
    double identityFdr = 0, identityLevel = 0, homologyFdr = 0, homologyLevel = 0;
    int identityTargets = 0, identityDecoys = 0, homologyTargets = 0, homologyDecoys = 0;
    summary.getThresholdForFDRAboveIdentity(kTargetFdr, kSequences, kDatabases, &identityFdr,
                                            &identityLevel, &identityTargets, &identityDecoys);
    summary.getThresholdForFDRAboveHomology(kTargetFdr, kSequences, kDatabases, &homologyFdr,
                                            &homologyLevel, &homologyTargets, &homologyDecoys);
    std::printf("2 calls, identity %.6f at %.6g (%d, %d), homology %.6f at %.6g (%d, %d)\n",
                identityFdr, identityLevel, identityTargets, identityDecoys, homologyFdr,
                homologyLevel, homologyTargets, homologyDecoys);
}

void readQueries(const zv_vorlexresfilebase& file) {
    long peaks = 0;
    double sum = 0;
    for (int query = 1; query <= file.getNumQueries(); ++query) {
        const zv_inputquery input = file.getInputQuery(query);
        for (int list = 1; list <= 3; ++list) {
            for (const auto& [mass, intensity] : input.getPeakList(list)) {
                ++peaks;
                sum += intensity;
            }
        }
        sum += file.getObservedMass(query);
    }
    std::printf("%d queries, %ld peaks, sum %.2f\n", file.getNumQueries(), peaks, sum);
}

bool quantify(const zv_peptidesummary& summary) {
    zv_ms2quantitation quantitation(summary);
    if (!quantitation.isValid()) {
        std::fprintf(stderr, "%s\n", quantitation.getLastErrorString().c_str());
        return false;
    }
    quantitation.normalisePeptideRatios();
    const std::vector<std::string> ratioNames = quantitation.getCombinedReportRatioNames();
    long proteins = 0, ratios = 0;
    double logSum = 0;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            ++proteins;
            for (const std::string& name : ratioNames) {
                const zv_protein_quant_ratio ratio =
                    quantitation.getProteinRatio(protein->getAccession(), protein->getDB(), name);
                if (ratio.isMissing() || !(ratio.getValue() > 0))
                    continue;
                ++ratios;
                logSum += std::log(ratio.getValue());
            }
        }
    }
    std::printf("%d hits, %ld proteins, %ld protein ratios, log sum %.6f\n",
                summary.getNumberOfHits(), proteins, ratios, logSum);
    return true;
}

void readMatches(const zv_vorlexresfilebase& file) {
    const zv_peptidesummary summary(file, zv_vorlexresults_params(0));
    long matches = 0, residues = 0;
    double scores = 0;
    for (int query = 1; query <= file.getNumQueries(); ++query) {
        for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
            zv_peptide* match = nullptr;
            if (!summary.getPeptide(query, rank, match))
                continue;
            ++matches;
            residues += std::ssize(match->getPeptideStr());
            scores += match->getIonsScore();
        }
    }
    std::printf("%ld matches, %ld residues, scores %.2f\n", matches, residues, scores);
}

bool convert(zv_vorlexresfilebase& file) {
    auto* database = dynamic_cast<zv_vorlexresfile_vxq*>(&file);
    if (database == nullptr) {
        std::fputs("not a results database\n", stderr);
        return false;
    }
    zv_vxq2dat28 converter(*database);
    static std::vector<char> buffer(std::size_t{1} << 20);
    std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
    for (std::string line; !(line = converter.getNextLine()).empty();)
        std::fwrite(line.data(), 1, line.size(), stdout);
    if (!converter.isValid())
        std::fprintf(stderr, "%s\n", converter.getLastErrorString().c_str());
    return std::fflush(stdout) == 0 && converter.isValid();
}

constexpr const char* kLabelledMethod = R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Labels" protein_ratio_type="median">
    <component name="light"/>
    <component name="heavy"><modifications><mod_file>Label:13C(6) (K)</mod_file></modifications></component>
    <report_ratio name="H/L"><numerator_component name="heavy"/><denominator_component name="light"/></report_ratio>
    <quality pep_threshold_type="at least identity" isolated_precursor="true" isolated_precursor_threshold="0.5"/>
    <normalisation method="median"/>
    <protocol><precursor/></protocol>
  </method>
</quantitation>
)";

/// What a caller that measured the precursors would do: each significant match of every hit is
/// the light partner of a match and makes its heavy one, each match gets a ratio, and the
/// quantitation is completed and saved.
bool quantifyPrecursors(const zv_peptidesummary& summary, const std::string& folder) {
    zv_quant_configfile methods;
    methods.read_buffer(kLabelledMethod);
    if (methods.getNumberOfMethods() < 1) {
        std::fprintf(stderr, "%s\n", methods.getLastErrorString().c_str());
        return false;
    }
    const zv_quant_method& method = *methods.getMethodByNumber(0);
    zv_ms1quantitation quant(summary, method);
    const zv_quant_component& light = *method.getComponentByNumber(0);
    const zv_quant_component& heavy = *method.getComponentByNumber(1);
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const zv_protein* protein = summary.getHit(hit, 0);
        for (int n = 1; protein != nullptr && n <= protein->getNumPeptides(); ++n) {
            zv_peptide* match = nullptr;
            if (!summary.getPeptide(protein->getPeptideQuery(n), protein->getPeptideP(n), match))
                continue;
            quant.addMatchPeptide(protein, match, light, "light");
            quant.addMatchPeptide(protein, match, heavy, "light");
        }
    }
    for (int n = 1; n <= quant.getNumMatches(); ++n) {
        zv_ms1quant_match match = quant.getMatch(n);
        zv_ms1quant_match_ratio ratio;
        ratio.setValue("H/L", 0.5 + (n % 7) * 0.25, 0.1, false, true);
        match.setPeptideRatio("H/L", ratio);
        match.getChargeStateData().setMatchedFraction(n % 11 == 0 ? 0.3 : 0.9);
        match.applyThresholds();
    }
    quant.calc_complete();
    double ratios = 0;
    for (int n = 1; n <= std::min(quant.getNumHits(), kFirstHits); ++n) {
        const zv_protein* protein = quant.getHit(n);
        ratios +=
            quant.getProteinRatio(protein->getAccession(), protein->getDB(), "H/L").getValue();
    }
    const bool saved = quant.saveCdbFile(folder + "/ms1.cdb", folder + "/ms1.cache") &&
                       quant.saveXmlFile(folder + "/ms1.xml", false);
    std::printf("%d matches, %d groups, %d hits, ratios %.4f\n", quant.getNumMatches(),
                quant.getNumGroups(), quant.getNumHits(), ratios);
    if (!saved)
        std::fprintf(stderr, "%s\n", quant.getLastErrorString().c_str());
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("Usage: benchmark_work WORK FILE CACHE-DIRECTORY\n", stderr);
        return 1;
    }
    const std::string_view work = argv[1];
    constexpr std::string_view kUncached[] = {"open",   "summarise", "bare", "copies",  "pointers",
                                              "unique", "fdr",       "ms1",  "quantify"};
    const bool cached = std::ranges::find(kUncached, work) == std::end(kUncached);
    const auto file = zv_vorlexresfilebase::createResfile(
        argv[2], 0, "",
        cached ? zv_vorlexresfilebase::RESFILE_USE_CACHE : zv_vorlexresfilebase::RESFILE_NOFLAG,
        argv[3]);

    if (work == "open" || work == "index") {
        std::printf("%d queries\n", file->getNumQueries());
    } else if (work == "queries") {
        readQueries(*file);
    } else if (work == "matches") {
        readQueries(*file);
        readMatches(*file);
    } else if (work == "convert") {
        if (!convert(*file))
            return 1;
    } else if (work == "ms1") {
        std::filesystem::create_directories(argv[3]);
        const zv_peptidesummary summary(*file, parameters(false, false));
        if (!quantifyPrecursors(summary, argv[3]))
            return 1;
    } else if (work == "quantify") {
        const zv_peptidesummary summary(*file, parameters(false, false));
        if (!quantify(summary))
            return 1;
    } else if (work == "unique" || work == "cache-unique") {
        const zv_peptidesummary summary(*file, parameters(cached, false));
        askUniqueness(summary);
    } else if (work == "fdr") {
        const zv_peptidesummary summary(*file, parameters(false, false));
        findSequenceThresholds(summary);
    } else if (work == "pointers" || work == "copies") {
        zv_peptidesummary summary(*file, parameters(false, false));
        std::string read;
        for (int walk = 1; walk <= kRepeatedWalks; ++walk) {
            read = walkHits(summary, std::numeric_limits<int>::max(),
                            work == "copies" ? MatchForm::Copy : MatchForm::Pointer);
        }
        std::printf("%d walks: %s\n", kRepeatedWalks, read.c_str());
    } else {
        zv_peptidesummary summary(*file, parameters(cached, work == "lean"));
        const int maxHits = work == "bare" || work == "bare-cache" ? 0
                            : work == "first-hits"                 ? kFirstHits
                                                   : std::numeric_limits<int>::max();
        std::printf("%s\n", walkHits(summary, maxHits).c_str());
    }
    if (!file->isValid())
        std::fprintf(stderr, "%s\n", file->getLastErrorString().c_str());
    return file->isValid() ? 0 : 1;
}
