/*
 * Reads the Unimod, quantitation and crosslinker sections of a results file and turns the names in
 * its search parameters into modifications. loadUnimod() has to run first, because
 * loadQuantitation() converts the method's own definitions with the help of unimod_. The lookups
 * then try unimod_, methodMods_ and, for variable modifications, crosslinkers_, in that order.
 * They return copies, so a result does not depend on the container it was found in.
 */
#include "fragments/search_definitions.hpp"

#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/text.hpp"
#include "results/search_params_record.hpp"

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// Whether the configuration is valid; if it is not, its errors join `errors`.
bool checkValid(const zv_errors& configuration, zv_errs& errors) {
    // The errors are copied over because the configuration keeps them in a handler of its own.
    if (!configuration.isValid())
        errors.appendErrors(*configuration.getErrorHandler());
    return configuration.isValid();
}

void nameSchema(zv_umod_configfile& unimod, const char* schema) {
    if (!viewOf(schema).empty())
        unimod.setSchemaFileName(schema);
}

// Returns a copy, which the overload below relies on: it searches a temporary vector that is gone
// when it returns.
std::optional<zv_modification> findIn(const zv_modvector& mods, const std::string& name) {
    const zv_modification* mod = mods.getModificationByName(name);
    return mod != nullptr ? std::optional(*mod) : std::nullopt;
}

std::optional<zv_modification> findIn(const zv_umod_configfile& unimod, const std::string& name) {
    // Two steps: the name leads to a Unimod record, then the record is expanded into a vector from
    // which the same name picks one modification. A name without a record gives nullopt.
    const zv_umod_modification* record =
        unimod.getModificationByNumber(unimod.findModFileName(name.c_str()));
    return record != nullptr ? findIn(zv_modvector(*record, unimod), name) : std::nullopt;
}

/// `owner` is a quantitation method or one of its components.
template <typename Owner>
void appendOwnDefinitions(const Owner& owner, const zv_umod_configfile& unimod,
                          zv_modvector& mods) {
    for (int number = 0; number < owner.getNumberOfModificationGroups(); ++number) {
        const zv_quant_modgroup& group = *owner.getModificationGroupByNumber(number);
        for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
            const zv_umod_modification record(*group.getLocalDefinition(i), unimod);
            mods.appendModifications(zv_modvector(record, unimod));
        }
    }
}

} // namespace

bool SearchDefinitions::loadUnimod(const zv_vorlexresfilebase& file, SchemaNames schemas,
                                   zv_errs& errors) {
    nameSchema(unimod_, schemas.unimod);
    if (!file.getUnimod(&unimod_, /*useSchema=*/schemas.unimod == nullptr))
        return false;
    // An invalid section still counts as present, so the result is true and the caller has to ask
    // unimod().isValid() as well.
    checkValid(unimod_, errors);
    return true;
}

void SearchDefinitions::loadQuantitation(const zv_vorlexresfilebase& file, SchemaNames schemas,
                                         zv_errs& errors) {
    if (!file.hasQuantitation())
        return;
    // A schema named by the caller takes precedence over the path that the file gives.
    const std::string schema =
        schemas.quantitation != nullptr
            ? schemas.quantitation
            : file.getXMLschemaFilePath(zv_vorlexresfilebase::XML_SCHEMA_QUANTITATION);
    quantitation_.setSchemaFileName(schema.c_str());
    file.getQuantitation(&quantitation_);

    // Only the first method is used, here and in findComponent(). If there is none or the section
    // is invalid, methodMods_ gains nothing.
    const zv_quant_method* method = quantitation_.getMethodByNumber(0);
    if (!checkValid(quantitation_, errors) || method == nullptr)
        return;
    appendOwnDefinitions(*method, unimod_, methodMods_);
    for (int i = 0; i < method->getNumberOfComponents(); ++i)
        appendOwnDefinitions(*method->getComponentByNumber(i), unimod_, methodMods_);
}

bool SearchDefinitions::loadCrosslinkers(const zv_vorlexresfilebase& file, SchemaNames schemas,
                                         zv_errs& errors) {
    nameSchema(crosslinkers_, schemas.unimod);
    // A file without crosslinkers is a success: the validity check is skipped and no error is
    // added. False is left for a section that is present but invalid.
    return !file.getUnimodXL(&crosslinkers_, /*useSchema=*/schemas.unimod == nullptr) ||
           checkValid(crosslinkers_, errors);
}

const zv_quant_component* SearchDefinitions::findComponent(const std::string& name) const {
    const zv_quant_method* method = quantitation_.getMethodByNumber(0);
    return method != nullptr ? method->getComponentByName(name.c_str()) : nullptr;
}

std::optional<zv_modification> SearchDefinitions::findInUnimod(const std::string& name) const {
    return findIn(unimod_, name);
}

std::optional<zv_modification>
SearchDefinitions::findInUnimodOrMethod(const std::string& name) const {
    auto mod = findInUnimod(name);
    // Unimod wins when both define the same name.
    return mod ? mod : findIn(methodMods_, name);
}

zv_modvector SearchDefinitions::fixedMods(const zv_searchparams& params) const {
    zv_modvector mods;
    // Goes through all numbers, since an undefined one may be followed by a defined one. Gaps are
    // dropped: fixed modifications are not referred to by number here.
    for (int number = 1; number <= kMaxModifications; ++number) {
        if (const auto mod = findInUnimodOrMethod(params.getFixedModsName(number)))
            mods.appendModification(&*mod);
    }
    return mods;
}

zv_modvector SearchDefinitions::variableMods(const zv_searchparams& params) const {
    zv_modvector mods;
    for (int number = 1, count = variableModCount(params); number <= count; ++number) {
        const std::string name = params.getVarModsName(number);
        auto mod = findInUnimodOrMethod(name);
        if (!mod)
            mod = findIn(crosslinkers_, name);
        // Null keeps the place. If numbers 1 and 3 are defined and 2 is not, the count is 3 and
        // element 1 is null, so number 3 is still found at element 2.
        mods.appendModification(mod ? &*mod : nullptr);
    }
    return mods;
}

int variableModCount(const zv_searchparams& params) {
    // Counts down from the top, so unused numbers are cut off at the end but kept in between:
    // names at 1 and 4 alone give 4.
    int count = kMaxModifications;
    while (count > 0 && params.getVarModsName(count).empty())
        --count;
    return count;
}

} // namespace kestrix_internal
