// The modification counts as the parallel lists that callers get. Outputs are appended to.

#include "kestrix/chemistry/modification.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/value_conversion.hpp"
#include "summary/engine/results_engine.hpp"

namespace kestrix_internal {

namespace {

using Counts = zv_mod_instances_count;
using Texts = std::vector<std::string>;

// Values for the linkKinds list of getNumDiscoveredIntactLinks, which reports both kinds of link.
constexpr int kLoopLink = 1;
constexpr int kIntactLink = 2;

/// The counts, made now if need be; empty ones if nothing was found or it is too early to ask.
const Counts& countsFor(const zv_vorlexresultsbase& engine, const std::string& getter) {
    // Returned by reference, so it has to outlive the call. Its lists are empty, so the getters
    // that look up a number or a title add no rows and need no check of their own.
    static const Counts none;
    const std::string function = "kestrix_internal::zv_mod_instances_count::" + getter;
    // Callers pass __func__, so the check receives the name of the getter that was called rather
    // than of this helper.
    if (!engine.checkCreated(function.c_str(), CT_COUNTMODS))
        return none;
    engine.ensureModificationCounts();
    return engine.modificationCounts().anyModsFound ? engine.modificationCounts() : none;
}

// Undoes the bracket notation that the counting uses for the termini; other sites are residues and
// stay a single letter.
std::string siteCharToText(char site) {
    return site == '[' ? "N-term" : site == ']' ? "C-term" : std::string(1, site);
}

// Numbers start at 1, so slot 0 is never handed out: a list of 33 entries answers for 1 to 32. An
// empty list gives null for every number, which Rows::add accepts.
template <typename T>
const T* numbered(const std::vector<T>& list, int number) {
    return number >= 1 && number < std::ssize(list) ? &list[number] : nullptr;
}

// "Anywhere" is used only for a number outside the list. A number within it gets its text as
// stored.
std::string varModSiteText(const Counts& counts, int number) {
    const std::string* text = numbered(counts.varModSiteTexts, number);
    return text != nullptr ? *text : "Anywhere";
}

/// One row for each site at which a modification was found.
struct Rows {
    // The caller's lists are held by reference and appended to, while the counts start empty. If a
    // caller passes lists of 4 entries and 2 rows are added, the lists hold 6 and the returned
    // counts 2, which belong to the last two entries.
    Texts& positions;
    Texts& sites;
    std::vector<int> counts;

    void add(const Counts::SiteCounts* bySite, const std::string& position) {
        if (bySite == nullptr)
            return;
        for (const auto& [site, count] : *bySite) {
            counts.push_back(count);
            positions.push_back(position);
            sites.push_back(siteCharToText(site));
        }
    }
};

// Taking the rows by value is fine: the copy still refers to the caller's lists, and the counts it
// gathers are what is returned. An unknown title gives no rows.
std::vector<int> rowsOfTitle(const Counts::NamedCounts& named, const std::string& title,
                             Rows rows) {
    if (const auto found = named.find(title); found != named.end()) {
        for (const auto& [position, bySite] : found->second)
            rows.add(&bySite, position);
    }
    return rows.counts;
}

// Keeps the iteration order of the counts, because callers match these titles by index with the
// lists of deltas.
Texts titlesOf(const Counts::NamedCounts& named) {
    Texts titles;
    for (const auto& [title, byPosition] : named)
        titles.push_back(title);
    return titles;
}

/// The deltas as numbers or, for a caller who passes `texts`, only as they were written.
std::vector<double> handOverDeltas(const Texts& deltas, Texts* texts) {
    // Stays empty when texts are asked for, so a caller reads either the returned numbers or the
    // list passed in, not both.
    std::vector<double> numbers;
    for (const std::string& delta : deltas) {
        // The new element is added before the conversion fills it, so a text that cannot be
        // converted still takes up its place and later deltas stay in line with their titles.
        if (texts != nullptr)
            texts->push_back(delta);
        else
            strToDoubleChecked(delta, numbers.emplace_back());
    }
    return numbers;
}

} // namespace

bool zv_vorlexresultsbase::anyNumDiscoveredMods() const {
    // Also false if the counting failed or was asked for too early.
    return countsFor(*this, __func__).anyModsFound;
}

std::vector<int> zv_vorlexresultsbase::getNumDiscoveredFixedMods(int modNum, Texts& positions,
                                                                 Texts& sites) const {
    const Counts& counts = countsFor(*this, __func__);
    const std::string residues = resfile_.params().getFixedModsResidues(modNum);
    Rows rows{positions, sites};
    // Without residues there is no fixed modification of that number, and nothing is appended. The
    // position text comes from the search parameters, so all rows of one call share it.
    if (!residues.empty()) {
        rows.add(numbered(counts.fixedModCounts, modNum), residues == "N_term"   ? "N-term"
                                                          : residues == "C_term" ? "C-term"
                                                                                 : "Anywhere");
    }
    return rows.counts;
}

// For callers who need neither deltas nor names; both are collected by the other overload and
// discarded.
std::vector<int> zv_vorlexresultsbase::getNumDiscoveredVariableMods(int modNum, Texts& positions,
                                                                    Texts& sites) const {
    std::vector<double> deltas;
    Texts names;
    return getNumDiscoveredVariableMods(modNum, positions, sites, deltas, names);
}

std::vector<int> zv_vorlexresultsbase::getNumDiscoveredVariableMods(int modNum, Texts& positions,
                                                                    Texts& sites,
                                                                    std::vector<double>& deltas,
                                                                    Texts& names) const {
    const Counts& counts = countsFor(*this, __func__);
    const Counts::SiteCounts* plain = numbered(counts.varModCounts, modNum);
    // A number out of range leaves all the output lists as they were.
    if (plain == nullptr)
        return {};

    Rows rows{positions, sites};
    // One modification can have several sites but has a single delta and name, so these are
    // repeated once per site: found at S, T and Y, it adds three rows with the same delta. This
    // keeps all five lists parallel.
    const auto add = [&](const Counts::SiteCounts& bySite, double delta, const std::string& name) {
        rows.add(&bySite, varModSiteText(counts, modNum));
        deltas.insert(deltas.end(), bySite.size(), delta);
        names.insert(names.end(), bySite.size(), name);
    };
    const zentavo::zv_searchparams& params = resfile_.params();
    // Plain finds come first, followed by the mono-links of the same number, each with its own
    // delta and title. Rows for one number can therefore differ in name and mass.
    add(*plain, params.getVarModsDelta(modNum), params.getVarModsName(modNum));
    for (const auto& [numbers, bySite] : counts.monoLinkCounts) {
        if (numbers.first != modNum)
            continue;
        if (const auto* monoLink = resfile_.getMonoLinkModification(modNum, numbers.second))
            add(bySite, monoLink->getDelta(params.getMassType()), monoLink->getMonoLinkTitle());
    }
    return rows.counts;
}

std::vector<int> zv_vorlexresultsbase::getNumDiscoveredLibraryMods(int modNum, Texts& positions,
                                                                   Texts& sites) const {
    Rows rows{positions, sites};
    // Here modNum counts the library's modifications, not the variable ones. No position is
    // recorded for them, hence the fixed text.
    rows.add(numbered(countsFor(*this, __func__).libraryModCounts, modNum), "Anywhere");
    return rows.counts;
}

std::vector<int> zv_vorlexresultsbase::getNumDiscoveredLocalMods(const std::string& title,
                                                                 Texts& positions,
                                                                 Texts& sites) const {
    // The title is the one that getDiscoveredLocalModNames returns, without sites. One title can
    // cover several positions, whose rows follow one another.
    return rowsOfTitle(countsFor(*this, __func__).localModCounts, title, {positions, sites});
}

std::vector<int> zv_vorlexresultsbase::getNumDiscoveredErrTolMods(const std::string& title,
                                                                  Texts& positions,
                                                                  Texts& sites) const {
    return rowsOfTitle(countsFor(*this, __func__).errTolModCounts, title, {positions, sites});
}

std::vector<int> zv_vorlexresultsbase::getNumDiscoveredIntactLinks(
    std::vector<int>& modNumsA, Texts& positionsA, Texts& sitesA, std::vector<int>& modNumsB,
    Texts& positionsB, Texts& sitesB, std::vector<int>& linkKinds) const {
    const Counts& counts = countsFor(*this, __func__);
    std::vector<int> result;
    // Adds one entry to every list for each pair of sites, so the eight lists stay parallel: a K
    // to K link counted 3 times is one entry with result 3. The A and B ends are in the order in
    // which the pair was stored.
    const auto add = [&](const Counts::LinkCounts& links, int kind) {
        for (const auto& [numbers, bySites] : links) {
            for (const auto& [sites, count] : bySites) {
                result.push_back(count);
                modNumsA.push_back(numbers.first);
                positionsA.push_back(varModSiteText(counts, numbers.first));
                sitesA.push_back(siteCharToText(sites.first));
                modNumsB.push_back(numbers.second);
                positionsB.push_back(varModSiteText(counts, numbers.second));
                sitesB.push_back(siteCharToText(sites.second));
                linkKinds.push_back(kind);
            }
        }
    };
    // Intact links come before loop links, and linkKinds tells them apart.
    add(counts.intactLinkCounts, kIntactLink);
    add(counts.loopLinkCounts, kLoopLink);
    return result;
}

int zv_vorlexresultsbase::getNumDiscoveredNonSpecCleavage() const {
    const Counts& counts = countsFor(*this, __func__);
    // The search type is asked again because the empty counts that countsFor may return never went
    // through ModificationCounter, which sets -1 for other searches.
    return isErrorTolerantSearch() ? counts.numNonSpecCleavage : -1;
}

Texts zv_vorlexresultsbase::getDiscoveredLocalModNames() const {
    return titlesOf(countsFor(*this, __func__).localModCounts);
}

Texts zv_vorlexresultsbase::getDiscoveredErrTolModNames() const {
    return titlesOf(countsFor(*this, __func__).errTolModCounts);
}

// With a list passed in, the delta texts are appended to it and the result is empty; with null,
// the result holds the numbers. Either way the order is that of getDiscoveredLocalModNames.
std::vector<double> zv_vorlexresultsbase::getDiscoveredLocalModDeltas(Texts* deltaTexts) const {
    return handOverDeltas(countsFor(*this, __func__).localModDeltas, deltaTexts);
}

std::vector<double> zv_vorlexresultsbase::getDiscoveredErrTolModDeltas(Texts* deltaTexts) const {
    return handOverDeltas(countsFor(*this, __func__).errTolModDeltas, deltaTexts);
}

} // namespace kestrix_internal
