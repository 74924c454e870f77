// What a text results file says of the search as a whole and of its databases.

#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "results/text/text_file_state.hpp"
#include "results/text/text_results_access.hpp"

#include <algorithm>
#include <cmath>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Keys of the masses section that begin like these describe modifications.
constexpr std::string_view kModificationStems[] = {
    "delta", "FixedMod", "NeutralLoss", "PepNeutralLoss", "ReqPepNeutralLoss", "Ignore"};

bool isModificationKey(std::string_view key) {
    return std::ranges::any_of(kModificationStems,
                               [&](std::string_view stem) { return key.starts_with(stem); });
}

/// Calls `visit(key, value)` for each line of a section; a repeated key has its first value.
template <typename Visit>
void forEachValue(const TextFile& file, Section section, Visit visit) {
    KeyLines lines;
    TextResultsAccess::readSection(file, section, lines);
    std::string buffer;
    for (const KeyLine& line : lines)
        visit(line.key, TextResultsAccess::sectionValue(file, section, line.key, buffer));
}

void appendKeyValues(const TextFile& file, Section section, std::vector<std::string>& keys,
                     std::vector<std::string>& values) {
    forEachValue(file, section, [&](std::string_view key, std::string_view value) {
        keys.emplace_back(key);
        values.emplace_back(value);
    });
}

/// Whether the header holds a figure for this database apart from the total.
bool hasOwnFigure(const TextFile& file, int database) {
    return database != 0 && file.params().getNumberOfDatabases() != 1;
}

int figureOf(const TextFile& file, int database, std::string_view stem, int total) {
    return hasOwnFigure(file, database) ? strToInt(file.getHeaderValue(numbered(stem, database)))
                                        : total;
}

std::string sequenceFileValue(const TextFile& file, int database, const std::string& stem) {
    if (database == 1)
        return file.getHeaderValue(stem);
    const bool searched = database <= file.params().getNumberOfDatabases();
    return file.getHeaderValue(numbered(searched ? stem : "library_reference_" + stem, database));
}

struct Tolerance {
    double value = 0;
    std::string unit;
};

Tolerance makeTolerance(std::string_view number, std::string_view unit) {
    const auto value = readDouble(number);
    if (!value || !std::isfinite(value.value))
        return {};
    return {value.value, std::string(unit)};
}

/// Empty if the option is missing or last.
std::string_view argumentOf(const std::vector<std::string_view>& words, std::string_view option) {
    const auto word = std::ranges::find(words, option);
    return word != words.end() && word + 1 != words.end() ? word[1] : std::string_view();
}

bool isInPath(std::string_view name, std::string_view path) {
    const char separator = contains(path, '/') ? '/' : '\\';
    return contains(path, separator) && std::ranges::count(split(path, separator), name) > 0;
}

/// Older files record the tolerance only in the command line that searched the library.
Tolerance toleranceFromCommands(const TextFile& file, int database) {
    const std::string name = file.params().getDB(database);
    if (name.empty())
        return {};
    for (int other = 1; other <= file.params().getNumberOfDatabases(); ++other) {
        const std::string command = file.getSLExecCommand(other);
        const auto words = split(command, ' ');
        if (!isInPath(name, argumentOf(words, "/LIB")))
            continue;
        if (const auto daltons = argumentOf(words, "/M"); !daltons.empty())
            return makeTolerance(daltons, "Da");
        if (const auto ppm = argumentOf(words, "/MPPM"); !ppm.empty())
            return makeTolerance(ppm, "ppm");
    }
    return {};
}

Tolerance libraryTolerance(const TextFile& file, int database) {
    if (database < 1)
        return {};
    const std::string stated = file.getHeaderValue(numbered("sl_itol", database));
    if (stated.empty())
        return toleranceFromCommands(file, database);
    const auto fields = split(stated, ',');
    return fields.size() == 2 ? makeTolerance(fields[0], fields[1]) : Tolerance{};
}

} // namespace

std::string zv_vorlexresfile_dat::getHeaderValue(const std::string& key) const {
    return getSectionValueStr(SEC_HEADER, key.c_str());
}

std::string zv_vorlexresfile_dat::getSearchParameter(const std::string& key) const {
    return getSectionValueStr(SEC_PARAMETERS, key.c_str());
}

double zv_vorlexresfile_dat::getMassValue(const std::string& key) const {
    return isModificationKey(key) ? 0 : getSectionValueDouble(SEC_MASSES, key.c_str());
}

void zv_vorlexresfile_dat::getHeaderKeyValues(std::vector<std::string>& keys,
                                              std::vector<std::string>& values) const {
    appendKeyValues(*this, SEC_HEADER, keys, values);
}

void zv_vorlexresfile_dat::getSearchParametersKeyValues(std::vector<std::string>& keys,
                                                        std::vector<std::string>& values) const {
    appendKeyValues(*this, SEC_PARAMETERS, keys, values);
}

void zv_vorlexresfile_dat::getMassesKeyValues(std::vector<std::string>& keys,
                                              std::vector<double>& values) const {
    forEachValue(*this, SEC_MASSES, [&](std::string_view key, std::string_view value) {
        if (isModificationKey(key))
            return;
        keys.emplace_back(key);
        values.push_back(toDouble(value));
    });
}

int zv_vorlexresfile_dat::getExecTime() const {
    return state_->facts.execTime;
}

int zv_vorlexresfile_dat::getDate() const {
    return state_->facts.date;
}

std::string zv_vorlexresfile_dat::getVorlexVer() const {
    return version_;
}

std::string zv_vorlexresfile_dat::getUniqueTaskID() const {
    return getHeaderValue("taskid");
}

bool zv_vorlexresfile_dat::isPMF() const {
    return getSearchParameter("SEARCH") == "PMF";
}

bool zv_vorlexresfile_dat::isMSMS() const {
    return getSearchParameter("SEARCH") == "MIS";
}

bool zv_vorlexresfile_dat::isSQ() const {
    return getSearchParameter("SEARCH") == "SQ";
}

bool zv_vorlexresfile_dat::isErrorTolerant() const {
    return state_->facts.errorTolerant;
}

double zv_vorlexresfile_dat::getFirstPassThreshold() const {
    return getSectionValueDouble(SEC_HEADER, "first_pass_threshold");
}

int zv_vorlexresfile_dat::getNumSeqs(int database) const {
    return figureOf(*this, database, "sequences", state_->facts.sequences);
}

int zv_vorlexresfile_dat::getNumSeqsAfterTax(int database) const {
    return figureOf(*this, database, "sequences_after_tax", state_->facts.sequencesAfterTaxonomy);
}

int zv_vorlexresfile_dat::getNumLibraryEntries(int database) const {
    return figureOf(*this, database, "library_entries", state_->facts.libraryEntries);
}

double zv_vorlexresfile_dat::getNumResidues(int database) const {
    return hasOwnFigure(*this, database) ? toDouble(getHeaderValue(numbered("residues", database)))
                                         : state_->facts.residues;
}

int zv_vorlexresfile_dat::getNumEtSeqsSearched(int database) const {
    if (database < 0 || database > params().getNumberOfDatabases())
        return -1;
    return figureOf(*this, database, "et_sequences",
                    getSectionValueInt(SEC_HEADER, "et_sequences"));
}

std::string zv_vorlexresfile_dat::getFastaVer(int database) const {
    return sequenceFileValue(*this, database, "release");
}

std::string zv_vorlexresfile_dat::getFastaPath(int database) const {
    return sequenceFileValue(*this, database, "fastafile");
}

zv_vorlexoptions::DECOY_ALGORITHM zv_vorlexresfile_dat::getDecoyTypeForDB(int database) const {
    if (database < 1)
        return zv_vorlexoptions::DECOY_ALGORITHM_NONE;
    int algorithm = database > 1 ? strToInt(getHeaderValue(numbered("decoy_type", database))) : -1;
    if (algorithm == -1)
        algorithm = getSectionValueInt(SEC_HEADER, "decoy_type");
    return static_cast<zv_vorlexoptions::DECOY_ALGORITHM>(std::max(algorithm, 0));
}

bool zv_vorlexresfile_dat::isDatabaseTypeAvailable() const {
    return !state_->facts.databaseTypes.empty();
}

DATABASE_TYPE zv_vorlexresfile_dat::getDatabaseType(int database) const {
    const auto& types = state_->facts.databaseTypes;
    return database >= 1 && database <= std::ssize(types) ? types[database - 1] : AA;
}

int zv_vorlexresfile_dat::getReferenceDatabaseNumberOfSL(int database) const {
    const auto& references = state_->facts.referenceDatabases;
    return database >= 1 && database <= std::ssize(references) ? references[database - 1] : -1;
}

std::vector<int> zv_vorlexresfile_dat::getSLDatabaseNumbersOfReference(int database) const {
    std::vector<int> libraries;
    for (int library = 1; library <= std::ssize(state_->facts.referenceDatabases); ++library) {
        if (database >= 1 && getReferenceDatabaseNumberOfSL(library) == database)
            libraries.push_back(library);
    }
    return libraries;
}

double zv_vorlexresfile_dat::getSLFragmentTolerance(int database) const {
    return libraryTolerance(*this, database).value;
}

std::string zv_vorlexresfile_dat::getSLFragmentToleranceUnit(int database) const {
    return libraryTolerance(*this, database).unit;
}

std::string zv_vorlexresfile_dat::getSLExecCommand(int database) const {
    return database < 1 ? std::string() : getHeaderValue(numbered("sl_exec_command", database));
}

int zv_vorlexresfile_dat::getLibraryMods(std::vector<std::string>& names,
                                         std::vector<double>& deltas) const {
    for (int count = 0;; ++count) {
        const std::string value =
            getSectionValueStr(SEC_SPECTRAL_LIBRARY, numbered("Mod", count + 1).c_str());
        if (value.empty())
            return count;
        std::string_view rest = value;
        names.emplace_back(takeField(rest, ','));
        deltas.push_back(toDouble(rest));
    }
}

bool zv_vorlexresfile_dat::hasEnzyme() const {
    return doesSectionExist(SEC_ENZYME);
}

bool zv_vorlexresfile_dat::hasQuantitation() const {
    return doesSectionExist(SEC_QUANTITATION);
}

} // namespace zentavo
