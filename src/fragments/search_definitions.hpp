#pragma once

#include "kestrix/chemistry/modification_vector.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"

#include <optional>
#include <string>

namespace zentavo {
class zv_searchparams;
class zv_vorlexresfilebase;
} // namespace zentavo

namespace kestrix_internal {

/// Pairs of namespace and XSD file. Null stands for those of the results file.
struct SchemaNames {
    const char* quantitation = nullptr;
    const char* unimod = nullptr;
};

/// The configuration embedded in a results file, which defines what the search only names.
class SearchDefinitions {
public:
    /// Whether the file holds a Unimod section, as all do from version 2.2. Here and below, what is
    /// wrong with a section goes to `errors`.
    bool loadUnimod(const zentavo::zv_vorlexresfilebase& file, SchemaNames schemas,
                    zentavo::zv_errs& errors);
    void loadQuantitation(const zentavo::zv_vorlexresfilebase& file, SchemaNames schemas,
                          zentavo::zv_errs& errors);
    /// False if the file's crosslinkers cannot be read.
    bool loadCrosslinkers(const zentavo::zv_vorlexresfilebase& file, SchemaNames schemas,
                          zentavo::zv_errs& errors);

    const zentavo::zv_umod_configfile& unimod() const { return unimod_; }

    /// Null if the search's quantitation method has no such component.
    const zentavo::zv_quant_component* findComponent(const std::string& name) const;

    /// By a name such as "Phospho (ST)", in Unimod alone.
    std::optional<zentavo::zv_modification> findInUnimod(const std::string& name) const;

    /// Those that are defined, each once.
    zentavo::zv_modvector fixedMods(const zentavo::zv_searchparams& params) const;
    /// Element i is modification i + 1, or null if that is unused or undefined.
    zentavo::zv_modvector variableMods(const zentavo::zv_searchparams& params) const;

private:
    std::optional<zentavo::zv_modification> findInUnimodOrMethod(const std::string& name) const;

    zentavo::zv_umod_configfile unimod_;
    zentavo::zv_umod_configfile crosslinkers_;
    zentavo::zv_quant_configfile quantitation_;
    zentavo::zv_modvector methodMods_; ///< those that the quantitation method defines for itself
};

/// The highest number that the search gave to a variable modification; 0 if it has none.
int variableModCount(const zentavo::zv_searchparams& params);

} // namespace kestrix_internal
