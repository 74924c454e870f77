#include "kestrix/results/search_params.hpp"

#include "kestrix/results/results_file.hpp"
#include "platform/text.hpp"
#include "platform/wide_text.hpp"
#include "results/numbered_entries.hpp"
#include "results/search_params_record.hpp"

namespace kestrix_internal {

std::vector<std::string> splitQuotedList(std::string_view text) {
    std::vector<std::string> items;
    for (const std::string_view piece : split(text, ',')) {
        std::string_view item = trimRight(trimLeft(piece, kBlanks), " ");
        consumePrefix(item, "\"");
        if (item.ends_with('"'))
            item.remove_suffix(1);
        if (item.size() >= 2)
            items.emplace_back(item);
    }
    return items;
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

zv_searchparams::zv_searchparams(const zv_vorlexresfilebase& resultsFile)
    : record_(resultsFile.buildSearchParamsImpl()) {}

zv_searchparams::zv_searchparams(std::shared_ptr<const zv_searchparamsbase> record)
    : record_(std::move(record)) {}

std::string zv_searchparams::getDB(int index) const {
    return entryOf(record_->databases, index);
}

std::string zv_searchparams::getUSERField(int index) const {
    return entryOf(record_->userFields, std::int64_t{index} + 1);
}

bool zv_searchparams::hasINTERNALS() const {
    return record_->hasInternals;
}

double zv_searchparams::getResidueMass(char residue) const {
    return entryOf(record_->residueMasses, residue);
}

bool zv_searchparams::isDefaultMass(std::string name) const {
    return record_->isDefaultMass(name);
}

double zv_searchparams::getVarModsNeutralLoss(int number) const {
    return entryOf(entryOf(record_->variableModifications, number).neutralLosses, 1);
}

int zv_searchparams::getNumberOfLibraryMods() const {
    return static_cast<int>(record_->libraryModificationNames.size());
}

std::string zv_searchparams::getLibraryModName(int number) const {
    return entryOf(record_->libraryModificationNames, number);
}

double zv_searchparams::getLibraryModDelta(int number) const {
    return entryOf(record_->libraryModificationDeltas, number);
}

std::string zv_searchparams::getCOM() const {
    return record_->title;
}

std::string zv_searchparams::getSEARCH() const {
    return record_->searchType;
}

std::string zv_searchparams::getUSERNAME() const {
    return record_->userName;
}

std::string zv_searchparams::getUSEREMAIL() const {
    return record_->userEmail;
}

int zv_searchparams::getUSERID() const {
    return record_->userId;
}

std::string zv_searchparams::getFILENAME() const {
    return record_->fileName;
}

std::string zv_searchparams::getDATAURL() const {
    return record_->dataUrl;
}

std::string zv_searchparams::getFORMAT() const {
    return record_->format;
}

std::string zv_searchparams::getFORMVER() const {
    return record_->formVersion;
}

std::string zv_searchparams::getQUE() const {
    return record_->queryText;
}

std::string zv_searchparams::getINTERMEDIATE() const {
    return record_->intermediate;
}

int zv_searchparams::getSUBCLUSTER() const {
    return record_->subcluster;
}

std::string zv_searchparams::getAllUSERParams() const {
    return record_->allUserParameters;
}

int zv_searchparams::getNumberOfDatabases() const {
    return record_->numberOfDatabases;
}

std::string zv_searchparams::getTAXONOMY() const {
    return record_->taxonomy;
}

std::string zv_searchparams::getACCESSION() const {
    return record_->accession;
}

int zv_searchparams::getSEG() const {
    return record_->proteinMass;
}

std::string zv_searchparams::getCLE() const {
    return record_->enzyme;
}

int zv_searchparams::getPFA() const {
    return record_->missedCleavages;
}

int zv_searchparams::getDECOY() const {
    return record_->decoy;
}

int zv_searchparams::getLIBRARY_SEARCH() const {
    return record_->librarySearch;
}

bool zv_searchparams::getERRORTOLERANT() const {
    return record_->errorTolerant;
}

std::string zv_searchparams::getErrTolParentFilename() const {
    return record_->errorTolerantParent;
}

double zv_searchparams::getTOL() const {
    return record_->peptideTolerance;
}

std::string zv_searchparams::getTOLU() const {
    return record_->peptideToleranceUnit;
}

double zv_searchparams::getITOL() const {
    return record_->fragmentTolerance;
}

std::string zv_searchparams::getITOLU() const {
    return record_->fragmentToleranceUnit;
}

int zv_searchparams::getPEP_ISOTOPE_ERROR() const {
    return record_->isotopeError;
}

std::string zv_searchparams::getCHARGE() const {
    return record_->charge;
}

double zv_searchparams::getPRECURSOR() const {
    return record_->precursor;
}

std::string zv_searchparams::getINSTRUMENT() const {
    return record_->instrument;
}

std::string zv_searchparams::getRULES() const {
    return record_->rules;
}

double zv_searchparams::getMinInternalMass() const {
    return record_->minInternalMass;
}

double zv_searchparams::getMaxInternalMass() const {
    return record_->maxInternalMass;
}

int zv_searchparams::getREPORT() const {
    return record_->report;
}

std::string zv_searchparams::getREPTYPE() const {
    return record_->reportType;
}

bool zv_searchparams::getOVERVIEW() const {
    return record_->overview;
}

double zv_searchparams::getTARGET_FDR_PERCENT() const {
    return record_->targetFdrPercent;
}

int zv_searchparams::getPERCOLATE() const {
    return record_->percolate;
}

std::vector<std::string> zv_searchparams::getML_ADAPTER_PARAM() const {
    return record_->adapterParameters;
}

std::string zv_searchparams::getQUANTITATION() const {
    return record_->quantitation;
}

std::string zv_searchparams::getCROSSLINKING() const {
    return record_->crosslinking;
}

bool zv_searchparams::getICAT() const {
    return record_->icat;
}

std::string zv_searchparams::getMASS() const {
    return record_->mass;
}

MASS_TYPE zv_searchparams::getMassType() const {
    return record_->massType;
}

double zv_searchparams::getCTermMass() const {
    return record_->cTermMass;
}

double zv_searchparams::getNTermMass() const {
    return record_->nTermMass;
}

double zv_searchparams::getHydrogenMass() const {
    return record_->hydrogenMass;
}

double zv_searchparams::getOxygenMass() const {
    return record_->oxygenMass;
}

double zv_searchparams::getCarbonMass() const {
    return record_->carbonMass;
}

double zv_searchparams::getNitrogenMass() const {
    return record_->nitrogenMass;
}

double zv_searchparams::getElectronMass() const {
    return record_->electronMass;
}

std::string zv_searchparams::getMODS() const {
    return record_->fixedModificationList;
}

std::string zv_searchparams::getIT_MODS() const {
    return record_->variableModificationList;
}

unsigned int zv_searchparams::getMULTI_SITE_MODS() const {
    return record_->multiSiteMods;
}

std::string zv_searchparams::getVarModsName(int number) const {
    return entryOf(record_->variableModifications, number).name;
}

double zv_searchparams::getVarModsDelta(int number) const {
    return entryOf(record_->variableModifications, number).delta;
}

std::vector<double> zv_searchparams::getVarModsNeutralLosses(int number) const {
    return entryOf(record_->variableModifications, number).neutralLosses;
}

std::vector<double> zv_searchparams::getVarModsPepNeutralLoss(int number) const {
    return entryOf(record_->variableModifications, number).peptideNeutralLosses;
}

std::vector<double> zv_searchparams::getVarModsReqPepNeutralLoss(int number) const {
    return entryOf(record_->variableModifications, number).requiredPeptideNeutralLosses;
}

std::string zv_searchparams::getFixedModsName(int number) const {
    return entryOf(record_->fixedModifications, number).name;
}

double zv_searchparams::getFixedModsDelta(int number) const {
    return entryOf(record_->fixedModifications, number).delta;
}

double zv_searchparams::getFixedModsNeutralLoss(int number) const {
    return entryOf(record_->fixedModifications, number).neutralLoss;
}

std::string zv_searchparams::getFixedModsResidues(int number) const {
    return entryOf(record_->fixedModifications, number).residues;
}

std::wstring zv_searchparams::getCOMWide() const {
    return fromUTF8(getCOM());
}

std::wstring zv_searchparams::getUSERNAMEWide() const {
    return fromUTF8(getUSERNAME());
}

std::wstring zv_searchparams::getUSEREMAILWide() const {
    return fromUTF8(getUSEREMAIL());
}

} // namespace zentavo
