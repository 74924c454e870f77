/*
 * Keeps the masses and modifications of one search consistent with each other. load() reads the
 * embedded definitions, takes the file's masses and hands the modifications to
 * applyModifications(), which rebuilds masses_, the records and variableMods_ from
 * unmodifiedMasses_. A file without a Unimod section goes through learntSites_ instead, and
 * learnSitesFrom() can repeat that step later. componentMasses() and localMods() fill caches on
 * demand; setMasses() empties them, so the pointers they return last only until then.
 */
#include "fragments/search_chemistry.hpp"

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"

namespace kestrix_internal {

using namespace zentavo;

void SearchChemistry::load(const zv_vorlexresfilebase& file, const zv_vorlexresults* summary,
                           SchemaNames schemas, zv_errs& errors) {
    file_ = &file;
    summary_ = summary;

    const auto definitions = std::make_shared<SearchDefinitions>();
    if (!definitions->loadUnimod(file, schemas, errors)) {
        // With no definitions to look names up in, the sites must be learnt from matches. The
        // empty example builds a first set before any match is known.
        learntSites_.emplace(variableModCount(file.params()));
        applyLearntSites({}, errors);
        return;
    }
    // loadUnimod() has already reported what is wrong. The masses and modifications stay as they
    // were.
    if (!definitions->unimod().isValid())
        return;

    definitions_ = definitions;
    // Must precede applyModifications(), which starts again from unmodifiedMasses_.
    takeMassesOfFile();
    // Must precede fixedMods() and variableMods(), which also search the definitions collected
    // here.
    definitions->loadQuantitation(file, schemas, errors);
    if (!definitions->loadCrosslinkers(file, schemas, errors))
        return;
    const zv_modvector fixed = definitions->fixedMods(file.params());
    const zv_modvector variable = definitions->variableMods(file.params());
    applyModifications(&fixed, &variable, NullMod::IsVacancy, errors);
}

void SearchChemistry::reset() {
    SearchChemistry fresh;
    fresh.definitions_ = std::move(definitions_);
    *this = std::move(fresh);
}

void SearchChemistry::setMasses(const zv_masses& masses) {
    // applyModifications() passes unmodifiedMasses_ itself; this is then a self-assignment, and
    // the next line drops the earlier fixed modifications.
    unmodifiedMasses_ = masses;
    masses_ = unmodifiedMasses_;
    massesByComponent_.clear();
    localModsByNames_.clear();
    localModsByQuery_.clear();
}

void SearchChemistry::takeMassesOfFile() {
    zv_masses masses;
    file_->getMasses(&masses);
    setMasses(masses);
}

void SearchChemistry::setModifications(const zv_modvector* fixed, const zv_modvector* variable,
                                       zv_errs& errors) {
    applyModifications(fixed, variable, NullMod::IsError, errors);
}

void SearchChemistry::applyModifications(const zv_modvector* fixed, const zv_modvector* variable,
                                         NullMod nullMod, zv_errs& errors) {
    setMasses(unmodifiedMasses_);
    fixedRecords_ = masses_.applyFixedMods(fixed, &errors);

    variableRecords_.clearModifications();
    variableMods_ = {};
    for (int i = 0; variable != nullptr && i < variable->getNumberOfModifications(); ++i) {
        const zv_modification* mod = variable->getModificationByNumber(i);
        // A gap takes a place in both lists, so that numbers stay aligned: with {A, null, B}, B
        // remains modification 3.
        if (mod == nullptr && nullMod == NullMod::IsVacancy) {
            variableRecords_.appendModification(nullptr);
            variableMods_.appendVacancy();
        } else if (mod == nullptr || mod->getTitle().empty() || !appendVariable(*mod)) {
            errors.setError(zv_errs::ERR_KTX_EMPTY_MOD);
            return;
        }
    }
}

// The record is kept even where the modification cannot be placed. A type equal to
// MOD_TYPE_______LAST counts as placeable only while sites are being learnt; otherwise it leaves a
// vacancy.
bool SearchChemistry::appendVariable(const zv_modification& mod) {
    variableRecords_.appendModification(&mod);
    const int type = mod.getModificationType();
    const bool hasSites = type >= 0 && type < MOD_TYPE_______LAST;
    const bool awaitsSites = type == MOD_TYPE_______LAST && learntSites_;
    if (hasSites || awaitsSites)
        return variableMods_.append(mod, masses_);
    variableMods_.appendVacancy();
    return true;
}

void SearchChemistry::learnSitesFrom(LearntSites::Example match, zv_errs& errors) {
    if (learntSites_ && learntSites_->learnFrom(match, errors))
        applyLearntSites(match, errors);
}

void SearchChemistry::applyLearntSites(LearntSites::Example match, zv_errs& errors) {
    // The masses of so old a file include its fixed modifications.
    takeMassesOfFile();
    const zv_modvector variable =
        learntSites_->modifications(file_->params(), masses_, match, errors);
    applyModifications(nullptr, &variable, NullMod::IsVacancy, errors);
}

const zv_masses* SearchChemistry::componentMasses(const std::string& name, zv_errs& errors) {
    if (const auto known = massesByComponent_.find(name); known != massesByComponent_.end())
        return &known->second;
    const zv_quant_component* component =
        definitions_ ? definitions_->findComponent(name) : nullptr;
    if (component == nullptr)
        return nullptr;

    // Starts from the unmodified masses, since masses_ already includes the fixed modifications
    // and would count them twice.
    zv_masses& masses = massesByComponent_.emplace(name, unmodifiedMasses_).first->second;
    masses.applyIsotopes(&definitions_->unimod(), component);
    masses.applyFixedMods(&fixedRecords_, &errors);
    return &masses;
}

const VariableMods* SearchChemistry::localMods(int query) {
    if (file_ == nullptr || !definitions_)
        return nullptr;
    // A new entry starts as null and stays so if nothing is defined, so the query is not looked up
    // again. Two queries with the same IT_MODS text resolve it once.
    const auto [ofQuery, isNewQuery] = localModsByQuery_.try_emplace(query);
    if (isNewQuery) {
        const std::string names = file_->getInputQuery(query).getIT_MODS();
        const auto [ofNames, isNewList] = localModsByNames_.try_emplace(names);
        if (isNewList)
            ofNames->second = resolveLocalMods(names);
        ofQuery->second = ofNames->second;
    }
    return ofQuery->second.get();
}

std::shared_ptr<const VariableMods>
SearchChemistry::resolveLocalMods(const std::string& names) const {
    auto mods = std::make_shared<VariableMods>();
    bool anyDefined = false;
    for (const std::string& name : zv_inputquery::splitIT_MODS(names)) {
        const auto mod = definitions_->findInUnimod(name);
        if (!mod)
            mods->appendVacancy();
        else if (!mods->append(*mod, masses_))
            return nullptr;
        anyDefined |= mod.has_value();
    }
    return anyDefined ? mods : nullptr;
}

} // namespace kestrix_internal
