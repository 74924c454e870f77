// Weighing a stretch of a protein, and making matches of such stretches.

#include "kestrix/fragments/mass_calculator.hpp"

#include "fragments/calculator_state.hpp"
#include "fragments/columns.hpp"
#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/summary/linker_site.hpp"
#include "summary/engine/modifications/position_codes.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// A peptide, and whether it lies at the ends of its protein.
struct Stretch {
    // This is a view into the caller's protein text, so a stretch must not outlive that text.
    std::string_view residues;
    bool startsProtein = false;
    bool endsProtein = false;
};

std::optional<Stretch> stretchOf(const char* protein, int length, int start, int end,
                                 zv_errs& errors) {
    // Positions count from 1 and include both ends, so a stretch has at least one residue.
    // strnlen() catches a text that ends before `end` although `length` claims more, and reads no
    // further than `end` characters.
    if (protein == nullptr || start < 1 || start > end || end > length ||
        strnlen(protein, end) < static_cast<std::size_t>(end)) {
        errors.setError(zv_errs::ERR_KTX_MALFORMED_PEPTIDE, "start or end is outside the sequence");
        return std::nullopt;
    }
    // For "MKTAYR" with length 6, start 2 and end 4 give "KTA", which touches neither end of the
    // protein; start 1 or end 6 would set the matching flag.
    return Stretch{{protein + start - 1, protein + end}, start == 1, end == length};
}

/// With the fixed modifications only.
double plainMass(std::string_view peptide, const zv_masses& masses, MASS_TYPE type) {
    // This is the mass without charge: the two terminal masses plus one mass for each residue.
    // Terminal masses of 1 and 17 with residues of 100 and 50 give 168.
    double mass = masses.getNterminalMass(type) + masses.getCterminalMass(type);
    for (const char residue : peptide)
        mass += masses.getResidueMass(type, residue);
    return mass;
}

/// Whether a terminal modification can sit on its end of the peptide.
bool fitsTerminus(const ModEffect& mod, const Stretch& peptide) {
    // Only the protein types demand that the peptide starts or ends its protein. The plain
    // terminal types pass this test on a peptide from anywhere, and acceptsEndOf() then judges the
    // residues.
    const bool needsStart =
        mod.type == MOD_TYPE_N_PROTEIN || mod.type == MOD_TYPE_N_PROTEIN_RESIDUE;
    const bool needsEnd = mod.type == MOD_TYPE_C_PROTEIN || mod.type == MOD_TYPE_C_PROTEIN_RESIDUE;
    return (peptide.startsProtein || !needsStart) && (peptide.endsProtein || !needsEnd) &&
           mod.acceptsEndOf(peptide.residues);
}

/// Adds modifications to the mass of one peptide.
class PeptideScale {
public:
    // The mass starts as that of the peptide without variable modifications, and the add methods
    // raise it from there. A refused modification records an error and leaves the mass as it is.
    PeptideScale(const Stretch& peptide, const SearchChemistry& chemistry, MASS_TYPE type,
                 zv_errs& errors)
        : peptide_(peptide), mods_(chemistry.variableMods()), type_(type), errors_(errors),
          mass_(plainMass(peptide.residues, chemistry.masses(), type)) {}

    double mass() const { return mass_; }

    /// Finds a site for each of `counts[i]` occurrences of modification i + 1.
    void addAnywhere(std::span<int> counts) {
        // Both steps lower the counts in place, so what is left afterwards has found no site.
        // Negative counts are refused as well, because neither step touches them and they stay
        // other than 0.
        addToResidues(counts);
        addToTermini(counts);
        if (std::ranges::any_of(counts, [](int left) { return left != 0; }))
            refuse();
    }

    struct Codes {
        std::string mods;
        std::string losses;
    };

    /// Puts modification `numbers[k]` on column k, and gives the strings that say so in a match.
    Codes addByColumn(std::span<const int> numbers, std::span<const int> lossChoices) {
        const int columns = columnCount(peptide_.residues);
        Codes codes{std::string(columns, kNoModCode), {}};
        // lossCodes() pairs each column with its choice, so it runs only if there is one number
        // per column. With another length the error is recorded, and the loop below weighs just
        // the columns that exist on both sides.
        if (std::ssize(numbers) == columns)
            codes.losses = lossCodes(numbers, lossChoices);
        else
            refuse();
        for (int column = 0; column < columns && column < std::ssize(numbers); ++column) {
            // Mass and code string change together, so the string names exactly the modifications
            // that were weighed. A refused one leaves kNoModCode on its column.
            if (const ModEffect* effect = effectAt(column, numbers[column])) {
                mass_ += effect->delta[type_];
                codes.mods[column] = codeOfNumber(numbers[column]);
            }
        }
        return codes;
    }

private:
    void refuse() const { errors_.setError(zv_errs::ERR_KTX_WRONG_MOD_VECTOR); }

    /// Modification `index` + 1, if any of it is left to place.
    const VariableMod* pending(std::span<const int> counts, int index) const {
        // Also null if the search has no modification of that number; its count then stays above 0
        // and addAnywhere() refuses it.
        return counts[index] > 0 ? mods_.find(index + 1) : nullptr;
    }

    void addToResidues(std::span<int> counts) {
        // Sites are taken from left to right. With a count of 2 and three residues that accept the
        // modification, the first two are weighed, the count falls to 0 and the third stays plain.
        for (const char residue : peptide_.residues) {
            for (int i = 0; i < std::ssize(counts); ++i) {
                const VariableMod* mod = pending(counts, i);
                if (const ModEffect* effect = mod ? mod->effectOn(residue) : nullptr) {
                    mass_ += effect->delta[type_];
                    --counts[i];
                }
            }
        }
    }

    void addToTermini(std::span<int> counts) {
        // The flags are shared by all modifications of the call, so two different ones cannot
        // claim the same end of the peptide.
        bool startTaken = false;
        bool endTaken = false;
        for (int i = 0; i < std::ssize(counts); ++i) {
            const VariableMod* mod = pending(counts, i);
            // Those without a terminus are passed over without an error here; if some of their
            // count is left, addAnywhere() refuses it at the end.
            if (mod == nullptr || mod->mainEffect().terminus() == Terminus::None)
                continue;
            const ModEffect& effect = mod->mainEffect();
            bool& taken = effect.terminus() == Terminus::N ? startTaken : endTaken;
            // A terminus holds one modification, so a count of 2 is refused as a whole and not
            // placed once. The count is cleared only on success.
            if (counts[i] == 1 && !taken && fitsTerminus(effect, peptide_)) {
                mass_ += effect.delta[type_];
                counts[i] = 0;
                taken = true;
            } else {
                refuse();
            }
        }
    }

    /// Null for no modification, and for one that cannot be there.
    const ModEffect* effectAt(int column, int number) const {
        if (number < 1)
            return nullptr;
        const VariableMod* mod = mods_.find(number);
        if (mod == nullptr) {
            // Tells apart a number beyond the end of the search's list from one within it that has
            // no modification.
            errors_.setError(number > mods_.count() ? zv_errs::ERR_KTX_WRONG_MOD_VECTOR
                                                    : zv_errs::ERR_KTX_EMPTY_MOD);
            return nullptr;
        }
        const ModEffect& main = mod->mainEffect();
        const ModEffect* effect = nullptr;
        if (main.isOnResidue()) {
            // The effect is chosen by the symbol on the column, as a modification may have
            // different effects for different residues.
            effect = mod->effectOn(symbolAt(peptide_.residues, column));
        } else if (main.terminus() == Terminus::None) {
            // Returns at once, so that an unknown site does not count as a wrong one and refuse()
            // is not called.
            return nullptr; // of an old search, and not yet seen in any match
        } else if (column == (main.terminus() == Terminus::N ? 0 : lastColumn(peptide_.residues)) &&
                   fitsTerminus(main, peptide_)) {
            effect = &main;
        }
        if (effect == nullptr)
            refuse();
        return effect;
    }

    // There are three outcomes: no value for a wrong number or choice, kNoModCode if the column
    // leaves the loss to the default, and otherwise a digit.
    std::optional<char> lossCode(int number, int choice) const {
        // This comes before the test of the choice, so a number beyond the list is refused even if
        // no loss is chosen for it.
        if (number > mods_.count())
            return std::nullopt;
        if (choice < 1)
            return kNoModCode;
        const VariableMod* mod = mods_.find(number);
        const auto place =
            mod ? placeOfRequiredLoss(mod->mainEffect().lossIsRequired, choice) : std::nullopt;
        // The digit counts all losses, though fragment calculation reads it as counting the
        // required ones. The two agree whenever the required losses come first.
        return place ? std::optional(static_cast<char>('0' + *place)) : std::nullopt;
    }

    /// Empty if no column chooses a loss, or one chooses wrongly.
    std::string lossCodes(std::span<const int> numbers, std::span<const int> choices) const {
        if (choices.empty())
            return "";
        if (choices.size() != numbers.size()) {
            refuse();
            return "";
        }
        std::string codes;
        for (std::size_t column = 0; column < numbers.size(); ++column) {
            const auto code = lossCode(numbers[column], choices[column]);
            // One wrong choice discards the whole string, codes already collected included, so the
            // match falls back to default losses on all columns.
            if (!code) {
                refuse();
                return "";
            }
            codes += *code;
        }
        // A string in which no column chooses a loss is given as empty, which
        // MatchMods::readLossPlaces() takes to mean the defaults.
        return codes.find_first_not_of(kNoModCode) != std::string::npos ? codes : "";
    }

    // The peptide and the modification list are held by reference, so both have to outlive this
    // object.
    const Stretch& peptide_;
    const VariableMods& mods_;
    MASS_TYPE type_;
    zv_errs& errors_;
    double mass_;
};

/// Records what, if anything, keeps two matches from being joined.
bool canBeJoined(const zv_peptide& alpha, const zv_peptide& beta,
                 const zv_linker_site_vector& links, zv_errs& errors) {
    // Passes on whatever details the error takes and returns false, so that each check can record
    // its error and leave in one statement.
    const auto refuse = [&](int error, const auto&... arguments) {
        errors.setError(error, arguments...);
        return false;
    };
    if (!alpha.getAnyMatch() || !beta.getAnyMatch())
        return refuse(zv_errs::ERR_KTX_MALFORMED_PEPTIDE, "alpha or beta peptide is missing");
    if (alpha.getNumberOfLinkedPeptides() != 0 || beta.getNumberOfLinkedPeptides() != 0) {
        return refuse(zv_errs::ERR_KTX_MALFORMED_PEPTIDE,
                      "alpha or beta peptide is already crosslinked");
    }
    // A joined match holds a single link, so none and several are refused alike, and the number
    // found goes into the error.
    if (links.size() != 1)
        return refuse(zv_errs::ERR_KTX_CROSSLINKING_MULTI_LINKS, links.size());

    const zv_linker_site link = links.get(0);
    // Pairs each peptide with its own end of the link: the "from" site belongs to alpha and the
    // "to" site to beta. A site is used as an index into that peptide's modification string, so it
    // counts columns and not residues.
    const struct {
        const zv_peptide& peptide;
        std::string mods;
        int site;
    } ends[] = {{alpha, alpha.getVarModsStr(), link.getSiteFrom()},
                {beta, beta.getVarModsStr(), link.getSiteTo()}};
    // Both ends are checked for range before the next loop, which uses the sites as indices.
    for (const auto& end : ends) {
        if (end.site < 0 || end.site >= std::ssize(end.mods)) {
            return refuse(zv_errs::ERR_KTX_CROSSLINKING_INVALID_LINK, link.getLinkFrom(),
                          link.getLinkTo(), link.getSiteFrom(), link.getSiteTo());
        }
    }
    for (const auto& end : ends) {
        // The linked column must be free, since a variable modification already there would
        // compete with the linker for it.
        if (end.mods[end.site] != kNoModCode) {
            return refuse(zv_errs::ERR_KTX_CROSSLINKING_VARMOD_CONFLICT,
                          end.peptide.getPeptideStr(), end.site);
        }
    }
    return true;
}

} // namespace

// modCounts[i] tells how often modification i + 1 occurs, wherever it fits; it is taken by value
// because addAnywhere() counts it down. The result is 0 if there are too many counts or the
// stretch is invalid. If a modification merely finds no site, an error is recorded and the result
// is the value without it.
double zv_aahelper::calcPeptideMZ(const char* sequence, int sequenceLength, int start, int end,
                                  std::vector<int> modCounts, int charge, MASS_TYPE massType,
                                  zv_errs* errs) const {
    const CallerErrors errors(errs);
    const SearchChemistry& chemistry = state_->chemistry;
    // Fewer counts than modifications are fine; those without a count are not placed.
    if (std::ssize(modCounts) > chemistry.variableMods().count()) {
        errors->setError(zv_errs::ERR_KTX_WRONG_MOD_VECTOR);
        return 0;
    }
    const auto peptide = stretchOf(sequence, sequenceLength, start, end, *errors);
    if (!peptide)
        return 0;
    PeptideScale scale(*peptide, chemistry, massType, *errors);
    scale.addAnywhere(modCounts);
    return massToCharge(scale.mass(), charge, chemistry.masses(), massType);
}

zv_peptide zv_aahelper::createPeptide(const char* sequence, int sequenceLength, int start, int end,
                                      std::vector<int> varMods, std::vector<int> varModsNl,
                                      int charge, MASS_TYPE massType, zv_errs* errs) const {
    const auto peptide = stretchOf(sequence, sequenceLength, start, end, *CallerErrors(errs));
    if (!peptide)
        return {};
    // The stretch is worked out here just to learn how many columns there are. One zero for each
    // gives a summed string full of kNoModCode, where an empty vector would give an empty string.
    const std::vector<int> none(columnCount(peptide->residues));
    return createPeptide(sequence, sequenceLength, start, end, std::move(varMods),
                         std::move(varModsNl), none, none, charge, massType, errs);
}

zv_peptide zv_aahelper::createPeptide(const char* sequence, int sequenceLength, int start, int end,
                                      std::vector<int> varMods, std::vector<int> varModsNl,
                                      std::vector<int> summedMods, std::vector<int> summedModsNl,
                                      int charge, MASS_TYPE massType, zv_errs* errs) const {
    const CallerErrors errors(errs);
    const auto peptide = stretchOf(sequence, sequenceLength, start, end, *errors);
    if (!peptide)
        return {};
    PeptideScale scale(*peptide, state_->chemistry, massType, *errors);
    // Both calls add to the same scale, so its mass covers the variable and the summed
    // modifications by the time the match is built.
    const auto variable = scale.addByColumn(varMods, varModsNl);
    const auto summed =
        summedMods.empty() ? PeptideScale::Codes{} : scale.addByColumn(summedMods, summedModsNl);

    // One '0' for each fragment series, as nothing has been matched against a spectrum.
    const std::string noSeriesUsed(zv_fragmentationrules::getTotalSeriesOutput(), '0');
    // Query and rank are 0 because the match belongs to no search. The mass goes in uncharged,
    // unlike the result of calcPeptideMZ(), with the charge beside it.
    return zv_peptide(/*query=*/0, /*rank=*/0, zv_peptide::SEARCH_PHASE_PRIMARY,
                      state_->digester.countCleavageSites(peptide->residues), scale.mass(),
                      /*delta=*/0, /*observed=*/0, charge, /*numIonsMatched=*/0,
                      std::string(peptide->residues), /*peaksUsedFromIons1=*/0, variable.mods,
                      summed.mods, /*localModsStr=*/"", /*monoLinkStr=*/"", /*loopLinks=*/{},
                      /*ionsScore=*/0, noSeriesUsed, /*peaksUsedFromIons2=*/0,
                      /*peaksUsedFromIons3=*/0, variable.losses, summed.losses,
                      /*localModsNlStr=*/"", /*ambiguityStr=*/"", /*componentStr=*/"");
}

zv_peptide zv_aahelper::createCrosslinkedPeptide(const zv_peptide& alpha, const zv_peptide& beta,
                                                 const zv_linker_site_vector& links,
                                                 zv_errs* errs) const {
    // On refusal the caller gets a default match, and the reason is in the recorded error.
    if (!canBeJoined(alpha, beta, links, *CallerErrors(errs)))
        return {};
    // canBeJoined() has made sure that there is exactly one link, so taking the first one loses
    // nothing.
    return zv_peptide(/*query=*/1, /*rank=*/1, zv_peptide::SEARCH_PHASE_PRIMARY, /*delta=*/0,
                      /*observed=*/0, /*charge=*/1, /*numIonsMatched=*/0, /*peaksUsedFromIons1=*/0,
                      /*ionsScore=*/0, /*seriesUsedStr=*/"", /*peaksUsedFromIons2=*/0,
                      /*peaksUsedFromIons3=*/0, alpha, beta, links.get(0));
}

} // namespace zentavo
