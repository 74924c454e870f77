#pragma once

#include "kestrix/chemistry/mass_type.hpp"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// The most modifications of each kind that a search can have.
inline constexpr int kMaxModifications = 32;

/// The values behind `zv_searchparams`, which documents them. Each format of results file fills
/// them in the constructor of a derived class; they never change afterwards.
struct zv_searchparamsbase {
    struct VariableModification {
        std::string name;
        double delta = 0;
        std::vector<double> neutralLosses;
        std::vector<double> peptideNeutralLosses;
        std::vector<double> requiredPeptideNeutralLosses;
    };

    struct FixedModification {
        std::string name;
        double delta = 0;
        double neutralLoss = 0;
        std::string residues;
    };

    virtual ~zv_searchparamsbase() = default;

    virtual bool isDefaultMass(const std::string& name) const {
        return !statedMasses.contains(name);
    }

    std::string title;
    std::string searchType;
    std::string userName;
    std::string userEmail;
    int userId = 0;
    std::string fileName;
    std::string dataUrl;
    std::string format;
    std::string formVersion;
    std::string queryText;
    std::string intermediate;
    int subcluster = 0;
    std::string allUserParameters;

    int numberOfDatabases = 0;
    std::string taxonomy;
    std::string accession;
    int proteinMass = 0;
    std::string enzyme;
    int missedCleavages = 0;
    int decoy = 0;
    int librarySearch = 0;
    bool errorTolerant = false;
    std::string errorTolerantParent;

    double peptideTolerance = 0;
    std::string peptideToleranceUnit;
    double fragmentTolerance = 0;
    std::string fragmentToleranceUnit;
    int isotopeError = 0;
    std::string charge;
    double precursor = 0;
    std::string instrument;
    std::string rules;
    double minInternalMass = 0;
    double maxInternalMass = 0;

    int report = 0;
    std::string reportType;
    bool overview = false;
    double targetFdrPercent = 0;
    int percolate = 0;
    std::vector<std::string> adapterParameters;
    std::string quantitation;
    std::string crosslinking;
    bool icat = false;

    std::string mass;
    zentavo::MASS_TYPE massType = zentavo::MASS_TYPE_MONO;
    double cTermMass = 0;
    double nTermMass = 0;
    double hydrogenMass = 0;
    double oxygenMass = 0;
    double carbonMass = 0;
    double nitrogenMass = 0;
    double electronMass = 0;

    std::string fixedModificationList;
    std::string variableModificationList;
    unsigned int multiSiteMods = 0;

    /// The searched databases, then as many reference databases.
    std::vector<std::string> databases;
    std::vector<std::string> userFields;
    bool hasInternals = false;
    std::map<char, double> residueMasses;
    std::set<std::string> statedMasses;
    std::map<int, VariableModification> variableModifications;
    std::map<int, FixedModification> fixedModifications;
    std::vector<std::string> libraryModificationNames;
    std::vector<double> libraryModificationDeltas;
};

/// The parameters of a file that could not be read.
struct zv_searchparams_nil final : zv_searchparamsbase {
    zv_searchparams_nil() {
        massType = zentavo::MASS_TYPE_AVE;
        percolate = -1;
    }

    bool isDefaultMass(const std::string&) const override { return false; }
};

/// The items of a comma-separated list, without surrounding blanks and double quotes. Quotes do
/// not protect commas, and items of fewer than two characters are dropped.
std::vector<std::string> splitQuotedList(std::string_view text);

} // namespace kestrix_internal
