/*
 * Reads the code strings of one peptide of a match and places the modifications they stand for on
 * its columns. read() goes through the variable, summed and local layers; for each, readLayer()
 * has resolve() turn a column's code into an effect and keeps it in placed_ if fits() agrees.
 * Effects made here live in forward lists, whose elements do not move when others are added, so
 * the pointers in placed_ stay valid. A modification string of the wrong length ends the reading,
 * while a single modification that cannot be placed is left out.
 */
#include "fragments/match_mods.hpp"

#include "fragments/columns.hpp"
#include "fragments/search_chemistry.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/vorlex_results.hpp"
#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"
#include "summary/engine/modifications/position_codes.hpp"

#include <algorithm>

namespace kestrix_internal {

using namespace zentavo;

namespace {

constexpr const char* kNoSummary = "zv_vorlexresults is not available";

// An empty string counts as unmodified, just like one made up of kNoModCode alone. read() then
// skips the layer, and so its length is not checked.
bool anyModified(std::string_view codes) {
    return codes.find_first_not_of(kNoModCode) != std::string_view::npos;
}

// Gives the plain terminal types and never the protein ones, since a symbol does not show whether
// the peptide lies at the end of its protein.
int modTypeOn(char symbol) {
    if (symbol == kNTerminusSymbol)
        return MOD_TYPE_N_TERM;
    return symbol == kCTerminusSymbol ? MOD_TYPE_C_TERM : MOD_TYPE_RESIDUE;
}

/// A modification of which a match tells only the name and the delta: it fits where it was found.
ModEffect foundOn(char symbol, const std::string& name, double delta) {
    ModEffect effect;
    effect.title = effect.monoLinkTitle = name;
    effect.type = modTypeOn(symbol);
    effect.addResidue(symbol);
    // The match gives one delta, which therefore serves as monoisotopic and as average.
    effect.delta = {delta, delta};
    return effect;
}

/// The modification as found on an earlier column of this kind, now for `symbol` too; or null.
const ModEffect* foundAgain(std::forward_list<ModEffect>& found, char symbol,
                            const std::string& name) {
    for (ModEffect& effect : found) {
        // The type has to agree as well as the name. The same name on S and then on T shares one
        // effect that accepts both, but on the N terminus and on S it makes two.
        if (effect.title == name && effect.type == modTypeOn(symbol)) {
            effect.addResidue(symbol);
            return &effect;
        }
    }
    return nullptr;
}

// The primary loss comes first and the further ones follow. The list is never empty, which
// errorTolerantMod() relies on when it logs the front element.
std::vector<double> errorTolerantLosses(const zv_vorlexresults& summary, int query, int rank) {
    std::vector<double> losses{summary.getErrTolModNeutralLoss(query, rank)};
    for (const auto& further : {summary.getErrTolModMasterNeutralLoss(query, rank),
                                summary.getErrTolModSlaveNeutralLoss(query, rank)})
        losses.insert(losses.end(), further.begin(), further.end());
    return losses;
}

/// Why a modification cannot be on a column; null if it can.
const char* objectionTo(const ModEffect& effect, std::string_view peptide, int column) {
    if (effect.isOnResidue()) {
        if (column == 0 || column == lastColumn(peptide))
            return "residue modification cannot be applied to termini";
        return effect.modifies(symbolAt(peptide, column))
                   ? nullptr
                   : "residue modification cannot be applied to the chosen residue";
    }
    // Whatever is not Terminus::N is taken as C-terminal from here on. That holds because fits()
    // turns away effects without a terminus before it calls this function.
    const bool atStart = effect.terminus() == Terminus::N;
    if (column == (atStart ? 0 : lastColumn(peptide)) && effect.acceptsEndOf(peptide))
        return nullptr;
    // The modification is refused by now; what remains is to choose the message, by whether its
    // type also asks for a certain residue.
    if (!siteKindOf(effect.type).hasResidues) {
        return atStart ? "N-terminal modification cannot be applied to a residue"
                       : "C-terminal modification cannot be applied to a residue";
    }
    return atStart ? "N-terminal residue modification can only be applied to an N-terminal residue"
                   : "C-terminal residue modification can only be applied to a C-terminal residue";
}

} // namespace

MatchMods::MatchMods(const zv_peptide& match, zv_peptide::PSM part, std::string_view peptide,
                     SearchChemistry& chemistry, zv_errs& errors, zv_errs& log)
    : match_(match), part_(part), peptide_(peptide), chemistry_(chemistry), errors_(errors),
      log_(log), intactLinks_(match.getIntactLinks()) {}

bool MatchMods::read(std::string_view variableCodes) {
    // This has to come before the variable layer, because libraryMod() looks up the numbers while
    // that layer's columns are resolved. If they cannot be read, an error is recorded and reading
    // goes on.
    if (match_.getIsFromLibrary())
        readLibraryNumbers();

    const VariableMods& searched = chemistry_.variableMods();
    if (anyModified(variableCodes) &&
        !readLayer(ModLayer::Variable,
                   {variableCodes, match_.getPrimaryNlStr(part_), match_.getMonoLinkStr(part_)},
                   searched))
        return false;

    // A summed modification always has its default neutral loss.
    const std::string summedCodes = match_.getSummedModsStr(part_);
    if (anyModified(summedCodes) && !readLayer(ModLayer::Summed, {summedCodes}, searched))
        return false;

    const std::string localCodes = match_.getLocalModsStr(part_);
    // Local modifications are looked up by query, in a list apart from the one used by the other
    // two layers. If there is no such list, the layer is skipped and read() still succeeds.
    const VariableMods* local =
        anyModified(localCodes) ? chemistry_.localMods(match_.getQuery()) : nullptr;
    if (local != nullptr &&
        !readLayer(ModLayer::Local, {localCodes, match_.getLocalModsNlStr(part_)}, *local))
        return false;

    // The layers were appended one after the other, so columns are out of order until now.
    // Variable modifications on columns 2 and 5 and a summed one on 2 end up as 2 variable, 2
    // summed, 5 variable.
    std::ranges::sort(placed_, {},
                      [](const PlacedMod& mod) { return std::pair(mod.column, mod.layer); });
    return true;
}

void MatchMods::readLibraryNumbers() {
    const zv_vorlexresults* summary = chemistry_.summary();
    if (summary == nullptr) {
        fail(zv_errs::ERR_KTX_MISSING_SL_MOD, kNoSummary);
        return;
    }
    // An empty text is no error yet. It leaves libraryNumbers_ empty, and libraryMod() records the
    // error if a column really asks for a number.
    const std::string text = summary->getLibraryModString(match_.getQuery(), match_.getRank());
    if (!text.empty())
        libraryNumbers_ = parseIntList(std::max(match_.getPeptideLength(), 0), text);
}

bool MatchMods::readLayer(ModLayer layer, Codes codes, const VariableMods& mods) {
    // Wrong loss codes do not end the layer: the result is then empty and the columns get place 0,
    // the default. If it is not empty it is as long as codes.mods, and the check below ties that
    // to the peptide, so indexing it by column stays in range.
    const std::vector<int> lossPlaces = readLossPlaces(codes, mods);
    if (peptide_.empty() || std::ssize(codes.mods) != columnCount(peptide_)) {
        fail(zv_errs::ERR_KTX_MALFORMED_PEPTIDE,
             "modifications string length is inconsistent with peptide string length");
        return false;
    }
    for (int column = 0; column < columnCount(peptide_); ++column) {
        const ModEffect* effect = resolve(column, codes, mods);
        // A null effect can mean an unmodified column, a linker that is weighed elsewhere or an
        // error already recorded, and the column is passed over in each case.
        if (effect != nullptr && fits(*effect, column))
            placed_.push_back({column, layer, effect, lossPlaces.empty() ? 0 : lossPlaces[column]});
    }
    return true;
}

/// A digit counts the required losses only. Empty, which means the defaults, if any is wrong.
std::vector<int> MatchMods::readLossPlaces(Codes codes, const VariableMods& mods) const {
    const auto refuse = [this](int error) {
        errors_.setError(error);
        return std::vector<int>();
    };
    if (codes.losses.empty())
        return {};
    if (codes.losses.size() != codes.mods.size())
        return refuse(zv_errs::ERR_KTX_WRONG_MOD_VECTOR);

    std::vector<int> places(codes.losses.size());
    for (std::size_t column = 0; column < places.size(); ++column) {
        if (codes.losses[column] == kNoModCode)
            continue;
        const char code = codes.mods[column];
        // A loss on a column without a modification contradicts the modification string, so the
        // whole loss string is dropped.
        if (code == kNoModCode)
            return refuse(zv_errs::ERR_KTX_WRONG_MOD_VECTOR);
        const VariableMod* mod = mods.find(numberOfCode(code));
        // Error tolerant and library modifications do not come from `mods`, so a loss digit on
        // them cannot be looked up there and is refused like one on an unknown number.
        if (mod == nullptr || code == kErrTolModCode || code == kLibraryModCode)
            return refuse(zv_errs::ERR_KTX_EMPTY_MOD);
        // Converts from counting required losses to counting all of them. If the second and third
        // losses of a modification are required and the first is not, digit 2 gives place 3.
        const auto place = placeOfRequiredLoss(mod->lossIsRequired(), codes.losses[column] - '0');
        if (!place)
            return refuse(zv_errs::ERR_KTX_WRONG_MOD_VECTOR);
        places[column] = *place;
    }
    return places;
}

const ModEffect* MatchMods::resolve(int column, Codes codes, const VariableMods& mods) {
    const char code = codes.mods[column];
    const int number = numberOfCode(code);
    if (number < 1)
        return nullptr;
    // The linker of an intact link is weighed together with the peptide at its other end.
    if (number == intactLinks_.getVarModIdxOfLinkedSite(part_, column)) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_INIT_VARMOD_IS_LINKER, part_, column, number);
        return nullptr;
    }
    // Both special codes also have a number, so they must be caught before searchedMod(), which
    // would look that number up among the searched modifications.
    if (code == kErrTolModCode)
        return errorTolerantMod(symbolAt(peptide_, column));
    if (code == kLibraryModCode)
        return libraryMod(column, symbolAt(peptide_, column));
    return searchedMod(column, number, codes, mods);
}

const ModEffect* MatchMods::searchedMod(int column, int number, Codes codes,
                                        const VariableMods& mods) {
    const VariableMod* mod = mods.find(number);
    if (mod == nullptr) {
        return fail(zv_errs::ERR_KTX_MALFORMED_PEPTIDE,
                    "modification not found in variable mods vector");
    }
    // A mono-link form takes precedence over the modification's main effect. Where monoLink()
    // gives null, be it for no such form or for a missing summary, the main effect is used.
    const ModEffect* effect = codes.monoLinks.empty()
                                  ? nullptr
                                  : monoLink(column, number, modCodeAt(codes.monoLinks, column));
    if (effect == nullptr)
        effect = &mod->mainEffect();

    // One modification can be split into several effects for different residues, so if the chosen
    // one does not cover this residue, the others are searched. Terminal effects are returned
    // without a look at the column; fits() does that later.
    const char symbol = symbolAt(peptide_, column);
    if (!effect->isOnResidue() || effect->modifies(symbol))
        return effect;
    if (const ModEffect* onThisResidue = mod->effectOn(symbol))
        return onThisResidue;
    return fail(zv_errs::ERR_KTX_MALFORMED_PEPTIDE,
                "residue modification not found among split mods");
}

/// Null if modification `number` is no linker, or has no such form.
const ModEffect* MatchMods::monoLink(int column, int number, char formCode) {
    const zv_vorlexresults* summary = chemistry_.summary();
    if (summary == nullptr)
        return fail(zv_errs::ERR_KTX_MISSING_MONOLINK_MOD, kNoSummary);
    const int form = numberOfCode(formCode);
    const zv_modification* link = summary->getResfile().getMonoLinkModification(number, form);
    if (link == nullptr)
        return nullptr;
    // A new effect is made for each such column; unlike the error tolerant and library ones,
    // earlier ones are not reused.
    const ModEffect& effect = monoLinks_.emplace_front(*link);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_INIT_VARMOD_IS_MONOLINK, part_, column, number,
                form, effect.monoLinkTitle);
    return &effect;
}

const ModEffect* MatchMods::errorTolerantMod(char symbol) {
    constexpr int kError = zv_errs::ERR_KTX_MISSING_ET_MOD;
    const zv_vorlexresults* summary = chemistry_.summary();
    const int query = match_.getQuery();
    const int rank = match_.getRank();
    if (summary == nullptr)
        return fail(kError, kNoSummary);
    // Queries and ranks count from 1. A match from createPeptide() has 0 for both, so an error
    // tolerant code in it is refused here.
    if (query < 1 || query > summary->getResfile().getNumQueries())
        return fail(kError, "query number is outside results file range");
    if (rank < 1 || rank > summary->getMaxRankValue())
        return fail(kError, "rank is outside results file range");
    const std::string name = summary->getErrTolModName(query, rank);
    if (name.empty())
        return fail(kError, "ET mod name is empty");
    // The name depends on query and rank alone, so a further column of the match can reuse the
    // effect, which then accepts this symbol too.
    if (const ModEffect* known = foundAgain(errorTolerantMods_, symbol, name))
        return known;

    const double delta = summary->getErrTolModDelta(query, rank);
    ModEffect& effect = errorTolerantMods_.emplace_front(foundOn(symbol, name, delta));
    // The same losses serve both mass types, as the delta does.
    effect.losses.mono = effect.losses.average = errorTolerantLosses(*summary, query, rank);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_ETMOD_LOOKUP, query, rank, symbol, name,
                formatGeneral(delta), effect.title, effect.delta.mono, effect.modifies(symbol),
                effect.losses.mono.front());
    return &effect;
}

const ModEffect* MatchMods::libraryMod(int column, char symbol) {
    constexpr int kError = zv_errs::ERR_KTX_MISSING_SL_MOD;
    if (libraryNumbers_.empty())
        return fail(kError, "spectral library mods string is missing for this peptide match");
    // Outside the list the answer is 0, the same as for no modification, so the lookup at column -
    // 1 below needs no check of its own.
    const auto numberAt = [this](int at) {
        return at >= 0 && at < std::ssize(libraryNumbers_) ? libraryNumbers_[at] : 0;
    };
    int number = numberAt(column);
    // Libraries write a C-terminal modification on the last residue.
    if (number == 0 && symbol == kCTerminusSymbol)
        number = numberAt(column - 1);
    if (number == 0)
        return fail(kError, "spectral library mod index is missing at the given position");

    // The summary cannot be null here: readLibraryNumbers() fills libraryNumbers_ only when there
    // is one, and an empty list was refused above.
    const zv_searchparams& params = chemistry_.summary()->getResfile().params();
    const std::string name = params.getLibraryModName(number);
    if (name.empty())
        return fail(kError, "spectral library mod name is empty");
    if (const ModEffect* known = foundAgain(libraryMods_, symbol, name))
        return known;
    return &libraryMods_.emplace_front(foundOn(symbol, name, params.getLibraryModDelta(number)));
}

bool MatchMods::fits(const ModEffect& effect, int column) const {
    // This is a quiet refusal: unlike the objections below, it records no error.
    if (!effect.isOnResidue() && effect.terminus() == Terminus::None)
        return false; // of an old search, and its sites are still unknown
    const char* objection = objectionTo(effect, peptide_, column);
    if (objection != nullptr)
        fail(zv_errs::ERR_KTX_MALFORMED_PEPTIDE, objection);
    return objection == nullptr;
}

// Returning nullptr lets callers that give a pointer record the error and give up in one
// statement.
std::nullptr_t MatchMods::fail(int error, const char* reason) const {
    errors_.setError(error, reason);
    return nullptr;
}

} // namespace kestrix_internal
