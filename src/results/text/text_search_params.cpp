#include "results/text/text_search_params.hpp"

#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/text/format.hpp"

namespace kestrix_internal {
namespace {

using Record = zv_searchparamsbase;

constexpr int kUserFields = 13;
constexpr double kDefaultMaxInternalMass = 700;

template <typename Value>
struct Field {
    const char* key;
    Value Record::*member;
};

constexpr Field<std::string> kTexts[] = {
    {"COM", &Record::title},
    {"TOLU", &Record::peptideToleranceUnit},
    {"ITOLU", &Record::fragmentToleranceUnit},
    {"MODS", &Record::fixedModificationList},
    {"IT_MODS", &Record::variableModificationList},
    {"CLE", &Record::enzyme},
    {"FILE", &Record::fileName},
    {"DATAURL", &Record::dataUrl},
    {"QUE", &Record::queryText},
    {"SEARCH", &Record::searchType},
    {"USERNAME", &Record::userName},
    {"USEREMAIL", &Record::userEmail},
    {"CHARGE", &Record::charge},
    {"INTERMEDIATE", &Record::intermediate},
    {"FORMAT", &Record::format},
    {"FORMVER", &Record::formVersion},
    {"TAXONOMY", &Record::taxonomy},
    {"REPTYPE", &Record::reportType},
    {"ACCESSION", &Record::accession},
    {"INSTRUMENT", &Record::instrument},
    {"RULES", &Record::rules},
    {"QUANTITATION", &Record::quantitation},
    {"CROSSLINKING", &Record::crosslinking},
    {"_errortolerantsearchparent", &Record::errorTolerantParent},
};

constexpr Field<int> kIntegers[] = {
    {"SEG", &Record::proteinMass},       {"PFA", &Record::missedCleavages},
    {"USERID", &Record::userId},         {"REPORT", &Record::report},
    {"SUBCLUSTER", &Record::subcluster}, {"PEP_ISOTOPE_ERROR", &Record::isotopeError},
};

constexpr Field<double> kNumbers[] = {
    {"TOL", &Record::peptideTolerance},
    {"ITOL", &Record::fragmentTolerance},
    {"PRECURSOR", &Record::precursor},
    {"TARGET_FDR_PERCENT", &Record::targetFdrPercent},
};

constexpr Field<bool> kSwitches[] = {
    {"OVERVIEW", &Record::overview},
    {"ICAT", &Record::icat},
    {"ERRORTOLERANT", &Record::errorTolerant},
};

/// Switches that are -1 when not stated.
constexpr Field<int> kOptionalSwitches[] = {
    {"DECOY", &Record::decoy},
    {"LIBRARY_SEARCH", &Record::librarySearch},
};

constexpr Field<double> kMasses[] = {
    {"C_term", &Record::cTermMass},      {"N_term", &Record::nTermMass},
    {"Hydrogen", &Record::hydrogenMass}, {"Oxygen", &Record::oxygenMass},
    {"Carbon", &Record::carbonMass},     {"Nitrogen", &Record::nitrogenMass},
    {"Electron", &Record::electronMass},
};

void readPlainFields(const TextFile& file, Record& record) {
    for (const auto& [key, member] : kTexts)
        record.*member = file.getSearchParameter(key);
    for (const auto& [key, member] : kIntegers)
        record.*member = strToInt(file.getSearchParameter(key));
    for (const auto& [key, member] : kNumbers)
        record.*member = toDouble(file.getSearchParameter(key));
    if (record.userId == -1)
        record.userId = 0;
    record.adapterParameters = splitQuotedList(file.getSearchParameter("ML_ADAPTER_PARAM"));
}

void readSwitches(const TextFile& file, Record& record) {
    for (const auto& [key, member] : kSwitches) {
        const std::string text = file.getSearchParameter(key);
        record.*member = text == "1" || equalsIgnoringCase(text, "on");
    }
    for (const auto& [key, member] : kOptionalSwitches) {
        const std::string text = file.getSearchParameter(key);
        const bool on = text == "1" || text == "on" || text == "On" || text == "ON";
        record.*member = text.empty() ? -1 : on;
    }
    const std::string percolate = file.getSearchParameter("PERCOLATE");
    record.percolate = percolate.empty() ? -1 : percolate == "1";
    record.multiSiteMods = file.getSearchParameter("MULTI_SITE_MODS") == "1";
}

void readDatabases(const TextFile& file, Record& record) {
    record.databases = {file.getSearchParameter("DB")};
    for (int number = 2;; ++number) {
        std::string name = file.getSearchParameter(numbered("DB", number));
        if (name.empty())
            break;
        record.databases.push_back(std::move(name));
    }
    const int searched = record.numberOfDatabases = static_cast<int>(record.databases.size());
    for (int number = searched + 1; number <= 2 * searched; ++number)
        record.databases.push_back(file.getHeaderValue(numbered("library_reference_DB", number)));
}

void readUserParameters(const TextFile& file, Record& record) {
    for (int index = 0; index < kUserFields; ++index)
        record.userFields.push_back(file.getSearchParameter(formatText("USER%02d", index)));
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file.getSearchParametersKeyValues(keys, values);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].starts_with('_'))
            record.allUserParameters += concat(keys[i], '=', values[i], '\n');
    }
}

void readInternals(const TextFile& file, Record& record) {
    const std::string range = file.getSearchParameter("INTERNALS");
    record.hasInternals = !range.empty();
    record.minInternalMass = std::max(0.0, toDouble(range));
    record.maxInternalMass = kDefaultMaxInternalMass;
    if (const std::size_t comma = range.find(','); comma != std::string::npos) {
        if (const double maximum = toDouble(range.substr(comma + 1)); maximum >= 0)
            record.maxInternalMass = maximum;
    }
}

void readMasses(const TextFile& file, Record& record) {
    for (const std::string_view name : {"Monoisotopic", "Average"}) {
        if (equalsIgnoringCase(file.getSearchParameter("MASS"), name))
            record.mass = name;
    }
    record.massType = record.mass == "Average" ? zentavo::MASS_TYPE_AVE : zentavo::MASS_TYPE_MONO;

    std::vector<std::string> stated;
    std::vector<double> values;
    file.getMassesKeyValues(stated, values);
    record.statedMasses.insert(stated.begin(), stated.end());
    for (char residue = 'A'; residue <= 'Z'; ++residue)
        record.residueMasses[residue] = file.getMassValue({residue});
    for (const auto& [key, member] : kMasses)
        record.*member = file.getMassValue(key);
}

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
    if (const std::size_t comma = definition.find(','); comma != std::string::npos) {
        modification.delta = toDouble(definition);
        modification.name = definition.substr(comma + 1);
    }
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
    if (getNextSubStr(definition, position, delta) &&
        getNextSubStr(definition, position, modification.name))
        modification.delta = toDouble(delta);
    modification.neutralLoss = toDouble(modificationValue(file, "FixedModNeutralLoss", number));
    modification.residues = modificationValue(file, "FixedModResidues", number);
    return modification;
}

} // namespace

zv_searchparams_dat::zv_searchparams_dat(const TextFile& file) {
    readPlainFields(file, *this);
    readSwitches(file, *this);
    readDatabases(file, *this);
    readUserParameters(file, *this);
    readInternals(file, *this);
    readMasses(file, *this);
    for (int number = 1; number <= kMaxModifications; ++number) {
        variableModifications[number] = readVariableModification(file, number);
        fixedModifications[number] = readFixedModification(file, number);
    }
    file.getLibraryMods(libraryModificationNames, libraryModificationDeltas);
}

} // namespace kestrix_internal
