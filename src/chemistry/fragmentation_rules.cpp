/*
 * Holds the fragmentation rules of one instrument, both as members and as the property lines that
 * are saved. The setters change the two together, and most lines go through setLine(), where an
 * empty value means deletion. What is known about a series comes from the table kSeries, which the
 * static queries and the validity checks share. isValid() just judges, while verifyRule() reports
 * the problems and can also correct many of them; some of its corrections change the members
 * alone.
 */
#include "kestrix/chemistry/fragmentation_rules.hpp"

#include "chemistry/fragmentation_keywords.hpp"
#include "config/property_lines.hpp"
#include "kestrix/logging/error_list.hpp"
#include "platform/numbers.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;
namespace keyword = fragmentation_keyword;

namespace {

using Rules = zv_fragmentationrules;

// The charge rules share the numbering and the bitset of the ion series, so the same setter and
// line format serve them.
constexpr int kSinglyCharged = 1;
constexpr int kCharged2Plus = 2;
constexpr int kCharged3Plus = 3;

// One row of the table below. A row with neither backbone nor parent, such as "immonium" or "d",
// does not count as a main series.
struct Series {
    const char* name;
    const char* description;
    bool backbone = false;
    /// The series of which this one is the form less NH3 or H2O; 0 for all others.
    int parent = 0;
};

constexpr bool kBackbone = true;

/// Indexed by series number.
constexpr Series kSeries[] = {
    {"", "Invalid series"},
    {"1+", "singly charged fragments"},
    {"2+ if precursor at least 2+",
     "doubly charged fragments if precursor doubly charged or higher (not internal or immonium)"},
    {"2+ if precursor at least 3+",
     "doubly charged fragments if precursor triply charged or higher (not internal or immonium)"},
    {"immonium", "immonium"},
    {"a", "a series", kBackbone},
    {"a*", "a - NH3 if a significant and fragment includes RKNQ", kBackbone, Rules::FRAG_A_SERIES},
    {"a0", "a - H2O if a significant and fragment includes STED", kBackbone, Rules::FRAG_A_SERIES},
    {"b", "b series", kBackbone},
    {"b*", "b - NH3 if b significant and fragment includes RKNQ", kBackbone, Rules::FRAG_B_SERIES},
    {"b0", "b - H2O if b significant and fragment includes STED", kBackbone, Rules::FRAG_B_SERIES},
    {"c", "c series", kBackbone},
    {"x", "x series", kBackbone},
    {"y", "y series", kBackbone},
    {"y*", "y - NH3 if y significant and fragment includes RKNQ", kBackbone, Rules::FRAG_Y_SERIES},
    {"y0", "y - H2O if y significant and fragment includes STED", kBackbone, Rules::FRAG_Y_SERIES},
    {"z", "z series", kBackbone},
    {"yb", "internal yb > min internal mass and < max internal mass"},
    {"ya", "internal ya > min internal mass and < max internal mass"},
    {"y must be significant", "y or y++ must be significant"},
    {"y must be highest score", "y or y++ must be highest scoring series"},
    {"z+1", "z+1 series", kBackbone},
    {"d", "d and d' series"},
    {"v", "v series"},
    {"w", "w and w' series"},
    {"z+2", "z+2 series", kBackbone},
};

/// What is wrong when a neutral-loss series is used without its parent.
constexpr struct {
    // The parent is not repeated here; it is looked up in kSeries through seriesInfo().
    int series;
    const char* problem;
} kNeutralLossSeries[] = {
    {Rules::FRAG_A_MINUS_NH3, "a - NH3 series being used without specifying a series."},
    {Rules::FRAG_A_MINUS_H2O, "a - H2O series being used without specifying a series."},
    {Rules::FRAG_B_MINUS_NH3, "b - NH3 series being used without specifying b series."},
    {Rules::FRAG_B_MINUS_H2O, "b - H2O series being used without specifying b series."},
    {Rules::FRAG_Y_MINUS_NH3, "y - NH3 series being used without specifying y series."},
    {Rules::FRAG_Y_MINUS_H2O, "y - H2O series being used without specifying y series."},
};

// Row 0 is excluded, so 0 can mean "no parent" and is reported as not in use.
bool isSeries(int series) {
    return series >= kSinglyCharged && series <= Rules::getLastSeries();
}

// A number out of range falls back to row 0 and so yields "Invalid series" instead of reading past
// the table. For this to hold, kSeries needs a row for each number up to getLastSeries().
const Series& seriesInfo(int series) {
    return kSeries[isSeries(series) ? series : 0];
}

// Meant for neutral-loss series. For the others the parent is 0, which is never in use, so they
// would seem to lack one.
bool isUsedWithoutParent(const Rules& rules, int series) {
    return rules.isSeriesUsed(series) && !rules.isSeriesUsed(seriesInfo(series).parent);
}

} // namespace

zv_fragmentationrules::zv_fragmentationrules() {
    // Gives a new object its title line, even though the title is still empty.
    setTitle("");
}

void zv_fragmentationrules::copyFrom(const zv_fragmentationrules* src) {
    if (src && src != this) {
        *this = *src;
    }
}

void zv_fragmentationrules::defaultValues() {
    *this = zv_fragmentationrules();
}

/// An empty value deletes the line.
void zv_fragmentationrules::setLine(const char* name, const std::string& value) {
    if (value.empty()) {
        delProp(name);
    } else {
        // Repeated lines of that name all get the value, so none is left with an older one.
        setEveryValueByName(*this, name, value.c_str());
    }
}

void zv_fragmentationrules::setTitle(const char* title) {
    title_ = viewOf(title);
    // Does not go through setLine(), because an empty title has to keep its line.
    if (const int line = findProperty(keyword::kTitle); line >= 0) {
        setPropValStringByNumber(line, title_.c_str());
    } else {
        appendProperty(keyword::kTitle, title_.c_str(), ":");
    }
}

bool zv_fragmentationrules::isSeriesUsed(int series) const {
    // The range test must come first, since operator[] of a bitset does not check its index.
    return isSeries(series) && seriesUsed_[series];
}

void zv_fragmentationrules::setSeriesUsed(int series, bool used) {
    if (isSeries(series)) {
        seriesUsed_[series] = used;
        // The line is named by the number, with the description as a comment: using the b series,
        // number 8, writes "8" with the value "# b series". Switching it off passes the empty
        // text, which deletes the line.
        setLine(std::to_string(series).c_str(), used ? "# " + getSeriesDescription(series) : "");
    }
}

bool zv_fragmentationrules::isSinglyCharged() const {
    return isSeriesUsed(kSinglyCharged);
}

void zv_fragmentationrules::setSinglyCharged(bool used) {
    setSeriesUsed(kSinglyCharged, used);
}

bool zv_fragmentationrules::isCharged2Plus() const {
    return isSeriesUsed(kCharged2Plus);
}

void zv_fragmentationrules::setCharged2Plus(bool used) {
    setSeriesUsed(kCharged2Plus, used);
}

bool zv_fragmentationrules::isCharged3Plus() const {
    return isSeriesUsed(kCharged3Plus);
}

void zv_fragmentationrules::setCharged3Plus(bool used) {
    setSeriesUsed(kCharged3Plus, used);
}

// Tells whether a loss series of the given parent is in use: for FRAG_B_SERIES, whether b* or b0
// is.
bool zv_fragmentationrules::anyNLseriesUsed(int series) const {
    return std::ranges::any_of(kNeutralLossSeries, [&](const auto& loss) {
        return seriesInfo(loss.series).parent == series && isSeriesUsed(loss.series);
    });
}

// Drops the ion series but keeps the title, charge rules, masses and options. It removes the lines
// wholesale and then writes back those that are to stay, instead of picking out the lines of each
// series.
void zv_fragmentationrules::clearSeries() {
    // The copy is needed because the series bits and the lines are gone by the time they are asked
    // for.
    const zv_fragmentationrules before = *this;
    const auto hadLine = [&](const char* name) { return before.findProperty(name) >= 0; };

    seriesUsed_.reset();
    delNonEmpty();
    setTitle(before.title_.c_str());
    for (const int charge : {kSinglyCharged, kCharged2Plus, kCharged3Plus}) {
        setSeriesUsed(charge, before.isSeriesUsed(charge));
    }
    // The line is written again only if it was there before, so a default value does not start to
    // appear in the file. The member itself was not cleared and still holds its value.
    if (hadLine(keyword::kMinInternalMass)) {
        setMinInternalMass(minInternalMass_);
    }
    if (hadLine(keyword::kMaxInternalMass)) {
        setMaxInternalMass(maxInternalMass_);
    }
    if (hadLine(keyword::kAcquisitionMode)) {
        setAcquisitionMode(acquisitionMode_);
    }
    if (hadLine(keyword::kPercolate)) {
        setOption_PERCOLATE(percolate_);
    }
    // Needs no test for an earlier line, as an empty parameter writes none.
    setOption_ML_ADAPTER_PARAM(before.mlAdapterParam_);
}

void zv_fragmentationrules::setMinInternalMass(double mass) {
    minInternalMass_ = mass;
    // The line is rounded to one decimal, while the member keeps the exact value.
    setLine(keyword::kMinInternalMass, formatFixed(mass, 1));
}

void zv_fragmentationrules::setMaxInternalMass(double mass) {
    maxInternalMass_ = mass;
    setLine(keyword::kMaxInternalMass, formatFixed(mass, 1));
}

void zv_fragmentationrules::setAcquisitionMode(ACQUISITION_MODE mode) {
    acquisitionMode_ = mode;
    const char* name = mode == ACQUISITION_MODE_DDA ? "DDA" : "DIA";
    // hasKnownAcquisitionMode() looks at the member, so that must be set first. For an unknown
    // mode the line is deleted, and the "DIA" chosen above is not used.
    setLine(keyword::kAcquisitionMode, hasKnownAcquisitionMode() ? name : "");
}

void zv_fragmentationrules::setOption_PERCOLATE(int percolate) {
    percolate_ = percolate;
    // Another number is kept in the member but gets no line; verifyRule() can then report it.
    setLine(keyword::kPercolate, percolate == 0 || percolate == 1 ? std::to_string(percolate) : "");
}

void zv_fragmentationrules::setOption_ML_ADAPTER_PARAM(const std::string& param) {
    mlAdapterParam_ = param;
    setLine(keyword::kMlAdapterParam, param);
}

bool zv_fragmentationrules::anyIonSeriesUsed() const {
    // The shift discards the bits below the first ion series, so that charge rules alone do not
    // count.
    return (seriesUsed_ >> getFirstSeries()).any();
}

/// The main series are a, b, c, x, y, z, z+1 and z+2.
bool zv_fragmentationrules::anyMainSeriesUsed() const {
    for (int series = getFirstSeries(); series <= getLastSeries(); ++series) {
        // The backbone test leaves out immonium, internal, d, v and w series; the second test
        // leaves out losses such as b* and y0.
        if (isSeriesUsed(series) && isBackboneSeries(series) && !isNeutralLossSeries(series)) {
            return true;
        }
    }
    return false;
}

bool zv_fragmentationrules::hasKnownAcquisitionMode() const {
    return acquisitionMode_ == ACQUISITION_MODE_DDA || acquisitionMode_ == ACQUISITION_MODE_DIA;
}

bool zv_fragmentationrules::isValid() const {
    const auto lacksParent = [&](const auto& loss) {
        return isUsedWithoutParent(*this, loss.series);
    };
    // Equal limits are accepted; a negative minimum or a reversed range is not.
    const bool badMassRange = minInternalMass_ < 0 || minInternalMass_ > maxInternalMass_;
    return std::ranges::none_of(kNeutralLossSeries, lacksParent) &&
           !(isCharged2Plus() && isCharged3Plus()) && anyMainSeriesUsed() && !title_.empty() &&
           !badMassRange && hasKnownAcquisitionMode();
}

// Reports each problem to errs, if given, and with `fix` also corrects those that can be
// corrected. The result is true if no problem counted against it, so a corrected one still appears
// in errs but does not make the result false.
bool zv_fragmentationrules::verifyRule(zv_errs* errs, bool fix) {
    bool sound = true;
    const auto isProblem = [&](bool condition, const char* text) {
        if (condition && errs) {
            errs->setError(zv_errs::ERR_KTX_FRAGMENTATION_RULES, text);
        }
        return condition;
    };
    // For correctable problems: returns true when the caller should apply the correction. Without
    // `fix` it marks the rules as unsound and returns false, so the members are left alone.
    const auto needsFixing = [&](bool condition, const char* text) {
        if (isProblem(condition, text) && !fix) {
            sound = false;
        }
        return condition && fix;
    };

    // Comes before the test for main series because a correction here can satisfy it: with b*
    // alone, b is switched on, and that is a main series.
    for (const auto& [series, problem] : kNeutralLossSeries) {
        if (needsFixing(isUsedWithoutParent(*this, series), problem)) {
            setSeriesUsed(seriesInfo(series).parent, true);
        }
    }
    if (needsFixing(
            isCharged2Plus() && isCharged3Plus(),
            "cannot specify that double charged should be with precursor 2+ AND 3+ or higher")) {
        // The 2+ rule already covers precursors of 3+ and higher, so dropping the 3+ rule loses no
        // fragments.
        setCharged3Plus(false);
    }
    // Does not touch the result itself, but without ion series there is no main series either, so
    // the next check makes it false and a second error is recorded.
    isProblem(!anyIonSeriesUsed(), "no ion series is specified for the instrument");
    // There is no default series to choose, so this counts as unsound even with `fix`.
    if (isProblem(!anyMainSeriesUsed(), "At least one of the following series must be present: "
                                        "a, b, c, x, y, z, (z+1), (z+2)")) {
        sound = false;
    }
    // Reported only: an empty title does not change the result here, though isValid() refuses it.
    isProblem(title_.empty(), "no title is specified for the instrument");

    // These corrections leave the lines as the file's author wrote them.
    if (needsFixing(minInternalMass_ < 0, "minInternalMass less than zero")) {
        minInternalMass_ = 0;
    }
    // Uses the minimum as corrected above. A range of -5 to 700 becomes 0 to 700 and passes, while
    // 800 to 700 is replaced by 0 and the default maximum.
    if (needsFixing(minInternalMass_ > maxInternalMass_,
                    "maxInternalMass less than minInternalMass - using defaults")) {
        minInternalMass_ = 0;
        maxInternalMass_ = kDefaultMaxInternalMass;
    }
    if (needsFixing(!hasKnownAcquisitionMode(), "unsupported acquisition mode - using DDA")) {
        acquisitionMode_ = ACQUISITION_MODE_DDA;
    }
    // isValid() does not look at this option, so an odd value shows up only here.
    if (needsFixing(percolate_ != 0 && percolate_ != 1,
                    "option PERCOLATE must be 0 or 1 - using 0")) {
        percolate_ = 0;
    }
    return sound;
}

std::string zv_fragmentationrules::getSeriesName(int series) {
    return seriesInfo(series).name;
}

std::string zv_fragmentationrules::getSeriesDescription(int series) {
    return seriesInfo(series).description;
}

bool zv_fragmentationrules::isBackboneSeries(int series) {
    return seriesInfo(series).backbone;
}

bool zv_fragmentationrules::isNeutralLossSeries(int series) {
    // Relies on parent being 0 in the other rows, including row 0 for invalid numbers.
    return seriesInfo(series).parent != 0;
}

} // namespace zentavo
