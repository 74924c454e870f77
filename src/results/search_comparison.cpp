// Whether two searches are alike enough to be read as one.

#include "kestrix/chemistry/crosslinking/method.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/text.hpp"
#include "results/search_params_record.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

using File = zv_vorlexresfilebase;

template <auto getter>
bool parameterDiffers(const File& ours, const File& theirs) {
    return (ours.params().*getter)() != (theirs.params().*getter)();
}

bool errorToleranceDiffers(const File& ours, const File& theirs) {
    return ours.isErrorTolerant() != theirs.isErrorTolerant();
}

constexpr struct {
    bool (*differs)(const File&, const File&);
    const char* description;
} kSettings[] = {
    {parameterDiffers<&zv_searchparams::getITOL>, "ITOL"},
    {parameterDiffers<&zv_searchparams::getITOLU>, "ITOLU"},
    {parameterDiffers<&zv_searchparams::getCLE>, "Enzyme"},
    {parameterDiffers<&zv_searchparams::getPFA>, "number of missed cleavages"},
    {parameterDiffers<&zv_searchparams::getMASS>, "Mass type"},
    {parameterDiffers<&zv_searchparams::getMODS>, "Static modifications"},
    {parameterDiffers<&zv_searchparams::getDECOY>, "DECOY"},
    {parameterDiffers<&zv_searchparams::getLIBRARY_SEARCH>, "LIBRARY_SEARCH"},
    {parameterDiffers<&zv_searchparams::getTAXONOMY>, "TAXONOMY"},
    {parameterDiffers<&zv_searchparams::getPEP_ISOTOPE_ERROR>, "peptide isotope error"},
    {errorToleranceDiffers, "error tolerant search"},
    {parameterDiffers<&zv_searchparams::getNumberOfDatabases>, "different number of databases"},
};

std::string compareSettings(const File& ours, const File& theirs) {
    for (const auto& setting : kSettings) {
        if (setting.differs(ours, theirs))
            return setting.description;
    }
    return {};
}

std::string compareDatabases(const File& ours, const File& theirs) {
    for (int number = 1; number <= ours.params().getNumberOfDatabases(); ++number) {
        const std::string ourName = ours.params().getDB(number);
        const std::string theirName = theirs.params().getDB(number);
        if (ourName != theirName)
            return concat("different database (", theirName, "),(", ourName, ')');
    }
    return {};
}

std::string compareMasses(const File& ours, const File& theirs) {
    zv_masses ourMasses;
    zv_masses theirMasses;
    ours.getMasses(&ourMasses);
    theirs.getMasses(&theirMasses);
    return ourMasses.isSame(theirMasses, theirs.params().getMassType())
               ? ""
               : "residue or terminus masses";
}

std::string compareVariableModifications(const File& ours, const File& theirs) {
    for (int number = 1; number <= kMaxModifications; ++number) {
        if (ours.params().getVarModsName(number) != theirs.params().getVarModsName(number))
            return "Variable modifications";
    }
    return {};
}

std::string compareQuantitation(const File& ours, const File& theirs) {
    zv_quant_method ourMethod;
    zv_quant_method theirMethod;
    const bool weHaveOne = ours.getQuantitationMethod(&ourMethod);
    if (weHaveOne != theirs.getQuantitationMethod(&theirMethod))
        return "quantitation method just used for one search";
    std::string difference;
    if (weHaveOne &&
        ourMethod.isMethodCompatible(theirMethod, difference) != zv_quant_method::COMPATIBLE)
        return "Quantitation " + difference;
    return {};
}

std::string compareCrosslinking(const File& ours, const File& theirs) {
    zv_crosslinking_method method;
    const bool weHaveOne = ours.getCrosslinkingMethod(&method);
    if (weHaveOne != theirs.getCrosslinkingMethod(&method))
        return "crosslinking method just used for one search";
    return weHaveOne ? "Cannot combine searches with potentially different crosslinking methods"
                     : "";
}

} // namespace

std::string zv_vorlexresfilebase::diffResfiles(const zv_vorlexresfilebase* other) const {
    for (const auto compare :
         {compareSettings, compareDatabases, compareMasses, compareVariableModifications,
          compareQuantitation, compareCrosslinking}) {
        if (std::string difference = compare(*this, *other); !difference.empty())
            return difference;
    }
    return {};
}

} // namespace zentavo
