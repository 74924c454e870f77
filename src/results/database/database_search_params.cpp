/*
 * Builds the search parameters of a results database from two sources: key and value lists that
 * the results file hands over, and tables queried on the connection for spectral libraries and
 * modifications. The constructor runs the readers one after another on the same record, and the
 * database count has to be there before the database names are read. Where a parameter, mass
 * symbol or modification number occurs twice, the first one counts. Absent parameters read as
 * empty text and absent masses as 0.
 */
#include "results/database/database_search_params.hpp"

#include "kestrix/results/results_file.hpp"
#include "results/search_params_fields.hpp"
#include "sql/shared_connection.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

namespace kestrix_internal {
namespace {

using Record = zv_searchparamsbase;

// The inner join leaves out a library whose reference has no row among the databases.
constexpr std::string_view kLibraryReferences =
    "SELECT search__spectral_libraries.reference_db_id,search__databases.db_name "
    "FROM search__spectral_libraries INNER JOIN search__databases "
    "ON (search__spectral_libraries.reference_db_id=search__databases.db_id) "
    "ORDER BY search__spectral_libraries.reference_db_id ASC";

// All modification numbers in one statement for each table, rather than seven statements for
// each number. Rows come in the same order as they would for a single number.
constexpr std::string_view kVariableModifications =
    "SELECT search__variable_mods.mod_num,search__variable_mods.mod_name,"
    "search__variable_mods.delta FROM search__variable_mods "
    "WHERE ((search__variable_mods.mod_num>=?) AND (search__variable_mods.mod_num<=?))";

// Losses are appended as the rows come, so idx fixes their order within each list. Here and in the
// other statements the columns are read by position, and a change to the selected columns must be
// matched in the reader.
constexpr std::string_view kNeutralLosses =
    "SELECT search__variable_mod_nl.mod_num,search__variable_mod_nl.type,"
    "search__variable_mod_nl.value FROM search__variable_mod_nl "
    "WHERE ((search__variable_mod_nl.mod_num>=?) AND (search__variable_mod_nl.mod_num<=?)) "
    "ORDER BY search__variable_mod_nl.mod_num ASC,search__variable_mod_nl.idx ASC";

constexpr std::string_view kFixedModifications =
    "SELECT search__fixed_mods.mod_num,search__fixed_mods.mod_name,search__fixed_mods.delta,"
    "search__fixed_mods.neutral_loss,search__fixed_mods.residues FROM search__fixed_mods "
    "WHERE ((search__fixed_mods.mod_num>=?) AND (search__fixed_mods.mod_num<=?))";

/// Where each kind of neutral loss of a variable modification goes.
constexpr std::pair<std::string_view, std::vector<double> Record::VariableModification::*>
    kLossKinds[] = {
        {"scoring", &Record::VariableModification::neutralLosses},
        {"satellite", &Record::VariableModification::neutralLosses},
        {"peptide", &Record::VariableModification::peptideNeutralLosses},
        {"required_peptide", &Record::VariableModification::requiredPeptideNeutralLosses},
};

/// Key to value; a key that occurs again keeps its first value, and a missing one reads as empty.
class Parameters {
public:
    explicit Parameters(const zentavo::zv_vorlexresfilebase& file) {
        file.getSearchParametersKeyValues(keys_, values_);
        // Stops at the shorter of the two lists, so a key without a value is left out.
        for (std::size_t i = 0; i < keys_.size() && i < values_.size(); ++i)
            map_.try_emplace(keys_[i], values_[i]);
    }

    bool contains(const std::string& key) const { return map_.contains(key); }

    const std::string& operator[](const std::string& key) const {
        // The operator returns a reference, so the empty text for a missing key has to outlive the
        // call.
        static const std::string none;
        const auto found = map_.find(key);
        return found == map_.end() ? none : found->second;
    }

    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::string>& values() const { return values_; }

private:
    // The lists stay beside the map because they keep the stored order and repeated keys, which
    // the map loses; the constructor passes them to readUserParameters.
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
    std::unordered_map<std::string, std::string> map_;
};

int countDatabases(const Parameters& parameters) {
    int count = 0;
    // The keys run "DB", "DB2", "DB3" and end at the first gap: with "DB", "DB2" and "DB4" the
    // count is 2, and without "DB" it is 0 whatever else is there.
    while (parameters.contains(count == 0 ? std::string("DB") : "DB" + std::to_string(count + 1)))
        ++count;
    return count;
}

void readDatabases(const Parameters& parameters, zv_sqlpp11_connection& connection,
                   Record& record) {
    record.databases.reserve(2 * static_cast<std::size_t>(record.numberOfDatabases));
    // Added even when the key is missing, and then empty, so the list has at least one entry.
    record.databases.push_back(parameters["DB"]);
    for (int number = 2; number <= record.numberOfDatabases; ++number)
        record.databases.push_back(parameters["DB" + std::to_string(number)]);
    // Libraries follow the databases named in the parameters and do not raise numberOfDatabases,
    // so the list can be longer than that number.
    for (auto rows = connection.run(kLibraryReferences); rows; rows.next())
        record.databases.push_back(rows.text(1));
}

void readMasses(const zentavo::zv_vorlexresfilebase& file, Record& record) {
    std::vector<std::string> symbols;
    std::vector<double> masses;
    file.getMassesKeyValues(symbols, masses);
    std::unordered_map<std::string, double> bySymbol;
    // As with the parameters, the first mass of a symbol is kept and an unpaired tail is ignored.
    for (std::size_t i = 0; i < symbols.size() && i < masses.size(); ++i)
        bySymbol.try_emplace(symbols[i], masses[i]);
    const auto massOf = [&](const std::string& symbol) {
        const auto found = bySymbol.find(symbol);
        return found == bySymbol.end() ? 0.0 : found->second;
    };
    readMassFields(symbols, massOf, record);
}

/// The modification number of a row, if it is a whole number from 1 to the largest.
std::optional<int> modificationNumber(const SqlRows& rows) {
    const std::int64_t number = rows.integer(0);
    // Comparing with the real value refuses fractions, so that a stored 2.5 is not taken for
    // modification 2. The range is tested before the cast, which therefore fits an int.
    if (number < 1 || number > kMaxModifications || rows.real(0) != static_cast<double>(number))
        return std::nullopt;
    return static_cast<int>(number);
}

void readVariableModifications(zv_sqlpp11_connection& connection, Record& record) {
    // Numbers whose row has been read; a later row with the same number is skipped and does not
    // overwrite the name and delta.
    std::set<int> defined;
    for (auto rows = connection.run(kVariableModifications, {1, kMaxModifications}); rows;
         rows.next()) {
        const auto number = modificationNumber(rows);
        if (!number || !defined.insert(*number).second)
            continue;
        auto& modification = record.variableModifications[*number];
        modification.name = rows.text(1);
        modification.delta = rows.real(2);
    }
    // A second pass, over its own table. Losses are stored whether or not the number had a row
    // above.
    for (auto rows = connection.run(kNeutralLosses, {1, kMaxModifications}); rows; rows.next()) {
        const auto number = modificationNumber(rows);
        const std::string_view kind = rows.textView(1);
        const auto list =
            std::ranges::find(kLossKinds, kind, [](const auto& k) { return k.first; });
        // A kind not listed in kLossKinds is passed over. "scoring" and "satellite" lead to the
        // same list, where their losses stand mixed in idx order.
        if (number && list != std::end(kLossKinds))
            (record.variableModifications[*number].*(list->second)).push_back(rows.real(2));
    }
}

void readFixedModifications(zv_sqlpp11_connection& connection, Record& record) {
    for (auto rows = connection.run(kFixedModifications, {1, kMaxModifications}); rows;
         rows.next()) {
        const auto number = modificationNumber(rows);
        // The test must come before the subscript below, which creates the entry. It makes the
        // first row of a number the one that counts.
        if (!number || record.fixedModifications.contains(*number))
            continue;
        auto& modification = record.fixedModifications[*number];
        modification.name = rows.text(1);
        modification.delta = rows.real(2);
        modification.neutralLoss = rows.real(3);
        modification.residues = rows.text(4);
    }
}

} // namespace

zv_searchparams_vxq::zv_searchparams_vxq(const zentavo::zv_vorlexresfilebase& file,
                                         zv_sqlpp11_connection& connection) {
    const Parameters parameters(file);
    readUserParameters(parameters.keys(), parameters.values(), *this);
    // Set before readDatabases, whose loop runs up to this number.
    numberOfDatabases = countDatabases(parameters);
    // Keys that are missing come back as empty text, so the field reader needs no separate test
    // for their presence.
    readParameterFields([&](const std::string& key) { return parameters[key]; }, *this);
    readDatabases(parameters, connection, *this);
    readMasses(file, *this);
    readVariableModifications(connection, *this);
    readFixedModifications(connection, *this);
    file.getLibraryMods(libraryModificationNames, libraryModificationDeltas);
    // The server may encode the parent's file name, but no table to decode it is known, and so
    // the name is kept as it was stored.
    errorTolerantParent = parameters["_errortolerantsearchparent"];
}

} // namespace kestrix_internal
