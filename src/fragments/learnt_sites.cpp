/*
 * Works out where each variable modification of an old search may sit by watching its matches, and
 * builds modification records from what was seen. learnFrom() walks the code string of a match and
 * widens the entry in sites_ for the numbers it meets; modifications() joins those entries with
 * the names, deltas and losses of the search parameters. Entries grow and are never narrowed, so
 * records built earlier are out of date once learnFrom() returns true.
 */
#include "fragments/learnt_sites.hpp"

#include "fragments/columns.hpp"
#include "kestrix/results/search_params.hpp"
#include "logging/log_macros.hpp"

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// A search states its masses in one type only; the other is 0.
template <typename Value>
ByMassType<Value> stated(MASS_TYPE type, Value value, Value other = {}) {
    ByMassType<Value> both{other, other};
    both[type] = std::move(value);
    return both;
}

} // namespace

// The first sighting fixes the type. A modification first seen on S becomes a residue
// modification, and a later T is added and returns true; a second S, or a later sighting on column
// 0, changes nothing and returns false.
bool LearntSites::Sites::add(std::string_view peptide, int column) {
    const bool isUnknown = type == MOD_TYPE_______LAST;
    if (column == 0 || column == lastColumn(peptide)) {
        if (isUnknown)
            type = column == 0 ? MOD_TYPE_N_TERM : MOD_TYPE_C_TERM;
        return isUnknown;
    }
    const int residue = residueIndex(symbolAt(peptide, column));
    // A negative index has to be ruled out first, as it would not be a valid position in the
    // bitset.
    if (residue < 0 || residues[residue] || !(isUnknown || type == MOD_TYPE_RESIDUE))
        return false;
    type = MOD_TYPE_RESIDUE;
    residues.set(residue);
    return true;
}

bool LearntSites::learnFrom(Example match, zv_errs& log) {
    // What a damaged match taught would spoil the sound ones after it.
    if (std::ssize(match.mods) != columnCount(match.peptide))
        return false;
    bool isNew = false;
    for (int column = 0; column < columnCount(match.peptide); ++column) {
        // Code numbers start at 1 and sites_ at 0, so number 3 is kept in sites_[2].
        const int number = numberOfCode(match.mods[column]);
        if (number < 1 || number > std::ssize(sites_))
            continue;
        Sites& sites = sites_[number - 1];
        // The |= does not short-circuit, so add() still runs for the later columns after something
        // new was found.
        isNew |= sites.add(match.peptide, column);
        KESTRIX_LOG(log, zv_log::LOGMSG_AAHELPER_SETUP_FROM_PRE2_2_INIT, match.peptide, match.mods,
                    number, number - 1, sites.type);
    }
    return isNew;
}

zv_modvector LearntSites::modifications(const zv_searchparams& params, const zv_masses& masses,
                                        Example match, zv_errs& log) const {
    zv_modvector mods;
    for (int number = 1; number <= std::ssize(sites_); ++number) {
        // The null entry keeps the modifications after a gap at index number - 1.
        if (params.getVarModsName(number).empty()) {
            mods.appendModification(nullptr);
            continue;
        }
        const zv_modification mod = modification(number, params, masses);
        KESTRIX_LOG(log, zv_log::LOGMSG_AAHELPER_SETUP_FROM_PRE2_2_ANYCHNG, match.peptide,
                    match.mods, /*anyChange=*/1, number, mod.getTitle(), mod.getModificationType());
        mods.appendModification(&mod);
    }
    return mods;
}

zv_modification LearntSites::modification(int number, const zv_searchparams& params,
                                          const zv_masses& masses) const {
    const Sites& sites = sites_[number - 1];
    const MASS_TYPE type = params.getMassType();
    const double delta = params.getVarModsDelta(number);

    zv_modification mod(&masses);
    mod.setModificationType(sites.type);
    mod.setTitle(params.getVarModsName(number).c_str());
    // A residue modification is stated as the full mass of the modified residue: a residue of 100
    // with a delta of 16 is appended as 116. Other types, the still unknown one included, state
    // the delta alone.
    if (sites.type == MOD_TYPE_RESIDUE) {
        for (char residue = 'A'; residue <= 'Z'; ++residue) {
            if (!sites.residues[residueIndex(residue)])
                continue;
            const MassPair modified = stated(type, masses.getResidueMass(type, residue) + delta);
            mod.appendModifiedResidue(residue, modified.mono, modified.average);
        }
    } else {
        const MassPair deltas = stated(type, delta);
        mod.setDelta(deltas.mono, deltas.average);
    }

    const std::vector<double> losses = params.getVarModsNeutralLosses(number);
    // The mass type that the search did not use gets as many zeros as there are losses, so both
    // lists and the flags have equal length.
    const auto both = stated(type, losses, std::vector<double>(losses.size()));
    mod.setNeutralLoss(both.mono, both.average, std::vector<bool>(losses.size(), true));
    return mod;
}

} // namespace kestrix_internal
