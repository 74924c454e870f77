#pragma once

#include "fragments/learnt_sites.hpp"
#include "fragments/search_definitions.hpp"
#include "fragments/variable_mods.hpp"
#include "kestrix/chemistry/masses.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zentavo {
class zv_vorlexresults;
}

namespace kestrix_internal {

/// The masses and modifications that a calculator works with, and the search they came from.
///
/// What only some matches need (the masses of a quantitation component, the modifications of one
/// query) is worked out on first use and kept until the masses or modifications change.
class SearchChemistry {
public:
    /// `summary` may be null. Neither it nor the file is owned.
    void load(const zentavo::zv_vorlexresfilebase& file, const zentavo::zv_vorlexresults* summary,
              SchemaNames schemas, zentavo::zv_errs& errors);

    /// Forgets everything but the embedded configuration.
    void reset();

    void setMasses(const zentavo::zv_masses& masses);
    void setModifications(const zentavo::zv_modvector* fixed, const zentavo::zv_modvector* variable,
                          zentavo::zv_errs& errors);

    const zentavo::zv_vorlexresfilebase* file() const { return file_; }
    const zentavo::zv_vorlexresults* summary() const { return summary_; }

    /// With the fixed modifications.
    const zentavo::zv_masses& masses() const { return masses_; }
    const zentavo::zv_modvector& fixedRecords() const { return fixedRecords_; }
    const zentavo::zv_modvector& variableRecords() const { return variableRecords_; }
    const VariableMods& variableMods() const { return variableMods_; }

    /// `masses` with the isotopes of a quantitation component; null if there is no such component.
    const zentavo::zv_masses* componentMasses(const std::string& name, zentavo::zv_errs& errors);

    /// The modifications searched for this query alone; null if it has none that is defined.
    const VariableMods* localMods(int query);

    /// Does nothing unless the results file is too old to say where its modifications occur.
    void learnSitesFrom(LearntSites::Example match, zentavo::zv_errs& errors);

private:
    enum class NullMod { IsError, IsVacancy };

    void applyModifications(const zentavo::zv_modvector* fixed,
                            const zentavo::zv_modvector* variable, NullMod nullMod,
                            zentavo::zv_errs& errors);
    bool appendVariable(const zentavo::zv_modification& mod);
    void takeMassesOfFile();
    void applyLearntSites(LearntSites::Example match, zentavo::zv_errs& errors);
    std::shared_ptr<const VariableMods> resolveLocalMods(const std::string& names) const;

    zentavo::zv_masses unmodifiedMasses_;
    zentavo::zv_masses masses_;
    zentavo::zv_modvector fixedRecords_;
    zentavo::zv_modvector variableRecords_;
    VariableMods variableMods_;

    const zentavo::zv_vorlexresfilebase* file_ = nullptr;
    const zentavo::zv_vorlexresults* summary_ = nullptr;
    std::shared_ptr<const SearchDefinitions> definitions_;
    std::optional<LearntSites> learntSites_;

    std::unordered_map<std::string, zentavo::zv_masses> massesByComponent_;
    /// Many queries list the same names, and share one entry. Null records a failed lookup.
    std::unordered_map<std::string, std::shared_ptr<const VariableMods>> localModsByNames_;
    std::unordered_map<int, std::shared_ptr<const VariableMods>> localModsByQuery_;
};

} // namespace kestrix_internal
