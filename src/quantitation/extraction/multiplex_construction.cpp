// Turning a multiplex method into the label model that extraction uses.

#include "chemistry/unimod/local_definitions.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/modification_vector.hpp"
#include "kestrix/chemistry/unimod/composition.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/chemistry/unimod/element.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "kestrix/fragments/mass_calculator.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/statistics/quant_stats.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "platform/value_conversion.hpp"
#include "quantitation/extraction/multiplex_extractor.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace kestrix_internal {

using namespace zentavo;

namespace {

// Stands in when the search's rules text is empty and goes through the same parser as a real one,
// so it must keep to numbers of one or two digits separated by commas.
constexpr std::string_view kDefaultRules = "1,2,5,6,8,9,13,14";
// The two spacings, in Da, are fallbacks for when Unimod lacks 13C or C, or gives a difference too
// far from 1; readUnimod picks one by mass type.
constexpr double kMonoIsotopeSpacing = 1.00335;
constexpr double kAverageIsotopeSpacing = 0.99265;
/// How far the 13C less C mass of Unimod may be from 1 Da and still be taken as the spacing.
constexpr double kSpacingSlack = 0.1;
// Impurity fractions may add up to anything from 0.999 to 1.001, which leaves room for percentages
// rounded in the method.
constexpr double kSumSlack = 0.001;
constexpr unsigned int kAllModFileNames = 0x7FFFFFFF;
// Bounds two things in readGroupLabels: the variable modification numbers that are looked up, and
// how many neutral losses of one modification are examined.
constexpr int kMaxVarMods = 32;
// A site character is either a residue letter or one of these two digits, which name a terminus.
constexpr char kNTerminus = '0';
constexpr char kCTerminus = '1';
// The low four bits of a position speak of the N terminus and the high four of the C terminus. The
// protein mask 0x22 takes one bit from each half, so a protein-terminal position also passes the
// plain terminal tests: 0x20 & 0xF0 is not zero.
constexpr std::uint32_t kNTerminalBits = 0x0F;
constexpr std::uint32_t kCTerminalBits = 0xF0;
constexpr std::uint32_t kProteinBits = 0x22;

// Label shifts are whole daltons. std::lround rounds halves away from zero, so 8.014 gives 8 and
// -1.003 gives -1.
int roundedDelta(double mass) {
    return static_cast<int>(std::lround(mass));
}

// A residue letter whose position is tied to the N terminus counts as well as the terminus
// character itself, because either way the label sits at that end.
bool isNTerminalSite(const zv_quant_mod_site& site) {
    return site.site == kNTerminus || (site.position & kNTerminalBits) != 0;
}

bool isCTerminalSite(const zv_quant_mod_site& site) {
    return site.site == kCTerminus || (site.position & kCTerminalBits) != 0;
}

/// Splits "13C" into 13 and "C". Nullopt for a title that starts with a number and has no name
/// after it; an empty name for one that starts with no number.
std::optional<std::string> lightElementName(const std::string& title) {
    std::size_t digits = 0;
    while (digits < title.size() && isAsciiDigit(title[digits]))
        ++digits;
    // With no leading number the title already names the light element. The empty result tells
    // readImpurityCorrections to use the element as its own light form.
    if (digits == 0)
        return std::string();
    // Only the run of letters straight after the number is the name. For "13C" digits is 2 and end
    // is 3, which yields "C"; for "13" end stays at 2 and the result is nullopt.
    std::size_t end = digits;
    while (end < title.size() && isAsciiLetter(title[end]))
        ++end;
    if (end == digits)
        return std::nullopt;
    return title.substr(digits, end - digits);
}

} // namespace

/// The quantitation-series table: which series carry a terminus, and which one.
struct QuantitationSeriesRow {
    int series;
    char terminus;
};

// Rows are addressed by index: readQuantitationSeries stores indexes in quantitationSeries_ and
// the two functions below turn them back into a series or a terminus. The order here therefore
// fixes the order of the stored series, whatever order the method lists them in.
constexpr QuantitationSeriesRow kQuantitationSeries[] = {
    {zv_fragmentationrules::FRAG_A_SERIES, kNTerminus},
    {zv_fragmentationrules::FRAG_B_SERIES, kNTerminus},
    {zv_fragmentationrules::FRAG_C_SERIES, kNTerminus},
    {zv_fragmentationrules::FRAG_X_SERIES, kCTerminus},
    {zv_fragmentationrules::FRAG_Y_SERIES, kCTerminus},
    {zv_fragmentationrules::FRAG_Z_SERIES, kCTerminus},
    {zv_fragmentationrules::FRAG_Z_PLUS_1, kCTerminus},
    {zv_fragmentationrules::FRAG_Z_PLUS_2, kCTerminus},
};

// `row` must be an index into the table, as stored in quantitationSeries_; it is not a series
// number.
int quantitationSeriesNumber(std::size_t row) {
    return kQuantitationSeries[row].series;
}

char quantitationSeriesTerminus(std::size_t row) {
    return kQuantitationSeries[row].terminus;
}

/// What construction needs and then forgets.
struct zv_quant_multiplex_extractor::Construction {
    // The method's local definitions are added to this configuration before any element is looked
    // up in it, so labels and corrections can refer to them.
    zv_umod_configfile unimod;
    VarModCharacters codes;
    /// (code, site) pairs taken, with the component that took them first.
    std::map<std::pair<char, char>, std::size_t> usedSites;
    // The sorted site characters of the component read last, empty before the first one. Each
    // component is compared with its predecessor, which makes all of them equal by the end.
    std::string previousSignature;
    // Filled for every component before any label is read, so that an error message can name both
    // components of a clash.
    std::vector<std::string> componentNames;
    const zv_searchparams* params = nullptr;
    /// Impurity corrections by element title, in the order met: the light element and the share.
    struct Impurity {
        std::string title;
        // Equal `element` and `light` pointers mark the entry of the light isotope itself;
        // settleImpurityFractions tells heavy from light by this comparison.
        const zv_umod_element* element = nullptr;
        const zv_umod_element* light = nullptr;
        double fraction = 0.0;
    };
    std::vector<Impurity> impurities;
    // Fractions summed by the title of the light element. A second key means that the method
    // labels with more than one element.
    std::map<std::string, double> lightTotals;
};

zv_quant_multiplex_extractor::SeriesFlags
zv_quant_multiplex_extractor::parseIonSeriesRules(std::string_view rules) {
    // A number is taken at a comma, after its second digit or at the end of the text. Any other
    // character ends the list, though the number just before it still counts: "5 6" sets flag 5
    // alone.
    SeriesFlags flags;
    // Zero and numbers beyond the flag set are dropped silently, which also keeps the bitset's
    // `set` from throwing.
    const auto take = [&flags](int number) {
        if (number >= 1 && number < static_cast<int>(kSeriesFlags))
            flags.set(static_cast<std::size_t>(number));
    };
    int number = 0;
    int digits = 0;
    for (const char character : rules) {
        if (isAsciiDigit(character)) {
            number = number * 10 + (character - '0');
            // Taking the number at two digits resets the count, so the comma that follows adds
            // nothing. In "13,14" the 13 is taken at the 3, the comma finds no digits, and 14 is
            // taken at the 4. Without a comma "123" reads as 12 and then 3.
            if (++digits == 2) {
                take(number);
                number = digits = 0;
            }
        } else if (character == ',') {
            if (digits > 0)
                take(number);
            number = digits = 0;
        } else {
            break;
        }
    }
    if (digits > 0)
        take(number);
    return flags;
}

zv_quant_multiplex_extractor::zv_quant_multiplex_extractor(const zv_vorlexresfilebase& resfile,
                                                           const zv_quant_method& method)
    : zv_quant_extractor(method),
      labels_(size()), terminalShifts_{std::vector<int>(size(), 0), std::vector<int>(size(), 0)} {
    // Lives only as long as the constructor. What extraction needs later must be copied into
    // members by the steps below.
    Construction state;
    state.params = &resfile.params();
    // The first step that fails has set the error and stops the chain. The order matters:
    // readUnimod needs the mass type, the label step needs the chosen series, the Unimod data and
    // the impurity fractions, and makeCalculator needs the labels so that it can recognise their
    // modifications.
    const bool ready = readSearchAndOptions(resfile, method) && readQuantitationSeries(method) &&
                       readUnimod(resfile, state) && readImpurityCorrections(method, state) &&
                       readComponentLabels(resfile, method, state) &&
                       makeCalculator(resfile, state);
    if (ready)
        makeMatrices();
}

// Defined here because destroying the std::unique_ptr in calculator_ needs the complete type
// zv_aahelper, which this source file includes.
zv_quant_multiplex_extractor::~zv_quant_multiplex_extractor() = default;

bool zv_quant_multiplex_extractor::readSearchAndOptions(const zv_vorlexresfilebase& resfile,
                                                        const zv_quant_method& method) {
    const zv_searchparams& params = resfile.params();
    minInternalMass_ = params.getMinInternalMass();
    maxInternalMass_ = params.getMaxInternalMass();
    // Still in the search's own unit at this point; the conversion from mmu follows once the
    // protocol has been checked.
    fragmentTolerance_ = params.getITOL();
    // Any text but "average", in whatever case, leaves massType_ at its initial value.
    if (toLower(params.getMASS()) == "average")
        massType_ = MASS_TYPE_AVE;
    const std::string rules = params.getRULES();
    searchSeries_ = parseIonSeriesRules(rules.empty() ? kDefaultRules : rules);

    // Both tests guard the pointers that readQuantitationSeries later dereferences without asking
    // again.
    if (!method.haveProtocol() || method.getProtocol() == nullptr) {
        setError("Quantitation method has no protocol element");
        return false;
    }
    const zv_quant_multiplex* multiplex = method.getProtocol()->getMultiplex();
    if (multiplex == nullptr) {
        setError("Quantitation method protocol is not Multiplex");
        return false;
    }
    if (componentCount() <= 1) {
        setError("At least two components are required for Multiplex quantitation");
        return false;
    }
    // Brings milli-mass units to Da, so that 300 mmu becomes 0.3. For any other unit the number
    // stays as the search gave it.
    if (toLower(params.getITOLU()) == "mmu")
        fragmentTolerance_ /= 1000;
    // A threshold that is not a number keeps the default, as it always has.
    if (multiplex->haveIonIntensityThreshold())
        strToDoubleChecked(multiplex->getIonIntensityThreshold(), ionIntensityThreshold_,
                           ionIntensityThreshold_);
    // An option that the method leaves out keeps the member's initial value.
    if (multiplex->haveExcludeIsobaricFragments())
        excludeIsobaricFragments_ = multiplex->isExcludeIsobaricFragments();
    if (multiplex->haveMinIonPairs())
        minIonPairs_ = multiplex->getMinIonPairs();
    return true;
}

bool zv_quant_multiplex_extractor::readQuantitationSeries(const zv_quant_method& method) {
    const zv_quant_multiplex& multiplex = *method.getProtocol()->getMultiplex();
    // Flags by table row remove duplicates and put the series in table order. A method that lists
    // Y, then B, then Y again gets rows 1 and 4, once each. An empty list is accepted and leaves
    // quantitationSeries_ empty.
    std::vector<bool> chosen(std::size(kQuantitationSeries), false);
    for (int i = 0; i < multiplex.getNumberOfIonSeries(); ++i) {
        // Only the method's spelling is lower-cased, so a match relies on getSeriesName giving
        // lower-case names.
        const std::string name = toLower(multiplex.getIonSeries(i));
        const auto row = std::ranges::find_if(kQuantitationSeries, [&](const auto& candidate) {
            return zv_fragmentationrules::getSeriesName(candidate.series) == name;
        });
        if (row == std::end(kQuantitationSeries)) {
            setError(concat("Unrecognised ion series '", name, "' specified for multiplex"));
            return false;
        }
        chosen[static_cast<std::size_t>(row - std::begin(kQuantitationSeries))] = true;
    }
    for (std::size_t row = 0; row < chosen.size(); ++row) {
        if (chosen[row])
            quantitationSeries_.push_back(row);
    }
    return true;
}

bool zv_quant_multiplex_extractor::readUnimod(const zv_vorlexresfilebase& resfile,
                                              Construction& state) {
    zv_umod_configfile& unimod = state.unimod;
    if (!resfile.getUnimod(&unimod, true)) {
        setError("Results file does not contain a Unimod section");
        return false;
    }
    if (!unimod.isValid()) {
        setError(unimod.getLastErrorString());
        return false;
    }
    const bool mono = massType_ == MASS_TYPE_MONO;
    // Set before the lookup, so the constant holds whenever Unimod cannot supply a usable
    // difference.
    isotopeSpacing_ = mono ? kMonoIsotopeSpacing : kAverageIsotopeSpacing;
    const zv_umod_element* heavy = unimod.getElementByName("13C");
    const zv_umod_element* light = unimod.getElementByName("C");
    if (heavy != nullptr && light != nullptr) {
        const double difference = mono
                                      ? heavy->getMonoMassAsNumber() - light->getMonoMassAsNumber()
                                      : heavy->getAvgeMassAsNumber() - light->getAvgeMassAsNumber();
        // Filters out entries with an absent or odd mass. A 13C mass of 13.00335 against 12 gives
        // 1.00335 and is accepted; a 13C mass of 0 would give -12 and the constant stays.
        if (std::fabs(difference - 1.0) < kSpacingSlack)
            isotopeSpacing_ = difference;
    }
    return true;
}

bool zv_quant_multiplex_extractor::readImpurityCorrections(const zv_quant_method& method,
                                                           Construction& state) {
    // The method's own modifications are needed from here on, by the labels and the calculator.
    addLocalDefinitionsToUnimod(method, state.unimod);
    // Corrections of all components go into one shared list, because the extractor holds a single
    // heavy and a single light fraction for the whole method.
    for (std::size_t c = 0; c < size(); ++c) {
        const zv_quant_component& component = *method.getComponentByNumber(static_cast<int>(c));
        for (int i = 0; i < component.getNumberOfCorrections(); ++i) {
            const zv_quant_correction& correction = *component.getCorrection(i);
            const std::string type = toLower(correction.getType());
            // An averagine correction is accepted and passed over here; it does not count as a
            // label impurity.
            if (type == "averagine")
                continue;
            if (type != "impurity") {
                setError(concat("Unsupported correction type '", correction.getType(), "'"));
                return false;
            }
            if (!correction.haveElement() || correction.getElement().empty()) {
                setError("Each label impurity correction must specify an isotope");
                return false;
            }
            const std::string elementText = correction.getElement();
            const zv_umod_element* element = state.unimod.getElementByName(elementText.c_str());
            if (element == nullptr) {
                setError(concat("Element '", elementText, "' is not in Unimod"));
                return false;
            }
            // The first correction of an element counts.
            if (std::ranges::any_of(state.impurities,
                                    [&](const auto& seen) { return seen.element == element; }))
                continue;
            labelImpurityCorrection_ = true;
            // The title comes from the Unimod entry and not from the method's text, since the
            // light element's name is parsed from it.
            const std::string title = element->getTitle();
            const std::optional<std::string> lightName = lightElementName(title);
            if (!lightName) {
                setError(concat("Cannot parse element '", title, "' name"));
                return false;
            }
            // An element without a leading number is its own light form. For "13C" the entry "C"
            // is looked up instead, so both isotopes add to the same total.
            const zv_umod_element* light = element;
            if (!lightName->empty() && *lightName != title) {
                light = state.unimod.getElementByName(lightName->c_str());
                if (light == nullptr) {
                    setError(concat("Element '", *lightName,
                                    "' is not in Unimod (even though its companion '", title,
                                    "' is)"));
                    return false;
                }
            }
            double fraction = 0.0;
            if (!strToDoubleChecked(correction.getContent(), fraction, 0.0)) {
                setError(concat("Element '", title, "' impurity correction '",
                                correction.getContent(), "' is not a numerical value"));
                return false;
            }
            // The method gives percentages. With 13C at 99 and C at 1, the total for "C" becomes
            // 0.99 + 0.01 = 1.
            fraction /= 100;
            state.impurities.push_back({title, element, light, fraction});
            state.lightTotals[light->getTitle()] += fraction;
        }
    }
    // Without any impurity correction there is nothing to settle, and settleImpurityFractions must
    // not be called, as it reads the first entry of lightTotals.
    return !labelImpurityCorrection_ || settleImpurityFractions(state);
}

// Needs at least one collected impurity. Reduces the list to the heavy and light fractions, the
// whole-dalton shift and the heavy element's name, which impurityDistribution then works from.
bool zv_quant_multiplex_extractor::settleImpurityFractions(Construction& state) {
    if (state.lightTotals.size() > 1) {
        setError("Label impurity correction does not support multielement labelling");
        return false;
    }
    const auto& [lightTitle, total] = *state.lightTotals.begin();
    if (total < 1.0 - kSumSlack || total > 1.0 + kSumSlack) {
        setError(concat("Label impurity correction factors for element '", lightTitle,
                        "' do not sum to 100%"));
        return false;
    }
    // Two entries are enough for one heavy isotope and its light partner, the only case that the
    // binomial model below describes.
    if (state.impurities.size() > 2) {
        setError("Label impurity correction does not support multiple heavy isotopes");
        return false;
    }
    const auto isHeavy = [](const Construction::Impurity& entry) {
        return entry.element != entry.light;
    };
    const auto heavy = std::ranges::find_if(state.impurities, isHeavy);
    if (heavy == state.impurities.end()) {
        setError(concat("Label impurity correction factor is not defined for heavy isotope of '",
                        state.impurities.front().title, "'"));
        return false;
    }
    // Of two heavy isotopes of one element, the first listed is taken and the other plays no part.
    heavyFraction_ = heavy->fraction;
    // The light share may be left out when the heavy entries already add up to 100% within the
    // slack; it is then 0.
    const auto light = std::ranges::find_if(state.impurities, std::not_fn(isHeavy));
    lightFraction_ = light == state.impurities.end() ? 0.0 : light->fraction;

    const bool mono = massType_ == MASS_TYPE_MONO;
    const char* massName = mono ? "monoisotopic mass" : "average mass";
    const auto massOf = [mono](const zv_umod_element& element) {
        return mono ? element.getMonoMassAsNumber() : element.getAvgeMassAsNumber();
    };
    // A mass of 0 is treated as missing. It has to be caught before the subtraction, which would
    // otherwise give a shift of the size of a whole atom.
    for (const zv_umod_element* element : {heavy->element, heavy->light}) {
        if (massOf(*element) == 0.0) {
            setError(concat("Element '", element->getTitle(), "' has no ", massName, " in Unimod"));
            return false;
        }
    }
    // The shift is negative for a heavier label isotope: 12 - 13.00335 rounds to -1, so each atom
    // that stayed light puts the fragment 1 Da lower.
    shiftPerLightAtom_ = roundedDelta(massOf(*heavy->light) - massOf(*heavy->element));
    // Lower-cased because impurityDistribution compares it with lower-cased symbols.
    heavyElement_ = toLower(heavy->title);
    return true;
}

bool zv_quant_multiplex_extractor::readComponentLabels(const zv_vorlexresfilebase& resfile,
                                                       const zv_quant_method& method,
                                                       Construction& state) {
    // Maps the name of a variable modification to the character that stands for it. A label
    // without such a character cannot be recognised in a match.
    state.codes = getVarModCharacters(resfile.params());
    for (std::size_t c = 0; c < size(); ++c)
        state.componentNames.push_back(method.getComponentByNumber(static_cast<int>(c))->getName());
    for (std::size_t c = 0; c < size(); ++c) {
        const zv_quant_component& component = *method.getComponentByNumber(static_cast<int>(c));
        const std::string& name = state.componentNames[c];
        if (component.getNumberOfModificationGroups() != 1) {
            setError(concat("Multiplex component '", name,
                            "' must have exactly one modification group"));
            return false;
        }
        if (!readGroupLabels(*component.getModificationGroupByNumber(0), state, labels_[c]))
            return false;
        std::string siteCharacters;
        for (const zv_quant_label_mod& label : labels_[c]) {
            for (const zv_quant_mod_site& site : label.sites) {
                // A modification on a given site must point to one component only, or a match that
                // carries it could not be assigned.
                const auto [used, isNew] = state.usedSites.try_emplace({label.code, site.site}, c);
                if (!isNew) {
                    setError(concat("Multiplex component '", name,
                                    "' specifies the same modification '", label.name,
                                    "' as component '", state.componentNames[used->second], "'"));
                    return false;
                }
                // Reached when a different modification of the same component has already claimed
                // this site; two labels on one site would leave its shift ambiguous.
                if (contains(siteCharacters, site.site)) {
                    if (site.site == kNTerminus)
                        setError(
                            concat("Multiplex component '", name,
                                   "' has duplicate modification specificities for N terminus"));
                    else if (site.site == kCTerminus)
                        setError(
                            concat("Multiplex component '", name,
                                   "' has duplicate modification specificities for C terminus"));
                    else
                        setError(concat("Multiplex component '", name,
                                        "' has duplicate modification specificities for site ",
                                        site.site));
                    return false;
                }
                siteCharacters += site.site;
                // Index 0 holds the shifts of the N terminus and index 1 those of the C terminus,
                // one a component. A component without a label at an end keeps the 0 set by the
                // constructor.
                if (isNTerminalSite(site))
                    terminalShifts_[0][c] = label.delta;
                else if (isCTerminalSite(site))
                    terminalShifts_[1][c] = label.delta;
            }
        }
        // Sorting makes the comparison independent of the order in which labels are listed: sites
        // K then 0 and sites 0 then K both give "0K".
        std::ranges::sort(siteCharacters);
        if (!state.previousSignature.empty() && state.previousSignature != siteCharacters) {
            setError("Multiplex components do not have equivalent specificities");
            return false;
        }
        state.previousSignature = siteCharacters;
    }
    return true;
}

bool zv_quant_multiplex_extractor::readGroupLabels(const zv_quant_modgroup& group,
                                                   Construction& state,
                                                   std::vector<zv_quant_label_mod>& labels) {
    // Appends the labels of the group from three sources in turn: named modifications, unmodified
    // sites and local definitions. The neutral loss codes are filled in at the end, once every
    // label has its code.
    zv_umod_configfile& unimod = state.unimod;
    for (int i = 0; i < group.getNumberOfModFiles(); ++i) {
        const std::string name = group.getModFile(i);
        zv_modification modification(nullptr);
        if (!modification.getFromUnimod(name.c_str(), &unimod)) {
            setError(concat("Modification '", name, "' cannot be found in Unimod"));
            return false;
        }
        const auto code = state.codes.find(name);
        if (code == state.codes.end()) {
            setError(concat("Modification '", name,
                            "' has no variable modification number in the header section"));
            return false;
        }
        zv_quant_label_mod label{.name = name,
                                 .code = code->second,
                                 .delta = roundedDelta(modification.getDelta(massType_))};
        if (!getModificationSites(modification, label.sites)) {
            setError(concat("Modification '", name, "' specificity is not recognised"));
            return false;
        }
        if (!checkLabelSites(label.sites))
            return false;
        // The elemental composition is read from the Unimod entry itself, which is found by index.
        const int index = unimod.findModFileName(name.c_str());
        if (index == -1) {
            setError(concat("Modification '", name, "' cannot be found in Unimod"));
            return false;
        }
        label.impurity = impurityDistribution(unimod.getModificationByNumber(index)->getDelta());
        labels.push_back(std::move(label));
    }
    for (int i = 0; i < group.getNumberOfUnmodified(); ++i) {
        zv_quant_label_mod label{.name = "Unmodified"};
        if (!getUnmodifiedSites(*group.getUnmodified(i), label.sites)) {
            setError("Unmodification specificity is not recognised");
            return false;
        }
        if (!checkLabelSites(label.sites))
            return false;
        // An unlabelled site has no heavy atoms to be impure, so its whole share stays at shift 0.
        if (labelImpurityCorrection_)
            label.impurity = {{0, 1.0}};
        labels.push_back(std::move(label));
    }
    for (int i = 0; i < group.getNumberOfLocalDefinitions(); ++i) {
        const zv_quant_localdef& definition = *group.getLocalDefinition(i);
        const zv_umod_modification modification(definition, unimod);
        const zv_umod_composition* composition = modification.getDelta();
        zv_quant_label_mod label;
        if (composition != nullptr)
            label.delta = roundedDelta(massType_ == MASS_TYPE_AVE ? composition->getAvgeMass()
                                                                  : composition->getMonoMass());
        // A definition may expand to several names. The first that the search used as a variable
        // modification supplies both name and code, and makeCalculator later finds the label by
        // that name.
        for (const std::string& name : modification.getModFileList(kAllModFileNames)) {
            if (const auto code = state.codes.find(name); code != state.codes.end()) {
                label.name = name;
                label.code = code->second;
                break;
            }
        }
        // An empty name means that no expanded name was among the variable modifications.
        if (label.name.empty()) {
            setError(concat("Local definition '", definition.getTitle(),
                            "' specificity does not match any variable modification in the "
                            "header section"));
            return false;
        }
        if (!getUnimodModificationSites(modification, label.sites)) {
            setError(concat("Local definition '", definition.getTitle(),
                            "' specificity is not recognised"));
            return false;
        }
        if (!checkLabelSites(label.sites))
            return false;
        label.impurity = impurityDistribution(composition);
        labels.push_back(std::move(label));
    }
    for (zv_quant_label_mod& label : labels) {
        if (label.code == '0')
            continue;
        const int number = varModCharToNumber(label.code);
        if (number < 1 || number > kMaxVarMods)
            continue;
        // Looks for the first loss of exactly zero, the form in which the label stays whole.
        // Positions count from 1: for losses 98 and 0 the match is at position 1, which gives
        // modIndexToChar(2). Without a zero loss the label keeps its initial code.
        const std::vector<double> losses = state.params->getVarModsNeutralLosses(number);
        const std::size_t considered = std::min<std::size_t>(losses.size(), kMaxVarMods);
        for (std::size_t position = 0; position < considered; ++position) {
            if (losses[position] == 0.0) {
                label.neutralLossCode = modIndexToChar(static_cast<std::uint32_t>(position + 1));
                break;
            }
        }
    }
    return true;
}

bool zv_quant_multiplex_extractor::checkLabelSites(QuantModSites& sites) {
    // Has a value only when exactly one series is chosen. An empty optional equals neither
    // terminus character, so the consistency test below is then off.
    const std::optional<char> onlyTerminus =
        quantitationSeries_.size() == 1
            ? std::optional(quantitationSeriesTerminus(quantitationSeries_.front()))
            : std::nullopt;
    for (zv_quant_mod_site& site : sites) {
        // Narrows the sites in place: a terminus without a position becomes that peptide end,
        // while a residue allowed anywhere is refused. This must come before the bit tests, which
        // read the narrowed position.
        if (site.position == kPositionAnywhere) {
            if (site.site == kNTerminus) {
                site.position = kPositionAnyNTerm;
            } else if (site.site == kCTerminus) {
                site.position = kPositionAnyCTerm;
            } else {
                setError("Multiplex quantitation component level modifications must be "
                         "constrained to C-term or N-term");
                return false;
            }
        }
        if ((site.position & kProteinBits) != 0) {
            setError("Multiplex quantitation component level modifications cannot have protein "
                     "terminus specificity");
            return false;
        }
        // Fragments of a single N-terminal series never contain the C-terminal end, nor the other
        // way round, so a label there would not show in them.
        if ((onlyTerminus == kCTerminus && isNTerminalSite(site)) ||
            (onlyTerminus == kNTerminus && isCTerminalSite(site))) {
            setError("Component level modifications are inconsistent with specified ion series");
            return false;
        }
    }
    return true;
}

std::vector<std::pair<int, double>>
zv_quant_multiplex_extractor::impurityDistribution(const zv_umod_composition* composition) const {
    // An empty distribution means that no impurity is modelled, unlike one with the single entry
    // (0, 1).
    if (!labelImpurityCorrection_)
        return {};
    // A label with no composition, or without the heavy element, stays at 0 atoms. The loop then
    // runs once and gives a full share at shift 0.
    int atoms = 0;
    if (composition != nullptr) {
        for (int i = 0; i < composition->getNumberOfElemRefs(); ++i) {
            const zv_umod_elemref& reference = *composition->getElemRef(i);
            if (toLower(reference.getSymbol()) == heavyElement_) {
                atoms = reference.getNumber();
                break;
            }
        }
    }
    // A negative count would turn into a huge unsigned limit for the loop below.
    if (atoms < 0)
        return {};
    std::vector<std::pair<int, double>> distribution;
    const auto n = static_cast<unsigned int>(atoms);
    // Gives the binomial share of each number of heavy atoms, from none to all. With 2 atoms,
    // fractions 0.99 and 0.01 and a shift of -1, the entries are (-2, 0.0001), (-1, 0.0198) and
    // (0, 0.9801). A light fraction of 0 works too, since std::pow(0, 0) is 1 for the fully heavy
    // entry.
    for (unsigned int heavy = 0; heavy <= n; ++heavy) {
        const int light = atoms - static_cast<int>(heavy);
        distribution.emplace_back(light * shiftPerLightAtom_,
                                  zv_quant_stats::binomialCoefficient(n, heavy) *
                                      std::pow(heavyFraction_, heavy) *
                                      std::pow(lightFraction_, light));
    }
    return distribution;
}

bool zv_quant_multiplex_extractor::makeCalculator(const zv_vorlexresfilebase& resfile,
                                                  Construction& state) {
    const zv_searchparams& params = resfile.params();
    zv_modvector fixed;
    // Modification numbers start at 1 and the first empty name ends the list; the variable ones
    // below are read in the same way.
    for (int i = 1;; ++i) {
        const std::string name = params.getFixedModsName(i);
        if (name.empty())
            break;
        zv_modification modification(nullptr);
        if (!modification.getFromUnimod(name.c_str(), &state.unimod)) {
            setError(concat("Fixed modification '", name, "' is not in Unimod"));
            return false;
        }
        fixed.appendModification(&modification);
    }
    zv_modvector variable;
    for (int i = 1;; ++i) {
        const std::string name = params.getVarModsName(i);
        if (name.empty())
            break;
        zv_modification modification(nullptr);
        if (!modification.getFromUnimod(name.c_str(), &state.unimod)) {
            setError(concat("Variable modification '", name, "' is not in Unimod"));
            return false;
        }
        // A label's losses would split its fragments between several masses.
        const bool isLabel = std::ranges::any_of(labels_, [&](const auto& component) {
            return std::ranges::any_of(component,
                                       [&](const auto& label) { return label.name == name; });
        });
        // Clears all three loss lists on this copy of the modification only, before it is
        // appended.
        if (isLabel)
            modification.setNeutralLoss({}, {}, {});
        variable.appendModification(&modification);
    }
    const zv_masses masses(state.unimod, true);
    if (!masses.isValid()) {
        setError(concat("Unable to create zv_masses object for zv_aahelper: ",
                        masses.getLastErrorString()));
        return false;
    }
    calculator_ = std::make_unique<zv_aahelper>();
    calculator_->setMasses(&masses);
    calculator_->setAvailableModifications(&fixed, &variable);
    if (!calculator_->isValid()) {
        setError(
            concat("Unable to create zv_aahelper object: ", calculator_->getLastErrorString()));
        return false;
    }
    return true;
}

// Gives the matrices their dimensions. An optional matrix left empty means that its correction is
// not in use. The identity is the neutral start, as it leaves intensities unchanged.
void zv_quant_multiplex_extractor::makeMatrices() {
    const std::size_t n = size();
    if (labelImpurityCorrection_) {
        for (std::size_t t = 0; t < 2; ++t) {
            labelMatrix_[t] = diagonalMatrix(n, 1.0);
            labelFactors_[t] = diagonalMatrix(n, 1.0);
            labelPivots_[t].assign(n, 0);
        }
    }
    if (isotopeCorrection_)
        isotopeMatrix_ = diagonalMatrix(n, 1.0);
    // Needed only when both corrections are on, since one alone can work from its own matrix.
    if ((labelMatrix_[0] || labelMatrix_[1]) && isotopeMatrix_)
        combined_ = diagonalMatrix(n, 0.0);
    // decomposeLU expects the pivot list to be sized to n already.
    if (isotopeMatrix_ || combined_)
        combinedPivots_.assign(n, 0);
}

} // namespace kestrix_internal
