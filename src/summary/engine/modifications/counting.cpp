// Counts how often each modification was found, over the significant best match of every query.

#include "chemistry/unimod/local_definitions.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/modifications/position_codes.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/records/peptide_impl.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix_internal {

using zentavo::zv_linker_site;
using zentavo::zv_linker_site_vector;
using zentavo::zv_umod_configfile;

namespace {

using Counts = zv_mod_instances_count;

constexpr const char* kAnywhere = "Anywhere";
constexpr int kDeltaDigits = 12;

// A terminus limited to certain residues gets the same text as the bare terminus. The residue is
// not lost, since counts are also kept by site character.
const char* modificationTypeToSiteText(int type) {
    switch (type) {
    case zentavo::MOD_TYPE_N_TERM:
    case zentavo::MOD_TYPE_N_TERM_RESIDUE:
        return "N-term";
    case zentavo::MOD_TYPE_C_TERM:
    case zentavo::MOD_TYPE_C_TERM_RESIDUE:
        return "C-term";
    case zentavo::MOD_TYPE_N_PROTEIN:
    case zentavo::MOD_TYPE_N_PROTEIN_RESIDUE:
        return "Protein N-term";
    case zentavo::MOD_TYPE_C_PROTEIN:
    case zentavo::MOD_TYPE_C_PROTEIN_RESIDUE:
        return "Protein C-term";
    default:
        return kAnywhere;
    }
}

struct Description {
    std::string title;
    std::string siteText;
};

/// Splits a name such as "Acetyl (Protein N-term)". One that Unimod does not know stays whole.
Description describe(const std::string& name, const zv_umod_configfile& unimod) {
    zentavo::zv_modification modification;
    if (!modification.getFromUnimod(name.c_str(), &unimod))
        return {name, kAnywhere};
    // A name that resolves but has no record under its number gets an empty title, while its site
    // text still comes from the modification type.
    const auto* record = unimod.getModificationByNumber(unimod.findModFileName(name.c_str()));
    return {record != nullptr ? record->getTitle() : "",
            modificationTypeToSiteText(modification.getModificationType())};
}

/// "NA_INSERTION" and the like change the nucleic-acid sequence, which Unimod does not cover.
bool isNucleicAcidChange(std::string_view name) {
    return consumePrefix(name, "NA_") && !name.empty();
}

// Returns 0 for an unknown title, for a record without a delta and for a mass type that is neither
// average nor monoisotopic, so 0 does not prove that the mass is unchanged.
double deltaOf(const std::string& title, const zv_umod_configfile& unimod,
               zentavo::MASS_TYPE massType) {
    const auto* record = unimod.getModificationByName(title.c_str());
    if (record == nullptr || !record->haveDelta())
        return 0;
    if (massType == zentavo::MASS_TYPE_AVE)
        return record->getDelta()->getAvgeMass();
    return massType == zentavo::MASS_TYPE_MONO ? record->getDelta()->getMonoMass() : 0;
}

/// Adds matches to the counts one by one.
class ModificationCounter {
public:
    ModificationCounter(const zv_vorlexresultsbase& engine, Counts& counts)
        : engine_(engine), params_(engine.getResfile().params()), counts_(counts) {
        // Modification numbers start at 1 and index these lists directly, hence one slot more than
        // the highest number. resize() keeps entries that are already there, so the counts have to
        // come in empty or the new matches are added to old ones.
        counts.varModCounts.resize(kHighestModNumber + 1);
        counts.varModSiteTexts.resize(kHighestModNumber + 1);
        counts.libraryModCounts.resize(std::max(params_.getNumberOfLibraryMods(), 0) + 1);
        // -1 means that the question does not apply, as opposed to 0 for an error-tolerant search
        // that found none.
        counts.numNonSpecCleavage = engine.isErrorTolerantSearch() ? 0 : -1;
        readFixedModSites();
    }

    void count(int query, const zv_peptide& peptide) {
        // Asked once the match is loaded, which notes its own links: a summary that loads its
        // matches while they are counted may learn of a linked one only then.
        Match match(query, peptide, summaryWithoutLinks(engine_));
        // This loop has to run before the checks below, because countPosition sets hasErrTolMod
        // and hasLibraryMods on the match.
        for (int position = 0; position < std::ssize(match.sites); ++position)
            countPosition(match, position);

        countLinkSites(match, match.links.loops, counts_.loopLinkCounts);
        if (match.links.isCrosslinked)
            countLinkSites(match, match.links.intact, counts_.intactLinkCounts);
        anyFound_ |= !match.links.loops.empty() || match.links.isCrosslinked;

        // Without a modification, what the error-tolerant pass relaxed was the enzyme.
        if (peptide.getIsFromErrorTolerant() && !match.hasErrTolMod) {
            ++counts_.numNonSpecCleavage;
            anyFound_ = true;
        }
        if (match.hasLibraryMods)
            countLibraryMods(match);
    }

    /// Looks up what was counted by name; returns whether anything was found.
    bool finish(const zv_umod_configfile& unimod, const zv_umod_configfile& linkers) {
        // These steps need the complete counts, since they look up only what was found. They also
        // append deltas and move entries out of the name-keyed maps, so finish() is meant to run
        // once, after the last count().
        describeVarMods(unimod, linkers);
        describeLocalMods(unimod);
        describeErrTolMods(unimod);
        return anyFound_;
    }

private:
    // The texts of one match, laid out so that one index means the same place in each. The
    // brackets around the sequence stand for the termini: "PEPTK" becomes "[PEPTK]", where K has
    // index 5, just as its code has in varMods. It refers to the peptide without owning it and
    // lives only as long as one call of count().
    struct Match {
        /// `withoutLinks`, if not null, is the summary of the match, none of whose matches is
        /// linked.
        Match(int queryNumber, const zv_peptide& match, const zv_peptidesummarybase* withoutLinks)
            : query(queryNumber), peptide(match), sites('[' + match.getPeptideStr() + ']') {
            if (!takeKeptTexts(withoutLinks)) {
                varMods = match.getVarModsStr();
                summedMods = match.getSummedModsStr();
                monoLinks = match.getMonoLinkStr();
                localMods = match.getLocalModsStr();
                links = MatchLinks(match);
            }
        }

        int query;
        const zv_peptide& peptide;
        std::string sites, varMods, summedMods, monoLinks, localMods;
        MatchLinks links;
        bool hasErrTolMod = false;
        // Only a flag, because getSlModifiedPositions gives the library numbers for the whole
        // match at once; count() then asks for them a single time, however many positions are
        // marked.
        bool hasLibraryMods = false;

    private:
        /// The texts of a match that has let go of its details, as the summary keeps them, where
        /// they are all the match has: no local modifications, and with no links anywhere, no
        /// mono-links either. Counting every query's best match would otherwise read the lines of
        /// most of them again.
        bool takeKeptTexts(const zv_peptidesummarybase* withoutLinks) {
            // On success monoLinks, localMods and links stay empty, which modCodeAt and MatchLinks
            // read as no modification and no link. On failure nothing has been assigned yet, so
            // the constructor can fill every text from the match itself.
            const zv_peptide_implbase& impl = zv_peptide_implbase::of(peptide);
            PeptideMods kept;
            if (!withoutLinks || impl.holdsReloadable() ||
                impl.queryFreeModificationsId(*withoutLinks) == 0 ||
                !impl.keptModifications(*withoutLinks, kept))
                return false;
            varMods = kept.variable;
            summedMods = kept.summed;
            return true;
        }
    };

    // Error-tolerant finds under one full name. The delta text is overwritten with each find, so
    // the last match counted decides it.
    struct ErrTolMod {
        Counts::SiteCounts counts;
        std::string deltaText;
    };

    // Maps each site character to the number of its fixed modification, reading numbers from 1
    // until one has no residues. With two fixed modifications the loop stops at number 3, and the
    // resize gives slots 0 to 2.
    void readFixedModSites() {
        int number = 1;
        for (std::string sites; !(sites = params_.getFixedModsResidues(number)).empty(); ++number) {
            // Terminus names become the bracket characters used in Match::sites; otherwise the
            // loop below would register "N_term" letter by letter, as if N were a modified
            // residue.
            if (sites == "N_term" || sites == "C_term")
                sites = sites == "N_term" ? "[" : "]";
            // emplace keeps an existing entry, so a site named by two fixed modifications belongs
            // to the lower number.
            for (const char site : sites)
                fixedModOfSite_.emplace(site, number);
        }
        counts_.fixedModCounts.resize(number);
    }

    // Sorts one position into the right counts. A fixed modification is counted only where no
    // variable, summed or local code is present.
    void countPosition(Match& match, int position) {
        const char site = match.sites[position];
        const char varMod = modCodeAt(match.varMods, position);
        const bool isSummed = modCodeAt(match.summedMods, position) != kNoModCode;
        const bool isLocal = modCodeAt(match.localMods, position) != kNoModCode;
        if (varMod == kNoModCode && !isSummed && !isLocal) {
            countFixedMod(site);
            return;
        }
        // A summed code alone does not yet count as a find; the next step decides that by whether
        // it translates to a number above 0.
        anyFound_ |= !isSummed || varMod != kNoModCode;

        if (const int summed = modNumberAt(match.summedMods, position); summed > 0) {
            ++counts_.varModCounts[summed][site];
            anyFound_ = true;
        }
        if (varMod == kErrTolModCode && !isSummed)
            countErrTolMod(match, site);
        else if (varMod == kLibraryModCode && !isSummed)
            match.hasLibraryMods = true;
        else if (varModCharToNumber(varMod) > 0)
            countVarModAtPosition(match, position);
        if (isLocal)
            countLocalMod(match, position);
    }

    void countFixedMod(char site) {
        if (const auto found = fixedModOfSite_.find(site); found != fixedModOfSite_.end()) {
            ++counts_.fixedModCounts[found->second][site];
            anyFound_ = true;
        }
    }

    // Counts a numbered modification either as itself or as a mono-link. If number 3 at a K has
    // mono-link 2, the count goes to monoLinkCounts[{3, 2}]['K']; without a mono-link it goes to
    // varModCounts[3]['K'].
    void countVarModAtPosition(const Match& match, int position) {
        // The modification at a link's end is the link itself, which countLinkSites counts; going
        // on would count it twice.
        if (match.links.endAt(PSM_COMPLETE, position))
            return;
        const int number = modNumberAt(match.varMods, position);
        const int monoLink = modNumberAt(match.monoLinks, position);
        const bool isMonoLink = engine_.getResfile().getMonoLinkModification(number, monoLink);
        auto& bySite =
            isMonoLink ? counts_.monoLinkCounts[{number, monoLink}] : counts_.varModCounts[number];
        ++bySite[match.sites[position]];
    }

    void countLocalMod(const Match& match, int position) {
        // Local numbers refer to the query's own list, so the same number can mean different
        // modifications in two queries. Counting by name is what lets queries be added up. Number
        // 1 is names[0], and a number outside the list is dropped.
        const auto& names = engine_.formatAccess().lookupParsedIT_MODS(match.query);
        const int number = modNumberAt(match.localMods, position);
        if (number >= 1 && number <= std::ssize(names)) {
            ++localMods_[names[number - 1]][match.sites[position]];
            anyFound_ = true;
        }
    }

    void countErrTolMod(Match& match, char site) {
        std::string stored;
        std::string deltaText;
        const std::string name = engine_.getErrTolModName(match.query, 1, &stored);
        engine_.getErrTolModDelta(match.query, 1, &stored, &deltaText);
        // Finds without a name are pooled under one label instead of being lost.
        ErrTolMod& modification = errTolMods_[name.empty() ? "Unknown" : name];
        ++modification.counts[site];
        modification.deltaText = deltaText;
        match.hasErrTolMod = true;
    }

    void countLibraryMods(const Match& match) {
        bool anyMods = false;
        // The numbers run parallel to the sites, termini included. With 5 library modifications
        // the list has 6 slots, so numbers 1 to 5 are counted and others are ignored.
        const auto numbers = engine_.getSlModifiedPositions(match.peptide, match.query, 1, anyMods);
        for (std::size_t i = 0; i < std::min(numbers.size(), match.sites.size()); ++i) {
            if (numbers[i] >= 1 && numbers[i] < std::ssize(counts_.libraryModCounts))
                ++counts_.libraryModCounts[numbers[i]][match.sites[i]];
        }
    }

    struct LinkEnd {
        int number;
        char site;
    };

    // Turns one end of a link into its modification number and site character, or nothing if the
    // end cannot be placed in the match's sites.
    static std::optional<LinkEnd> linkEnd(const Match& match, zv_peptide::PSM part,
                                          std::int64_t position, int number) {
        // A beta position is shifted past the alpha peptide's residues and both its termini: with
        // an alpha of 5 residues, beta position 3 becomes 3 + 5 + 2 = 10.
        if (part == PSM_CROSSLINK_BETA)
            position += match.peptide.getPeptideLength(PSM_CROSSLINK_ALPHA) + 2;
        else if (part != PSM_CROSSLINK_ALPHA)
            return std::nullopt;
        // The number is checked as well as the position because describeVarMods later uses it as
        // an index into varModSiteTexts, which ends at kHighestModNumber.
        if (position < 0 || position >= std::ssize(match.sites) || number < 0 ||
            number > kHighestModNumber)
            return std::nullopt;
        return LinkEnd{number, match.sites[position]};
    }

    static void countLinkSites(const Match& match, const zv_linker_site_vector& links,
                               Counts::LinkCounts& counts) {
        for (const zv_linker_site& link : links.toVector()) {
            auto a =
                linkEnd(match, link.getLinkFrom(), link.getSiteFrom(), link.getVarModIdxFrom());
            auto b = linkEnd(match, link.getLinkTo(), link.getSiteTo(), link.getVarModIdxTo());
            if (!a || !b)
                continue;
            // Puts the lower site character first, so that a link from K to C and one from C to K
            // share an entry. The numbers move with their sites: K with number 2 and C with number
            // 5 are stored as {5, 2} and {C, K}.
            if (a->site > b->site)
                std::swap(a, b);
            ++counts[{a->number, b->number}][{a->site, b->site}];
        }
    }

    void describeVarMods(const zv_umod_configfile& unimod, const zv_umod_configfile& linkers) {
        const auto setSiteText = [&](int number, const zv_umod_configfile& source) {
            counts_.varModSiteTexts[number] =
                describe(params_.getVarModsName(number), source).siteText;
        };
        // Numbers that were never found keep an empty text, which saves looking them up.
        for (int number = 1; number <= kHighestModNumber; ++number) {
            if (!counts_.varModCounts[number].empty())
                setSiteText(number, unimod);
        }
        // Linkers are looked up in their own configuration. This comes after the loop above, so a
        // number found both as a plain modification and as a mono-link ends up with the linker's
        // text.
        for (const auto& [numbers, bySite] : counts_.monoLinkCounts)
            setSiteText(numbers.first, linkers);
        for (const auto* links : {&counts_.loopLinkCounts, &counts_.intactLinkCounts}) {
            for (const auto& [numbers, bySites] : *links) {
                setSiteText(numbers.first, linkers);
                setSiteText(numbers.second, linkers);
            }
        }
    }

    void describeLocalMods(const zv_umod_configfile& unimod) {
        for (auto& [name, bySite] : localMods_) {
            const auto [title, siteText] = describe(name, unimod);
            // Names that differ only in their residues meet here: the S and T of "Phospho (ST)"
            // and the Y of "Phospho (Y)" end up in one map under "Phospho" and "Anywhere".
            counts_.localModCounts[title][siteText].merge(bySite);
        }
        // Runs after all names are merged, so that there is one delta per title. The deltas follow
        // the iteration order of localModCounts, which is also the order in which titlesOf lists
        // the titles; callers pair the two by index.
        for (const auto& [title, bySiteText] : counts_.localModCounts) {
            counts_.localModDeltas.push_back(
                formatGeneral(deltaOf(title, unimod, params_.getMassType()), kDeltaDigits));
        }
    }

    void describeErrTolMods(const zv_umod_configfile& unimod) {
        std::map<std::string, std::string> deltaOfTitle;
        for (auto& [name, modification] : errTolMods_) {
            // Nucleic-acid changes skip the lookup and keep their full name as title.
            const auto [title, siteText] =
                isNucleicAcidChange(name) ? Description{name, kAnywhere} : describe(name, unimod);
            // emplace keeps the first delta of a title. Names come in sorted order, so with
            // "Acetyl (K)" and "Acetyl (N-term)" the text of the former is used.
            deltaOfTitle.emplace(title, modification.deltaText);
            counts_.errTolModCounts[title][siteText].merge(modification.counts);
        }
        for (const auto& [title, deltaText] : deltaOfTitle)
            counts_.errTolModDeltas.push_back(deltaText);
    }

    const zv_vorlexresultsbase& engine_;
    const zentavo::zv_searchparams& params_;
    Counts& counts_;
    std::map<char, int> fixedModOfSite_;
    // Kept by full name while counting; finish() splits the names into title and site text and
    // moves the counts over.
    std::map<std::string, Counts::SiteCounts> localMods_;
    std::map<std::string, ErrTolMod> errTolMods_;
    bool anyFound_ = false;
};

bool isSignificant(const zv_vorlexresultsbase& engine, int query, const zv_peptide& match) {
    // Without pooled thresholds, an error-tolerant match has none to pass.
    if (match.getIsFromErrorTolerant() && !engine.useFusionETthresholds())
        return true;
    // The threshold is rounded down before the comparison: at 37.8 a score of 37.2 still passes. A
    // minimum probability of 0.05 is handed over as 1 / 0.05 = 20.
    return match.getIonsScore() >=
           std::floor(engine.getPeptideThreshold(query, 1.0 / engine.minProbability()));
}

// Without clustering or grouping every match qualifies. Grouping alone asks that the match appears
// in some protein, while clustering asks that the family of one of its proteins holds this very
// query and rank, so a match without proteins fails there.
bool isInReportedProtein(const zv_vorlexresultsbase& engine, int query, const zv_peptide& match) {
    if (!engine.hasFlag(ZVRES_CLUSTER_PROTEINS))
        return !engine.hasFlag(ZVRES_GROUP_PROTEINS) || match.getFirstProtAppearedIn() > 0;
    return std::ranges::any_of(match.getProteins(), [&](int hit) {
        return engine.familyHasMatch(hit, query, match.getRank());
    });
}

} // namespace

// Returns whether anything was found. A configuration that fails to load also gives false, so the
// result alone does not tell the two apart; checkLoaded records the error for a file that is not
// valid.
bool zv_vorlexresultsbase::countModificationInstances(zv_mod_instances_count& counts) const {
    const auto checkLoaded = [&](const zv_umod_configfile& file) {
        if (!file.isValid())
            setResfileError(zv_errs::ERR_KTX_UMOD_FAILEDLOAD, file.getLastErrorString());
        return file.isValid();
    };
    zv_umod_configfile unimod;
    if (!resfile_.getUnimod(&unimod, true) || !checkLoaded(unimod))
        return false;
    zv_umod_configfile linkers;
    // The linker configuration is optional: if there is none, counting goes on with an empty one.
    // Only a file that was obtained but is not valid stops the work.
    if (resfile_.getUnimodXL(&linkers, true) && !checkLoaded(linkers))
        return false;
    // The method's own definitions have to be in place before counter.finish() looks up names, or
    // they would be treated as unknown to Unimod.
    if (zentavo::zv_quant_method method; resfile_.getQuantitationMethod(&method))
        addLocalDefinitionsToUnimod(method, unimod);

    // A match whose modifications are not at hand without its reloadable part reads it again;
    // a summary that keeps no such parts lets them go behind the pass.
    constexpr int kQueriesBetweenDrops = 256;
    const std::size_t reloadedBefore = reloadedMark();
    ModificationCounter counter(*this, counts);
    for (int query = 1; query <= numQueries(); ++query) {
        zv_peptide* match = nullptr;
        // The order matters: match is null until getPeptide succeeds, and the two checks after it
        // dereference the pointer.
        if (getPeptide(query, 1, match) && isSignificant(*this, query, *match) &&
            isInReportedProtein(*this, query, *match))
            counter.count(query, *match);
        // Dropping in batches limits how many reloaded parts are held at once. It is done between
        // queries because count() keeps a reference to its match while it runs, but none
        // afterwards.
        if (query % kQueriesBetweenDrops == 0)
            dropPartsReloadedSince(reloadedBefore);
    }
    // Covers the last, incomplete batch: with 600 queries the loop drops after 256 and 512, and
    // this call handles the remaining 88.
    dropPartsReloadedSince(reloadedBefore);
    return counter.finish(unimod, linkers);
}

void zv_peptidesummarybase::ensureModificationCounts() const {
    // The flag is set before the work starts, so the counting is tried once even if it fails, and
    // later calls return at once with whatever was stored.
    if (std::exchange(modCounts_.countsDone, true))
        return;
    modCounts_.anyModsFound = isCacheOpen() && isDataCached(BUGFIX_11254)
                                  ? cache().getModificationCounts(
                                        modCounts_, getResfile().params().getNumberOfLibraryMods())
                                  : countModificationInstances(modCounts_);
}

} // namespace kestrix_internal
