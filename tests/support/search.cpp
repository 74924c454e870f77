/*
 * Turns the plain description of a search into the masses, positions, strings and key-value fields
 * that follow from it, so that writers of different formats can agree. Values that the description
 * sets win, and the gaps are filled by fixed rules, so equal input gives equal output. Masses
 * build on one another: residues make up a peptide's mass, that gives the query's observed mass,
 * and that its m/z. Queries are visited one by one, which lets generated ones be dropped after
 * use. The inventory from such a pass must exist before the search parameters can be made, as they
 * depend on the kinds of match it found.
 */
#include "support/search.hpp"

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_test {
namespace {

// Indexed by letter less 'A', so the order must stay alphabetical without gaps. I, J and L, at 8,
// 9 and 11, share one mass.
constexpr std::array<double, 26> kResidueMasses = {
    71.037114,  114.534940, 103.009185, 115.026943, 129.042593, 147.068414, 57.021464,
    137.058912, 113.084064, 113.084064, 128.094963, 113.084064, 131.040485, 114.042927,
    237.147727, 97.052764,  128.058578, 156.101111, 87.032028,  101.047679, 150.953633,
    99.068414,  186.079313, 111.000000, 163.063329, 128.550590};

constexpr double kMassWithoutMatch = 1000;
constexpr unsigned kMadeUpStarts = 900;

// The order matters: observedMass takes the first of these lists that isn't empty. Crosslinks are
// left out because they aren't Match objects and need a loop of their own.
constexpr MatchKind kLinearKinds[] = {MatchKind::Target, MatchKind::Decoy, MatchKind::ErrorTolerant,
                                      MatchKind::ErrorTolerantDecoy, MatchKind::Library};

// Numbers count from 1, so 1 reads mods[0]. Zero, a negative number or one past the end adds no
// mass instead of failing.
double deltaOf(const std::vector<Modification>& mods, int number) {
    return number >= 1 && std::cmp_less_equal(number, mods.size()) ? mods[number - 1].delta : 0;
}

// Keeps "N_term" and "C_term" out of searches by letter, which would otherwise find the residues N
// and C in those names.
bool isTerminal(const Modification& mod) {
    return mod.residues.ends_with("_term");
}

std::string namesOf(const std::vector<Modification>& mods) {
    std::string names;
    for (const Modification& mod : mods) {
        names += (names.empty() ? "" : ",") + mod.name;
    }
    return names;
}

/// Keys of the first database carry no number.
std::string numbered(const std::string& key, int database) {
    // For example, "DB" stays "DB" for database 1 and becomes "DB2" for database 2.
    return database == 1 ? key : key + std::to_string(database);
}

/// Lists each protein once, in order of first mention.
class ProteinCollector {
public:
    // The database is part of the key, so one accession in two databases makes two proteins. A
    // later protein with the same key is dropped along with its description.
    void add(const Protein& protein) {
        if (seen_.emplace(protein.database, protein.accession).second) {
            proteins_.push_back(protein);
        }
    }

    // Makes up a description only for places not seen yet, so a protein added earlier with its
    // real description keeps it.
    void add(const Match& match) {
        for (const Occurrence& place : match.proteins) {
            if (!seen_.contains({place.database, place.accession})) {
                add(Protein{.accession = place.accession,
                            .description = "Protein " + place.accession,
                            .database = place.database});
            }
        }
    }

    // Meant as the last call: seen_ keeps its keys, so a protein already taken would not be
    // collected again.
    std::vector<Protein> take() { return std::move(proteins_); }

private:
    std::set<std::pair<int, std::string>> seen_;
    std::vector<Protein> proteins_;
};

} // namespace

int queryCount(const Search& search) {
    return static_cast<int>(search.queries.size()) + search.generatedQueries;
}

// Numbering runs on from the listed queries: with 2 listed and 3 generated, generateQuery gets 3,
// 4 and 5. It may be unset if none are generated. A generated query lives only during its visit,
// so the visitor must copy what it wants to keep.
void forEachQuery(const Search& search, const std::function<void(int, const Query&)>& visit) {
    int number = 1;
    for (const Query& query : search.queries) {
        visit(number++, query);
    }
    for (; number <= queryCount(search); ++number) {
        visit(number, search.generateQuery(number));
    }
}

const std::vector<Match>& matchesOf(const Query& query, MatchKind kind) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<Match> none;
    switch (kind) {
    case MatchKind::Target:
        return query.matches;
    case MatchKind::Decoy:
        return query.decoys;
    case MatchKind::ErrorTolerant:
        return query.errorTolerant;
    case MatchKind::ErrorTolerantDecoy:
        return query.errorTolerantDecoys;
    case MatchKind::Library:
        return query.library;
    case MatchKind::Crosslink:
        break;
    }
    return none;
}

// An entry for the kind replaces both values together. One that sets only the plughole thus has
// the default 1000 candidates, not the query's own number.
Competition competitionOf(const Query& query, MatchKind kind) {
    const auto own = query.competition.find(kind);
    return own != query.competition.end() ? own->second
                                          : Competition{query.candidates, query.plughole};
}

// Every fixed modification that lists the letter adds its delta. A character outside 'A' to 'Z'
// makes at() throw, since a negative index turns into a huge one.
double residueMass(const Search& search, char residue) {
    double mass = kResidueMasses.at(residue - 'A');
    for (const Modification& mod : search.fixedMods) {
        if (!isTerminal(mod) && mod.residues.find(residue) != std::string::npos) {
            mass += mod.delta;
        }
    }
    return mass;
}

double calculatedMass(const Search& search, const Match& match) {
    if (match.mass != 0) {
        return match.mass;
    }
    // One water for the two ends of the chain. "GG" without modifications gives 18.010565 + 2 *
    // 57.021464 = 132.053493.
    double mass = 2 * kHydrogenMass + kOxygenMass;
    for (const char residue : match.sequence) {
        mass += residueMass(search, residue);
    }
    // Terminal modifications count once per peptide; those on residues are already in residueMass.
    for (const Modification& mod : search.fixedMods) {
        mass += isTerminal(mod) ? mod.delta : 0;
    }
    for (const auto& [position, number] : match.mods) {
        mass += deltaOf(search.variableMods, number);
    }
    for (const auto& [position, number] : match.libraryMods) {
        mass += deltaOf(search.libraryMods, number);
    }
    return mass + (match.unsuspectedMod ? match.unsuspectedMod->delta : 0);
}

double observedMass(const Search& search, const Query& query) {
    if (query.mass != 0) {
        return query.mass;
    }
    for (const MatchKind kind : kLinearKinds) {
        if (const auto& matches = matchesOf(query, kind); !matches.empty()) {
            return calculatedMass(search, matches.front()) + matches.front().delta;
        }
    }
    // The linker joins both peptides but is added once, so this takes the bare alpha and beta.
    // Those from linkedPeptide carry the linker already and would count it twice.
    if (!query.crosslinks.empty()) {
        const Crosslink& link = query.crosslinks.front();
        return calculatedMass(search, link.alpha) + calculatedMass(search, link.beta) +
               deltaOf(search.variableMods, link.linker) + link.delta;
    }
    return kMassWithoutMatch;
}

double observedMz(const Search& search, const Query& query) {
    const double mass = observedMass(search, query);
    if (query.charge == 0) {
        return mass;
    }
    // A charge adds protons if positive and removes them if negative, while dividing by its size
    // keeps the result positive. A mass of 1000 gives 501.007276 at 2+ and 498.992724 at 2-.
    return (mass + query.charge * (kHydrogenMass - kElectronMass)) / std::abs(query.charge);
}

int startOf(const Match& match, const Occurrence& occurrence) {
    if (occurrence.start != 0) {
        return occurrence.start;
    }
    // Unsigned, so that a long sequence wraps around in a defined way. The result lies between 2
    // and 901, which leaves room for a residue before the peptide: "K" has the code 75 and starts
    // at 77.
    unsigned hash = 0;
    for (const char residue : match.sequence) {
        hash = hash * 31 + static_cast<unsigned char>(residue);
    }
    return static_cast<int>(hash % kMadeUpStarts) + 2;
}

// The end is inclusive: 8 residues from 10 end at 17.
int endOf(const Match& match, const Occurrence& occurrence) {
    return startOf(match, occurrence) + static_cast<int>(match.sequence.size()) - 1;
}

std::string modsString(const Match& match) {
    // Two characters more than the sequence, for the termini. "MDTK" with modification 1 at
    // position 1 gives "010000". Where positions coincide, the later step wins: 'Y' over a number,
    // 'X' over both. A position past the C-terminus throws.
    std::string text(match.sequence.size() + 2, '0');
    for (const auto& [position, number] : match.mods) {
        text.at(position) = static_cast<char>(number < 10 ? '0' + number : 'A' + number - 10);
    }
    for (const auto& [position, number] : match.libraryMods) {
        text.at(position) = 'Y';
    }
    if (match.unsuspectedMod) {
        text.at(match.unsuspectedMod->position) = 'X';
    }
    return text;
}

std::map<std::string, double> symbolMasses(const Search& search) {
    std::map<std::string, double> masses = {
        {"Hydrogen", kHydrogenMass}, {"Carbon", 12},
        {"Nitrogen", 14.003074},     {"Oxygen", kOxygenMass},
        {"Electron", kElectronMass}, {"C_term", kOxygenMass + kHydrogenMass},
        {"N_term", kHydrogenMass}};
    for (const Modification& mod : search.fixedMods) {
        // Without this check, operator[] would add an entry for a residue modification such as one
        // on "C", holding only its delta.
        if (masses.contains(mod.residues))
            masses[mod.residues] += mod.delta;
    }
    return masses;
}

std::string chargeText(int charge) {
    return charge == 0 ? "Mr" : std::to_string(std::abs(charge)) + (charge > 0 ? "+" : "-");
}

std::string percentEscaped(std::string_view text) {
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    std::string escaped;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            escaped += c;
        } else {
            // Where char is signed, bytes above 127 are negative and would give wrong indices
            // without the cast. A space, 32, becomes "%20".
            const auto byte = static_cast<unsigned char>(c);
            escaped += {'%', kHexDigits[byte / 16], kHexDigits[byte % 16]};
        }
    }
    return escaped;
}

Match linkedPeptide(const Crosslink& link, bool beta) {
    Match peptide = beta ? link.beta : link.alpha;
    // Works on a copy, so the link stays as it is. A modification already at the linked position
    // is replaced.
    peptide.mods[beta ? link.betaPosition : link.alphaPosition] = link.linker;
    return peptide;
}

Inventory takeInventory(const Search& search) {
    std::map<MatchKind, bool> has;
    ProteinCollector targets;
    ProteinCollector decoys;
    // Described proteins go in before any match, which puts them first and keeps their
    // descriptions.
    for (const Protein& protein : search.proteins) {
        targets.add(protein);
    }
    forEachQuery(search, [&](int, const Query& query) {
        for (const MatchKind kind : kLinearKinds) {
            const bool isDecoy = kind == MatchKind::Decoy || kind == MatchKind::ErrorTolerantDecoy;
            for (const Match& match : matchesOf(query, kind)) {
                has[kind] = true;
                (isDecoy ? decoys : targets).add(match);
            }
        }
        for (const Crosslink& link : query.crosslinks) {
            has[MatchKind::Crosslink] = true;
            targets.add(link.alpha);
            targets.add(link.beta);
        }
    });

    // Read before the flag is overwritten below. Second-pass decoys imply both a decoy search and
    // an error-tolerant one, and these two together imply second-pass decoys, even if no such
    // match is present. By the end each kind has an entry, which parametersOf needs because its
    // at() throws on a missing one.
    const bool secondPassDecoys = has[MatchKind::ErrorTolerantDecoy];
    has[MatchKind::Target] = true;
    has[MatchKind::Decoy] |= search.decoy || secondPassDecoys || !search.decoyHits.empty();
    has[MatchKind::ErrorTolerant] |= search.errorTolerant || secondPassDecoys;
    has[MatchKind::ErrorTolerantDecoy] = has[MatchKind::Decoy] && has[MatchKind::ErrorTolerant];
    has.try_emplace(MatchKind::Library, false);
    has.try_emplace(MatchKind::Crosslink, false);
    return {std::move(has), targets.take(), decoys.take()};
}

KeyValues parametersOf(const Search& search, const Inventory& inventory) {
    KeyValues values = search.parameters;
    // Neither insert nor emplace replaces an existing key, so the description's own parameters
    // survive. A kind that is absent gets no key at all, rather than a "0".
    values.insert({{"COM", search.title},
                   {"SEARCH", search.type},
                   {"TOL", "10"},
                   {"TOLU", "ppm"},
                   {"ITOL", "0.5"},
                   {"ITOLU", "Da"},
                   {"PFA", "1"},
                   {"MASS", "Monoisotopic"},
                   {"CLE", "Trypsin"},
                   {"CHARGE", "2+"},
                   {"MODS", namesOf(search.fixedMods)},
                   {"IT_MODS", namesOf(search.variableMods)},
                   {"FILE", "spectra.mgf"},
                   {"FORMVER", "1.01"},
                   {"REPORT", "AUTO"},
                   {"TAXONOMY", "All entries"},
                   {"INSTRUMENT", "Default"},
                   {"RULES", "1,2,5,6,8,9,13,14"},
                   {"USERNAME", "Tester"}});
    int number = 0;
    for (const Database& database : search.databases) {
        values.emplace(numbered("DB", ++number), database.name);
    }
    for (const auto& [kind, key] : {std::pair{MatchKind::Decoy, "DECOY"},
                                    {MatchKind::ErrorTolerant, "ERRORTOLERANT"},
                                    {MatchKind::Library, "LIBRARY_SEARCH"}}) {
        if (inventory.has.at(kind)) {
            values.emplace(key, "1");
        }
    }
    if (inventory.has.at(MatchKind::Crosslink)) {
        values.emplace("CROSSLINKING", "Test linker");
    }
    return values;
}

KeyValues headerOf(const Search& search) {
    constexpr long long kResiduesPerSequence = 400;
    KeyValues values = search.header;
    // Uses long long because the product can exceed an int. A database of 20000 sequences gets
    // 8000000 residues.
    const auto addSizes = [&](const std::string& suffix, long long sequences) {
        values.emplace("sequences" + suffix, std::to_string(sequences));
        values.emplace("sequences_after_tax" + suffix, std::to_string(sequences));
        values.emplace("residues" + suffix, std::to_string(sequences * kResiduesPerSequence));
    };

    long long allSequences = 0;
    int number = 0;
    for (const Database& database : search.databases) {
        // These keys carry the number even for database 1, as in "sequences1", because the plain
        // "sequences" holds the total over all databases. Keys made by numbered() have no such
        // total and drop the 1.
        const std::string suffix = std::to_string(++number);
        values.emplace("db_type" + suffix, database.type);
        values.emplace(numbered("fastafile", number), "/sequences/" + database.name + ".fasta");
        values.emplace(numbered("release", number), database.name + ".fasta");
        addSizes(suffix, database.sequences);
        allSequences += database.sequences;
        if (database.type == "SL") {
            values.emplace("library_entries" + suffix, std::to_string(database.sequences));
            values.emplace("sl_itol" + suffix, "0.5,Da");
        }
        if (database.reference > 0) {
            const std::string reference = std::to_string(database.reference);
            values.emplace(numbered("library_reference_id", number), reference);
            // A reference within the list already has its name under that database's own keys.
            // With two databases, a reference to 3 needs "library_reference_DB3" to name it.
            if (std::cmp_greater(database.reference, search.databases.size())) {
                values.emplace("library_reference_DB" + reference, database.name + "_reference");
            }
        }
    }
    addSizes("", allSequences);
    values.insert({{"queries", std::to_string(queryCount(search))},
                   {"version", search.version},
                   {"date", "1700000000"},
                   {"exec_time", "12"},
                   {"taskid", "170000000001"}});
    return values;
}

} // namespace kestrix_test
