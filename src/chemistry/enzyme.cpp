/*
 * Holds one enzyme definition in two forms at once: the property lines that are written to a file,
 * and the title, flags and cutters that other code asks for. The public setters change both forms
 * together, whereas insertCutter() changes just the cutters and leaves the lines to its caller.
 * Residues are kept as sets of characters, and verifyEnzyme() checks the cutters through the same
 * getters that callers use.
 */
#include "kestrix/chemistry/enzyme.hpp"

#include "config/property_lines.hpp"
#include "kestrix/logging/error_list.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kCutterKeywords[] = {"Cleavage", "Restrict", "Cterm", "Nterm"};

std::string indexedName(const char* keyword, int index) {
    return concat(keyword, '[', std::to_string(index), ']');
}

// Repeated characters collapse and order is lost: "RKR" sets bits 75 and 82, and charactersOf()
// gives back "KR".
std::bitset<256> setOf(std::string_view characters) {
    std::bitset<256> set;
    for (const char c : characters) {
        // Without the cast, a negative char would turn into a huge index, and bitset::set() would
        // throw.
        set.set(static_cast<unsigned char>(c));
    }
    return set;
}

std::string charactersOf(const std::bitset<256>& set) {
    std::string characters;
    for (std::size_t c = 0; c < set.size(); ++c) {
        if (set[c]) {
            characters += static_cast<char>(c);
        }
    }
    return characters;
}

} // namespace

zv_enzyme::zv_enzyme() {
    setDefaultDelimiter(":");
}

void zv_enzyme::copyFrom(const zv_enzyme* src) {
    if (src && src != this) {
        *this = *src;
    }
}

void zv_enzyme::defaultValues() {
    *this = zv_enzyme();
}

void zv_enzyme::setTitle(const char* title) {
    title_ = viewOf(title);
    // The title line goes to the start because the reader requires an entry to begin with it.
    setPropValStringByName("Title", title_.c_str(), /*atStart=*/true);
}

void zv_enzyme::setIndependent(bool independent) {
    independent_ = independent;
    setPropValBoolByName("Independent", independent);
    // Should the entry repeat the line, later ones get the same value; otherwise reading the text
    // again would let the last, older value win.
    copyFirstValueToLaterLines(*this, "Independent");
}

void zv_enzyme::setSemiSpecific(bool semiSpecific) {
    semiSpecific_ = semiSpecific;
    setPropValBoolByName("SemiSpecific", semiSpecific);
    copyFirstValueToLaterLines(*this, "SemiSpecific");
}

// Adds three lines with a common index, then the cutter itself. With one cutter stored as
// "Cleavage:KR", that line first becomes "Cleavage[0]:KR" and the new ones get index 1. A type
// other than NTERM_CUTTER is taken as CTERM_CUTTER.
void zv_enzyme::addCutter(cuttertype type, const char* cleave, const char* restrict) {
    makeCustomPropIndexed();
    // Has to be counted before insertCutter() adds the new cutter, or the index would skip a
    // number.
    const int index = getNumberOfCutters();
    const bool cutsBefore = type == NTERM_CUTTER;
    appendProperty(indexedName("Cleavage", index).c_str(), viewOf(cleave).data(), ":");
    appendProperty(indexedName("Restrict", index).c_str(), viewOf(restrict).data(), ":");
    appendProperty(indexedName(cutsBefore ? "Nterm" : "Cterm", index).c_str(), "", "");
    insertCutter(cutsBefore ? NTERM_CUTTER : CTERM_CUTTER, viewOf(cleave), viewOf(restrict));
}

/// The lines of one entry must all have an index, or none.
void zv_enzyme::makeCustomPropIndexed() {
    for (const char* keyword : kCutterKeywords) {
        const int line = findProperty(keyword);
        // In "Cleavage [0]:K" the blank has made the index part of the value.
        const std::string value = getPropValStringByNumber(line);
        if (line < 0 || value.starts_with('[')) {
            continue;
        }
        const std::string name = indexedName(keyword, 0);
        if (const std::string delimiter = getDelimiterByNumber(line);
            contains(delimiter, ':') && !delimiter.starts_with(':')) {
            // "Cleavage :K" can be read, but after an index the colon must follow at once.
            delPropByNumber(line);
            appendProperty(name.c_str(), value.c_str(), ":");
        } else {
            // A plain rename keeps the line in its place, unlike the delete and append above.
            setPropertyName(line, name.c_str());
        }
    }
}

// Keeps N-terminal cutters ahead of C-terminal ones, and the order of arrival within each kind:
// C1, N1, C2, N2 are stored as N1, N2, C1, C2. A cutter's position here can therefore differ from
// the index in its property lines.
void zv_enzyme::insertCutter(cuttertype type, std::string_view cleave, std::string_view restrict) {
    const auto place = type == NTERM_CUTTER
                           ? std::ranges::find(cutters_, CTERM_CUTTER, &Cutter::type)
                           : cutters_.end();
    cutters_.insert(place, {type, setOf(cleave), setOf(restrict)});
}

void zv_enzyme::clearAllCutters() {
    for (const char* keyword : kCutterKeywords) {
        // Deletes by the start of the name, which catches "Cleavage" as well as "Cleavage[3]".
        delPropStart(keyword);
    }
    cutters_.clear();
    // The test spares the lines of an enzyme that was not independent.
    if (independent_) {
        setIndependent(false);
    }
}

zv_enzyme::cuttertype zv_enzyme::getCutterType(int cutter) const {
    // An index without a cutter gives UNDEFINED_CUTTER here and an empty text in the two getters
    // below.
    return hasCutter(cutter) ? cutters_[cutter].type : UNDEFINED_CUTTER;
}

std::string zv_enzyme::getCleave(int cutter) const {
    return hasCutter(cutter) ? charactersOf(cutters_[cutter].cleave) : "";
}

std::string zv_enzyme::getRestrict(int cutter) const {
    return hasCutter(cutter) ? charactersOf(cutters_[cutter].restrict) : "";
}

// Records each problem in errs, which may be null, and returns whether there were none. A cutter
// with no cleavage residues, or with a full set of either kind, ends the check at once; other
// problems are gathered.
bool zv_enzyme::verifyEnzyme(zv_errs* errs) const {
    bool sound = true;
    const auto isProblem = [&](bool condition, const char* text) {
        if (condition && errs) {
            errs->setError(zv_errs::ERR_KTX_ENZYME_DEFINITION_PROBLEM, text);
        }
        sound = sound && !condition;
        return condition;
    };

    isProblem(title_.empty(), "empty title");
    isProblem(cutters_.empty(), "no cutting rules");
    for (int i = 0; i < getNumberOfCutters(); ++i) {
        const std::string cleave = getCleave(i);
        // The sizes count distinct characters, since the getters read from a set.
        if (isProblem(cleave.empty(), "no cleavage residues for a cutter") ||
            isProblem(cleave.size() == kResidueCount, "too many cleavage residues specified")) {
            return false;
        }
        isProblem(!std::ranges::all_of(cleave, isAsciiUpper),
                  "cleavage residues must be uppercase A-Z");

        const std::string restrict = getRestrict(i);
        if (isProblem(restrict.size() == kResidueCount,
                      "too many restricting residues specified")) {
            return false;
        }
        // An empty restrict set passes, because all_of is true for an empty range.
        isProblem(!std::ranges::all_of(restrict, isAsciiUpper),
                  "restrict residues must be uppercase A-Z");
    }
    return sound;
}

bool zv_enzyme::isValid() const {
    // The list is discarded; only the verdict matters here.
    zv_errs errors;
    return verifyEnzyme(&errors);
}

} // namespace zentavo
