/*
 * Builds small searches from pseudo-random draws with fixed seeds, so a test and its reference see
 * identical data. A generator draws matches from four protein families with five peptides each, so
 * the same peptides and proteins recur across queries. The plain search is the base of the others,
 * which take it directly or by way of the decoy search and then add or overwrite details using a
 * generator of their own. Draws come from one running sequence per generator, so adding, removing
 * or reordering a draw changes the values after it in that search and in those built on it.
 */
#include "searches.hpp"

#include "support/files.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace kestrix_test {

namespace {

constexpr int kNumQueries = 48;
constexpr int kQueriesForEmPai = 100;
constexpr int kNumFamilies = 4;
// The number of the crosslinker among the variable modifications, counted from 1:
// crosslinkSearch() appends it after the two of plainSearch(). Another modification in
// plainSearch() would shift it.
constexpr int kLinker = 3;

/// The proteins of a family that each of its peptides lies in: "b" has evidence of its own, "twin"
/// the same peptides as "a", and "part" only some.
const std::vector<std::vector<std::string>> kFamilyPlan = {
    {"a", "twin", "b", "c", "part"}, {"a", "twin"}, {"a", "twin", "b"}, {"b"}, {"c"}};

/// A text results file allows `",` in an accession, though the cache's lists use it as a separator.
std::string familyName(int family) {
    // Family 2 is thus `F2",x`, and its first protein `F2",x a`; the other families have plain
    // names such as F1.
    return 'F' + std::to_string(family) + (family == 2 ? "\",x" : "");
}

/// Draws the same values on every platform.
class Maker {
public:
    explicit Maker(unsigned seed) : random_(seed) {}

    // The standard fixes the output of the engine but not that of its distributions, hence the
    // remainder. The limit must be above 0.
    int below(int limit) { return static_cast<int>(random_() % static_cast<unsigned>(limit)); }

    /// Up to `most` matches, best first, of which the best scores less than `top`.
    std::vector<Match> matches(int most, int top, bool decoy = false) {
        std::vector<Match> list;
        // With a top of 80 this is 5 + 0..7499 hundredths, so 5.00 to 79.99. The top must be above
        // 5, or the limit of the draw is not positive.
        double score = 5 + below((top - 5) * 100) / 100.0;
        // One query in ten gets no match at all. The list can also end short of the number drawn,
        // when the score runs down to 0 or a sequence repeats.
        for (int left = below(10) == 0 ? 0 : 1 + below(most); left > 0 && score > 0; --left) {
            Match next = match(score, decoy);
            // A sequence occurs once in a list. A repeat is dropped but still uses up its turn and
            // lowers the score.
            if (std::ranges::find(list, next.sequence, &Match::sequence) == list.end())
                list.push_back(std::move(next));
            // One time in three the score stays, which gives the next match a tied score;
            // otherwise it falls by 1 to 25.
            score -= below(3) == 0 ? 0 : 1 + below(25);
        }
        // Repeated subtraction can leave binary residue, so scores are brought back to two
        // decimals.
        for (Match& each : list)
            each.score = std::round(each.score * 100) / 100;
        return list;
    }

    // The family sets the first residue, the peptide the fifth and the number of S after it.
    // Family 0 with peptide 3 gives AMCKNSSSR, which lies in "F0 b" alone. M is always residue 2
    // and K residue 4, and other functions here rely on these positions.
    Match match(double score, bool decoy = false) {
        const int family = below(kNumFamilies);
        const int peptide = below(static_cast<int>(kFamilyPlan.size()));
        Match match{.sequence = std::string{"ADEF"[family], 'M', 'C', 'K', "GHLNQ"[peptide]} +
                                std::string(peptide, 'S') + 'R',
                    .score = score,
                    .proteins = {},
                    .delta = below(9) / 1000.0};
        // AMCKGR becomes RGKCMA, while the accessions stay those of the target proteins.
        if (decoy)
            std::ranges::reverse(match.sequence);
        for (const std::string& member : kFamilyPlan[peptide])
            match.proteins.push_back({.accession = familyName(family) + ' ' + member,
                                      .database = member == "c" ? 2 : 1});
        // Position 2 is the M, and modification 1 its oxidation. Reversal moves the M, so decoys
        // go without.
        if (!decoy && below(3) == 0)
            match.mods = {{2, 1}};
        return match;
    }

private:
    std::mt19937 random_;
};

} // namespace

Search plainSearch() {
    Maker make(1);
    Search search{
        .databases = {{}, {.name = "Other"}},
        .variableMods = {{"Oxidation (M)", 15.994915}, {"Phospho (ST)", 79.966331}},
        .fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}},
        .parameters = {{"TOL", "50"}, {"TOLU", "ppm"}},
        // Modifications are counted only where the file has their definitions.
        .embeddedFiles = {{"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}}};
    for (int number = 0; number < kNumQueries; ++number) {
        // The remainder divided by 7 is 1 only for the last of each eight queries: query index 7
        // gets spectrum 6, as index 6 does, so the two share a spectrum.
        search.queries.push_back({.matches = make.matches(4, 80),
                                  .candidates = 100 + make.below(3000),
                                  .plughole = 1.0 * make.below(20),
                                  .charge = 2 + make.below(2),
                                  .intensity = 100.0 * make.below(50),
                                  .spectrumIndex = number - number % 8 / 7});
    }
    return search;
}

Search annotatedSearch() {
    Maker make(8);
    Search search = plainSearch();
    for (Query& query : search.queries) {
        query.details = {{"IT_MODS", "Phospho (ST)"}};
        for (Match& match : query.matches) {
            // One digit for each residue and one for either end, so index 0 is the N-terminus and
            // index 2 the M. Index 6 is the first S in the peptides that have one.
            const auto marking = [&](std::size_t position) {
                return std::string(match.sequence.size() + 2, '0').replace(position, 1, "1");
            };
            const KeyValues details[] = {
                {{"local_mods", marking(6)}, {"local_primary_nl", marking(6)}},
                {{"summed_mods", marking(2)}, {"summed_primary_nl", marking(2)}},
                {{"primary_nl", marking(2)}, {"comp", "heavy"}},
                {{"tag", "1:2:5:3"}, {"drange", "2,4"}},
                {}};
            match.details = details[make.below(std::size(details))];
            match.proteins.front().before = make.below(2) == 0 ? '-' : 'K';
        }
    }
    // The added queries have a mass but no matches, so they raise the count without changing any
    // protein.
    while (std::ssize(search.queries) < kQueriesForEmPai)
        search.queries.push_back({.mass = 500.0 + make.below(2000)});
    search.proteins = {{.accession = "F1 a",
                        .description = "Known",
                        .taxonomy = 9606,
                        .synonyms = {{"Alias", 10090}}}};
    // The value must be the name of the method in the quantitation XML below, whose component
    // "heavy" is the one that some matches name in "comp".
    search.parameters["QUANTITATION"] = "Labels";
    search.embeddedFiles["enzyme"] = "Title:Trypsin\nCleavage:KR\nRestrict:P\nCterm\n*\n";
    search.embeddedFiles["quantitation"] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Labels">
    <component name="heavy">
      <modifications mode="exclusive"><mod_file>Oxidation (M)</mod_file></modifications>
    </component>
    <protocol><precursor/></protocol>
  </method>
</quantitation>
)xml";
    return search;
}

Search decoySearch() {
    Maker make(2);
    Search search = plainSearch();
    // The lower top keeps decoys under 38, while targets reach almost 80, so the two overlap only
    // in the lower scores.
    for (Query& query : search.queries)
        query.decoys = make.matches(3, 38, /*decoy=*/true);
    return search;
}

Search errorTolerantSearch() {
    const std::optional<UnsuspectedMod> mods[] = {UnsuspectedMod{.position = 4},
                                                  UnsuspectedMod{"Acetyl (N-term)", 42.010565, 0},
                                                  std::nullopt};
    Maker make(3);
    Search search = decoySearch();
    for (Query& query : search.queries) {
        query.errorTolerant = make.matches(3, 95);
        query.errorTolerantDecoys = make.matches(2, 50, /*decoy=*/true);
        for (auto* matches : {&query.errorTolerant, &query.errorTolerantDecoys}) {
            for (Match& match : *matches) {
                // A third of the matches on average get no unsuspected modification, though all of
                // them carry the details below.
                match.unsuspectedMod = mods[make.below(std::size(mods))];
                match.details = {{"et_mods_master", "1.5"},
                                 {"et_mods_slave", "2.5"},
                                 {"et_mods_pep", "3.5"},
                                 {"et_mods_reqpep", "4.5"},
                                 {"na_diff", "ACGT,AGGT"}};
            }
        }
        query.competition[MatchKind::ErrorTolerant] = {5000 + make.below(5000), 12};
    }
    return search;
}

Search librarySearch() {
    Maker make(4);
    Search search = plainSearch();
    // Becomes database 3, the number that the library matches refer to.
    search.databases.push_back({.name = "Spectra", .type = "SL", .reference = 1});
    search.libraryMods = {{"Deamidated", 0.984016}, {"Unseen", 1}};
    for (Query& query : search.queries) {
        // Enough peptides are found both ways for the two kinds of score to be put on one scale.
        query.library = make.below(5) > 0 ? query.matches : make.matches(2, 80);
        for (int entry = 1; Match & match : query.library) {
            // A score of 50.5 becomes 604. Scores that differ by 1 or more stay apart by about 8,
            // so order and ties survive the rounding.
            match.score = std::round(200 + 8 * match.score);
            match.mods.clear();
            // Only the first protein of the family is kept; every peptide has at least one.
            match.proteins.resize(1);
            match.proteins[0].database = 3;
            match.libraryEntries = {{.database = 3, .number = entry++}};
            if (make.below(3) == 0)
                match.libraryMods = {{5, 1}};
        }
    }
    return search;
}

Search crosslinkSearch() {
    Maker make(5);
    Search search = plainSearch();
    search.variableMods.push_back({"Xlink:DSS (K)", 138.06808});
    for (Query& query : search.queries) {
        // A first score of 89 gives three crosslinks, at 89, 59 and 29; one of 25 or less gives
        // none. Both peptides are linked at their K, residue 4.
        for (double score = make.below(90); score > 25; score -= 30)
            query.crosslinks.push_back({make.match(0), make.match(0), score, 4, 4, kLinker});
        // The best match of about a quarter of the queries with matches also carries the linker
        // within its one peptide.
        if (!query.matches.empty() && make.below(4) == 0) {
            query.matches[0].mods[4] = kLinker;
            query.matches[0].details = {{"looplinked_sites", "4:1"}};
        }
    }
    return search;
}

Search percolatorSearch() {
    Maker make(6);
    Search search = decoySearch();
    for (Query& query : search.queries) {
        for (auto* matches : {&query.matches, &query.decoys}) {
            // The first value runs from 0.0001 to 0.0999 for targets and from 0.001 to 0.999 for
            // decoys, and is never 0. About one match in five is left without any of the three
            // values.
            const double scale = matches == &query.matches ? 1e4 : 1e3;
            for (Match& match : *matches) {
                if (make.below(5) > 0)
                    match.percolator = {(1 + make.below(999)) / scale, make.below(100) / 1e3,
                                        make.below(40) / 8.0 - 2};
            }
        }
    }
    return search;
}

Search nucleicAcidSearch() {
    Maker make(7);
    Search search = plainSearch();
    for (Database& database : search.databases)
        database.type = "NA";
    for (Query& query : search.queries) {
        for (Match& match : query.matches) {
            for (Occurrence& place : match.proteins)
                place.frame = 1 + make.below(2);
        }
    }
    return search;
}

Search geneSearch() {
    Search search = plainSearch();
    search.databases = {{}};
    std::map<std::string, std::size_t> numbers;
    for (Query& query : search.queries) {
        for (Match& match : query.matches) {
            for (Occurrence& place : match.proteins) {
                // An accession seen for the first time takes the next number, from 1; a later
                // occurrence finds the number it already has, so proteins stay shared between
                // peptides.
                const auto known = numbers.try_emplace(place.accession, numbers.size() + 1).first;
                // Replaces the whole occurrence, which also drops the database number 2 of the "c"
                // proteins, as this search has a single database.
                place = {"gi|" + std::to_string(known->second)};
            }
        }
    }
    return search;
}

} // namespace kestrix_test
