/*
 * Turns the answers of an opened results file into labelled lines of text, so that comparing two
 * files means comparing lists of strings. The lines come in a fixed order: key and value pairs,
 * search parameters, facts about the whole search, databases, embedded configuration, then each
 * query followed by its peaks. The second function joins the same lines into one text and adds no
 * questions of its own. The file is only read, through a const reference, and has to be open
 * already.
 */
#pragma once

// Only a header, so that the tests that use it need not link more than the results files.

#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace kestrix_test {

/// What a results file answers through its public classes, a line of text for each thing, so
/// that two files of one search, in either format, can be compared. Lists that come in an order
/// of the format's own are sorted.
inline std::vector<std::string> resultsFileAnswers(const zentavo::zv_vorlexresfilebase& file) {
    std::vector<std::string> all;
    // Puts a space after each value, the last included, so an empty text still shows as two spaces
    // together. Doubles take the stream's default six significant digits: 1234.56789 reads
    // 1234.57, and smaller differences do not count.
    const auto line = [&](const auto&... values) {
        std::ostringstream text;
        ((text << values << ' '), ...);
        all.push_back(text.str());
    };
    // Pairs the two lists by position and stops at the end of the shorter one. A pair reads
    // "header key=value".
    const auto pairs = [&](const char* what, const auto& keys, const auto& values) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
            std::ostringstream text;
            text << what << ' ' << keys[i] << '=' << values[i];
            lines.push_back(text.str());
        }
        // Sorts just this group before it is appended, so the groups themselves keep their fixed
        // order.
        std::ranges::sort(lines);
        all.insert(all.end(), lines.begin(), lines.end());
    };
    std::vector<std::string> keys, texts;
    std::vector<double> masses;
    file.getHeaderKeyValues(keys, texts);
    pairs("header", keys, texts);
    // The same two lists are used again, so they are emptied to keep header entries out of the
    // parameter lines.
    keys.clear();
    texts.clear();
    file.getSearchParametersKeyValues(keys, texts);
    pairs("parameter", keys, texts);
    keys.clear();
    file.getMassesKeyValues(keys, masses);
    pairs("mass", keys, masses);

    const zentavo::zv_searchparams& params = file.params();
    line("params", params.getCOM(), params.getSEARCH(), params.getNumberOfDatabases(),
         params.getDB(1), params.getDB(2), params.getMODS(), params.getIT_MODS(), params.getTOL(),
         params.getTOLU(), params.getDECOY(), params.getERRORTOLERANT(), params.getLIBRARY_SEARCH(),
         params.getMASS(), params.getResidueMass('C'), params.getHydrogenMass(),
         params.getErrTolParentFilename());
    // Asks for numbers 1 to 3 however many modifications the search has, so the answers for absent
    // ones are compared too.
    for (int number = 1; number <= 3; ++number) {
        line("modification", number, params.getVarModsName(number), params.getVarModsDelta(number),
             params.getFixedModsName(number), params.getFixedModsResidues(number),
             params.getLibraryModName(number));
    }
    line("search", file.getVorlexVer(), file.getExecTime(), file.getDate(), file.getUniqueTaskID(),
         file.isPMF(), file.isMSMS(), file.isErrorTolerant(), file.anyPMF(), file.anyMSMS(),
         file.anySQ(), file.anyTag());
    line("matches", file.anyFastaMatches(false), file.anyFastaMatches(true),
         file.anyErrorTolerantMatches(false), file.anyErrorTolerantMatches(true),
         file.anySpectralLibraryMatches(false), file.anyCrosslinkedMatches(false));
    // Number 0 is asked for the counts alone. Its path, release, type and reference are fixed
    // fillers, since those questions are put only for numbers from 1.
    for (int database = 0; database <= params.getNumberOfDatabases(); ++database) {
        // A sequence database has no library entries: the text format gives -1, the database 0.
        const bool library = database == 0 || file.getDatabaseType(database) == zentavo::SL;
        line("database", database, file.getNumSeqs(database), file.getNumSeqsAfterTax(database),
             file.getNumResidues(database), library ? file.getNumLibraryEntries(database) : 0,
             database == 0 ? "" : file.getFastaPath(database),
             database == 0 ? "" : file.getFastaVer(database),
             database == 0 ? 0 : file.getDatabaseType(database),
             database == 0 ? 0 : file.getReferenceDatabaseNumberOfSL(database));
    }
    zentavo::zv_enzymefile enzymes;
    zentavo::zv_taxonomyfile taxonomy;
    line("embedded", file.getEnzyme(&enzymes), enzymes.getNumberOfEnzymes(),
         file.getTaxonomy(&taxonomy), taxonomy.getNumberOfEntries(), file.hasQuantitation());

    // Queries are numbered from 1, and the last number is the count itself.
    for (int query = 1; query <= file.getNumQueries(); ++query) {
        const zentavo::zv_inputquery input = file.getInputQuery(query);
        line("query", query, file.getObservedMass(query), file.getObservedCharge(query),
             file.getObservedMrValue(query), file.getObservedIntensity(query),
             file.getQmatch(query, zentavo::zv_psm_types::PSM_STANDARD),
             file.getQplughole(query, zentavo::zv_psm_types::PSM_STANDARD));
        line("input", input.getStringTitle(true), input.getCharge(), input.getIndex(),
             input.getNumVals(), input.getMassMin(), input.getMassMax(), input.getIntMin(),
             input.getIntMax(), input.getTotalIonsIntensity(), input.getIT_MODS(true),
             input.getINSTRUMENT(), input.getRULES(), input.getPepTolString(), input.hasINTERNALS(),
             input.getIonMobility(), input.getScanNumbers(), input.getRawScans(),
             input.getRetentionTimes(), input.getSeq(1), input.getTag(1));
        // Peaks stay in the order in which the file gives them, so a different order is a
        // difference. An empty list adds no line.
        for (int list = 1; list <= 3; ++list) {
            for (const auto& [mass, intensity] : input.getPeakList(list))
                line("peak", list, mass, intensity);
        }
    }
    return all;
}

/// The same as one text, a line each, which a failed comparison shows as a difference.
inline std::string resultsFileAnswerText(const zentavo::zv_vorlexresfilebase& file) {
    // The last line ends with a newline as well.
    std::string text;
    for (const std::string& answer : resultsFileAnswers(file))
        text += answer + '\n';
    return text;
}

} // namespace kestrix_test
