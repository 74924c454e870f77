// Methods, masses and modifications from the configuration that a results file carries.

#include "kestrix/chemistry/crosslinking/config_file.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/text.hpp"
#include "results/embedded_cache.hpp"
#include "results/search_params_record.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

// The comparison is exact, so the callers lower-case the name first; "None" as it stands would
// count as the name of a method.
bool namesMethod(const std::string& lowerCaseName) {
    return !lowerCaseName.empty() && lowerCaseName != "none";
}

/// `kind` is the word for the configuration in messages; `load` fills a `ConfigFile`.
template <typename Method, typename ConfigFile, typename Load>
LoadedMethod<Method> loadMethod(std::string_view kind, const std::string& name,
                                const std::string& schema, Load load) {
    // Every failure has the same opening and no method, so a caller can tell the outcomes apart by
    // `method` alone. With `kind` "quantitation", the first check below gives "embedded
    // quantitation file cannot be loaded (...)".
    const auto failure = [&](const auto&... words) {
        return LoadedMethod<Method>{std::nullopt, concat("embedded ", kind, " file ", words...)};
    };
    ConfigFile configuration;
    configuration.setSchemaFileName(schema.c_str());
    if (!load(&configuration))
        return failure("cannot be loaded (", configuration.getLastErrorString(), ')');
    if (!configuration.isValid())
        return failure("is not valid (", configuration.getLastErrorString(), ')');
    // An empty complaint means that the document agrees with its schema. The checks run in order
    // and the first to fail supplies the message, so the look-up by name below works on a
    // configuration that was loaded, valid and validated.
    if (const std::string complaint = configuration.validateDocument(); !complaint.empty())
        return failure("does not validate (", complaint, ')');
    // The method is returned by value, because `configuration` is local and ends with this call.
    if (const Method* method = configuration.getMethodByName(name.c_str()))
        return {*method, {}};
    return failure("does not contain the ", kind, " method '", name, '\'');
}

// Looks up the result for a schema, and calls `load` only when there is none. Failures are kept
// like successes, so a bad configuration is not parsed again for each request; if `load` throws,
// nothing is kept and the next call tries again. The key is the schema alone, which suffices while
// the method's name stays the same for the file.
template <typename Method, typename Load>
const LoadedMethod<Method>& loadOnce(std::mutex& mutex,
                                     std::map<std::string, LoadedMethod<Method>>& loaded,
                                     const std::string& schema, Load load) {
    // The lock is held while loading, so a second thread waits and then finds the entry instead of
    // parsing too. `load` must therefore not come back here with the same mutex. The returned
    // reference outlives the lock: inserting into a `std::map` does not move the entries already
    // there.
    const std::scoped_lock lock(mutex);
    const auto known = loaded.find(schema);
    return (known != loaded.end() ? known : loaded.emplace(schema, load()).first)->second;
}

/// A search states its masses in one of the two mass types; the other becomes 0.
void takeStatedMasses(const zv_searchparams& params, zv_masses& masses) {
    // Whatever is not exactly "Monoisotopic" is treated as average. A stated mass of 57.05 in an
    // average search thus goes through `mono` as 0 and through `average` as 57.05.
    const bool monoisotopic = params.getMASS() == "Monoisotopic";
    const auto mono = [&](double mass) { return monoisotopic ? mass : 0; };
    const auto average = [&](double mass) { return monoisotopic ? 0 : mass; };
    // All 26 letters are set, not just those of common amino acids, so no residue keeps a mass
    // from the defaults that the caller filled in before.
    for (char residue = 'A'; residue <= 'Z'; ++residue) {
        const double mass = params.getResidueMass(residue);
        masses.setResidueMasses(residue, mono(mass), average(mass));
        masses.setResidueModification(0, 0, 0, 0, std::string(1, residue).c_str());
    }
    masses.setCarbonMass(mono(params.getCarbonMass()), average(params.getCarbonMass()));
    masses.setHydrogenMass(mono(params.getHydrogenMass()), average(params.getHydrogenMass()));
    masses.setNitrogenMass(mono(params.getNitrogenMass()), average(params.getNitrogenMass()));
    masses.setNtermModification(mono(params.getNTermMass()), average(params.getNTermMass()), 0, 0);
    masses.setCtermModification(mono(params.getCTermMass()), average(params.getCTermMass()), 0, 0);
}

/// The first specificity of the group that goes by `name`, such as "Xlink:DSS (K)", or null.
const zv_umod_specificity* specificityNamed(const zv_umod_modification& linker,
                                            const std::string& name) {
    // A negative group means that the linker has no such name; the loop condition then fails at
    // once and the result is null. The pointer returned belongs to `linker` and must not be used
    // after the configuration that holds it.
    const int group = linker.findSpecGroup(name.c_str());
    for (int index = 0; group >= 0 && index < linker.getNumberOfSpecificities(); ++index) {
        if (linker.getSpecificity(index)->getSpecGroup() == group)
            return linker.getSpecificity(index);
    }
    return nullptr;
}

/// Unimod lists each form that a linker can take as a neutral loss from its heaviest form.
zv_modification makeMonoLink(zv_modification link, const zv_umod_modification& linker,
                             const zv_umod_neutralloss& loss) {
    // `link` is a copy, so one modification can serve as the pattern for every loss of the linker.
    // A missing delta counts as 0. With a linker delta of 156 and a loss of 18, the link weighs
    // 138; with a loss of 0 it keeps the full 156.
    const zv_umod_composition* delta = linker.getDelta();
    link.setDelta((delta ? delta->getMonoMass() : 0) - loss.getMonoMass(),
                  (delta ? delta->getAvgeMass() : 0) - loss.getAvgeMass());
    link.setCode(loss.getCode());
    link.setPairsWith(loss.getPairsWith());
    link.setIsGeneratedMonoLinker(true);
    // Only the form that loses nothing is marked as a loop linker as well. The comparison with 0
    // is exact, so even a tiny loss leaves the mark off.
    if (loss.getMonoMass() == 0)
        link.setIsLoopLinker(true);
    return link;
}

// Adds the links of one variable modification under the keys (number, index of the loss), with the
// index counting from 0: number 2 with three losses gives (2,0), (2,1) and (2,2). `emplace` keeps
// an entry that exists, so if several linkers have a group of this name, the earliest in the
// configuration wins for each index.
void addMonoLinks(const zv_umod_configfile& unimod, int number, const std::string& name,
                  EmbeddedCache::MonoLinks& links) {
    zv_modification modification;
    // A name that Unimod does not know adds no links, and the caller goes on to the next number.
    if (!modification.getFromUnimod(name.c_str(), &unimod))
        return;
    for (int index = 0; index < unimod.getNumberOfModifications(); ++index) {
        const zv_umod_modification& linker = *unimod.getModificationByNumber(index);
        const zv_umod_specificity* site = specificityNamed(linker, name);
        for (int loss = 0; site != nullptr && loss < site->getNumberOfNeutralLosses(); ++loss)
            links.emplace(std::pair(number, loss),
                          makeMonoLink(modification, linker, *site->getNeutralLoss(loss)));
    }
}

// An unreadable or invalid configuration gives an empty map rather than an error, so that each
// later look-up simply finds nothing.
EmbeddedCache::MonoLinks readMonoLinks(const zv_vorlexresfilebase& file) {
    EmbeddedCache::MonoLinks links;
    zv_umod_configfile unimod;
    if (!file.getUnimodXL(&unimod, /*useSchema=*/true) || !unimod.isValid())
        return links;
    // Modifications are numbered from 1 without gaps: the first empty name ends the list, and
    // names after it are not looked at.
    for (int number = 1; number <= kMaxModifications; ++number) {
        const std::string name = file.params().getVarModsName(number);
        if (name.empty())
            break;
        addMonoLinks(unimod, number, name, links);
    }
    return links;
}

} // namespace

// `*method` is written only when the result is true. A null pointer, a search without a method or
// an unset schema location gives false without recording an error; a configuration that fails to
// load gives false with one.
bool zv_vorlexresfilebase::getQuantitationMethod(zv_quant_method* method) const {
    const std::string name = toLower(params().getQUANTITATION());
    const std::string& schema = schemaLocations_[XML_SCHEMA_QUANTITATION];
    if (method == nullptr || !namesMethod(name) || schema.empty())
        return false;
    const auto& loaded = loadOnce(embedded_->mutex, embedded_->quantitation, schema, [&] {
        return loadMethod<zv_quant_method, zv_quant_configfile>(
            "quantitation", name, schema, [this](auto* file) { return getQuantitation(file); });
    });
    // The problem may come from the cache, so a failing call can be repeated at little cost; the
    // check keeps such repeats from recording the error again.
    if (loaded.method)
        *method = *loaded.method;
    else if (!isErrorAlreadyPresent(zv_errs::ERR_KTX_QUANT_FAILEDLOAD))
        setError(zv_errs::ERR_KTX_QUANT_FAILEDLOAD, loaded.problem);
    return loaded.method.has_value();
}

// Takes the same path as `getQuantitationMethod`, with a map of its own but the same mutex, so a
// thread that asks for one kind of method waits while the other is being loaded.
bool zv_vorlexresfilebase::getCrosslinkingMethod(zv_crosslinking_method* method) const {
    const std::string name = toLower(params().getCROSSLINKING());
    const std::string& schema = schemaLocations_[XML_SCHEMA_CROSSLINKING];
    if (method == nullptr || !namesMethod(name) || schema.empty())
        return false;
    const auto& loaded = loadOnce(embedded_->mutex, embedded_->crosslinking, schema, [&] {
        return loadMethod<zv_crosslinking_method, zv_crosslinking_configfile>(
            "crosslinking", name, schema, [this](auto* file) { return getCrosslinking(file); });
    });
    if (loaded.method)
        *method = *loaded.method;
    else
        setError(zv_errs::ERR_KTX_CROSSLINKING_FAILEDLOAD, loaded.problem);
    return loaded.method.has_value();
}

// Fills `masses` from the first source that serves: the embedded Unimod configuration, or else the
// masses among the search parameters. Apart from a null pointer it always succeeds, since the
// parameters need no parsing here.
bool zv_vorlexresfilebase::getMasses(zv_masses* masses) const {
    if (masses == nullptr)
        return false;
    // The defaults come first, because the steps below overwrite only some of the values. Setting
    // them later would undo what the file states.
    masses->defaultValues(true);
    zv_umod_configfile unimod;
    if (getUnimod(&unimod, /*useSchema=*/true) && unimod.isValid()) {
        masses->copyFrom(&unimod, true);
        return true;
    }
    if (!params().isDefaultMass("Electron"))
        masses->setElectronMass(params().getElectronMass());
    takeStatedMasses(params(), *masses);
    return true;
}

// `varModNumber` counts from 1 and `neutralLossIndex` from 0; a pair without a link gives null.
// The pointer leads into the cache, so it is good for as long as the cache lives and must not be
// deleted.
const zv_modification* zv_vorlexresfilebase::getMonoLinkModification(int varModNumber,
                                                                     int neutralLossIndex) const {
    EmbeddedCache& cache = *embedded_;
    // Threads that arrive during the first read wait for it. After that the map is only read,
    // which is why the look-up takes no lock. An empty map from a failed read is kept as well, but
    // an exception leaves the flag unset, and the next call reads again.
    std::call_once(cache.monoLinksLoaded, [&] { cache.monoLinks = readMonoLinks(*this); });
    const auto link = cache.monoLinks.find({varModNumber, neutralLossIndex});
    return link != cache.monoLinks.end() ? &link->second : nullptr;
}

} // namespace zentavo
