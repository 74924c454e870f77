/*
 * Builds a fixed list of named searches and hands it out whole, as names alone, or one search at a
 * time. The name list and the lookup both call searchKinds() afresh, so an entry added there
 * reaches tests parameterised by name with no other change. Nothing is cached between calls: a
 * test may alter the search it gets without touching another test's.
 */
#pragma once

#include "support/search.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_test {

/// One small search of each kind that the builder makes, by name, for tests that must hold for
/// all of them. Several files to append are several of these.
inline std::vector<std::pair<std::string, Search>> searchKinds() {
    // Named apart because plainQuery copies it in as its second match, so it has to be declared
    // first.
    const Match phospho{.sequence = "SAMPLER",
                        .score = 44,
                        .proteins = {{"P2"}, {"P3", 10}},
                        .mods = {{3, 1}},
                        .details = {{"primary_nl", "000100000"}}};
    const Query plainQuery{.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}, phospho},
                           .intensity = 1234.5,
                           .title = "Scan 7 (rt=12.5)",
                           .retentionTime = 750.25,
                           .details = {{"IT_MODS", "Phospho (ST)"}, {"scans", "7"}}};
    // Places in the lists matter here. The fingerprint's first hit keys its matches 1 and 3 and
    // the second hit 2, which together cover its three queries. Where `.databases` opens with
    // `{}`, that default entry holds place 1, so that `{.name = "Second"}` is number 2. The `{}`
    // in Plain likewise keeps a query without matches between two that have some.
    return {
        {"Plain",
         {.queries =
              {plainQuery,
               {},
               {.matches = {{"MDTK", 41, {{"P1"}}, {{1, 1}}}}, .candidates = 5000, .charge = 3}},
          .proteins = {{.accession = "ALBU", .description = "Serum albumin", .taxonomy = 9606}}}},
        {"Decoy",
         {.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}},
                       .decoys = {{"AFETLENVLK", 12, {{"###REV###ALBU"}}}}},
                      {.decoys = {{"KAFLE", 20}}}},
          .decoy = true}},
        {"ErrorTolerant",
         {.queries = {{.matches = {{"PEPTIDEK", 50}},
                       .errorTolerant = {{.sequence = "PEPKTIDE",
                                          .score = 35,
                                          .unsuspectedMod = UnsuspectedMod{.position = 4}}},
                       .errorTolerantDecoys = {{"EDITPEPK", 11}}}},
          .parameters = {{"_errortolerantsearchparent", "../data/F012345.dat"}}}},
        {"Library",
         {.queries = {{.library = {{.sequence = "LIBRARYK",
                                    .score = 70,
                                    .proteins = {{"L1", 0, 2}},
                                    .libraryEntries = {{2, 17, "c0ffee"}},
                                    .libraryMods = {{2, 1}}}}}},
          .databases = {{}, {.name = "Lib", .type = "SL", .sequences = 300, .reference = 3}},
          .libraryMods = {{"Carbamidomethyl (C)", 57.021464}}}},
        {"Crosslink",
         {.queries = {{.crosslinks = {{}}}},
          .variableMods = {{"Oxidation (M)", 15.994915}, {"Linker (K)", 138.06808}},
          .embeddedFiles = {{"crosslinking", "<crosslinking/>\n"}}}},
        {"MixturesOfAFingerprint",
         {.queries = {{.charge = 1}, {.charge = 1}, {.charge = 1}},
          .hits = {{.protein = {.accession = "PMF1", .description = "First"},
                    .score = 90,
                    .matches = {{1, {"AAAK", 0, {{"PMF1", 4}}}}, {3, {"CCCK", 0, {{"PMF1", 20}}}}}},
                   {.protein = {.accession = "PMF2"},
                    .score = 60,
                    .matches = {{2, {"DDDK", 0, {{"PMF2", 8}}}}}}},
          .mixtures = {{.score = 120, .components = {{"PMF1"}, {"PMF2"}}}},
          .type = "PMF"}},
        {"SeveralDatabases",
         {.queries = {{.matches = {{"PEPTIDEK", 50, {{"A1"}, {"B1", 0, 2}}}}},
                      {.matches = {{"NAPEPK", 30, {{"N1", 0, 3, 'R', '-', 4}}}}}},
          .databases = {{}, {.name = "Second"}, {.name = "Nucleic", .type = "NA", .sequences = 9}},
          .embeddedFiles = {{"taxonomy", "Title:Human\nInclude: 9606\nExclude:\n*\n"}}}},
    };
}

/// The names of searchKinds(), for parameterised tests.
inline std::vector<std::string> searchKindNames() {
    std::vector<std::string> names;
    for (const auto& [name, search] : searchKinds())
        names.push_back(name);
    return names;
}

// Finds a kind by its exact name, case included, and returns a copy, which outlives the list built
// for the lookup. A name that is not in the list throws std::invalid_argument, so a mistyped one
// cannot pass for an empty search.
inline Search searchKind(const std::string& name) {
    // The loop keeps the temporary vector alive until it is left, so binding by reference is
    // enough.
    for (auto& [kindName, search] : searchKinds()) {
        if (kindName == name)
            return search;
    }
    throw std::invalid_argument("no search kind " + name);
}

} // namespace kestrix_test
