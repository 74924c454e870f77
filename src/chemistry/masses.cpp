#include "kestrix/chemistry/masses.hpp"

#include "config/file_source.hpp"
#include "config/property_lines.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kDefaultFileName = "../config/masses";
constexpr std::size_t kLineLimit = 299;
constexpr double kMinMass = 0;
constexpr double kMaxMass = 300;

constexpr MassPair kBuiltInResidues[kResidueCount] = {
    {71.037114, 71.0779},   // A
    {114.53494, 114.595},   // B: D or N
    {103.009185, 103.1429}, // C
    {115.026943, 115.0874}, // D
    {129.042593, 129.114},  // E
    {147.068414, 147.1739}, // F
    {57.021464, 57.0513},   // G
    {137.058912, 137.1393}, // H
    {113.084064, 113.1576}, // I
    {113.084064, 113.1576}, // J: I or L
    {128.094963, 128.1723}, // K
    {113.084064, 113.1576}, // L
    {131.040485, 131.1961}, // M
    {114.042927, 114.1026}, // N
    {237.147727, 237.2982}, // O
    {97.052764, 97.1152},   // P
    {128.058578, 128.1292}, // Q
    {156.101111, 156.1857}, // R
    {87.032028, 87.0773},   // S
    {101.047679, 101.1039}, // T
    {150.95363, 150.0379},  // U: the commonest isotope of selenium is a heavy one
    {99.068414, 99.1311},   // V
    {186.079313, 186.2099}, // W
    {111.0, 111.0},         // X: any residue
    {163.063329, 163.1733}, // Y
    {128.55059, 128.6216},  // Z: E or Q
};

/// In the order of zv_masses::Element.
constexpr struct {
    const char* keyword;
    MassPair builtIn;
} kElements[] = {
    {"HYDROGEN", {1.007825, 1.00794}},
    {"CARBON", {12.0, 12.011}},
    {"NITROGEN", {14.00307, 14.0067}},
    {"OXYGEN", {15.99491, 15.9994}},
};

constexpr const char* kElectronKeyword = "ELECTRON";
constexpr double kBuiltInElectron = 0.000549;

/// Files are in circulation whose electron lacks a zero.
bool hasMistypedElectron(std::string_view line) {
    return contains(line, "0.00549 ") || contains(line, "0.00549,");
}

std::string formatMass(double mass) {
    std::string text = formatFixed(mass, 9);
    stripTrailingDoubleZeroes(text);
    return text;
}

} // namespace

zv_masses::zv_masses() {
    defaultValues();
}

zv_masses::zv_masses(const char* fileName, const zv_connection_settings* cs)
    : fileName_(viewOf(fileName)) {
    if (cs) {
        connectionSettings_ = *cs;
    }
    read_file();
}

void zv_masses::copyFrom(const zv_masses* src) {
    if (src && src != this) {
        *this = *src;
    }
}

void zv_masses::setFileName(const char* fileName) {
    fileName_ = viewOf(fileName);
}

void zv_masses::defaultValues(bool useResidueDefaults) {
    clearAllErrors();
    partialRead_.clear();
    clearLines();
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    defaultMasses(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  useResidueDefaults);
}

void zv_masses::defaultMasses(double* residueMono, double* residueAvg, double* hydrogen,
                              double* carbon, double* nitrogen, double* oxygen, double* electron,
                              bool useResidueDefaults) {
    for (int i = 0; i < kResidueCount; ++i) {
        storeUnmodifiedResidue(i, useResidueDefaults ? kBuiltInResidues[i] : MassPair{});
    }
    for (int i = 0; i < kElementCount; ++i) {
        storeElement(i, kElements[i].builtIn);
    }
    electron_[0] = kBuiltInElectron;
    nTerminus_ = cTerminus_ = {};
    writeAllLines();

    residues_.mono.copyTo(residueMono);
    residues_.average.copyTo(residueAvg);
    elements_[kHydrogen].copyTo(hydrogen);
    elements_[kCarbon].copyTo(carbon);
    elements_[kNitrogen].copyTo(nitrogen);
    elements_[kOxygen].copyTo(oxygen);
    electron_.copyTo(electron);
}

void zv_masses::setStorage(double* residueMono, double* residueAvg, double* hydrogen,
                           double* carbon, double* nitrogen, double* oxygen, double* electron) {
    residues_.mono.placeAt(residueMono);
    residues_.average.placeAt(residueAvg);
    elements_[kHydrogen].placeAt(hydrogen);
    elements_[kCarbon].placeAt(carbon);
    elements_[kNitrogen].placeAt(nitrogen);
    elements_[kOxygen].placeAt(oxygen);
    electron_.placeAt(electron);
    defaultMasses(residueMono, residueAvg, hydrogen, carbon, nitrogen, oxygen, electron);
}

MassPair zv_masses::residue(int index) const {
    return {residues_.mono[index], residues_.average[index]};
}

MassPair zv_masses::element(int index) const {
    return {elements_[index][MASS_TYPE_MONO], elements_[index][MASS_TYPE_AVE]};
}

void zv_masses::storeResidue(int index, MassPair masses) {
    residues_.mono[index] = masses.mono;
    residues_.average[index] = masses.average;
}

void zv_masses::storeUnmodifiedResidue(int index, MassPair masses) {
    storeResidue(index, masses);
    fragmentResidues_[index] = masses;
    modified_[index] = false;
}

void zv_masses::storeElement(int index, MassPair masses) {
    elements_[index][MASS_TYPE_MONO] = masses.mono;
    elements_[index][MASS_TYPE_AVE] = masses.average;
}

void zv_masses::setElement(int index, MassPair masses) {
    storeElement(index, masses);
    writeLine(kElements[index].keyword, masses);
}

void zv_masses::setResidueMasses(char residue, double mono, double avg) {
    if (const int index = residueIndex(residue); index >= 0) {
        storeResidue(index, {mono, avg});
        writeLine(std::string(1, residueLetter(index)).c_str(), {mono, avg});
    }
}

void zv_masses::setHydrogenMass(double mono, double avg) {
    setElement(kHydrogen, {mono, avg});
}

void zv_masses::setCarbonMass(double mono, double avg) {
    setElement(kCarbon, {mono, avg});
}

void zv_masses::setNitrogenMass(double mono, double avg) {
    setElement(kNitrogen, {mono, avg});
}

void zv_masses::setOxygenMass(double mono, double avg) {
    setElement(kOxygen, {mono, avg});
}

void zv_masses::setElectronMass(double mass) {
    electron_[0] = mass;
    writeLine(kElectronKeyword, {mass, mass});
}

void zv_masses::setNtermModification(double mono, double avg, double nlMono, double nlAvg) {
    nTerminus_ = {MassPair{mono, avg} - element(kHydrogen), {nlMono, nlAvg}};
}

void zv_masses::setCtermModification(double mono, double avg, double nlMono, double nlAvg) {
    cTerminus_ = {MassPair{mono, avg} - (element(kOxygen) + element(kHydrogen)), {nlMono, nlAvg}};
}

void zv_masses::setResidueModification(double deltaMono, double deltaAvg, double nlMono,
                                       double nlAvg, const char* residues) {
    for (const char letter : viewOf(residues)) {
        if (const int index = residueIndex(letter); index >= 0) {
            storeResidue(index, residue(index) + MassPair{deltaMono, deltaAvg});
            fragmentResidues_[index] = residue(index) - MassPair{nlMono, nlAvg};
            modified_[index] = true;
        }
    }
}

bool zv_masses::isSame(const zv_masses& other, MASS_TYPE type) const {
    for (int i = 0; i < kElementCount; ++i) {
        if (element(i)[type] != other.element(i)[type]) {
            return false;
        }
    }
    for (int i = 0; i < kResidueCount; ++i) {
        if (residue(i)[type] != other.residue(i)[type]) {
            return false;
        }
    }
    return getElectronMass() == other.getElectronMass() &&
           getNterminalMass(type) == other.getNterminalMass(type) &&
           getCterminalMass(type) == other.getCterminalMass(type);
}

void zv_masses::clearLines() {
    lines_.defaultValues();
    lines_.setDefaultDelimiter(": ");
}

void zv_masses::writeLine(const char* name, MassPair masses) {
    const std::string value = formatMass(masses.mono) + ", " + formatMass(masses.average);
    setEveryValueByName(lines_, name, value.c_str());
}

void zv_masses::writeAllLines() {
    for (int i = 0; i < kResidueCount; ++i) {
        setResidueMasses(residueLetter(i), residue(i).mono, residue(i).average);
    }
    for (int i = 0; i < kElementCount; ++i) {
        setElement(i, element(i));
    }
    setElectronMass(getElectronMass());
}

void zv_masses::read_file() {
    defaultValues();
    clearLines();

    zv_filesource source(getErrorHandler(), &connectionSettings_);
    if (!source.open(fileName_.c_str(), ServerFile::Masses)) {
        markFailedOpen(partialRead_, fileName_.c_str(), *getErrorHandler());
        return;
    }
    while (const auto line = source.getLine(kLineLimit)) {
        if (isStatusPageHeading(*line)) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
            partialRead_.set(*getErrorHandler(), zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
            return;
        }
        lines_.appendText(line->data());
        const bool isKnown = isCommentOrBlank(*line) || readLine(*line);
        if (!isKnown || source.overlongLine()) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_IN_MASSES_FILE, fileName_, *line);
            partialRead_.set(*getErrorHandler(), zv_errs::ERR_KTX_IN_MASSES_FILE);
            break;
        }
    }
    writeAllLines();
}

/// False if the line does not begin with a known name and a colon.
bool zv_masses::readLine(std::string_view line) {
    if (!contains(line, ':')) {
        return false;
    }
    std::string_view values = line;
    const std::string_view name = takeField(values, ':');

    if (name.size() == 1 && isAsciiLetter(name[0])) {
        if (const auto masses = getTwoMasses(values, line)) {
            storeUnmodifiedResidue(residueIndex(name[0]), *masses);
        }
        return true;
    }
    for (int i = 0; i < kElementCount; ++i) {
        if (equalsIgnoringCase(name, kElements[i].keyword)) {
            if (const auto masses = getTwoMasses(values, line)) {
                storeElement(i, *masses);
            }
            return true;
        }
    }
    if (!equalsIgnoringCase(name, kElectronKeyword)) {
        return false;
    }
    if (hasMistypedElectron(line)) {
        electron_[0] = kBuiltInElectron;
    } else if (const auto masses = getTwoMasses(values, line)) {
        electron_[0] = masses->mono;
    }
    return true;
}

std::optional<MassPair> zv_masses::getTwoMasses(std::string_view text, std::string_view line) {
    MassPair masses;
    for (const MASS_TYPE type : {MASS_TYPE_MONO, MASS_TYPE_AVE}) {
        const auto number = readDouble(takeWord(text, " \t,"));
        if (!number) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_IN_MASSES_FILE, fileName_, line);
            return std::nullopt;
        }
        if (!(number.value >= kMinMass && number.value <= kMaxMass)) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_INVALID_MASS_IN_MASSES_FILE, fileName_,
                                        line, formatFixed(kMinMass, 2), formatFixed(kMaxMass, 2));
            return std::nullopt;
        }
        masses[type] = number.value;
    }
    return masses;
}

void zv_masses::save_file() {
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    if (partialRead_.refusesSave(fileName_, *getErrorHandler())) {
        return;
    }
    clearAllErrors();
    saveConfigFile(fileName_, lines_.toText(), getErrorHandler());
}

void zv_masses::saveToString(std::string& text) const {
    text = lines_.toText();
}

} // namespace zentavo
