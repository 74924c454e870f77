/*
 * Brings the modifications defined inside a quantitation method into a Unimod document. Each
 * definition is converted using the elements of that document, then replaces the modification of
 * the same title or is appended if there is none. When a title occurs more than once, the
 * definition visited last therefore wins.
 */
#include "chemistry/unimod/local_definitions.hpp"

#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/method.hpp"

namespace kestrix_internal {

using namespace zentavo;

namespace {

// The elements must already be in `unimod`, since the conversion takes its masses from them.
void addLocalDefinitionToUnimod(zv_umod_configfile& unimod, const zv_quant_localdef& definition) {
    const zv_umod_modification modification(definition, unimod);
    if (!unimod.updateModificationByName(modification.getTitle().c_str(), &modification))
        unimod.appendModification(&modification);
}

/// `owner` is a method or one of its components.
template <typename Owner>
void addDefinitionsOf(const Owner& owner, zv_umod_configfile& unimod) {
    for (int number = 0; number < owner.getNumberOfModificationGroups(); ++number) {
        const zv_quant_modgroup& group = *owner.getModificationGroupByNumber(number);
        for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i)
            addLocalDefinitionToUnimod(unimod, *group.getLocalDefinition(i));
    }
}

} // namespace

// The method's own groups come first, so a component's definition replaces one of the same title
// from the method.
void addLocalDefinitionsToUnimod(const zv_quant_method& method, zv_umod_configfile& unimod) {
    addDefinitionsOf(method, unimod);
    for (int i = 0; i < method.getNumberOfComponents(); ++i)
        addDefinitionsOf(*method.getComponentByNumber(i), unimod);
}

} // namespace kestrix_internal
