/*
 * Evaluates peptide ratios from cached component intensities and manages the report ratio
 * definitions behind them. A ratio request goes from query to results file, checks that this file
 * defines the name and that the match is eligible, then applies the file's calculator and the
 * normalisation bases. Definitions are kept per file, and the quantitation method holds a combined
 * view in which the lowest defining file wins. An edit therefore has to update the file's list,
 * ratioSources_, the exclusions, the calculator and the combined method together; the methods
 * ending in Only do that, and their callers reset the bases.
 */
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "quantitation/ms2/keys.hpp"
#include "quantitation/ratio_calculator.hpp"

#include <algorithm>

namespace zentavo {

using kestrix_internal::packQueryRank;

// Returns the corrected intensities in componentNames_ order, read from the summary once per query
// and canonical rank. The result is all or nothing: if the third of four components is missing,
// the vector is empty. Callers must test for that. Intensity bases are not applied here, so
// changing them does not make the cache stale.
const std::vector<double>& zv_ms2quantitation::loadIntensities(int query, int rank) const {
    const int canonical = rankToCanonicalRank(rank);
    std::vector<double>* slot = nullptr;
    if (const std::size_t index = intensitySlot(query, canonical); index != kNoSlot) {
        if (intensitySlotsRead_[index])
            return intensitySlots_[index];
        // Marked before reading, so that a failed read is remembered as an empty vector and not
        // repeated.
        intensitySlotsRead_[index] = true;
        slot = &intensitySlots_[index];
    } else {
        const auto [entry, added] = intensities_.try_emplace(packQueryRank(query, canonical));
        if (!added)
            return entry->second;
        slot = &entry->second;
    }
    std::vector<double>& values = *slot;
    values.reserve(componentNames_.size());
    for (const std::string& name : componentNames_) {
        double value = 0;
        double raw = 0;
        if (!summary_->getComponentIntensity(query, canonical, name, value, raw)) {
            values.clear();
            break;
        }
        values.push_back(value);
    }
    return values;
}

// File 0, which fileOfQuery() returns for an unknown source, defines nothing. The check also keeps
// a negative number from being cast to unsigned.
bool zv_ms2quantitation::definesRatio(int file, const std::string& ratioName) const {
    return file >= 1 && ratioSources_.contains({ratioName, static_cast<unsigned int>(file)});
}

// The set sorts by name and then file, so the first entry at or after (name, 0) is the lowest
// file, if the name matches at all. A name defined in files 2 and 3 gives 2; an undefined one
// gives 0.
int zv_ms2quantitation::lowestFileDefining(const std::string& ratioName) const {
    const auto source = ratioSources_.lower_bound({ratioName, 0});
    return source != ratioSources_.end() && source->first == ratioName
               ? static_cast<int>(source->second)
               : 0;
}

// Unnormalised refers to the ratio base only: while sum normalisation is active, evaluateRatio()
// has already divided the intensities by theirs. False means that there is no ratio, and the
// output is then not to be used.
bool zv_ms2quantitation::calculateUnnormalisedPeptideRatio(const zv_peptide_quant_key& key,
                                                           const std::string& ratioName,
                                                           UnnormalisedRatio& ratio) const {
    int query = 0;
    int rank = 0;
    if (!key.getQueryAndRank(query, rank))
        return false;
    const int file = fileOfQuery(query);
    if (!definesRatio(file, ratioName) || !isEligible(query, rank))
        return false;
    const Calculator::Coefficients* definition = calculators_[file].findRatio(ratioName);
    if (definition == nullptr)
        return false;
    ratio.file = file;
    std::vector<double> scratch;
    return evaluateRatio(query, rank, file, *definition, scratch, ratio.infinite, ratio.value);
}

// The file number must already be checked, as it indexes calculators_ directly. An infinite result
// is reported through the flag with a true return, whereas missing intensities give false.
bool zv_ms2quantitation::evaluateRatio(int query, int rank, int file,
                                       const Calculator::Coefficients& ratio,
                                       std::vector<double>& scratch, bool& infinite,
                                       double& value) const {
    const std::vector<double>& intensities = loadIntensities(query, rank);
    if (intensities.empty())
        return false;
    const Calculator& calculator = calculators_[static_cast<std::size_t>(file)];
    if (!intensityNormalisation_)
        return calculator.calculateRatio(ratio, intensities, &infinite, &value);
    // The cached intensities must stay as read, so scaling works on a copy. The buffer belongs to
    // the caller, who can reuse it over many calls to save allocations.
    scratch.assign(intensities.begin(), intensities.end());
    for (std::size_t i = 0; i < scratch.size() && i < intensityBases_.size(); ++i)
        scratch[i] /= intensityBases_[i];
    return calculator.calculateRatio(ratio, scratch, &infinite, &value);
}

// Null means that nothing was ever excluded for this ratio in this file, or that the file number
// is out of range. Looking up with find() avoids creating an entry.
const zv_quantitation::KeySet* zv_ms2quantitation::excludedSet(int file,
                                                               const std::string& ratioName) const {
    if (file < 1 || file >= static_cast<int>(excludedRatios_.size()))
        return nullptr;
    const auto found = excludedRatios_[file].find(ratioName);
    return found == excludedRatios_[file].end() ? nullptr : &found->second;
}

// Returns the normalised ratio with its exclusion flag. An excluded ratio still carries its value,
// so callers decide what to do with it. Anything that prevents a calculation gives the missing
// form built at the top.
zv_peptide_quant_ratio zv_ms2quantitation::getPeptideRatio(const zv_peptide_quant_key& key,
                                                           const std::string& ratioName) const {
    zv_peptide_quant_ratio missing(key, ratioName, false);
    if (!isValid() || ratioName.empty())
        return missing;
    UnnormalisedRatio ratio;
    if (!calculateUnnormalisedPeptideRatio(key, ratioName, ratio))
        return missing;
    // An infinite ratio has no value to divide by a base, so it leaves before normalisation.
    if (ratio.infinite)
        return {key, ratioName, true};
    // With an unnormalised ratio of 3.0 and a base of 1.5, the result is 2.0.
    const double value = ratio.value / getPeptideRatioNormalisationBase(ratioName);
    int query = 0;
    int rank = 0;
    key.getQueryAndRank(query, rank);
    const KeySet* excluded = excludedSet(ratio.file, ratioName);
    const bool isExcluded = excluded && excluded->contains({query, rank});
    return {key, ratioName, value, isExcluded, 1.0};
}

// Answers from the definition and the eligibility alone, without calculating. True does not
// promise a value: a spectrum that has only its first component can pass isEligible(), yet
// getPeptideRatio() then returns a missing ratio.
bool zv_ms2quantitation::hasPeptideRatio(const zv_peptide_quant_key& key,
                                         const std::string& ratioName) const {
    int query = 0;
    int rank = 0;
    if (!isValid() || ratioName.empty() || !key.getQueryAndRank(query, rank))
        return false;
    return definesRatio(fileOfQuery(query), ratioName) && isEligible(query, rank);
}

// Exclusions are stored per file and ratio name, by query and rank. Excluding a match from one
// ratio leaves its other ratios untouched, and excluding it twice has no further effect.
void zv_ms2quantitation::setPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                                 const std::string& ratioName) {
    int query = 0;
    int rank = 0;
    if (!isValid() || ratioName.empty() || !key.getQueryAndRank(query, rank))
        return;
    if (const int file = fileOfQuery(query); file > 0)
        excludedRatios_[file][ratioName].insert({query, rank});
}

// Including a match that was not excluded changes nothing; the empty set this may create reads the
// same as no set.
void zv_ms2quantitation::setPeptideRatioIncluded(const zv_peptide_quant_key& key,
                                                 const std::string& ratioName) {
    int query = 0;
    int rank = 0;
    if (!isValid() || ratioName.empty() || !key.getQueryAndRank(query, rank))
        return;
    if (const int file = fileOfQuery(query); file > 0)
        excludedRatios_[file][ratioName].erase({query, rank});
}

// A key, name or source file that cannot be resolved counts as excluded, while a resolvable match
// with no recorded exclusion does not.
bool zv_ms2quantitation::isPeptideRatioExcluded(const zv_peptide_quant_key& key,
                                                const std::string& ratioName) const {
    int query = 0;
    int rank = 0;
    if (!isValid() || ratioName.empty() || !key.getQueryAndRank(query, rank))
        return true;
    const int file = fileOfQuery(query);
    if (file < 1)
        return true;
    const KeySet* excluded = excludedSet(file, ratioName);
    return excluded && excluded->contains({query, rank});
}

// Returns one value per component, or an empty vector if the match is not eligible or any
// component is missing.
std::vector<double> zv_ms2quantitation::getComponentIntensities(const zv_peptide_quant_key& key,
                                                                bool raw) const {
    int query = 0;
    int rank = 0;
    if (!isValid() || !key.getQueryAndRank(query, rank) || !isEligible(query, rank))
        return {};
    std::vector<double> values;
    values.reserve(componentNames_.size());
    for (std::size_t i = 0; i < componentNames_.size(); ++i) {
        double corrected = 0;
        double uncorrected = 0;
        // Asks the summary directly because the cache behind loadIntensities() keeps corrected
        // values only, and raw ones may be wanted here.
        if (!summary_->getComponentIntensity(query, rankToCanonicalRank(rank), componentNames_[i],
                                             corrected, uncorrected))
            return {};
        // Raw values skip normalisation as well as correction.
        values.push_back(raw                       ? uncorrected
                         : intensityNormalisation_ ? corrected / intensityBases_[i]
                                                   : corrected);
    }
    return values;
}

// Report ratios.

zv_ms2quantitation::RatioList::iterator zv_ms2quantitation::findInFile(unsigned int file,
                                                                       const std::string& name) {
    // The file number must be a valid index. A failed search returns the end of this file's list,
    // so callers have to compare with that same list.
    RatioList& list = reportRatios_[file];
    return std::ranges::find_if(list, [&](const zv_quant_ratio& r) { return r.getName() == name; });
}

zv_ms2quantitation::RatioList::const_iterator
zv_ms2quantitation::findInFile(unsigned int file, const std::string& name) const {
    const RatioList& list = reportRatios_[file];
    return std::ranges::find_if(list, [&](const zv_quant_ratio& r) { return r.getName() == name; });
}

// Refills the combined method with one definition per name, in name order, taken from the lowest
// file that defines it. Both ratioSources_ and reportRatios_ must be up to date before the call.
void zv_ms2quantitation::rebuildMethodReportRatios() {
    zv_quant_method& method = quantitationMethod();
    method.clearReportRatios();
    const std::string* last = nullptr;
    for (const auto& [name, file] : ratioSources_) {
        // Entries with the same name are adjacent and sorted by file, so skipping repeats keeps
        // the lowest file.
        if (last && *last == name)
            continue;
        last = &name;
        const auto ratio = findInFile(file, name);
        if (ratio != reportRatios_[file].end())
            method.appendReportRatio(&*ratio);
    }
}

// The pointer leads into reportRatios_, so it must not be used after that ratio has been removed.
const zv_quant_ratio* zv_ms2quantitation::getCombinedReportRatio(const std::string& name) const {
    if (!isValid() || name.empty())
        return nullptr;
    const int file = lowestFileDefining(name);
    if (file == 0)
        return nullptr;
    const auto ratio = findInFile(file, name);
    return ratio == reportRatios_[file].end() ? nullptr : &*ratio;
}

// Lists each name once, in order of first appearance by file and then position, unlike the
// combined method, which is in name order.
std::vector<std::string> zv_ms2quantitation::getCombinedReportRatioNames() const {
    std::vector<std::string> names;
    if (!isValid())
        return names;
    std::set<std::string> seen;
    for (const RatioList& list : reportRatios_)
        for (const zv_quant_ratio& ratio : list)
            if (seen.insert(ratio.getName()).second)
                names.push_back(ratio.getName());
    return names;
}

// Applies one definition to all files, adding it where the name is new. If the given ratio has a
// different name, files that already list the old name rename it, and the others add it under the
// name passed in.
void zv_ms2quantitation::setCombinedReportRatio(const std::string& name,
                                                const zv_quant_ratio& ratio) {
    if (!isValid() || name.empty())
        return;
    // The argument may be one of our own definitions, which the first file's change replaces.
    const zv_quant_ratio copy(ratio);
    for (int file = 1; file <= numberOfFiles_; ++file)
        setReportRatioInFileOnly(file, name, copy);
    // Bases of both kinds came from the former definitions or selection, so they are cleared and
    // need computing again.
    removePeptideRatioNormalisationBases();
    removeIntensityNormalisationBases();
}

void zv_ms2quantitation::removeCombinedReportRatio(const std::string& name) {
    if (!isValid() || name.empty())
        return;
    for (int file = 1; file <= numberOfFiles_; ++file)
        removeReportRatioInFileOnly(file, name);
    removePeptideRatioNormalisationBase(name);
}

// Looks at the named file only, without falling back to a lower one as the combined getter does.
const zv_quant_ratio* zv_ms2quantitation::getReportRatioFromFile(unsigned int file,
                                                                 const std::string& name) const {
    if (!isValid() || name.empty() || !ratioSources_.contains({name, file}) ||
        file >= reportRatios_.size())
        return nullptr;
    const auto ratio = findInFile(file, name);
    return ratio == reportRatios_[file].end() ? nullptr : &*ratio;
}

std::vector<std::string> zv_ms2quantitation::getReportRatioNamesInFile(unsigned int file) const {
    std::vector<std::string> names;
    if (!isValid() || file < 1 || file > static_cast<unsigned int>(numberOfFiles_))
        return names;
    for (const zv_quant_ratio& ratio : reportRatios_[file])
        names.push_back(ratio.getName());
    return names;
}

void zv_ms2quantitation::setReportRatioInFile(unsigned int file, const std::string& name,
                                              const zv_quant_ratio& ratio) {
    if (!isValid() || file < 1 || file > static_cast<unsigned int>(numberOfFiles_) || name.empty())
        return;
    // The argument may be an element of the very list that is about to change.
    const zv_quant_ratio copy(ratio);
    const auto [oldName, newName] = setReportRatioInFileOnly(file, name, copy);
    // The order matters when the name is unchanged: removing first and setting second leaves the
    // ratio with a base of 1.0.
    removePeptideRatioNormalisationBase(oldName);
    setPeptideRatioNormalisationBase(newName, 1.0);
}

void zv_ms2quantitation::removeReportRatioInFile(unsigned int file, const std::string& name) {
    if (!isValid() || file < 1 || file > static_cast<unsigned int>(numberOfFiles_) ||
        name.empty() || !removeReportRatioInFileOnly(file, name))
        return;
    // If another file still defines the name, the ratio lives on with that definition, and a base
    // computed with the removed one must not stay.
    if (lowestFileDefining(name) != 0)
        setPeptideRatioNormalisationBase(name, 1.0);
    else
        removePeptideRatioNormalisationBase(name);
}

// Replaces or adds a ratio in one file and brings the dependent tables in line, leaving the
// normalisation bases to the caller. Returns the name asked for and the name in effect, which
// differ only after a rename. The file number must be valid, and the ratio must not be an element
// of the list being edited.
std::pair<std::string, std::string>
zv_ms2quantitation::setReportRatioInFileOnly(unsigned int file, const std::string& name,
                                             const zv_quant_ratio& ratio) {
    std::string newName = name;
    const std::string givenName = ratio.getName();
    RatioList& list = reportRatios_[file];
    auto listed = findInFile(file, name);
    // The requested name wins when the ratio is new to the file or comes without a name. With "a"
    // already listed, a ratio named "b" turns it into "b"; with "a" not listed, the same ratio is
    // added as "a".
    if (listed == list.end()) {
        list.push_back(ratio);
        list.back().setName(name.c_str());
    } else if (givenName.empty() || givenName == name) {
        *listed = ratio;
        listed->setName(name.c_str());
    } else {
        *listed = ratio;
        newName = givenName;
    }
    // The sources have to be right before the combined method is touched, because the lookups
    // below find the lowest defining file through them.
    ratioSources_.erase({name, file});
    ratioSources_.insert({newName, file});
    if (newName != name) {
        ExcludedRatios& excluded = excludedRatios_[file];
        // A rename carries the file's exclusions over to the new name, so matches the user
        // excluded stay excluded.
        if (auto moved = excluded.extract(name)) {
            moved.key() = newName;
            excluded.insert(std::move(moved));
        }
        // The old name may still be defined by another file; otherwise it has to leave the
        // combined method.
        fixRatioSourceRemovalInQM(name);
    }
    // The lowest file is looked up again, as the edited file need not be the one whose definition
    // the combined method shows.
    setRatioContentInQM(newName, lowestFileDefining(newName));
    // The old entry goes first, so a rename leaves no formula behind under the former name.
    calculators_[file].removeRatio(name);
    calculators_[file].setRatio(newName, ratio);
    return {name, newName};
}

// Returns false, with nothing changed, if the file does not list the ratio. Exclusions recorded
// for it in this file are discarded, so adding the name again starts without any.
bool zv_ms2quantitation::removeReportRatioInFileOnly(unsigned int file, const std::string& name) {
    RatioList& list = reportRatios_[file];
    const auto listed = findInFile(file, name);
    if (listed == list.end())
        return false;
    list.erase(listed);
    ratioSources_.erase({name, file});
    excludedRatios_[file].erase(name);
    // Has to follow the two erasures above, or the removed definition would be found again as the
    // lowest source.
    fixRatioSourceRemovalInQM(name);
    calculators_[file].removeRatio(name);
    return true;
}

// Call this after a (name, file) pair has left ratioSources_. If files 1 and 3 defined the ratio
// and file 1 lost it, the combined method takes over the definition of file 3; with no file left,
// the name is deleted there.
void zv_ms2quantitation::fixRatioSourceRemovalInQM(const std::string& name) {
    if (const int file = lowestFileDefining(name); file != 0)
        setRatioContentInQM(name, file);
    else
        quantitationMethod().deleteReportRatioByName(name.c_str());
}

// Copies one file's definition into the combined method. File 0, meaning that no file defines the
// name, is ignored.
void zv_ms2quantitation::setRatioContentInQM(const std::string& name, int file) {
    if (file < 1)
        return;
    const auto listed = findInFile(file, name);
    if (listed == reportRatios_[file].end())
        return;
    // An existing name is updated in place. A new one triggers a full rebuild, which puts it at
    // its place in name order.
    if (getQuantitationMethod().getReportRatioByName(name.c_str()))
        quantitationMethod().updateReportRatioByName(name.c_str(), &*listed);
    else
        rebuildMethodReportRatios();
}

} // namespace zentavo
