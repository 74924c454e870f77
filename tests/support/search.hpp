#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A made-up search as plain data, independent of any file format. Every member has a default, so
// a description states only what matters to it:
//
//     const Search search{.queries = {
//         {.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}, {"LVNEITEFAK", 20, {{"ALBU"}, {"AFAM"}}}},
//          .decoys = {{"AFETLENVLK", 12}}},
//         {.matches = {{.sequence = "MDTK", .score = 41, .mods = {{1, 1}}}}, .candidates = 5000},
//     }};
//
// Queries, ranks, databases and modifications are numbered from 1 in the order given. A position
// in a peptide is 0 for its N-terminus, 1 to n for its residues and n + 1 for its C-terminus.

namespace kestrix_test {

using KeyValues = std::map<std::string, std::string>;

/// The lists of matches that a query can have.
enum class MatchKind { Target, Decoy, ErrorTolerant, ErrorTolerantDecoy, Library, Crosslink };

/// One place where a peptide occurs in a protein.
struct Occurrence {
    std::string accession{};
    int start = 0; ///< 0: made up from the sequence, and so the same for equal sequences.
    int database = 1;
    char before = 'K';
    char after = 'A';
    int frame = 0; ///< 1 to 6 in a nucleic-acid database.
    int multiplicity = 1;
};

/// A modification that the error-tolerant pass found.
struct UnsuspectedMod {
    std::string name = "Methyl (K)";
    double delta = 14.01565;
    int position = 1;
    double neutralLoss = 0;
};

struct LibraryEntry {
    int database = 1;
    int number = 1;
    std::string checksum = "abc123";
};

/// What Percolator made of a match.
struct Rescoring {
    double errorProbability = 0.001;
    double qValue = 0.001;
    double score = 1;
};

/// A peptide proposed for a spectrum.
struct Match {
    std::string sequence = "PEPTIDEK";
    double score = 50;
    std::vector<Occurrence> proteins = {{"P1"}};
    std::map<int, int> mods{}; ///< Position to number of the variable modification.
    double mass = 0;           ///< 0: calculated from the sequence and its modifications.
    double delta = 0;          ///< Observed less calculated mass.
    int missedCleavages = 0;
    int ionsMatched = 6;
    int peaksUsed = 12;
    std::string seriesUsed = "0001002000000000000";
    std::optional<UnsuspectedMod> unsuspectedMod{};
    std::vector<LibraryEntry> libraryEntries{};
    std::map<int, int> libraryMods{}; ///< Position to number in Search::libraryMods.
    std::optional<Rescoring> percolator{};
    /// Rarer texts by name: "subst", "comp", "tag", "summed_mods", "looplinked_sites" and so on.
    KeyValues details{};
};

/// Two peptides joined by a linker. The scores of `alpha` and `beta` are not used.
struct Crosslink {
    Match alpha = {.sequence = "AKPEPTIDER"};
    Match beta = {.sequence = "GKLINKR", .proteins = {{"P2"}}};
    double score = 50;
    int alphaPosition = 2;
    int betaPosition = 2;
    int linker = 1; ///< The number of the variable modification that is the linker.
    double delta = 0;
};

struct Peak {
    double mz = 0;
    double intensity = 0;
};

/// The inputs of a query's thresholds.
struct Competition {
    int candidates = 1000;
    double plughole = 0;
};

/// A spectrum and its matches, best first.
struct Query {
    std::vector<Match> matches{};
    std::vector<Match> decoys{};
    std::vector<Match> errorTolerant{};
    std::vector<Match> errorTolerantDecoys{};
    std::vector<Match> library{};
    std::vector<Crosslink> crosslinks{};
    int candidates = 1000; ///< 1000 puts the identity threshold for p = 0.05 at 30.
    double plughole = 0;   ///< The input of the homology threshold.
    std::map<MatchKind, Competition> competition{}; ///< Where a kind differs from the two above.
    double mass = 0;                                ///< 0: that of its first match, with delta.
    int charge = 2;
    double intensity = 0;               ///< 0: not recorded.
    std::string title{};                ///< Empty: "Spectrum <number>".
    std::optional<int> spectrumIndex{}; ///< Default: number - 1. Chimeric queries share one.
    std::optional<double> retentionTime{};
    std::vector<Peak> peaks = {{147.1128, 120}, {262.1397, 800}, {375.2238, 450}};
    KeyValues details{}; ///< Further attributes: "IT_MODS", "Tag1", "scans" and so on.
};

/// A protein that is matched but not listed in Search::proteins is "Protein <accession>".
struct Protein {
    std::string accession{};
    std::string description{};
    double mass = 50000;
    int database = 1;
    int taxonomy = 0;                      ///< 0: not recorded.
    std::map<std::string, int> synonyms{}; ///< Other accessions, each with its taxonomy.
};

struct Database {
    std::string name = "TestProt";
    std::string type = "AA"; ///< "AA", "NA" or "SL" (a spectral library).
    int sequences = 20000;
    /// For a library, the number of the database that its accessions refer to. A number beyond
    /// the searched databases is one that was not itself searched.
    int reference = 0;
};

struct Modification {
    std::string name{};
    double delta = 0;
    std::string residues{}; ///< Fixed modifications only: letters, "N_term" or "C_term".
    double neutralLoss = 0;
};

/// A protein as ranked by the search engine itself, as for a peptide mass fingerprint.
struct ProteinHit {
    Protein protein{};
    double score = 100;
    /// By query number. The first occurrence of each match gives its place in this protein.
    std::map<int, Match> matches{};
    int frame = 0;
};

/// Several protein hits that explain a fingerprint together.
struct Mixture {
    double score = 150;
    std::vector<Occurrence> components{};
};

struct Search {
    std::vector<Query> queries{};
    std::vector<Protein> proteins{};
    std::vector<Database> databases = {{}};
    std::vector<Modification> variableMods = {{"Oxidation (M)", 15.994915}};
    std::vector<Modification> fixedMods{};
    std::vector<Modification> libraryMods{};
    std::vector<ProteinHit> hits{};
    std::vector<ProteinHit> decoyHits{};
    std::vector<Mixture> mixtures{};
    std::string type = "MIS"; ///< "MIS" (MS/MS), "PMF" (fingerprint: no peaks are kept) or "SQ".
    std::string title = "A test search";
    std::string version = "2.8.0";
    bool decoy = false;         ///< Implied by any decoy match.
    bool errorTolerant = false; ///< Implied by any error-tolerant match.
    KeyValues parameters{};     ///< Added to the usual ones, or replacing them.
    KeyValues header{};         ///< Likewise.
    /// By name: "enzyme", "unimod", "unimod_xl", "quantitation", "crosslinking", "taxonomy".
    KeyValues embeddedFiles{};

    /// For a search too large to hold: `generatedQueries` more queries follow `queries`, each
    /// made on demand from its number. One number must always give the same query.
    int generatedQueries = 0;
    std::function<Query(int number)> generateQuery{};
};

// What follows from a description, whichever format it is written in.

int queryCount(const Search& search);
void forEachQuery(const Search& search, const std::function<void(int, const Query&)>& visit);

/// Empty for MatchKind::Crosslink, whose matches have a type of their own.
const std::vector<Match>& matchesOf(const Query& query, MatchKind kind);
Competition competitionOf(const Query& query, MatchKind kind);

/// The monoisotopic mass of the residue 'A' to 'Z', with its fixed modifications.
double residueMass(const Search& search, char residue);
double calculatedMass(const Search& search, const Match& match);
double observedMass(const Search& search, const Query& query);
double observedMz(const Search& search, const Query& query);

int startOf(const Match& match, const Occurrence& occurrence);
int endOf(const Match& match, const Occurrence& occurrence);

/// One character a position: '0', the modification ('1' to '9', then 'A' on), 'X' for an
/// unsuspected one or 'Y' for that of a library.
std::string modsString(const Match& match);

/// The element and terminal masses by symbol ("Hydrogen", "C_term" and so on), each with the fixed
/// modifications of that symbol.
std::map<std::string, double> symbolMasses(const Search& search);

/// "Mr" for a charge of 0, otherwise its size and sign, such as "2+".
std::string chargeText(int charge);

/// A query's title as both formats store it: letters and digits as they are, every other byte as
/// "%" and two lower-case hexadecimal digits.
std::string percentEscaped(std::string_view text);

/// The alpha or beta peptide of a crosslink, with the linker among its modifications.
Match linkedPeptide(const Crosslink& link, bool beta);

/// What one pass over the queries finds.
struct Inventory {
    std::map<MatchKind, bool> has{};
    std::vector<Protein> proteins{}; ///< Those described, then the others that are matched.
    std::vector<Protein> decoyProteins{};
};
Inventory takeInventory(const Search& search);

/// The search form's fields and the run's statistics, with the description's own on top.
KeyValues parametersOf(const Search& search, const Inventory& inventory);
KeyValues headerOf(const Search& search);

inline constexpr double kHydrogenMass = 1.007825;
inline constexpr double kOxygenMass = 15.994915;
inline constexpr double kElectronMass = 0.000549;

} // namespace kestrix_test
