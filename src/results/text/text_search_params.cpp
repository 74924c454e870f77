/*
 * Fills a search parameter record from the sections of a text results file. The constructor does
 * all the work, in passes: plain fields, databases, user parameters, masses, then the numbered
 * variable and fixed modifications, and library modifications last. The helpers build the numbered
 * keys themselves and take an empty value to mean that the key is absent, so a missing line leads
 * to a default and not to an error.
 */
#include "results/text/text_search_params.hpp"

#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/search_params_fields.hpp"
#include "results/text/format.hpp"

namespace kestrix_internal {
namespace {

using Record = zv_searchparamsbase;

// Databases are numbered "DB", "DB2", "DB3" and so on, and the first empty one ends the list. The
// first entry is stored even if it is empty, so the count is at least 1.
void readDatabases(const TextFile& file, Record& record) {
    record.databases = {file.getSearchParameter("DB")};
    for (int number = 2;; ++number) {
        std::string name = file.getSearchParameter(numbered("DB", number));
        if (name.empty())
            break;
        record.databases.push_back(std::move(name));
    }
    // The count is fixed before the reference entries are appended, so it covers the searched
    // databases alone. With 2 searched, the loop asks for library_reference_DB3 and
    // library_reference_DB4, and the list ends up with 4 entries.
    const int searched = record.numberOfDatabases = static_cast<int>(record.databases.size());
    for (int number = searched + 1; number <= 2 * searched; ++number)
        record.databases.push_back(file.getHeaderValue(numbered("library_reference_DB", number)));
}

void readMasses(const TextFile& file, Record& record) {
    std::vector<std::string> stated;
    std::vector<double> values;
    file.getMassesKeyValues(stated, values);
    readMassFields(
        stated, [&](const std::string& symbol) { return file.getMassValue(symbol); }, record);
}

// What an empty piece between two losses means: Skip goes on to the next piece, Stop ends the list
// there and drops what follows.
enum class AtEmptyPiece { Skip, Stop };

void appendLosses(std::string_view list, AtEmptyPiece rule, std::vector<double>& losses) {
    std::string_view piece;
    for (std::size_t position = 0; getNextSubStr(list, position, piece);) {
        if (!piece.empty())
            losses.push_back(toDouble(piece));
        else if (rule == AtEmptyPiece::Stop)
            return;
    }
}

std::string modificationValue(const TextFile& file, std::string_view stem, int number,
                              std::string_view suffix = {}) {
    return file.getSectionValueStr(TextFile::SEC_MASSES,
                                   concat(numbered(stem, number), suffix).c_str());
}

Record::VariableModification readVariableModification(const TextFile& file, int number) {
    Record::VariableModification modification;
    const std::string definition = modificationValue(file, "delta", number);
    // Cut at the first comma, so a name may contain commas itself: "15.99,Oxidation (M)" gives the
    // name "Oxidation (M)". Without a comma, both delta and name keep their defaults.
    if (const std::size_t comma = definition.find(','); comma != std::string::npos) {
        modification.delta = toDouble(definition);
        modification.name = definition.substr(comma + 1);
    }
    // The plain loss comes first in the list, followed by the "_master" and then the "_slave"
    // ones. If the plain loss is missing, the other two are not looked up.
    if (const std::string loss = modificationValue(file, "NeutralLoss", number); !loss.empty()) {
        modification.neutralLosses = {toDouble(loss)};
        for (const std::string_view suffix : {"_master", "_slave"})
            appendLosses(modificationValue(file, "NeutralLoss", number, suffix), AtEmptyPiece::Skip,
                         modification.neutralLosses);
    }
    appendLosses(modificationValue(file, "PepNeutralLoss", number), AtEmptyPiece::Stop,
                 modification.peptideNeutralLosses);
    appendLosses(modificationValue(file, "ReqPepNeutralLoss", number), AtEmptyPiece::Stop,
                 modification.requiredPeptideNeutralLosses);
    return modification;
}

Record::FixedModification readFixedModification(const TextFile& file, int number) {
    Record::FixedModification modification;
    const std::string definition = modificationValue(file, "FixedMod", number);
    std::size_t position = 0;
    std::string_view delta;
    // Both calls advance the same position, so the first piece is the delta and the second the
    // name. The delta is set only if both pieces are there.
    if (getNextSubStr(definition, position, delta) &&
        getNextSubStr(definition, position, modification.name))
        modification.delta = toDouble(delta);
    modification.neutralLoss = toDouble(modificationValue(file, "FixedModNeutralLoss", number));
    modification.residues = modificationValue(file, "FixedModResidues", number);
    return modification;
}

} // namespace

zv_searchparams_dat::zv_searchparams_dat(const TextFile& file) {
    readParameterFields([&](const std::string& key) { return file.getSearchParameter(key); },
                        *this);
    errorTolerantParent = file.getSearchParameter("_errortolerantsearchparent");
    readDatabases(file, *this);
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file.getSearchParametersKeyValues(keys, values);
    readUserParameters(keys, values, *this);
    readMasses(file, *this);
    // Modifications count from 1, so element 0 of both arrays is not written here, and the arrays
    // need kMaxModifications + 1 elements.
    for (int number = 1; number <= kMaxModifications; ++number) {
        variableModifications[number] = readVariableModification(file, number);
        fixedModifications[number] = readFixedModification(file, number);
    }
    file.getLibraryMods(libraryModificationNames, libraryModificationDeltas);
}

} // namespace kestrix_internal
