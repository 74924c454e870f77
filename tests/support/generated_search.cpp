/*
 * Builds reproducible searches whose queries are computed on demand. `generatedSearch` picks a
 * query function by shape, adds the embedded files and modifications that the shape needs, and
 * stores the function together with the size. Each query function seeds its own `Random` from the
 * query's number, so queries can be made in any order, or again, with the same result. An added or
 * reordered draw changes the values drawn after it from that generator.
 */
#include "support/generated_search.hpp"

#include "support/files.hpp"
#include "support/labelled_search.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrix_test {

namespace {

constexpr int kPeaksPerQuery = 60;
constexpr int kRanks = 10;
constexpr int kQueriesPerProtein = 5;
constexpr int kProteinsPerFamily = 4;
constexpr int kPeptidesPerFamily = 16;

/// As the search engine writes scores and intensities.
double twoDecimals(double value) {
    return std::round(100 * value) / 100;
}

/// SplitMix64: unlike the standard engines it costs nothing to seed, once for every query.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x2545f4914f6cdd1d) {}

    // Gives 0 to `limit` - 1; `limit` must be positive, as it is the divisor.
    int below(int limit) {
        std::uint64_t bits = state_ += 0x9e3779b97f4a7c15;
        bits = (bits ^ bits >> 30) * 0xbf58476d1ce4e5b9;
        bits = (bits ^ bits >> 27) * 0x94d049bb133111eb;
        return static_cast<int>((bits ^ bits >> 31) % limit);
    }

    // Steps of 0.01 with `high` left out: between(-1, 1) gives -1.00 to 0.99. `high` must exceed
    // `low`.
    double between(int low, int high) {
        return twoDecimals(low + below(100 * (high - low)) / 100.0);
    }

private:
    std::uint64_t state_;
};

/// Peptide `number` always has the same sequence.
std::string sequenceOf(int number) {
    // Letters listed twice are drawn twice as often. K is absent, so that the only lysine is the
    // one that ends the sequence.
    constexpr std::string_view kResidues = "AACDDEEFGGHILLMNPQSSTVVWY";
    Random random(-number - 1);
    // 8 to 19 residues, all K at first; the loop stops before the last one and leaves it.
    std::string sequence(8 + random.below(12), 'K');
    for (std::size_t i = 0; i + 1 < sequence.size(); ++i)
        sequence[i] = kResidues[random.below(kResidues.size())];
    return sequence;
}

Occurrence inProtein(int number) {
    return {"P" + std::to_string(100000 + number)};
}

Match matchOf(int peptide, double score, std::vector<Occurrence> proteins, Random& random) {
    Match match{sequenceOf(peptide), twoDecimals(score), std::move(proteins)};
    // Modification positions count from 1, so an M at index 4 is entered under 5. The value 1 is
    // oxidation, the first of the search's variable modifications. About a third of the sequences
    // with an M get it, and only on their first M.
    if (const auto methionine = match.sequence.find('M');
        methionine != std::string::npos && random.below(3) == 0)
        match.mods[static_cast<int>(methionine) + 1] = 1;
    match.delta = random.between(-1, 1) / 200;
    return match;
}

/// Most peptides of a family belong to one of its proteins; the rest to two or to all.
Match familyMatch(int peptide, double score, Random& random) {
    // The division rounds down before the multiplication: peptide 33 is in family 2, whose
    // proteins start at 8. As 33 is a multiple of 3 but not of 8, it has two owners, 8 + 33 % 4 =
    // 9 and 8 + 34 % 4 = 10.
    const int first = peptide / kPeptidesPerFamily * kProteinsPerFamily;
    const int numOwners = peptide % 8 == 0 ? kProteinsPerFamily : peptide % 3 == 0 ? 2 : 1;
    std::vector<Occurrence> proteins;
    for (int i = 0; i < numOwners; ++i)
        proteins.push_back(inProtein(first + (peptide + i) % kProteinsPerFamily));
    return matchOf(peptide, score, std::move(proteins), random);
}

Query spectrum(Random& random) {
    Query query{.candidates = 300 + random.below(3000), .peaks = {}};
    // The spacing of 25 exceeds the random shift of less than 20, so the peaks ascend. They start
    // at 150, above the reporter ions.
    for (int peak = 0; peak < kPeaksPerQuery; ++peak)
        query.peaks.push_back({150 + 25 * peak + random.between(0, 20), random.between(10, 9000)});
    return query;
}

constexpr int kReporters = 10;

/// The reporter ions of a 10-plex: 126.1 to 135.1, their intensities in the spectra each query's.
std::string reporterMethod() {
    std::string components, ratios;
    for (int c = 0; c < kReporters; ++c) {
        const std::string name = std::to_string(126 + c);
        components += "<component name=\"" + name + "\"><moverz monoisotopic=\"" + name +
                      ".1\" average=\"" + name + ".1\"/></component>";
        // Component 126 is the denominator of every ratio and gets none of its own, which leaves
        // nine ratios.
        if (c > 0) {
            ratios += "<report_ratio name=\"" + name + "/126\"><numerator_component name=\"" +
                      name + "\"/><denominator_component name=\"126\"/></report_ratio>";
        }
    }
    return R"(<method name="Plex10" protein_ratio_type="median">)" + components + ratios +
           R"(<normalisation method="median"/><protocol><reporter reporter_tol="0.05" reporter_tol_unit="Da"/></protocol></method>)";
}

/// Light and heavy lysine, with the ratio H/L: a match is light when none of its lysines is
/// labelled, and heavy when all are. Its quality rules keep out the matches below their identity
/// threshold, and those whose precursor was less than half of the signal measured around it.
std::string lysineLabelMethod() {
    return R"(<method name="SILAC K+6" protein_ratio_type="median">)"
           R"(<component name="light"><modifications mode="exclusive">)"
           R"(<unmodified site="K" position="Anywhere"/></modifications></component>)"
           R"(<component name="heavy"><modifications mode="exclusive"><mod_file>)" +
           kHeavyLysine.name +
           R"(</mod_file></modifications></component>)"
           R"(<report_ratio name="H/L"><numerator_component name="heavy"/>)"
           R"(<denominator_component name="light"/></report_ratio>)"
           R"(<quality pep_threshold_type="at least identity" isolated_precursor="true" )"
           R"(isolated_precursor_threshold="0.5"/><protocol><precursor/></protocol></method>)";
}

/// A quantitation configuration file of the given methods.
std::string quantitationDocument(const std::string& methods) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  )" + methods +
           "</quantitation>\n";
}

Query typicalQuery(int number, int numQueries);

Query reporterQuery(int number, int numQueries) {
    Query query = typicalQuery(number, numQueries);
    // A second generator leaves the draws of `typicalQuery` alone, so the matches are those of the
    // "typical" query of the same number and size.
    Random random(-number);
    std::vector<Peak> reporters;
    // The shift stays below 0.002, well inside the method's tolerance of 0.05.
    for (int c = 0; c < kReporters; ++c)
        reporters.push_back({126.1 + c + random.between(0, 2) / 1000, random.between(100, 5000)});
    // The reporters lie below 136 and go in front, which keeps the peaks ascending.
    query.peaks.insert(query.peaks.begin(), reporters.begin(), reporters.end());
    return query;
}

Query precursorQuery(int number, int numQueries) {
    Query query = typicalQuery(number, numQueries);
    Random random(-number);
    for (std::vector<Match>* matches : {&query.matches, &query.decoys}) {
        for (Match& match : *matches) {
            // The key is the position of the last residue. That is a K, so the label cannot
            // overwrite an oxidation, and as it is the only K, the match is either wholly light or
            // wholly heavy.
            if (random.below(2) == 1)
                match.mods[static_cast<int>(match.sequence.size())] = 2; // its last residue, a K
        }
    }
    return query;
}

Query typicalQuery(int number, int numQueries) {
    // 1000 queries give 50 families, hence 200 proteins and 800 peptides. Below 20 queries the
    // division gives 0, and the minimum of 1 keeps the limit passed to `below` positive.
    const int numFamilies = std::max(1, numQueries / kQueriesPerProtein / kProteinsPerFamily);
    const int numPeptides = numFamilies * kPeptidesPerFamily;
    Random random(number);
    Query query = spectrum(random);

    // Chance scores fall off by a factor of ten every ten points, for targets and decoys alike.
    const auto chanceScore = [&] {
        // The fraction runs from 0.00001 to 1, so scores run from 62 down to 12. A draw of 999
        // gives 0.01, whose logarithm of -2 makes 12 + 20 = 32.
        return 12 - std::round(1000 * std::log10((1 + random.below(100000)) / 1e5)) / 100;
    };
    // Even queries get a clear hit of 40 or more; odd ones only a chance score.
    double target = number % 2 == 0 ? random.between(40, 100) : chanceScore();
    double decoy = chanceScore();
    for (int rank = 1; rank <= kRanks; ++rank) {
        query.matches.push_back(familyMatch(random.below(numPeptides), target, random));
        // Decoy peptides are numbered after all target peptides, so their families, and with them
        // their proteins, are never those of targets.
        query.decoys.push_back(familyMatch(numPeptides + random.below(numPeptides), decoy, random));
        // From rank 2 on, scores are below 12 and fall by 0.01 to 1.00 a rank, so they strictly
        // descend and stay at 3 or above.
        target = std::min(target, 12.0) - random.between(0, 1) - 0.01;
        decoy = std::min(decoy, 12.0) - random.between(0, 1) - 0.01;
    }
    return query;
}

/// Each protein has a peptide of its own and shares one with the next; a few are common to all.
Query familyQuery(int number, int numProteins) {
    Random random(number);
    Query query = spectrum(random);
    // Queries 1 and 2 belong to protein 0, 3 and 4 to protein 1, and so on. With 3 proteins, query
    // 6 links protein 2 back to 0, and queries 7 to 9 reach the branch for all proteins.
    const int protein = (number - 1) / 2;
    std::vector<Occurrence> proteins;
    if (protein >= numProteins) {
        for (int each = 0; each < numProteins; ++each)
            proteins.push_back(inProtein(each));
    } else {
        proteins = {inProtein(protein)};
        if (number % 2 == 0)
            proteins.push_back(inProtein((protein + 1) % numProteins));
    }
    query.matches = {matchOf(number, random.between(40, 100), std::move(proteins), random)};
    return query;
}

Query oneProteinQuery(int number, int numMatches) {
    Random random(number);
    Query query = spectrum(random);
    // There are about half as many peptides as matches, so peptides recur across queries. The 1
    // added keeps the limit positive when `numMatches` is 1.
    const int peptide = random.below(numMatches / 2 + 1);
    query.matches = {matchOf(peptide, random.between(40, 100), {inProtein(0)}, random)};
    return query;
}

} // namespace

std::optional<Search> generatedSearch(std::string_view shape, int size) {
    constexpr int kCommonPeptides = 3;
    const auto makeQuery = shape == "typical"     ? typicalQuery
                           : shape == "family"    ? familyQuery
                           : shape == "protein"   ? oneProteinQuery
                           : shape == "reporter"  ? reporterQuery
                           : shape == "precursor" ? precursorQuery
                                                  : nullptr;
    if (makeQuery == nullptr)
        return std::nullopt;
    KeyValues embedded = {{"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}};
    KeyValues parameters;
    std::vector<Modification> variableMods = {{"Oxidation (M)", 15.994915}};
    if (shape == "reporter") {
        embedded["quantitation"] = quantitationDocument(reporterMethod());
        parameters["QUANTITATION"] = "Plex10";
    } else if (shape == "precursor") {
        embedded["quantitation"] = quantitationDocument(lysineLabelMethod());
        parameters["QUANTITATION"] = "SILAC K+6";
        // Must come second in the list, as `precursorQuery` refers to the label as 2.
        variableMods.push_back(kHeavyLysine);
    }
    // The lambda copies the function pointer and the size, because it is called after this
    // function has returned.
    return Search{
        .variableMods = std::move(variableMods),
        .parameters = std::move(parameters),
        .embeddedFiles = std::move(embedded),
        .generatedQueries = shape == "family" ? 2 * size + kCommonPeptides : size,
        .generateQuery = [makeQuery, size](int number) { return makeQuery(number, size); }};
}

Search heldInMemory(Search search) {
    // Taken before `queries` grows, so that the bound stays fixed. Queries already held are kept,
    // and generation goes on from the next number, counted from 1.
    const int count = queryCount(search);
    while (std::ssize(search.queries) < count)
        search.queries.push_back(search.generateQuery(static_cast<int>(search.queries.size()) + 1));
    search.generatedQueries = 0;
    return search;
}

std::string generatedQuantitationMethods() {
    return quantitationDocument(reporterMethod() + "\n  " + lysineLabelMethod());
}

} // namespace kestrix_test
