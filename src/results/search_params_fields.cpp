#include "results/search_params_fields.hpp"

#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <string_view>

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
};

/// Empty text gives -1.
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

/// On for "1" or "on" in any letter case.
constexpr Field<bool> kSwitches[] = {
    {"OVERVIEW", &Record::overview},
    {"ICAT", &Record::icat},
    {"ERRORTOLERANT", &Record::errorTolerant},
};

/// Switches that are -1 when not stated, and on only for "1", "on", "On" or "ON".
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

void readPlainFields(const ParameterLookup& parameter, Record& record) {
    for (const auto& [key, member] : kTexts)
        record.*member = parameter(key);
    for (const auto& [key, member] : kIntegers)
        record.*member = strToInt(parameter(key));
    for (const auto& [key, member] : kNumbers)
        record.*member = toDouble(parameter(key));
    if (record.userId == -1)
        record.userId = 0;
    for (int index = 0; index < kUserFields; ++index)
        record.userFields.push_back(parameter(formatText("USER%02d", index)));
}

void readSwitches(const ParameterLookup& parameter, Record& record) {
    for (const auto& [key, member] : kSwitches) {
        const std::string text = parameter(key);
        record.*member = text == "1" || equalsIgnoringCase(text, "on");
    }
    for (const auto& [key, member] : kOptionalSwitches) {
        const std::string text = parameter(key);
        const bool on = text == "1" || text == "on" || text == "On" || text == "ON";
        record.*member = text.empty() ? -1 : on;
    }
    const std::string percolate = parameter("PERCOLATE");
    record.percolate = percolate.empty() ? -1 : percolate == "1";
    record.multiSiteMods = parameter("MULTI_SITE_MODS") == "1";
    record.adapterParameters = splitQuotedList(parameter("ML_ADAPTER_PARAM"));
}

void readMassType(const ParameterLookup& parameter, Record& record) {
    const std::string stated = parameter("MASS");
    for (const std::string_view name : {"Monoisotopic", "Average"}) {
        if (equalsIgnoringCase(stated, name))
            record.mass = name;
    }
    record.massType = record.mass == "Average" ? zentavo::MASS_TYPE_AVE : zentavo::MASS_TYPE_MONO;
}

void readInternals(const ParameterLookup& parameter, Record& record) {
    const std::string range = parameter("INTERNALS");
    record.hasInternals = !range.empty();
    record.minInternalMass = 0;
    record.maxInternalMass = kDefaultMaxInternalMass;
    if (range.empty())
        return;
    record.minInternalMass = std::max(0.0, toDouble(range));
    if (const std::size_t comma = range.find(','); comma != std::string::npos) {
        if (const double maximum = toDouble(std::string_view(range).substr(comma + 1));
            maximum >= 0)
            record.maxInternalMass = maximum;
    }
}

} // namespace

void readParameterFields(const ParameterLookup& parameter, zv_searchparamsbase& record) {
    readPlainFields(parameter, record);
    readSwitches(parameter, record);
    readMassType(parameter, record);
    readInternals(parameter, record);
}

void readUserParameters(const std::vector<std::string>& keys,
                        const std::vector<std::string>& values, zv_searchparamsbase& record) {
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (keys[i].starts_with('_'))
            record.allUserParameters += concat(keys[i], '=', values[i], '\n');
    }
}

void readMassFields(const std::vector<std::string>& statedSymbols, const MassLookup& massOf,
                    zv_searchparamsbase& record) {
    record.statedMasses.insert(statedSymbols.begin(), statedSymbols.end());
    for (char residue = 'A'; residue <= 'Z'; ++residue)
        record.residueMasses[residue] = massOf(std::string(1, residue));
    for (const auto& [symbol, member] : kMasses)
        record.*member = massOf(symbol);
}

} // namespace kestrix_internal
